// The strict JSON reader: whole-input parsing with encoding validation, a nesting limit that
// is enforced while reading, and positioned error messages.
//
// RapidJSON 1.1.0 stops at the first NUL byte of a length-delimited input and, through its
// encoded streams, skips partial byte-order marks; so NUL bytes are refused before parsing,
// only a complete byte-order mark is skipped, and the parse runs on a plain memory stream.
#include "host/JsonReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "host/JsonReadError.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

// Numbers reach the handler as text and are converted here: RapidJSON 1.1.0's own conversion
// overflows, asserts or reads out of bounds on crafted numbers (a long mantissa with a large
// negative exponent, "0e100" at full precision, an exponent near INT_MIN).
constexpr unsigned kReadFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag;

// The "C" locale, so that a host's numeric locale (a decimal comma) never changes how
// numbers read.
locale_t CLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// The largest input accepted: RapidJSON measures strings and offsets of values in 32 bits.
constexpr std::size_t kMaxInputBytes = std::numeric_limits<rapidjson::SizeType>::max();

// An open file descriptor, closed on destruction.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) noexcept : m_fd(fd) {}
    ~CFileDescriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// Forwards SAX events to the document and refuses nesting deeper than kMaxJsonDepth, so that
// no later recursive walk (deep copy, comparison, writing) can run out of stack.
class CDepthLimitedHandler {
public:
    explicit CDepthLimitedHandler(JsonDocument& document) : m_document(document) {}

    bool Null() { return m_document.Null(); }
    bool Bool(bool b) { return m_document.Bool(b); }
    bool Int(int i) { return m_document.Int(i); }
    bool Uint(unsigned u) { return m_document.Uint(u); }
    bool Int64(int64_t i) { return m_document.Int64(i); }
    bool Uint64(uint64_t u) { return m_document.Uint64(u); }
    bool Double(double d) { return m_document.Double(d); }
    // A number token, already checked against the JSON grammar: an integer that fits 64 bits
    // keeps its exact value, anything else becomes the correctly rounded double; a number
    // too large for a double is refused.
    bool RawNumber(const char* str, rapidjson::SizeType length, bool /*copy*/)
    {
        const std::string text(str, length);
        if (text.find_first_of(".eE") == std::string::npos) {
            errno = 0;
            char* end = nullptr;
            if (text[0] == '-') {
                const long long value = ::strtoll_l(text.c_str(), &end, 10, CLocale());
                if (errno == 0 && end && *end == '\0') {
                    if (value >= std::numeric_limits<int>::min()) return m_document.Int(static_cast<int>(value));
                    return m_document.Int64(value);
                }
            } else {
                const unsigned long long value = ::strtoull_l(text.c_str(), &end, 10, CLocale());
                if (errno == 0 && end && *end == '\0') {
                    if (value <= std::numeric_limits<unsigned>::max()) return m_document.Uint(static_cast<unsigned>(value));
                    return m_document.Uint64(value);
                }
            }
        }
        errno = 0;
        char* end = nullptr;
        const double value = ::strtod_l(text.c_str(), &end, CLocale());
        if (!end || *end != '\0' || std::isinf(value) || std::isnan(value)) {
            m_numberTooBig = true;
            return false;
        }
        return m_document.Double(value);
    }
    bool String(const char* str, rapidjson::SizeType length, bool copy)
    {
        return Decoded(str, length) && m_document.String(str, length, copy);
    }
    bool Key(const char* str, rapidjson::SizeType length, bool copy)
    {
        return Decoded(str, length) && m_document.Key(str, length, copy);
    }
    bool StartObject() { return Enter() && m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType count)
    {
        --m_depth;
        return m_document.EndObject(count);
    }
    bool StartArray() { return Enter() && m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --m_depth;
        return m_document.EndArray(count);
    }

