// CJsonLine: one line of JSON output, written with RapidJSON's Writer.
#include "tools/nyxui/JsonLine.h"


#include "host/StringHelper.h"
#include "platform/StatusCodes.h"

namespace {

using ValidatingWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                           rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

// Stands in for a value that JSON cannot carry; procedures may write such values.
constexpr char kUnwritable[] = "\"<value not representable in JSON: invalid UTF-8 or a non-finite number>\"";

// Writes `value` on its own; false when the writer refused part of it.
bool WriteAlone(const JsonValue& value, rapidjson::StringBuffer& buffer)
{
    // A refusal can leave half a value in `buffer`, so the caller may use the text only when this
    // returns true. IsComplete also demands that every object and array was closed.
    ValidatingWriter writer(buffer);
    return value.Accept(writer) && writer.IsComplete();
}

}  // namespace

// The writer keeps a pointer to m_buffer, so the buffer has to be declared before it.
CJsonLine::CJsonLine() : m_writer(m_buffer) {}

CJsonLine& CJsonLine::StartObject() { m_writer.StartObject(); return *this; }
CJsonLine& CJsonLine::EndObject() { m_writer.EndObject(); return *this; }
CJsonLine& CJsonLine::StartArray() { m_writer.StartArray(); return *this; }
CJsonLine& CJsonLine::EndArray() { m_writer.EndArray(); return *this; }
CJsonLine& CJsonLine::Key(const char* key) { m_writer.Key(key); return *this; }
CJsonLine& CJsonLine::Int(std::int64_t number) { m_writer.Int64(number); return *this; }
CJsonLine& CJsonLine::Null() { m_writer.Null(); return *this; }
CJsonLine& CJsonLine::Bool(bool value) { m_writer.Bool(value); return *this; }

// The text is written to a buffer of its own first, because output already in m_buffer could not
// be taken back after a refusal. RawValue then copies it unchanged, quotes and escapes included:
// a"b arrives as "a\"b". The placeholder's length leaves out the terminating zero.
CJsonLine& CJsonLine::String(const std::wstring& text)
{
    const std::string utf8 = Utf8(text);
    rapidjson::StringBuffer alone;
    ValidatingWriter writer(alone);
    if (writer.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size())))
        m_writer.RawValue(alone.GetString(), alone.GetSize(), rapidjson::kStringType);
    else
        m_writer.RawValue(kUnwritable, sizeof kUnwritable - 1, rapidjson::kStringType);
    return *this;
}

// The status text is plain ASCII, so it goes to the writer without the validating step.
CJsonLine& CJsonLine::Status(HRESULT status)
{
    const std::string text = NyxStatusText(status);
    m_writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return *this;
}

CJsonLine& CJsonLine::Value(const JsonValue* value)
{
    // A null pointer must not reach WriteAlone, which takes a reference.
    if (!value) return Null();
    rapidjson::StringBuffer alone;
    if (WriteAlone(*value, alone))
        m_writer.RawValue(alone.GetString(), alone.GetSize(), value->GetType());
    else
        m_writer.RawValue(kUnwritable, sizeof kUnwritable - 1, rapidjson::kStringType);
    return *this;
}

// Uses no CJsonLine, so text output can show a value in the same form as JSON output.
std::string CJsonLine::ValueText(const JsonValue* value)
{
    if (!value) return "null";
    rapidjson::StringBuffer alone;
    if (!WriteAlone(*value, alone)) return kUnwritable;
    return std::string(alone.GetString(), alone.GetSize());
}

std::string CJsonLine::Utf8(const std::wstring& text) { return CStringHelper::UnicodeToUTF8(text); }

// Only the buffer is emptied. Nesting and comma state live in m_writer, so the next member still
// gets its comma; Text() afterwards returns just what was added since.
void CJsonLine::Flush(std::ostream& out)
{
    out.write(m_buffer.GetString(), static_cast<std::streamsize>(m_buffer.GetSize()));
    m_buffer.Clear();
}
