// CNYXUICommandEnableItemBlock: the accessors over one enable item.
//
// Invariant: texts come back exactly as written; only "ConditionType" is folded, and only
// for the comparison. ReadRule and the accessors apply the same reading rules.
#include "config/NYXUICommandEnableItemBlock.h"

#include "platform/AsciiCase.h"

namespace {

std::string_view TextMember(const JsonValue& item, std::string_view name) noexcept
{
    return CJsonObject::StringView(CJsonObject::FindMemberUtf8(item, name)).second;
}

}  // namespace

CNYXUICommandEnableItemBlock::CNYXUICommandEnableItemBlock() = default;

CNYXUICommandEnableItemBlock::CNYXUICommandEnableItemBlock(const JsonDocumentPtr& document, JsonValue* value)
    : CJsonObject(document, value)
{
}

CNYXUICommandEnableItemBlock::~CNYXUICommandEnableItemBlock() = default;

CNYXUICommandEnableItemBlock::EnableItemCondition CNYXUICommandEnableItemBlock::ConditionOf(std::string_view text) noexcept
{
    for (const ConditionWord& entry : kEnableConditionWords)
        if (NyxIsAsciiWord(text, entry.word)) return entry.condition;
    return ConditionNone;
}

CNYXUICommandEnableItemBlock::EnableItemOperator CNYXUICommandEnableItemBlock::OperatorOf(std::string_view text) noexcept
{
    for (const OperatorWord& entry : kEnableOperatorWords)
        if (text == entry.word) return entry.op;
    return OperatorNone;
}

CNYXUICommandEnableItemBlock::Rule CNYXUICommandEnableItemBlock::ReadRule(const JsonValue& item) noexcept
{
    Rule rule;
    ReadRule(item, rule);
    return rule;
}

void CNYXUICommandEnableItemBlock::ReadRule(const JsonValue& item, Rule& rule) noexcept
{
    // One pass over the members; for each field the first matching member in document order
    // counts, as with a lookup by name, whatever its type.
    rule = Rule();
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
    rule.condition = ConditionOf(rule.conditionText);
    rule.op = OperatorOf(rule.operatorText);
}

CNYXUICommandEnableItemBlock::Rule CNYXUICommandEnableItemBlock::GetRule() const
{
    return m_pValue ? ReadRule(*m_pValue) : Rule();
}

CNYXUICommandEnableItemBlock::EnableItemCondition CNYXUICommandEnableItemBlock::GetEnableItemCondition() const
{
    return m_pValue ? ConditionOf(TextMember(*m_pValue, "ConditionType")) : ConditionNone;
}

bool CNYXUICommandEnableItemBlock::IsReverse() const
{
    return GetPropertyBoolValue(L"Reverse").second;
}

bool CNYXUICommandEnableItemBlock::HasDefaultResult(bool& result) const
{
    const std::pair<bool, bool> defaultResult = GetPropertyBoolValue(L"DefaultResult");
    if (defaultResult.first) result = defaultResult.second;
    return defaultResult.first;
}

bool CNYXUICommandEnableItemBlock::IsUseParentObject() const
{
    return GetPropertyBoolValue(L"UseParentObject").second;
}

std::wstring CNYXUICommandEnableItemBlock::GetClassNameW() const { return GetPropertyStringValue(L"Class").second; }
std::wstring CNYXUICommandEnableItemBlock::GetPropertyName() const { return GetPropertyStringValue(L"Property").second; }
std::wstring CNYXUICommandEnableItemBlock::GetOperator() const { return GetPropertyStringValue(L"Operator").second; }
std::wstring CNYXUICommandEnableItemBlock::GetValue() const { return GetPropertyStringValue(L"Value").second; }
