// CTagWriter: writes a file's tag member into the declarations of one read of the file; the
// tag member's name and the copy of a text into a document.
#pragma once

#include <cstring>
#include <new>
#include <string_view>

#include "config/JsonHelpers.h"
#include "host/JsonObject.h"

namespace nyx_detail {

// The member every registered declaration carries with its file's tag.
inline constexpr char kFileTagMemberUtf8[] = "*DynamicAdd";

// A copy of `text` in the document's allocator, which lives as long as the document.
inline std::string_view KeepInDocument(JsonDocument& document, std::string_view text)
{
    auto* copy = static_cast<char*>(document.GetAllocator().Malloc(text.size() + 1));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return std::string_view(copy, text.size());
}

// Writes the file tag member into the declarations of one read of a file, each in place: a
// declaration with members takes the spare member's room the reader left in it (so no member
// array is made or left behind for it); the declarations without
// members all take one array holding just the tag member, made once in the document and
// never grown in place, so an empty declaration costs no array of its own.
class CTagWriter {
public:
    // `name` and `text` live in the document's allocator; the document was read with room
    // for one more member in every declaration with members (CJsonReader::ReadFile with the
    // sections).
    CTagWriter(JsonDocument& document, std::string_view name, std::string_view text)
        : m_document(document), m_scratch(&document.GetAllocator()), m_name(name), m_text(text)
    {
    }
    CTagWriter(const CTagWriter&) = delete;
    CTagWriter& operator=(const CTagWriter&) = delete;

    void Write(JsonValue& declaration)
    {
        if (declaration.MemberCount() != 0) {
            SetStringMemberInRoom(declaration, m_document.GetAllocator(), m_name, m_text);
            return;
        }
        if (!m_bShared) {
            SetStringMemberInPlace(m_shared, m_scratch, m_name, m_text);
            // Room taken right after the shared members keeps them from being the pool's
            // last allocation, which RapidJSON would grow in place: a declaration that gains
            // a member always moves to members of its own, and erasing the tag member from
            // one declaration shifts nothing in the shared array.
            if (!m_document.GetAllocator().Malloc(1)) throw std::bad_alloc();
            m_bShared = true;
        }
        // The declaration has no members to lose; it takes the shared object's
        // representation (its member count and the pointer to the shared members), copied
        // as RapidJSON copies values when it moves them.
        static_assert(sizeof(JsonValue) == 16, "a value is its 16-byte representation");
        std::memcpy(static_cast<void*>(&declaration), static_cast<const void*>(&m_shared), sizeof(JsonValue));
    }

private:
    JsonDocument& m_document;
    JsonDocument m_scratch;  // its build stack serves SetStringMemberInPlace
    std::string_view m_name;
    std::string_view m_text;
    JsonValue m_shared{rapidjson::kObjectType};
    bool m_bShared = false;
};

}  // namespace nyx_detail
