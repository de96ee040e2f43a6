// CJsonLine: one line of JSON output, written with RapidJSON's Writer.
//
// Invariant: whatever the caller hands in, the text stays valid JSON: strings and values are
// written through a validating writer first, and a value that cannot be written (text that
// is not valid UTF-8, a number that is not finite) is replaced by a JSON string saying so.
// The text is complete once every object and array opened has been closed.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "host/JsonObject.h"

class CJsonLine {
public:
    CJsonLine();
    CJsonLine(const CJsonLine&) = delete;
    CJsonLine& operator=(const CJsonLine&) = delete;

    CJsonLine& StartObject();
    CJsonLine& EndObject();
    CJsonLine& StartArray();
    CJsonLine& EndArray();
    // A member name inside an object; `key` is ASCII.
    CJsonLine& Key(const char* key);
    CJsonLine& String(const std::wstring& text);
    CJsonLine& Int(std::int64_t number);
    CJsonLine& Null();
    CJsonLine& Bool(bool value);
    // A status code as the text "0x%08x".
    CJsonLine& Status(HRESULT status);
    // A deep copy of `value`; a null pointer writes null.
    CJsonLine& Value(const JsonValue* value);

    // The JSON text so far, without a line feed.
    const char* Text() const { return m_buffer.GetString(); }
    // Writes the text so far to `out` and empties the buffer; the writing goes on where it
    // was, so that a long text can be written in pieces.
    void Flush(std::ostream& out);

    // The compact JSON text of a value ("null" for a null pointer), valid JSON always.
    static std::string ValueText(const JsonValue* value);
    // The UTF-8 form of a wide text.
    static std::string Utf8(const std::wstring& text);

private:
    rapidjson::StringBuffer m_buffer;
    rapidjson::Writer<rapidjson::StringBuffer> m_writer;
};
