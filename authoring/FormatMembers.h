// kFormatMembers: the member names of every kind of object in command files and enable-block
// files, with the kind of value each holds and, for enable items, the condition kinds that read
// it; the one table that lint and the schema validation take the format's member names from.
//
// Invariant: names are written as the documentation spells them; the library matches them
// without regard to ASCII letter case and takes the first match in document order.
#pragma once

#include <cstddef>
#include <string_view>

#include "config/NYXUICommandEnableItemBlock.h"
#include "platform/AsciiCase.h"

// What a JSON value of the formats is, by where it stands.
enum class EFormatObject {
    CommandFile,      // the root of a command file
    EnableBlockFile,  // the root of an enable-block file
    CommandMap,       // "Commands": command name (exact) to command body
    BlockMap,         // "Enable": block name (exact) to enable block
    CommandBody,
    ProcedureList,    // "Procedures"
    CustomDataList,   // "CustomData": procedure bodies that the host reads, with members of its own
    ProcedureBody,
    EnableBlock,
    ItemList,         // "EnableItems"
    EnableItem,
    Free,             // content the library hands on or ignores ("Parameter", "$schema")
};

// Members with this mark are written by the registry; a file's own value is overwritten.
inline constexpr unsigned kFormatMemberRegistryOnly = 1u << 31;
// The condition kinds of an item that read a member, as bits of (1 << EnableItemCondition).
inline constexpr unsigned kFormatMemberAllConditions =
    (1u << CNYXUICommandEnableItemBlock::ConditionMultiSelect) |
    (1u << CNYXUICommandEnableItemBlock::ConditionAttributeValue) | (1u << CNYXUICommandEnableItemBlock::ConditionEnable);
inline constexpr unsigned kFormatMemberAttribute = 1u << CNYXUICommandEnableItemBlock::ConditionAttributeValue;
inline constexpr unsigned kFormatMemberEnable = 1u << CNYXUICommandEnableItemBlock::ConditionEnable;

// One member of one kind of object.
struct CFormatMember {
    EFormatObject object;   // the object it is a member of
    std::string_view name;  // as documented
    EFormatObject holds;    // the kind of its value
    unsigned uses = kFormatMemberAllConditions;  // enable items: the kinds that read it; else 0 or registry-only
};

inline constexpr CFormatMember kFormatMembers[] = {
    {EFormatObject::CommandFile, "$schema", EFormatObject::Free, 0},
    {EFormatObject::CommandFile, "Commands", EFormatObject::CommandMap, 0},
    {EFormatObject::CommandFile, "Enable", EFormatObject::BlockMap, 0},
    {EFormatObject::EnableBlockFile, "$schema", EFormatObject::Free, 0},
    {EFormatObject::EnableBlockFile, "Enable", EFormatObject::BlockMap, 0},
    {EFormatObject::CommandBody, "Procedures", EFormatObject::ProcedureList, 0},
    {EFormatObject::CommandBody, "CustomData", EFormatObject::CustomDataList, 0},
    {EFormatObject::CommandBody, "Enable", EFormatObject::Free, 0},
    {EFormatObject::CommandBody, "*DynamicAdd", EFormatObject::Free, kFormatMemberRegistryOnly},
    {EFormatObject::ProcedureBody, "BodyType", EFormatObject::Free, 0},
    {EFormatObject::ProcedureBody, "BodyName", EFormatObject::Free, 0},
    {EFormatObject::ProcedureBody, "ProcedureName", EFormatObject::Free, 0},
    {EFormatObject::ProcedureBody, "Parameter", EFormatObject::Free, 0},
    {EFormatObject::EnableBlock, "Relation", EFormatObject::Free, 0},
    {EFormatObject::EnableBlock, "EnableItems", EFormatObject::ItemList, 0},
    {EFormatObject::EnableBlock, "*DynamicAdd", EFormatObject::Free, kFormatMemberRegistryOnly},
    {EFormatObject::EnableItem, "ConditionType", EFormatObject::Free, kFormatMemberAllConditions},
    {EFormatObject::EnableItem, "Reverse", EFormatObject::Free, kFormatMemberAllConditions},
    {EFormatObject::EnableItem, "DefaultResult", EFormatObject::Free, kFormatMemberAttribute},
    {EFormatObject::EnableItem, "UseParentObject", EFormatObject::Free, kFormatMemberAttribute},
    {EFormatObject::EnableItem, "Class", EFormatObject::Free, kFormatMemberAttribute | kFormatMemberEnable},
    {EFormatObject::EnableItem, "Property", EFormatObject::Free, kFormatMemberAttribute},
    {EFormatObject::EnableItem, "Operator", EFormatObject::Free, kFormatMemberAttribute},
    {EFormatObject::EnableItem, "Value", EFormatObject::Free, kFormatMemberAttribute},
};

// Whether values of `kind` are objects whose member names the table lists.
constexpr bool IsFormatObject(EFormatObject kind) noexcept
{
    return kind == EFormatObject::CommandFile || kind == EFormatObject::EnableBlockFile ||
           kind == EFormatObject::CommandBody || kind == EFormatObject::ProcedureBody ||
           kind == EFormatObject::EnableBlock || kind == EFormatObject::EnableItem;
}

// The row of `object` that `name` names (ASCII letter case ignored); null when none does.
inline const CFormatMember* FindFormatMember(EFormatObject object, std::string_view name) noexcept
{
    for (const CFormatMember& member : kFormatMembers)
        if (member.object == object && NyxEqualsAsciiNoCase(member.name, name)) return &member;
    return nullptr;
}

// Whether values of `kind` are arrays whose elements are objects of the format.
constexpr bool IsFormatList(EFormatObject kind) noexcept
{
    return kind == EFormatObject::ProcedureList || kind == EFormatObject::CustomDataList ||
           kind == EFormatObject::ItemList;
}

// The kind of the elements or entries of a map or list kind; Free for the others.
constexpr EFormatObject FormatElementOf(EFormatObject kind) noexcept
{
    switch (kind) {
    case EFormatObject::CommandMap: return EFormatObject::CommandBody;
    case EFormatObject::BlockMap: return EFormatObject::EnableBlock;
    case EFormatObject::ProcedureList:
    case EFormatObject::CustomDataList: return EFormatObject::ProcedureBody;
    case EFormatObject::ItemList: return EFormatObject::EnableItem;
    case EFormatObject::CommandFile:
    case EFormatObject::EnableBlockFile:
    case EFormatObject::CommandBody:
    case EFormatObject::ProcedureBody:
    case EFormatObject::EnableBlock:
    case EFormatObject::EnableItem:
    case EFormatObject::Free: break;
    }
    return EFormatObject::Free;
}
