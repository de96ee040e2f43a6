// CNYXUICommandEnableItemBlock: one condition of an enable block.
#pragma once

#include "platform/Export.h"

#include <string>
#include <string_view>

#include "host/JsonObject.h"

class NYX_API CNYXUICommandEnableItemBlock : public CJsonObject {
public:
    // The value of "ConditionType": a word of kEnableConditionWords, ASCII letters in any case,
    // compared whole; anything else is ConditionNone.
    enum EnableItemCondition {
        ConditionNone = 0,
        ConditionMultiSelect = 1,
        ConditionAttributeValue = 2,
        ConditionEnable = 3,
    };
    // The value of "Operator": a word of kEnableOperatorWords, matched exactly; anything else
    // is OperatorNone.
    enum EnableItemOperator {
        OperatorNone = 0,
        OperatorEqual = 1,
        OperatorNotEqual = 2,
        OperatorGreater = 3,
        OperatorLess = 4,
        OperatorGreaterEqual = 5,
        OperatorLessEqual = 6,
    };
    // One row of a vocabulary table: a kind and the word that names it in a file.
    struct ConditionWord {
        EnableItemCondition condition;
        std::string_view word;  // lower case
    };
    struct OperatorWord {
        EnableItemOperator op;
        std::string_view word;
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
    // The kind that a "ConditionType" text names (ASCII letters in any case).
    static EnableItemCondition ConditionOf(std::string_view text) noexcept;
    // The operator that an "Operator" text names (exactly).
    static EnableItemOperator OperatorOf(std::string_view text) noexcept;
    // The word of a kind or an operator as its table writes it; empty for ConditionNone and
    // OperatorNone.
    static std::string_view WordOf(EnableItemCondition condition) noexcept;
    static std::string_view WordOf(EnableItemOperator op) noexcept;
};

// The words of "ConditionType", one per kind: the only place they are written. Schemas,
// documentation, lint and nyxui follow this table (a test compares them).
inline constexpr CNYXUICommandEnableItemBlock::ConditionWord kEnableConditionWords[] = {
    {CNYXUICommandEnableItemBlock::ConditionMultiSelect, "multiselect"},
    {CNYXUICommandEnableItemBlock::ConditionAttributeValue, "attributevalue"},
    {CNYXUICommandEnableItemBlock::ConditionEnable, "enable"},
};

// The words of "Operator", one per operator: the only place they are written.
inline constexpr CNYXUICommandEnableItemBlock::OperatorWord kEnableOperatorWords[] = {
    {CNYXUICommandEnableItemBlock::OperatorEqual, "="},
    {CNYXUICommandEnableItemBlock::OperatorNotEqual, "!="},
    {CNYXUICommandEnableItemBlock::OperatorGreater, ">"},
    {CNYXUICommandEnableItemBlock::OperatorLess, "<"},
    {CNYXUICommandEnableItemBlock::OperatorGreaterEqual, ">="},
    {CNYXUICommandEnableItemBlock::OperatorLessEqual, "<="},
};

inline std::string_view CNYXUICommandEnableItemBlock::WordOf(EnableItemCondition condition) noexcept
{
    for (const ConditionWord& entry : kEnableConditionWords)
        if (entry.condition == condition) return entry.word;
    return {};
}

inline std::string_view CNYXUICommandEnableItemBlock::WordOf(EnableItemOperator op) noexcept
{
    for (const OperatorWord& entry : kEnableOperatorWords)
        if (entry.op == op) return entry.word;
    return {};
}
