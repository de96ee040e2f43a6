// The non-template JSON member helpers and the raise step for JSON member errors.
//
// Invariant: every JSON member error of the system is made here, after the stack information
// for the raise has been obtained.
#include "config/JsonHelpers.h"

#include <memory>
#include <new>

#include "diagnostics/StackInfo.h"
#include "host/StringHelper.h"
#include "module/ModuleEntry.h"

namespace nyx_detail {

CNYXException MakeJsonMemberError(HRESULT code, const std::wstring& memberName, const wchar_t* suffix)
{
    const std::wstring stackInfo = CaptureStackInfo(NYXGetCaptureLock());
    std::wstring message = L"json member [";
    message += memberName;
    if (suffix) message += suffix;
    CNYXException exception(code, message);
    if (!stackInfo.empty()) exception.SetStackInfo(stackInfo);
    return exception;
}

JsonValue* FindPropertyMember(const CJsonObject& object, const std::wstring& memberName)
{
    JsonValue* value = object.GetValue();
    return value ? CJsonObject::FindMember(*value, CStringHelper::UnicodeToUTF8(memberName)) : nullptr;
}

namespace {

// Builds an object of `count` members whose names are empty and whose values are null,
// for GenericDocument::Populate: the document's build stack gives it exactly that room.
struct CPlaceholderMembers {
    rapidjson::SizeType count;

    bool operator()(JsonDocument& document) const
    {
        if (!document.StartObject()) return false;
        for (rapidjson::SizeType i = 0; i < count; ++i)
            if (!document.Key("", 0, false) || !document.Null()) return false;
        return document.EndObject(count);
    }
};

}  // namespace

namespace {

rapidjson::SizeType LengthOf(std::string_view view) noexcept { return static_cast<rapidjson::SizeType>(view.size()); }

// Sets the first member matching `name` by the lookup rule to `text`; false when none does.
bool SetMatchingMember(JsonValue& object, std::string_view name, std::string_view text) noexcept
{
    for (auto& member : object.GetObject()) {
        if (nyx_detail::NameMatches(member.name, name)) {
            member.value.SetString(rapidjson::StringRef(text.data(), LengthOf(text)));
            return true;
        }
    }
    return false;
}

}  // namespace

void SetStringMemberInRoom(JsonValue& object, JsonDocument::AllocatorType& allocator, std::string_view name,
                           std::string_view text)
{
    if (SetMatchingMember(object, name, text)) return;
    JsonValue key(rapidjson::StringRef(name.data(), LengthOf(name)));
    JsonValue value(rapidjson::StringRef(text.data(), LengthOf(text)));
    object.AddMember(key, value, allocator);
}

void SetStringMemberInPlace(JsonValue& object, JsonDocument& scratch, std::string_view name, std::string_view text)
{
    const auto length = [](std::string_view view) { return LengthOf(view); };
    if (SetMatchingMember(object, name, text)) return;
    // A new member array one longer, with the members moved into it (RapidJSON assignment
    // moves); the old array stays in the allocator until it is freed whole.
    CPlaceholderMembers placeholders{object.MemberCount() + 1};
    scratch.Populate(placeholders);
    if (!scratch.IsObject()) throw std::bad_alloc();
    JsonValue grown;
    grown.Swap(scratch);
    auto target = grown.MemberBegin();
    for (auto& member : object.GetObject()) {
        target->name = member.name;
        target->value = member.value;
        ++target;
    }
    target->name.SetString(rapidjson::StringRef(name.data(), length(name)));
    target->value.SetString(rapidjson::StringRef(text.data(), length(text)));
    object = grown;
}

std::pair<bool, CJsonObject*> GetPropertyObjectValue(CJsonObject& object, const std::wstring& memberName)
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
    return {true, new CJsonObject(object.Share(), member)};
}

}  // namespace nyx_detail
