// CNYXUICommandEnableBlock: the relation and the items of one enable block.
//
// Invariant: nothing is cached; each accessor reads the block's JSON afresh, and the items
// handed out refer into the block's document.
#include "config/NYXUICommandEnableBlock.h"

#include "config/EnableItemRule.h"
#include "config/JsonHelpers.h"

CNYXUICommandEnableBlock::CNYXUICommandEnableBlock() = default;

CNYXUICommandEnableBlock::CNYXUICommandEnableBlock(const JsonDocumentPtr& document, JsonValue* value)
    : CJsonObject(document, value)
{
}

CNYXUICommandEnableBlock::~CNYXUICommandEnableBlock() = default;

CNYXUICommandEnableBlock::EnableBlockRelation CNYXUICommandEnableBlock::RelationOf(std::string_view text) noexcept
{
    return NyxRelationOf(text);
}

CNYXUICommandEnableBlock::EnableBlockRelation CNYXUICommandEnableBlock::GetSubBlockRelation() const
{
    return NyxReadBlockRelation(*m_pValue);
}

std::list<CNYXUICommandEnableItemBlock*> CNYXUICommandEnableBlock::GetEnableItems() const
{
    return GetPropertyObjectArray<CNYXUICommandEnableItemBlock>(*this, L"EnableItems");
}

const JsonValue& CNYXUICommandEnableBlock::GetEnableItemArray() const
{
    return NyxReadEnableItemArray(*m_pValue);
}
