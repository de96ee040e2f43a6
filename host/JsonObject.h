// CJsonObject: a wrapper that refers to one JSON value inside a RapidJSON document that it
// owns or shares.
//
// Invariant: the document is held by a std::shared_ptr, and every object made on a value of
// it (Share) keeps it alive, so such objects stay valid however long they live. A value
// pointer always points into the held document.
//
// Member lookup, one rule for the whole library: a name matches a member when both have the
// same byte length and are equal after ASCII letters are lower-cased; the first matching
// member in document order wins. Names are converted to UTF-8 before lookup.
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// X11's <X11/Xlib.h>, which a desktop host includes before the SDK, defines Bool, True and
// False as macros, which RapidJSON uses as names; they are set aside while it is read.
#pragma push_macro("Bool")
#pragma push_macro("True")
#pragma push_macro("False")
#undef Bool
#undef True
#undef False
#include <rapidjson/document.h>
#pragma pop_macro("False")
#pragma pop_macro("True")
#pragma pop_macro("Bool")

#include "platform/AsciiCase.h"
#include "platform/WinTypes.h"

using JsonDocument = rapidjson::Document;
using JsonValue = rapidjson::Value;
using JsonDocumentPtr = std::shared_ptr<JsonDocument>;

// Pool chunk of the documents that MakeJsonDocument() makes: one command body copied into
// a document of its own fits in one or two chunks.
constexpr std::size_t kSmallJsonChunk = 1024;

// A new empty document (null root) whose memory pool starts small, so that many small
// documents (one per registered command body) stay cheap. The document is freed with its
// last shared reference; its allocator lives and dies with it.
NYX_API JsonDocumentPtr MakeJsonDocument();
// The same with pool chunks of `chunkCapacity` bytes (at least 64), for documents whose
// size is known in advance (the reader sizes them by the input).
NYX_API JsonDocumentPtr MakeJsonDocument(std::size_t chunkCapacity);

// Deepest nesting of arrays and objects that the readers accept and ToJson writes.
constexpr unsigned kMaxJsonDepth = 512;

class NYX_API CJsonObject {
public:
    // An empty object that owns a new document whose root is an empty JSON object.
    CJsonObject();
    // Refers to `value` inside `document` without copying it, sharing the document. `value`
    // may be null, which refers to the document's root. A null `document` gives a new
    // document of its own with a null root (`value` is then ignored: it cannot live in it).
    CJsonObject(const JsonDocumentPtr& document, JsonValue* value);
    virtual ~CJsonObject();

    // Reads the whole file as strict JSON (RFC 8259) in UTF-8 (a byte-order mark is
    // accepted) and makes it this object's document. Raises CNYXException when the file
    // cannot be read (NYX_E_JSON_FILE_UNREADABLE), is not JSON (NYX_E_JSON_SYNTAX), is not
    // valid UTF-8 (NYX_E_JSON_ENCODING) or nests deeper than kMaxJsonDepth
    // (NYX_E_JSON_TOO_DEEP); the message names the file, the line and column, and the reason.
    // On failure the object is unchanged.
    void CreateFromFile(const std::wstring& path);
    // Parses the text by the same rules (the message names "<text>" instead of a file).
    void CreateFrom(const std::wstring& text);

    // The document that this object refers into.
    const JsonDocumentPtr& Share() const noexcept { return m_spDocument; }
    JsonDocument* GetDocument() const noexcept { return m_spDocument.get(); }
    // The value this object refers to.
    JsonValue* GetValue() const noexcept { return m_pValue; }
    // Whether the value is a JSON object; the accessors below read nothing from any other.
    bool IsObject() const noexcept { return m_pValue && m_pValue->IsObject(); }