    bool TooDeep() const noexcept { return m_tooDeep; }
    bool LoneSurrogate() const noexcept { return m_loneSurrogate; }
    bool NumberTooBig() const noexcept { return m_numberTooBig; }

private:
    // The reader validates the raw bytes but lets a "\u" escape of a lone low surrogate
    // (DC00 to DFFF) through, writing the three bytes ED B0..BF 80..BF, which are not UTF-8.
    // Raw input is valid UTF-8, so ED followed by A0 or more can only come from such an escape.
    bool Decoded(const char* str, rapidjson::SizeType length)
    {
        for (rapidjson::SizeType i = 0; i + 1 < length; ++i) {
            if (static_cast<unsigned char>(str[i]) == 0xED && static_cast<unsigned char>(str[i + 1]) >= 0xA0) {
                m_loneSurrogate = true;
                return false;
            }
        }
        return true;
    }

    bool Enter()
    {
        if (++m_depth > kMaxJsonDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }

    JsonDocument& m_document;
    unsigned m_depth = 0;
    bool m_tooDeep = false;
    bool m_loneSurrogate = false;
    bool m_numberTooBig = false;
};

// Runs the reader for GenericDocument::Populate, which moves the root into the document only
// when this returns true and clears the parse stack in every case.
struct CParseGenerator {
    rapidjson::MemoryStream& stream;
    rapidjson::ParseResult result;
    bool tooDeep = false;
    bool loneSurrogate = false;
    bool numberTooBig = false;

    bool operator()(JsonDocument& document)
    {
        CDepthLimitedHandler handler(document);
        rapidjson::Reader reader;
        result = reader.Parse<kReadFlags>(stream, handler);
        tooDeep = handler.TooDeep();
        loneSurrogate = handler.LoneSurrogate();
        numberTooBig = handler.NumberTooBig();
        return !result.IsError();
    }
};

bool IsJsonWhitespace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the bytes at `offset` start a well-formed, shortest-form UTF-8 sequence of a
// Unicode scalar value.
bool IsValidUtf8At(const std::string& text, std::size_t offset)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(offset);
    std::size_t length;
    unsigned min;
    unsigned value;
    if (lead < 0x80) return true;
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; min = 0x80; value = lead & 0x1Fu; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; min = 0x800; value = lead & 0x0Fu; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; min = 0x10000; value = lead & 0x07u; }
    else return false;
    if (offset + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(offset + i);
        if ((c & 0xC0u) != 0x80u) return false;
        value = (value << 6) | (c & 0x3Fu);
    }
    return value >= min && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

[[noreturn]] void Refuse(HRESULT code, const std::wstring& source, const std::string& text, std::size_t offset,
                         const std::wstring& reason)
{
    std::size_t line = 1;
    std::size_t column = 1;
    CJsonReader::LineAndColumn(text, offset, line, column);
    throw CJsonReadError(code, source, line, column, reason);
}

[[noreturn]] void RefuseFile(const std::wstring& path, const std::wstring& reason)
{
    throw CJsonReadError(NYX_E_JSON_FILE_UNREADABLE, path, reason);
}

std::wstring ErrnoText(int error) { return Utf8ToWide(std::strerror(error)); }

}  // namespace

void CJsonReader::LineAndColumn(const std::string& text, std::size_t offset, std::size_t& line,
                                std::size_t& column)
{
    if (offset > text.size()) offset = text.size();
    line = 1;
    column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0u) != 0x80u) {
            // Continuation bytes belong to the character their lead byte started.
            ++column;
        }
    }
}

