// NyxReadEnableItemRule: an enable item's rule read from its raw value in one pass.
//
// Invariant: the same reading as the accessors of CNYXUICommandEnableItemBlock: for each field
// the first member whose name matches (ASCII letter case ignored) counts, whatever its type.
#include "config/EnableItemRule.h"

#include "config/JsonHelpers.h"
#include "platform/AsciiCase.h"

const JsonValue& NyxReadEnableItemArray(const JsonValue& block)
{
    const JsonValue* member = CJsonObject::FindMemberUtf8(block, "EnableItems");
    if (!member) ThrowJsonMemberError(NYX_E_JSON_MEMBER_NOT_EXIST, L"EnableItems", L"] not exist!");
    if (!member->IsArray()) ThrowJsonMemberError(NYX_E_JSON_MEMBER_WRONG_TYPE, L"EnableItems", L"] is not Array!");
    return *member;
}

CNYXUICommandEnableItemBlock::Rule NyxReadEnableItemRule(const JsonValue& item) noexcept
{
    CNYXUICommandEnableItemBlock::Rule rule;
    NyxReadEnableItemRule(item, rule);
    return rule;
}

void NyxReadEnableItemRule(const JsonValue& item, CNYXUICommandEnableItemBlock::Rule& rule) noexcept
{
    // One pass over the members; for each field the first matching member in document order
    // counts, as with a lookup by name, whatever its type.
    rule = CNYXUICommandEnableItemBlock::Rule();
    if (!item.IsObject()) return;
    constexpr unsigned kCondition = 1, kClass = 2, kProperty = 4, kOperator = 8, kValue = 16, kReverse = 32,
                       kUseParent = 64, kDefault = 128, kAll = 255;
    unsigned seen = 0;
    // The field a member name names, by its length first; 0 for none or one already seen.
    const auto fieldOf = [&](std::string_view name) -> unsigned {
        unsigned field = 0;
        switch (name.size()) {
        case 5: field = NyxIsAsciiWord(name, "class") ? kClass : NyxIsAsciiWord(name, "value") ? kValue : 0u; break;
        case 7: field = NyxIsAsciiWord(name, "reverse") ? kReverse : 0u; break;
        case 8:
            field = NyxIsAsciiWord(name, "property") ? kProperty : NyxIsAsciiWord(name, "operator") ? kOperator : 0u;
            break;
        case 13:
            if (NyxIsAsciiWord(name, "conditiontype")) field = kCondition;
            else if (NyxIsAsciiWord(name, "defaultresult")) field = kDefault;
            break;
        case 15: field = NyxIsAsciiWord(name, "useparentobject") ? kUseParent : 0u; break;
        default: break;
        }
        return (seen & field) ? 0 : field;
    };
    for (auto it = item.MemberBegin(); it != item.MemberEnd() && seen != kAll; ++it) {
        const unsigned field = fieldOf(std::string_view(it->name.GetString(), it->name.GetStringLength()));
        if (field == 0) continue;
        seen |= field;
        const JsonValue& value = it->value;
        const std::string_view text = CJsonObject::StringView(&value).second;
        const bool isFlag = value.IsBool();
        const bool flag = isFlag && value.GetBool();
        switch (field) {
        case kCondition: rule.conditionText = text; break;
        case kClass: rule.className = text; break;
        case kProperty: rule.propertyName = text; break;
        case kOperator: rule.operatorText = text; break;
        case kValue: rule.value = text; break;
        case kReverse: rule.reverse = flag; break;
        case kUseParent: rule.useParentObject = flag; break;
        case kDefault:
            rule.hasDefaultResult = isFlag;
            rule.defaultResult = flag;
            break;
        default: break;
        }
    }
    rule.condition = NyxConditionOf(rule.conditionText);
    rule.op = NyxOperatorOf(rule.operatorText);
}

