// The non-template JSON member helpers and the raise step for JSON member errors.
//
// Invariant: every JSON member error of the system is thrown here, after the stack
// information for the raise has been obtained.
#include "config/JsonHelpers.h"

#include <memory>

#include "diagnostics/StackInfo.h"
#include "host/StringHelper.h"
#include "module/ModuleEntry.h"

namespace {

// The exception of a JSON member error, with the stack information of the raise. The stack
// information is captured first, so that a trace shows the raising frames and not the
// message building.
CNYXException JsonMemberError(HRESULT code, const std::wstring& memberName, const wchar_t* suffix)
{
    const std::wstring stackInfo = CaptureStackInfo(NYXGetCaptureLock());
    std::wstring message = L"json member [";
    message += memberName;
    if (suffix) message += suffix;
    CNYXException exception(code, message);
    if (!stackInfo.empty()) exception.SetStackInfo(stackInfo);
    return exception;
}

}  // namespace

namespace nyx_detail {

void ThrowJsonMemberError(HRESULT code, const std::wstring& memberName, const wchar_t* suffix)
{
    // Made in place as the thrown object: nothing of this frame needs cleaning up on the way
    // out, so the unwinder passes it without stopping.
    throw JsonMemberError(code, memberName, suffix);
}

namespace {

// Writes what a value's Accept reports into a document, copying every text into the
// document's allocator.
struct CCopyingHandler {
    JsonDocument& document;

    bool Null() { return document.Null(); }
    bool Bool(bool b) { return document.Bool(b); }
    bool Int(int i) { return document.Int(i); }
    bool Uint(unsigned u) { return document.Uint(u); }
    bool Int64(int64_t i) { return document.Int64(i); }
    bool Uint64(uint64_t u) { return document.Uint64(u); }
    bool Double(double d) { return document.Double(d); }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool) { return document.String(str, length, true); }
    bool String(const char* str, rapidjson::SizeType length, bool) { return document.String(str, length, true); }
    bool StartObject() { return document.StartObject(); }
    bool Key(const char* str, rapidjson::SizeType length, bool) { return document.Key(str, length, true); }
    bool EndObject(rapidjson::SizeType count) { return document.EndObject(count); }
    bool StartArray() { return document.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return document.EndArray(count); }
};

// Builds the root object of CopyObjectSettingMember through the document's own build stack,
// which gives every object and array exactly the room its members take.
struct CSettingMemberCopy {
    const JsonValue& source;
    std::string_view name;
    std::string_view text;

    bool operator()(JsonDocument& document) const
    {
        CCopyingHandler handler{document};
        const auto length = [](std::string_view view) { return static_cast<rapidjson::SizeType>(view.size()); };
        if (!document.StartObject()) return false;
        rapidjson::SizeType count = 0;
        bool set = false;
        for (const auto& member : source.GetObject()) {
            if (!handler.Key(member.name.GetString(), member.name.GetStringLength(), true)) return false;
            if (!set && nyx_json_detail::NameMatches(member.name, name)) {
                set = true;
                if (!document.String(text.data(), length(text), false)) return false;
            } else if (!member.value.Accept(handler)) {
                return false;
            }
            ++count;
        }
        if (!set) {
            if (!document.Key(name.data(), length(name), false) || !document.String(text.data(), length(text), false))
                return false;
            ++count;
        }
        return document.EndObject(count);
    }
};

}  // namespace

JsonDocumentPtr CopyObjectSettingMember(const JsonValue& source, const JsonPoolPtr& pool, std::string_view name,
                                        std::string_view text)
{
    JsonDocumentPtr document = MakeJsonDocument(pool);
    CSettingMemberCopy copy{source, name, text};
    document->Populate(copy);
    return document;
}

std::pair<bool, CJsonObject*> GetPropertyObjectValue(CJsonObject& object, const std::wstring& memberName)
{
    JsonValue* value = object.GetValue();
    JsonValue* member =
        value ? CJsonObject::FindMember(*value, CStringHelper::UnicodeToUTF8(memberName)) : nullptr;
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
