// CJsonReader: the strict JSON reader behind CJsonObject::CreateFromFile and CreateFrom.
//
// Invariant: a document is handed out only when the whole input was read as one JSON value
// (RFC 8259) in valid UTF-8, without NUL bytes and nested no deeper than kMaxJsonDepth;
// every refusal raises CJsonReadError (a CNYXException) and hands out nothing. The parse
// never works in situ: every string of the document lives in the document's own pool.
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <string>
#include <vector>

#include "host/JsonObject.h"

class NYX_API CJsonReader {
public:
    // Reads the whole file and parses it. Raises CJsonReadError with
    // NYX_E_JSON_FILE_UNREADABLE (cannot be opened or read, is a folder, or the path holds a
    // NUL character), NYX_E_JSON_SYNTAX, NYX_E_JSON_ENCODING or NYX_E_JSON_TOO_DEEP; the
    // message names the file and, for a refused text, the 1-based line and column and the
    // reason.
    static JsonDocumentPtr ReadFile(const std::wstring& path);

    // Reads and refuses exactly as ReadFile(path) does, and hands out the same document, in
    // which each object with members that is the value of a member of a section has room for
    // one more member: RapidJSON's AddMember appends a member to such an object in place,
    // with no new member array (the first member added; the room is no member and shows
    // nowhere). A section is an object that is the value of a member of the root object whose
    // name matches one of `sections` by the member-name rule (ASCII letters in any case).
    static JsonDocumentPtr ReadFile(const std::wstring& path, const std::vector<std::string>& sections);

    // Parses a wide text by the same rules; a wide character that is no Unicode scalar value
    // is an encoding error. The message names `source` in place of a file.
    static JsonDocumentPtr ReadText(const std::wstring& text, const std::wstring& source);

    // Parses UTF-8 bytes (a leading byte-order mark is skipped). `source` names the input in
    // messages.
    static JsonDocumentPtr ReadUtf8(const std::string& bytes, const std::wstring& source);

    // Reads the `size` bytes at `data` (need live only for the call) exactly as
    // ReadFile(source, sections) reads a file holding them: the same document, with the same
    // room in the sections' objects, or the same refusal naming `source`; for a caller that
    // has just read a file's bytes (a file watcher telling that it changed).
    static JsonDocumentPtr ReadUtf8(const char* data, std::size_t size, const std::wstring& source,
                                    const std::vector<std::string>& sections);

    // 1-based line and column (in characters) of byte `offset` of a UTF-8 text; lines end at
    // "\n".
    static void LineAndColumn(const std::string& text, std::size_t offset, std::size_t& line,
                              std::size_t& column);
};