    bool IsExist(const std::wstring& name) const;
    // (found as a string, its text); an absent member, or one of another type, gives
    // (false, empty text).
    std::pair<bool, std::wstring> GetPropertyStringValue(const std::wstring& name) const;
    // (found as a boolean, its value); absent or of another type gives (false, false).
    std::pair<bool, bool> GetPropertyBoolValue(const std::wstring& name) const;
    // Nested lookup from this value down. `path` names members separated by "."
    // ("Shape.Geometry.X"), each matched by the member lookup rule; on an array a segment of
    // decimal digits selects that element ("Points.0.X"). A path that begins with "/" is a
    // JSON pointer (RFC 6901: segments separated by "/", "~1" for "/" and "~0" for "~"), for
    // names that hold a "."; its member names match by the same rule. An empty path is the
    // value itself. Null when a step is missing or an empty "." segment is given.
    JsonValue* FindPath(const std::wstring& path) const;
    // (found as a string, its text) / (found as a boolean, its value) at `path`, as
    // GetPropertyStringValue and GetPropertyBoolValue for one member.
    std::pair<bool, std::wstring> GetPathStringValue(const std::wstring& path) const;
    std::pair<bool, bool> GetPathBoolValue(const std::wstring& path) const;
    // Appends the member names in document order.
    void GetAllKey(std::list<std::wstring>& keys) const;
    // Afterwards the first member matching `name` holds the value (appended when there was
    // none). Raises CNYXException (NYX_E_JSON_NOT_OBJECT) when the value is not an object.
    void SetStringValue(const std::wstring& name, const std::wstring& value);
    void SetBoolValue(const std::wstring& name, bool value);
    // Afterwards the value at `path` (the form of FindPath) is the string `value`: each step
    // takes the first matching member, or an array element by index, as FindPath does; a
    // missing member is appended, as an empty object on the way and as the string at the end.
    // Raises CNYXException: NYX_E_JSON_NOT_OBJECT when a step meets a value that is neither
    // an object nor (for an index) an array, or an index past the array's end; E_INVALIDARG
    // for an empty path, an empty "." segment or a bad pointer escape; NYX_E_JSON_TOO_DEEP
    // for a path of more than kMaxJsonDepth segments. Nothing is changed when it raises.
    void SetPathStringValue(const std::wstring& path, const std::wstring& value);
    // Afterwards no member matches `name` (duplicates and other letter cases go too); the
    // order of the other members is kept. An absent member, or a value that is no object,
    // is no error.
    void RemoveMember(const std::wstring& name);
    // Compact JSON text (UTF-8 converted to wide) of the value. Raises CNYXException
    // (NYX_E_JSON_TOO_DEEP) for a value nested deeper than kMaxJsonDepth, which only a value
    // built in memory can be (the reader refuses such documents).
    std::wstring ToJson() const;

    // The status that the library's JSON templates record on a failed member lookup
    // (0x85040001 or 0x85040002); nothing reads it back.
    HRESULT GetLastErrorCode() const noexcept { return m_lLastError; }
    void SetLastErrorCode(HRESULT code) noexcept { m_lLastError = code; }

    // The member lookup rule on a raw value. Null when `object` is not an object or no
    // member matches.
    static JsonValue* FindMember(JsonValue& object, const std::string& utf8Name);
    // Nested lookup (see the member FindPath) on a raw value, with a UTF-8 path.
    static JsonValue* FindPath(JsonValue& root, const std::string& utf8Path);
    // The same as an iterator: MemberEnd() when no member matches, a default-constructed
    // (null) iterator when `object` is not an object.
    static JsonValue::MemberIterator FindMemberIterator(JsonValue& object, const std::string& utf8Name);
    // The member lookup rule on a read-only value, without copying or converting the name.
    // Null when `object` is not an object or no member matches.
    static const JsonValue* FindMemberUtf8(const JsonValue& object, std::string_view utf8Name) noexcept;
    // The text of a string value as UTF-8 bytes inside its document; (false, empty) for a
    // null pointer or a value that is no string. The view lives as long as the value.
    static std::pair<bool, std::string_view> StringView(const JsonValue* value) noexcept;

protected:
    JsonDocumentPtr m_spDocument;
    JsonValue* m_pValue = nullptr;
    HRESULT m_lLastError = 0;

private:
    CJsonObject(const CJsonObject&) = delete;
    CJsonObject& operator=(const CJsonObject&) = delete;
};

namespace nyx_detail {
// The member-name rule: the same byte length, equal after ASCII letters are lower-cased.
inline bool NameMatches(const JsonValue& name, std::string_view utf8Name) noexcept
{
    // The length first: most names differ in it, and it is read without finding the text.
    return name.GetStringLength() == utf8Name.size() &&
           NyxEqualsAsciiNoCase(std::string_view(name.GetString(), utf8Name.size()), utf8Name);
}
}  // namespace nyx_detail

inline const JsonValue* CJsonObject::FindMemberUtf8(const JsonValue& object, std::string_view utf8Name) noexcept
{
    if (!object.IsObject()) return nullptr;
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        if (nyx_detail::NameMatches(it->name, utf8Name)) return &it->value;
    return nullptr;
}

inline std::pair<bool, std::string_view> CJsonObject::StringView(const JsonValue* value) noexcept
{
    if (!value || !value->IsString()) return {false, std::string_view()};
    return {true, std::string_view(value->GetString(), value->GetStringLength())};
}

// The related data of a UI element: a JSON object used through the CJsonObject operations,
// held by std::shared_ptr / std::weak_ptr.
using CUIJsonDataSet = CJsonObject;
