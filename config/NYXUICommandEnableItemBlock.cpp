// CNYXUICommandEnableItemBlock: the accessors over one enable item.
//
// Invariant: texts come back exactly as written; only "ConditionType" is folded, and only
// for the comparison.
#include "config/NYXUICommandEnableItemBlock.h"

#include "host/StringHelper.h"

CNYXUICommandEnableItemBlock::CNYXUICommandEnableItemBlock() = default;

CNYXUICommandEnableItemBlock::CNYXUICommandEnableItemBlock(const JsonDocumentPtr& document, JsonValue* value)
    : CJsonObject(document, value)
{
}

CNYXUICommandEnableItemBlock::~CNYXUICommandEnableItemBlock() = default;

CNYXUICommandEnableItemBlock::EnableItemCondition CNYXUICommandEnableItemBlock::GetEnableItemCondition() const
{
    std::pair<bool, std::wstring> condition = GetPropertyStringValue(L"ConditionType");
    if (!condition.first) return ConditionNone;
    CStringHelper::ToLower(condition.second);
    if (condition.second == L"multiselect") return ConditionMultiSelect;
    if (condition.second == L"attributevalue") return ConditionAttributeValue;
    if (condition.second == L"enable") return ConditionEnable;
    return ConditionNone;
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
