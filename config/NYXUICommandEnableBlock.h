// CNYXUICommandEnableBlock: a named rule of enable items under a relation.
#pragma once

#include "platform/Export.h"

#include <list>
#include <string_view>

#include "config/NYXUICommandEnableItemBlock.h"
#include "host/JsonObject.h"

class NYX_API CNYXUICommandEnableBlock : public CJsonObject {
public:
    // The value of "Relation": a word of kEnableRelationWords, ASCII letters in any case,
    // compared whole; anything else is RelationNone.
    enum EnableBlockRelation {
        RelationNone = 0,
        RelationAnd = 1,
        RelationOr = 2,
    };
    // One row of the relation table: a relation and the word that names it in a file.
    struct RelationWord {
        EnableBlockRelation relation;
        std::string_view word;  // lower case
    };

    CNYXUICommandEnableBlock();
    CNYXUICommandEnableBlock(const JsonDocumentPtr& document, JsonValue* value);
    ~CNYXUICommandEnableBlock() override;

    EnableBlockRelation GetSubBlockRelation() const;
    // New items, one per element of "EnableItems", owned by the caller. Raises CNYXException
    // 0x85040001 when the member is absent and 0x85040002 when it is no array.
    std::list<CNYXUICommandEnableItemBlock*> GetEnableItems() const;
    // The "EnableItems" array itself, inside the block's document, for readers that walk the
    // items without making objects for them. Raises exactly as GetEnableItems does.
    const JsonValue& GetEnableItemArray() const;
    // The relation that a "Relation" text names (ASCII letters in any case).
    static EnableBlockRelation RelationOf(std::string_view text) noexcept;
    // The word of a relation as the table writes it; empty for RelationNone.
    static std::string_view WordOf(EnableBlockRelation relation) noexcept;
};

// The words of "Relation", one per relation: the only place they are written. Schemas,
// documentation and nyxui follow this table (a test compares them).
inline constexpr CNYXUICommandEnableBlock::RelationWord kEnableRelationWords[] = {
    {CNYXUICommandEnableBlock::RelationAnd, "and"},
    {CNYXUICommandEnableBlock::RelationOr, "or"},
};

inline std::string_view CNYXUICommandEnableBlock::WordOf(EnableBlockRelation relation) noexcept
{
    for (const RelationWord& entry : kEnableRelationWords)
        if (entry.relation == relation) return entry.word;
    return {};
}

using EnableBlockRelation = CNYXUICommandEnableBlock::EnableBlockRelation;
using EnableItemCondition = CNYXUICommandEnableItemBlock::EnableItemCondition;
