// CJsonObject: member lookup, accessors and setters over a shared RapidJSON document.
//
// Invariant: m_spDocument is never null and m_pValue always points into it (at its root when
// the object was made without a value). A document and its pool allocator are allocated
// together, or the document holds a reference to the shared pool it was made on, so the
// allocator outlives every value of the document.
#include "host/JsonObject.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "host/JsonDepthLimiter.h"
#include "host/JsonReader.h"
#include "host/NYXException.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

// A document together with the pool allocator it was made with; members are destroyed in
// reverse order, the document before its allocator.
struct CJsonDocumentHolder {
    explicit CJsonDocumentHolder(std::size_t chunkCapacity) : allocator(chunkCapacity), document(&allocator) {}
    CJsonDocumentHolder(const CJsonDocumentHolder&) = delete;
    CJsonDocumentHolder& operator=(const CJsonDocumentHolder&) = delete;

    rapidjson::MemoryPoolAllocator<> allocator;
    JsonDocument document;
};

std::wstring ToWide(const JsonValue& string) { return Utf8ToWide(std::string(string.GetString(), string.GetStringLength())); }

}  // namespace

JsonDocumentPtr MakeJsonDocument() { return MakeJsonDocument(kSmallJsonChunk); }

JsonDocumentPtr MakeJsonDocument(std::size_t chunkCapacity)
{
    if (chunkCapacity < 64) chunkCapacity = 64;
    auto holder = std::make_shared<CJsonDocumentHolder>(chunkCapacity);
    // Aliasing: the document pointer shares ownership of the whole holder.
    return JsonDocumentPtr(holder, &holder->document);
}

CJsonObject::CJsonObject() : m_spDocument(MakeJsonDocument()), m_pValue(m_spDocument.get())
{
    m_spDocument->SetObject();
}

CJsonObject::CJsonObject(const JsonDocumentPtr& document, JsonValue* value)
    : m_spDocument(document ? document : MakeJsonDocument())
{
    // Without a document there is nothing for `value` to live in: refer to the new root.
    m_pValue = (document && value) ? value : m_spDocument.get();
}

CJsonObject::~CJsonObject() = default;

void CJsonObject::CreateFromFile(const std::wstring& path)
{
    JsonDocumentPtr document = CJsonReader::ReadFile(path);
    m_spDocument = std::move(document);
    m_pValue = m_spDocument.get();
}

void CJsonObject::CreateFrom(const std::wstring& text)
{
    JsonDocumentPtr document = CJsonReader::ReadText(text, L"<text>");
    m_spDocument = std::move(document);
    m_pValue = m_spDocument.get();
}

JsonValue::MemberIterator CJsonObject::FindMemberIterator(JsonValue& object, const std::string& utf8Name)
{
    if (!object.IsObject()) return JsonValue::MemberIterator();
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        if (nyx_detail::NameMatches(it->name, utf8Name)) return it;
    return object.MemberEnd();
}

JsonValue* CJsonObject::FindMember(JsonValue& object, const std::string& utf8Name)
{
    if (!object.IsObject()) return nullptr;
    auto it = FindMemberIterator(object, utf8Name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

namespace {

// One step of a nested lookup: the member `segment` of an object, or the element of an array
// that a segment of decimal digits (no leading zero) numbers.
JsonValue* Step(JsonValue& value, const std::string& segment)
{
    if (value.IsObject()) return CJsonObject::FindMember(value, segment);
    if (!value.IsArray() || segment.empty() || segment.size() > 9) return nullptr;
    if (segment.size() > 1 && segment[0] == '0') return nullptr;
    rapidjson::SizeType index = 0;
    for (const char digit : segment) {
        if (digit < '0' || digit > '9') return nullptr;
        index = index * 10 + static_cast<rapidjson::SizeType>(digit - '0');
    }
    return index < value.Size() ? &value[index] : nullptr;
}

// A JSON pointer segment with its "~1" and "~0" escapes undone; false for a "~" that starts
// no escape.
bool Unescape(const std::string& escaped, std::string& segment)
{
    segment.clear();
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '~') {
            segment += escaped[i];
            continue;
        }
        if (i + 1 >= escaped.size() || (escaped[i + 1] != '0' && escaped[i + 1] != '1')) return false;
        segment += escaped[i + 1] == '0' ? '~' : '/';
        ++i;
    }
    return true;
}

}  // namespace

