// Templates of the JSON member helpers (included by config/JsonHelpers.h only).
//
// Invariant: a helper either hands every object it made to the caller or deletes all of them
// before the exception that stopped it leaves; nothing it allocates is ever left unowned.
#pragma once

#include <memory>

#include "config/AutoClean.h"

namespace nyx_detail {

template <class T>
inline std::list<T*> GetPropertyObjectArray(const CJsonObject& object, const std::wstring& memberName)
{
    JsonValue* member = FindPropertyMember(object, memberName);
    if (!member) ThrowJsonMemberError(NYX_E_JSON_MEMBER_NOT_EXIST, memberName, L"] not exist!");
    if (!member->IsArray()) ThrowJsonMemberError(NYX_E_JSON_MEMBER_WRONG_TYPE, memberName, L"] is not Array!");
    return MakeObjectList<T>(object, *member);
}

template <class T>
std::list<T*> MakeObjectList(const CJsonObject& object, JsonValue& array)
{
    std::list<T*> items;
    CListAutoClean<T> guard(&items);
    for (JsonValue& element : array.GetArray()) {
        std::unique_ptr<T> item(new T(object.Share(), &element));
        items.push_back(item.get());
        item.release();
    }
    // Hand the objects over; the guard then cleans an empty list.
    std::list<T*> result;
    result.swap(items);
    return result;
}

template <class T>
std::unique_ptr<T> CloneJsonObjectValue(const JsonValue& source)
{
    std::unique_ptr<T> clone(new T());
    // Through the base: a subclass may hide GetValue with an accessor of its own.
    const CJsonObject& base = *clone;
    JsonDocument* document = base.GetDocument();
    JsonValue* root = base.GetValue() ? base.GetValue() : document;
    if (!root->IsObject()) root->SetObject();
    JsonDocument::AllocatorType& allocator = document->GetAllocator();
    for (const auto& member : source.GetObject()) {
        JsonValue name(member.name, allocator);
        JsonValue copy(member.value, allocator);
        root->AddMember(name, copy, allocator);
    }
    return clone;
}

template <class T>
std::pair<bool, T*> ClonePropertyObjectValue(CJsonObject& object, const std::wstring& memberName)
{
    JsonValue* member = FindPropertyMember(object, memberName);
    if (!member) {
        object.SetLastErrorCode(NYX_E_JSON_MEMBER_NOT_EXIST);
        return {false, nullptr};
    }
    if (!member->IsObject()) {
        object.SetLastErrorCode(NYX_E_JSON_MEMBER_WRONG_TYPE);
        return {false, nullptr};
    }
    return {true, CloneJsonObjectValue<T>(*member).release()};
}

}  // namespace nyx_detail
