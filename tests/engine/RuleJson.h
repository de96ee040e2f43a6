// Enable items and blocks as JSON texts, for the engine tests that write rule files.
#pragma once

#include <string>
#include <vector>

namespace nyxtest {

// A "multiselect" item.
inline std::string Multi(bool reverse = false)
{
    return std::string(R"({"ConditionType": "multiselect")") + (reverse ? R"(, "Reverse": true})" : "}");
}
// An "attributevalue" item; `extra` holds further members ("Reverse": true, ...).
inline std::string Attr(const std::string& cls, const std::string& property, const std::string& op,
                        const std::string& value, const std::string& extra = std::string())
{
    return R"({"ConditionType": "attributevalue", "Class": ")" + cls + R"(", "Property": ")" + property +
           R"(", "Operator": ")" + op + R"(", "Value": ")" + value + "\"" + (extra.empty() ? "" : ", " + extra) + "}";
}
// An "enable" item nesting `block`.
inline std::string Nested(const std::string& block, bool reverse = false)
{
    return R"({"ConditionType": "enable", "Class": ")" + block + "\"" + (reverse ? R"(, "Reverse": true})" : "}");
}
// A block declaration: `relation` empty leaves "Relation" out.
inline std::string Block(const std::string& relation, const std::vector<std::string>& items)
{
    std::string json = "{";
    if (!relation.empty()) json += "\"Relation\": \"" + relation + "\", ";
    json += "\"EnableItems\": [";
    for (size_t i = 0; i < items.size(); ++i) json += (i ? ", " : "") + items[i];
    return json + "]}";
}

}  // namespace nyxtest