JsonDocumentPtr CJsonReader::ReadUtf8(const std::string& bytes, const std::wstring& source)
{
    // Only a complete byte-order mark is skipped; "EF BB" alone is refused as an encoding error.
    const bool hasBom = bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
                        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF;
    const std::string text = hasBom ? bytes.substr(3) : bytes;

    if (text.size() > kMaxInputBytes)
        throw CJsonReadError(NYX_E_JSON_FILE_UNREADABLE, source, L"larger than 4 GiB");
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
        Refuse(NYX_E_JSON_SYNTAX, source, text, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()),
               L"NUL byte in the text");

    // A pool chunk in proportion to the input: small texts (copied command bodies) stay
    // small, large files do not take many tiny chunks.
    std::size_t chunk = text.size();
    if (chunk < kSmallJsonChunk) chunk = kSmallJsonChunk;
    if (chunk > 64 * 1024) chunk = 64 * 1024;
    JsonDocumentPtr document = MakeJsonDocument(chunk);

    rapidjson::MemoryStream stream(text.data(), text.size());
    CParseGenerator generator{stream, rapidjson::ParseResult(), false, false, false};
    document->Populate(generator);

    const rapidjson::ParseResult& result = generator.result;
    if (result.IsError()) {
        const std::size_t offset = result.Offset();
        if (generator.tooDeep)
            Refuse(NYX_E_JSON_TOO_DEEP, source, text, offset,
                   L"nested deeper than " + std::to_wstring(kMaxJsonDepth) + L" levels");
        if (generator.numberTooBig)
            Refuse(NYX_E_JSON_SYNTAX, source, text, offset,
                   Utf8ToWide(rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig)));
        if (generator.loneSurrogate)
            Refuse(NYX_E_JSON_ENCODING, source, text, offset, L"\\u escape of a lone surrogate");
        if (result.Code() == rapidjson::kParseErrorStringInvalidEncoding)
            Refuse(NYX_E_JSON_ENCODING, source, text, offset, L"invalid UTF-8 in a string");
        // Outside strings JSON allows ASCII only, so a refused non-ASCII byte there is an
        // encoding fault when it does not start a valid UTF-8 sequence.
        if (offset < text.size() && static_cast<unsigned char>(text[offset]) >= 0x80 && !IsValidUtf8At(text, offset))
            Refuse(NYX_E_JSON_ENCODING, source, text, offset, L"invalid UTF-8");
        Refuse(NYX_E_JSON_SYNTAX, source, text, offset, Utf8ToWide(rapidjson::GetParseError_En(result.Code())));
    }

    for (std::size_t i = stream.Tell(); i < text.size(); ++i) {
        if (IsJsonWhitespace(text[i])) continue;
        const HRESULT code =
            static_cast<unsigned char>(text[i]) >= 0x80 && !IsValidUtf8At(text, i) ? NYX_E_JSON_ENCODING : NYX_E_JSON_SYNTAX;
        Refuse(code, source, text, i,
               Utf8ToWide(rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular)));
    }
    return document;
}

JsonDocumentPtr CJsonReader::ReadText(const std::wstring& text, const std::wstring& source)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(text[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            // Position the error on the UTF-8 form of the text before the bad character.
            Refuse(NYX_E_JSON_ENCODING, source, WideToUtf8(text.substr(0, i)), std::string::npos,
                   L"character that is no Unicode scalar value");
        }
    }
    return ReadUtf8(WideToUtf8(text), source);
}

JsonDocumentPtr CJsonReader::ReadFile(const std::wstring& path)
{
    if (path.empty()) RefuseFile(path, L"empty path");
    if (path.find(L'\0') != std::wstring::npos) RefuseFile(path, L"the path holds a NUL character");

    const std::string narrow = WideToUtf8(path);
    CFileDescriptor fd(::open(narrow.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) RefuseFile(path, ErrnoText(errno));

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) RefuseFile(path, ErrnoText(errno));
    if (S_ISDIR(info.st_mode)) RefuseFile(path, ErrnoText(EISDIR));

    std::string bytes;
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        if (static_cast<unsigned long long>(info.st_size) > kMaxInputBytes) RefuseFile(path, L"larger than 4 GiB");
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            RefuseFile(path, ErrnoText(errno));
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > kMaxInputBytes) RefuseFile(path, L"larger than 4 GiB");
    }
    return ReadUtf8(bytes, path);
}
