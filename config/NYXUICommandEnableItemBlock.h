// CNYXUICommandEnableItemBlock: one condition of an enable block.
#pragma once

#include "platform/Export.h"

#include <string>
#include <string_view>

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
    // The value of "Operator", matched exactly; anything else is OperatorNone.
    enum EnableItemOperator {
        OperatorNone = 0,
        OperatorEqual = 1,         // "="
        OperatorNotEqual = 2,      // "!="
        OperatorGreater = 3,       // ">"
        OperatorLess = 4,          // "<"
        OperatorGreaterEqual = 5,  // ">="
        OperatorLessEqual = 6,     // "<="
    };

    // Everything an evaluation reads from one item, in one pass. The texts are the UTF-8
    // bytes inside the item's document (empty when the member is absent or no string) and
    // live as long as that document is unchanged.
    struct Rule {
        EnableItemCondition condition = ConditionNone;
        std::string_view conditionText;  // "ConditionType" as written
        std::string_view className;      // "Class"
        std::string_view propertyName;   // "Property"
        std::string_view operatorText;   // "Operator" as written
        std::string_view value;          // "Value"
        EnableItemOperator op = OperatorNone;
        bool reverse = false;            // "Reverse"
        bool useParentObject = false;    // "UseParentObject"
        bool hasDefaultResult = false;   // whether "DefaultResult" is a boolean
        bool defaultResult = false;      // its value when it is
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

    // The rule of this item, read afresh (see Rule).
    Rule GetRule() const;
    // The rule of an item value without an object around it: the same reading as the
    // accessors above, with no conversion or allocation.
    static Rule ReadRule(const JsonValue& item) noexcept;
    // The same into `rule`, which is reset first.
    static void ReadRule(const JsonValue& item, Rule& rule) noexcept;
    // The kind that a "ConditionType" text names (ASCII letters in any case).
    static EnableItemCondition ConditionOf(std::string_view text) noexcept;
    // The operator that an "Operator" text names (exactly).
    static EnableItemOperator OperatorOf(std::string_view text) noexcept;
};