JsonValue* CJsonObject::FindPath(JsonValue& root, const std::string& utf8Path)
{
    if (utf8Path.empty()) return &root;
    const bool pointer = utf8Path[0] == '/';
    const char separator = pointer ? '/' : '.';
    JsonValue* current = &root;
    std::size_t begin = pointer ? 1 : 0;
    std::string segment;
    while (current) {
        const std::size_t end = utf8Path.find(separator, begin);
        const std::string raw = utf8Path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (pointer) {
            if (!Unescape(raw, segment)) return nullptr;
        } else {
            if (raw.empty()) return nullptr;
            segment = raw;
        }
        current = Step(*current, segment);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return current;
}

JsonValue* CJsonObject::FindPath(const std::wstring& path) const
{
    return m_pValue ? FindPath(*m_pValue, WideToUtf8(path)) : nullptr;
}

std::pair<bool, std::wstring> CJsonObject::GetPathStringValue(const std::wstring& path) const
{
    const JsonValue* value = FindPath(path);
    if (!value || !value->IsString()) return {false, std::wstring()};
    return {true, ToWide(*value)};
}

std::pair<bool, bool> CJsonObject::GetPathBoolValue(const std::wstring& path) const
{
    const JsonValue* value = FindPath(path);
    if (!value || !value->IsBool()) return {false, false};
    return {true, value->GetBool()};
}

bool CJsonObject::IsExist(const std::wstring& name) const
{
    return m_pValue && FindMember(*m_pValue, WideToUtf8(name)) != nullptr;
}

std::pair<bool, std::wstring> CJsonObject::GetPropertyStringValue(const std::wstring& name) const
{
    const JsonValue* member = m_pValue ? FindMember(*m_pValue, WideToUtf8(name)) : nullptr;
    if (!member || !member->IsString()) return {false, std::wstring()};
    return {true, ToWide(*member)};
}

std::pair<bool, bool> CJsonObject::GetPropertyBoolValue(const std::wstring& name) const
{
    const JsonValue* member = m_pValue ? FindMember(*m_pValue, WideToUtf8(name)) : nullptr;
    if (!member || !member->IsBool()) return {false, false};
    return {true, member->GetBool()};
}

void CJsonObject::GetAllKey(std::list<std::wstring>& keys) const
{
    if (!IsObject()) return;
    for (const auto& member : m_pValue->GetObject()) keys.push_back(ToWide(member.name));
}

void CJsonObject::SetStringValue(const std::wstring& name, const std::wstring& value)
{
    if (!IsObject())
        throw CNYXException(NYX_E_JSON_NOT_OBJECT, L"json member [" + name + L"] cannot be set: the value is not an object");
    JsonDocument::AllocatorType& allocator = m_spDocument->GetAllocator();
    const std::string utf8Value = WideToUtf8(value);
    JsonValue text(utf8Value.data(), static_cast<rapidjson::SizeType>(utf8Value.size()), allocator);
    const std::string utf8Name = WideToUtf8(name);
    if (JsonValue* member = FindMember(*m_pValue, utf8Name)) {
        *member = text;  // moves
        return;
    }
    JsonValue key(utf8Name.data(), static_cast<rapidjson::SizeType>(utf8Name.size()), allocator);
    m_pValue->AddMember(key, text, allocator);
}

void CJsonObject::SetPathStringValue(const std::wstring& path, const std::wstring& value)
{
    const std::string utf8Path = WideToUtf8(path);
    const auto refuse = [&](HRESULT code, const wchar_t* reason) {
        throw CNYXException(code, L"json path [" + path + L"] cannot be set: " + reason);
    };
    if (utf8Path.empty()) refuse(E_INVALIDARG, L"the path is empty");
    // The segments first, so that a path refused for its form changes nothing.
    const bool pointer = utf8Path[0] == '/';
    const char separator = pointer ? '/' : '.';
    std::vector<std::string> segments;
    for (std::size_t begin = pointer ? 1 : 0;;) {
        const std::size_t end = utf8Path.find(separator, begin);
        const std::string raw = utf8Path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        std::string segment;
        if (pointer ? !Unescape(raw, segment) : raw.empty()) refuse(E_INVALIDARG, L"a segment is empty or badly escaped");
        if (!pointer) segment = raw;
        segments.push_back(std::move(segment));
        if (segments.size() > kMaxJsonDepth) refuse(NYX_E_JSON_TOO_DEEP, L"the path nests too deep");
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    // Then the existing part of the path, so that a step through a value of another type is
    // refused before anything is appended.
    JsonValue* current = m_pValue;
    std::size_t reached = 0;
    for (; current && reached < segments.size(); ++reached) {
        JsonValue* next = Step(*current, segments[reached]);
        if (!next) break;
        current = next;
    }
    if (!current || (reached < segments.size() && !current->IsObject()))
        refuse(NYX_E_JSON_NOT_OBJECT, L"a step of the path is no object");
    JsonDocument::AllocatorType& allocator = m_spDocument->GetAllocator();
    for (; reached < segments.size(); ++reached) {
        const std::string& name = segments[reached];
        JsonValue key(name.data(), static_cast<rapidjson::SizeType>(name.size()), allocator);
        current->AddMember(key, JsonValue(rapidjson::kObjectType), allocator);
        current = &(current->MemberEnd() - 1)->value;
    }
    const std::string utf8Value = WideToUtf8(value);
    current->SetString(utf8Value.data(), static_cast<rapidjson::SizeType>(utf8Value.size()), allocator);
}

void CJsonObject::SetBoolValue(const std::wstring& name, bool value)
{
    if (!IsObject())
        throw CNYXException(NYX_E_JSON_NOT_OBJECT, L"json member [" + name + L"] cannot be set: the value is not an object");
    const std::string utf8Name = WideToUtf8(name);
    if (JsonValue* member = FindMember(*m_pValue, utf8Name)) {
        member->SetBool(value);
        return;
    }
    JsonDocument::AllocatorType& allocator = m_spDocument->GetAllocator();
    JsonValue key(utf8Name.data(), static_cast<rapidjson::SizeType>(utf8Name.size()), allocator);
    JsonValue flag(value);
    m_pValue->AddMember(key, flag, allocator);
}

void CJsonObject::RemoveMember(const std::wstring& name)
{
    if (!IsObject()) return;
    const std::string utf8Name = WideToUtf8(name);
    // EraseMember keeps the order of the remaining members; every match goes, duplicates
    // and other letter cases included.
    for (auto it = FindMemberIterator(*m_pValue, utf8Name); it != m_pValue->MemberEnd();
         it = FindMemberIterator(*m_pValue, utf8Name))
        m_pValue->EraseMember(it);
}

std::wstring CJsonObject::ToJson() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    if (m_pValue) {
        // Accept recurses once per level: a value built in memory without the reader's limit
        // is stopped at the limit rather than overflowing the stack.
        CJsonDepthLimiter<rapidjson::Writer<rapidjson::StringBuffer>> limited(writer);
        m_pValue->Accept(limited);
        if (limited.TooDeep())
            throw CNYXException(NYX_E_JSON_TOO_DEEP, L"the JSON value cannot be written: it is nested deeper than " +
                                                         std::to_wstring(kMaxJsonDepth) + L" levels");
    } else {
        writer.Null();
    }
    return Utf8ToWide(std::string(buffer.GetString(), buffer.GetSize()));
}
