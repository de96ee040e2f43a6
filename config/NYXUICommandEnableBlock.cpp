// CNYXUICommandEnableBlock: the relation and the items of one enable block.
//
// Invariant: nothing is cached; each accessor reads the block's JSON afresh, and the items
// handed out refer into the block's document.
#include "config/NYXUICommandEnableBlock.h"

#include "config/JsonHelpers.h"
#include "host/StringHelper.h"

CNYXUICommandEnableBlock::CNYXUICommandEnableBlock() = default;

CNYXUICommandEnableBlock::CNYXUICommandEnableBlock(const JsonDocumentPtr& document, JsonValue* value)
    : CJsonObject(document, value)
{
}

CNYXUICommandEnableBlock::~CNYXUICommandEnableBlock() = default;

CNYXUICommandEnableBlock::EnableBlockRelation CNYXUICommandEnableBlock::GetSubBlockRelation() const
{
    std::pair<bool, std::wstring> relation = GetPropertyStringValue(L"Relation");
    if (!relation.first) return RelationNone;
    CStringHelper::ToLower(relation.second);
    if (relation.second == L"and") return RelationAnd;
    if (relation.second == L"or") return RelationOr;
    return RelationNone;
}

std::list<CNYXUICommandEnableItemBlock*> CNYXUICommandEnableBlock::GetEnableItems() const
{
    return GetPropertyObjectArray<CNYXUICommandEnableItemBlock>(*this, L"EnableItems");
}
