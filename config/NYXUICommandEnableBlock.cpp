// CNYXUICommandEnableBlock: the relation and the items of one enable block.
//
// Invariant: nothing is cached; each accessor reads the block's JSON afresh, and the items
// handed out refer into the block's document.
#include "config/NYXUICommandEnableBlock.h"

#include "config/JsonHelpers.h"
#include "platform/AsciiCase.h"

CNYXUICommandEnableBlock::CNYXUICommandEnableBlock() = default;

CNYXUICommandEnableBlock::CNYXUICommandEnableBlock(const JsonDocumentPtr& document, JsonValue* value)
    : CJsonObject(document, value)
{
}

CNYXUICommandEnableBlock::~CNYXUICommandEnableBlock() = default;

CNYXUICommandEnableBlock::EnableBlockRelation CNYXUICommandEnableBlock::RelationOf(std::string_view text) noexcept
{
    for (const RelationWord& entry : kEnableRelationWords)
        if (NyxIsAsciiWord(text, entry.word)) return entry.relation;
    return RelationNone;
}

CNYXUICommandEnableBlock::EnableBlockRelation CNYXUICommandEnableBlock::GetSubBlockRelation() const
{
    return RelationOf(StringView(FindMemberUtf8(*m_pValue, "Relation")).second);
}

std::list<CNYXUICommandEnableItemBlock*> CNYXUICommandEnableBlock::GetEnableItems() const
{
    return GetPropertyObjectArray<CNYXUICommandEnableItemBlock>(*this, L"EnableItems");
}

const JsonValue& CNYXUICommandEnableBlock::GetEnableItemArray() const
{
    const JsonValue* member = FindMemberUtf8(*m_pValue, "EnableItems");
    if (!member) ThrowJsonMemberError(NYX_E_JSON_MEMBER_NOT_EXIST, L"EnableItems", L"] not exist!");
    if (!member->IsArray()) ThrowJsonMemberError(NYX_E_JSON_MEMBER_WRONG_TYPE, L"EnableItems", L"] is not Array!");
    return *member;
}
