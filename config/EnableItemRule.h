// NyxReadEnableItemRule: the rule of an enable item read straight from its JSON value, for the
// library's own hot paths (enable evaluation, the block graph), with the readings of the words
// and of a block's own members that it and the evaluation share with the exported accessors.
//
// Internal: it takes RapidJSON's value type, which the exported classes keep out of their
// signatures; hosts read an item's rule through CNYXUICommandEnableItemBlock::GetRule(). The
// exported accessors call these readings, so each is written once; the library's own callers
// reach them without a call through the exported symbol (which the dynamic linker may bind
// elsewhere, and the compiler therefore never inlines).
#pragma once

#include <string_view>

#include "config/NYXUICommandEnableBlock.h"
#include "config/NYXUICommandEnableItemBlock.h"
#include "host/JsonObject.h"
#include "platform/AsciiCase.h"

// The condition that a "ConditionType" text names (CNYXUICommandEnableItemBlock::ConditionOf).
inline EnableItemCondition NyxConditionOf(std::string_view text) noexcept
{
    for (const CNYXUICommandEnableItemBlock::ConditionWord& entry : kEnableConditionWords)
        if (NyxIsAsciiWord(text, entry.word)) return entry.condition;
    return CNYXUICommandEnableItemBlock::ConditionNone;
}

// The operator that an "Operator" text names (CNYXUICommandEnableItemBlock::OperatorOf).
inline CNYXUICommandEnableItemBlock::EnableItemOperator NyxOperatorOf(std::string_view text) noexcept
{
    for (const CNYXUICommandEnableItemBlock::OperatorWord& entry : kEnableOperatorWords)
        if (text == entry.word) return entry.op;
    return CNYXUICommandEnableItemBlock::OperatorNone;
}

// The relation that a "Relation" text names (CNYXUICommandEnableBlock::RelationOf).
inline EnableBlockRelation NyxRelationOf(std::string_view text) noexcept
{
    for (const CNYXUICommandEnableBlock::RelationWord& entry : kEnableRelationWords)
        if (NyxIsAsciiWord(text, entry.word)) return entry.relation;
    return CNYXUICommandEnableBlock::RelationNone;
}

// The relation of a block's value (CNYXUICommandEnableBlock::GetSubBlockRelation).
inline EnableBlockRelation NyxReadBlockRelation(const JsonValue& block) noexcept
{
    return NyxRelationOf(CJsonObject::StringView(CJsonObject::FindMemberUtf8(block, "Relation")).second);
}

// The "EnableItems" array of a block's value, raising as
// CNYXUICommandEnableBlock::GetEnableItemArray does.
const JsonValue& NyxReadEnableItemArray(const JsonValue& block);

// The rule of an item value without an object around it: the same reading as the item's
// accessors, with no conversion or allocation. The texts are views into the value's document.
CNYXUICommandEnableItemBlock::Rule NyxReadEnableItemRule(const JsonValue& item) noexcept;
// The same into `rule`, which is reset first.
void NyxReadEnableItemRule(const JsonValue& item, CNYXUICommandEnableItemBlock::Rule& rule) noexcept;
