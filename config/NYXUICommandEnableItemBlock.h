// CNYXUICommandEnableItemBlock: one condition of an enable block.
#pragma once

#include "platform/Export.h"

#include <string>

#include "host/JsonObject.h"

class NYX_API CNYXUICommandEnableItemBlock : public CJsonObject {
public:
    // The value of "ConditionType", lower-cased and compared whole.
    enum EnableItemCondition {
        ConditionNone = 0,
        ConditionMultiSelect = 1,
        ConditionAttributeValue = 2,
        ConditionEnable = 3,
    };

    CNYXUICommandEnableItemBlock();
    CNYXUICommandEnableItemBlock(const JsonDocumentPtr& document, JsonValue* value);
    ~CNYXUICommandEnableItemBlock() override;

    EnableItemCondition GetEnableItemCondition() const;
    bool IsReverse() const;
    // Whether "DefaultResult" is present; when it is, its value goes to `result`.
    bool HasDefaultResult(bool& result) const;
    bool IsUseParentObject() const;
    std::wstring GetClassNameW() const;   // "Class"
    std::wstring GetPropertyName() const; // "Property"
    std::wstring GetOperator() const;     // "Operator"
    std::wstring GetValue() const;        // "Value"
};
