// The system's JSON member helpers over CJsonObject, and the raise step for JSON member
// errors.
//
// Every missing member or member of the wrong type that the system reports as an exception
// goes through ThrowJsonMemberError, which first obtains stack information (a trace or a dump
// path when marker files next to the executable ask for one).
#pragma once

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/JsonObject.h"
#include "host/NYXException.h"
#include "platform/StatusCodes.h"

// Internal to the library: the helpers live in nyx_detail, so that their symbols never
// carry generic global names; the using-declarations below keep the short names in its code.
namespace nyx_detail {

// In optimised builds the raise step and the checks of GetPropertyObjectArray are inlined into
// the function that asked: the throw then leaves from that function's frame, and the unwinder,
// whose cost grows with every frame it passes, has no helper frames to pass. Unoptimised builds
// keep them as frames of their own, for the debugger and for stack traces.
#if defined(__OPTIMIZE__)
#define NYX_RAISE_INLINE __attribute__((always_inline))
#else
#define NYX_RAISE_INLINE
#endif

// The exception of a JSON member error: obtains the stack information of the raise first (so
// that a trace shows the raising frames, not the message building), then builds
// "json member [" + name + suffix and attaches the stack information when there is some.
// Every JSON member error is made here. Raises std::bad_alloc when memory runs out.
CNYXException MakeJsonMemberError(HRESULT code, const std::wstring& memberName, const wchar_t* suffix);

// The raise step: throws MakeJsonMemberError's exception by value, made in place as the
// thrown object.
[[noreturn]] NYX_RAISE_INLINE inline void ThrowJsonMemberError(HRESULT code, const std::wstring& memberName,
                                                               const wchar_t* suffix)
{
    throw MakeJsonMemberError(code, memberName, suffix);
}

// The member `memberName` of the object's value, matched by the lookup rule (ASCII letter case
// ignored); null when there is none or the object has no value.
JsonValue* FindPropertyMember(const CJsonObject& object, const std::wstring& memberName);

// An array member as a list of new objects of class T, one per element in order, each made
// on the element inside the same document (nothing is copied). The caller owns the objects.
// Raises 0x85040001 "] not exist!" when the member is missing and 0x85040002
// "] is not Array!" when it is no array; no object is left behind when anything raises.
template <class T>
NYX_RAISE_INLINE inline std::list<T*> GetPropertyObjectArray(const CJsonObject& object,
                                                             const std::wstring& memberName);

// One new object of class T per element of `array` (inside the object's document), in order;
// the caller owns them. None is left behind when an allocation fails.
template <class T>
std::list<T*> MakeObjectList(const CJsonObject& object, JsonValue& array);

// An object member as (true, a new CJsonObject on the member inside the same document, owned
// by the caller); (false, null) with 0x85040001 (missing) or 0x85040002 (not an object)
// recorded as the object's last error.
std::pair<bool, CJsonObject*> GetPropertyObjectValue(CJsonObject& object, const std::wstring& memberName);

// An object member deep-copied into a new T that owns a document of its own, member by
// member in order; (false, null) with 0x85040001 (missing) or 0x85040002 (not an object)
// recorded as the object's last error. The caller owns the new object.
template <class T>
std::pair<bool, T*> ClonePropertyObjectValue(CJsonObject& object, const std::wstring& memberName);

// A new T with a document of its own whose root object holds a deep copy of every member of
// `source`, in order. `source` must be a JSON object.
template <class T>
std::unique_ptr<T> CloneJsonObjectValue(const JsonValue& source);

// Sets member `name` of `object`, an object whose values live in `scratch`'s allocator, to
// the string `text`, as CJsonObject::SetStringValue does: the first member that matches
// `name` by the lookup rule takes the text in place of its value, or the member is appended.
// An appended member costs exactly its own room (RapidJSON's AddMember would take room for
// sixteen members at once). `scratch` is a document made on that allocator and is used only
// for its build stack, so one can serve many calls. `name` and `text` are referred to, not
// copied: they must live as long as the allocator.
void SetStringMemberInPlace(JsonValue& object, JsonDocument& scratch, std::string_view name, std::string_view text);

// The same for an object that has room for one more member (CJsonReader::ReadFile with
// sections gives its sections' objects that room): an appended member takes the room, with no
// new member array. Without the room it is still appended, into a larger array (RapidJSON's
// AddMember). `allocator` is the one the object's values live in.
void SetStringMemberInRoom(JsonValue& object, JsonDocument::AllocatorType& allocator, std::string_view name,
                           std::string_view text);

// Hands `put` the pieces of `name` escaped as one JSON pointer token (RFC 6901: "~" as "~0",
// "/" as "~1", every other byte as it is), in order: the one escaping rule of the pointers the
// library and its tools write, whether they build the text or only hash it.
template <class Put>
inline void EscapePointerToken(std::string_view name, Put&& put)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '~' && name[i] != '/') continue;
        if (i > start) put(name.substr(start, i - start));
        put(std::string_view(name[i] == '~' ? "~0" : "~1"));
        start = i + 1;
    }
    if (start < name.size()) put(name.substr(start));
}

// Appends "/" and `name` escaped as a JSON pointer token to `pointer`.
inline void AppendPointerToken(std::string& pointer, std::string_view name)
{
    pointer += '/';
    EscapePointerToken(name, [&pointer](std::string_view piece) { pointer += piece; });
}

}  // namespace nyx_detail

using nyx_detail::MakeJsonMemberError;
using nyx_detail::ThrowJsonMemberError;
using nyx_detail::FindPropertyMember;
using nyx_detail::GetPropertyObjectArray;
using nyx_detail::MakeObjectList;
using nyx_detail::GetPropertyObjectValue;
using nyx_detail::ClonePropertyObjectValue;
using nyx_detail::AppendPointerToken;
using nyx_detail::CloneJsonObjectValue;
using nyx_detail::EscapePointerToken;
using nyx_detail::SetStringMemberInPlace;
using nyx_detail::SetStringMemberInRoom;

#include "config/JsonHelpers.inl"
