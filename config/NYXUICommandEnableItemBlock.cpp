// CNYXUICommandEnableItemBlock: the accessors over one enable item.
//
// Invariant: texts come back exactly as written; only "ConditionType" is folded, and only
// for the comparison. NyxReadEnableItemRule and the accessors apply the same reading rules.
#include "config/NYXUICommandEnableItemBlock.h"

#include "config/EnableItemRule.h"

#include "platform/AsciiCase.h"

namespace {

// Reads the members of one enable item from its JSON on each call, keeping no copy. There are two
// paths: GetRule hands the whole value to NyxReadEnableItemRule, while the single accessors each
// look up one member. The kind of condition goes through TextMember and ConditionOf, so its text
// is matched as UTF-8 without being widened first.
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
    return NyxConditionOf(text);
}

CNYXUICommandEnableItemBlock::EnableItemOperator CNYXUICommandEnableItemBlock::OperatorOf(std::string_view text) noexcept
{
    return NyxOperatorOf(text);
}

CNYXUICommandEnableItemBlock::Rule CNYXUICommandEnableItemBlock::GetRule() const
{
    // Without a value the result is a default Rule: no condition, no operator, empty texts and
    // false flags.
    return m_pValue ? NyxReadEnableItemRule(*m_pValue) : Rule();
}

CNYXUICommandEnableItemBlock::EnableItemCondition CNYXUICommandEnableItemBlock::GetEnableItemCondition() const
{
    // The null test must come first, since the value is dereferenced to reach the member. A text
    // "MultiSelect" gives ConditionMultiSelect.
    return m_pValue ? ConditionOf(TextMember(*m_pValue, "ConditionType")) : ConditionNone;
}

bool CNYXUICommandEnableItemBlock::IsReverse() const
{
    return GetPropertyBoolValue(L"Reverse").second;
}

bool CNYXUICommandEnableItemBlock::HasDefaultResult(bool& result) const
{
    const std::pair<bool, bool> defaultResult = GetPropertyBoolValue(L"DefaultResult");
    // The argument is written only when a value was found, so a caller can preset its fallback:
    // preset to true, it stays true if the member is missing and becomes false if the item says
    // false.
    if (defaultResult.first) result = defaultResult.second;
    return defaultResult.first;
}

bool CNYXUICommandEnableItemBlock::IsUseParentObject() const
{
    return GetPropertyBoolValue(L"UseParentObject").second;
}

std::wstring CNYXUICommandEnableItemBlock::GetClassNameW() const { return GetPropertyStringValue(L"Class").second; }
std::wstring CNYXUICommandEnableItemBlock::GetPropertyName() const { return GetPropertyStringValue(L"Property").second; }
// This is the wide text as written, not the operator kind; GetRule supplies the kind in its op
// field.
std::wstring CNYXUICommandEnableItemBlock::GetOperator() const { return GetPropertyStringValue(L"Operator").second; }
std::wstring CNYXUICommandEnableItemBlock::GetValue() const { return GetPropertyStringValue(L"Value").second; }
