// The strict JSON reader: whole-input parsing with encoding validation, a nesting limit that
// is enforced while reading, and positioned error messages.
//
// RapidJSON 1.1.0 stops at the first NUL byte of a length-delimited input and, through its
// encoded streams, skips partial byte-order marks; so NUL bytes are refused before parsing,
// only a complete byte-order mark is skipped, and the parse runs on a plain memory stream.
#include "host/JsonReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "host/JsonDepthLimiter.h"
#include "host/JsonReadError.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "platform/UniqueFd.h"
#include "platform/Utf8Decode.h"

namespace {

// Numbers reach the handler as text and are converted here: RapidJSON 1.1.0's own conversion
// overflows, asserts or reads out of bounds on crafted numbers (a long mantissa with a large
// negative exponent, "0e100" at full precision, an exponent near INT_MIN).
constexpr unsigned kReadFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag;

// The power of ten of a JSON number's magnitude, roughly: the exponent plus the digits before
// the decimal point, less the zeros that follow it before the first significant digit. Only
// its sign is used, to tell a number too large for a double from one too small for it; the
// exponent saturates, so that any number of exponent digits reads.
long long DecimalMagnitude(const char* begin, const char* end)
{
    const char* p = begin;
    if (p != end && *p == '-') ++p;
    long long magnitude = 0;
    bool significant = false;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        if (*p != '0') significant = true;
        if (significant) ++magnitude;
    }
    if (p != end && *p == '.') {
        for (++p; p != end && *p >= '0' && *p <= '9'; ++p) {
            if (*p != '0') significant = true;
            else if (!significant) --magnitude;
        }
    }
    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        constexpr long long kLimit = 1LL << 40;
        for (; p != end && *p >= '0' && *p <= '9'; ++p)
            if (exponent < kLimit) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent;
}

// The largest input accepted: RapidJSON measures strings and offsets of values in 32 bits.
constexpr std::size_t kMaxInputBytes = std::numeric_limits<rapidjson::SizeType>::max();

// Forwards SAX events to the document, converting number tokens and refusing strings that
// hold a lone surrogate (the nesting limit is CJsonDepthLimiter's, in front of this).
class CCheckedDocumentHandler {
public:
    explicit CCheckedDocumentHandler(JsonDocument& document) : m_document(document) {}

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
        // std::from_chars reads the "C" way whatever the host's locale, and never allocates.
        const char* const end = str + length;
        if (std::find_if(str, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            if (str[0] == '-') {
                long long value = 0;
                const std::from_chars_result read = std::from_chars(str, end, value);
                if (read.ec == std::errc() && read.ptr == end) {
                    if (value >= std::numeric_limits<int>::min()) return m_document.Int(static_cast<int>(value));
                    return m_document.Int64(value);
                }
            } else {
                unsigned long long value = 0;
                const std::from_chars_result read = std::from_chars(str, end, value);
                if (read.ec == std::errc() && read.ptr == end) {
                    if (value <= std::numeric_limits<unsigned>::max()) return m_document.Uint(static_cast<unsigned>(value));
                    return m_document.Uint64(value);
                }
            }
        }
        double value = 0;
        const std::from_chars_result read = std::from_chars(str, end, value);
        if (read.ptr != end) {
            m_numberTooBig = true;
            return false;
        }
        if (read.ec == std::errc::result_out_of_range) {
            // Too small for a double reads as zero of its sign, as strtod gives it; too large
            // is refused.
            if (DecimalMagnitude(str, end) > 0) {
                m_numberTooBig = true;
                return false;
            }
            value = str[0] == '-' ? -0.0 : 0.0;
        } else if (read.ec != std::errc() || std::isinf(value) || std::isnan(value)) {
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
    bool StartObject() { return m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType count) { return m_document.EndObject(count); }
    bool StartArray() { return m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return m_document.EndArray(count); }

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

    JsonDocument& m_document;
    bool m_loneSurrogate = false;
    bool m_numberTooBig = false;
};

// Runs the reader for GenericDocument::Populate, which moves the root into the document only
// when this returns true and clears the parse stack in every case.
template <class Stream>
struct CParseGenerator {
    Stream& stream;
    rapidjson::ParseResult result;
    bool tooDeep = false;
    bool loneSurrogate = false;
    bool numberTooBig = false;

    bool operator()(JsonDocument& document)
    {
        CCheckedDocumentHandler checked(document);
        CJsonDepthLimiter<CCheckedDocumentHandler> handler(checked);
        rapidjson::Reader reader;
        result = reader.Parse<kReadFlags>(stream, handler);
        tooDeep = handler.TooDeep();
        loneSurrogate = checked.LoneSurrogate();
        numberTooBig = checked.NumberTooBig();
        return !result.IsError();
    }
};

bool IsJsonWhitespace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the bytes at `offset` start a well-formed UTF-8 sequence of a Unicode scalar value.
bool IsValidUtf8At(const char* text, std::size_t size, std::size_t offset) noexcept
{
    return DecodeUtf8(reinterpret_cast<const unsigned char*>(text) + offset, size - offset).valid;
}

// Where a scan of bytes for the first NUL byte or ill-formed UTF-8 stands.
struct CTextScan {
    std::size_t resume = 0;           // the first byte not yet known to be good
    std::size_t fault = SIZE_MAX;     // offset of the first NUL or ill-formed byte, once found
    bool nul = false;                 // whether that fault is a NUL byte

    bool Found() const noexcept { return fault != SIZE_MAX; }

    // Scans up to `size`; a sequence cut off at `size` is looked at again once more bytes
    // have come, or judged ill-formed when `atEnd`.
    void Advance(const char* text, std::size_t size, bool atEnd) noexcept
    {
        constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
        constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
        std::size_t i = resume;
        while (i < size) {
            // Eight ASCII bytes with no NUL among them at a time.
            if (size - i >= 8) {
                std::uint64_t word;
                std::memcpy(&word, text + i, sizeof word);
                if (((word | ((word - kLowBits) & ~word)) & kHighBits) == 0) {
                    i += 8;
                    continue;
                }
            }
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == 0) {
                fault = i;
                nul = true;
                return;
            }
            const Utf8Decoded decoded = DecodeUtf8(reinterpret_cast<const unsigned char*>(text) + i, size - i);
            if (!decoded.valid) {
                if (decoded.truncated && !atEnd) break;
                fault = i;
                return;
            }
            i += decoded.length;
        }
        resume = i;
    }
};

// The block that a file is read into and parsed from: anonymous memory of its own, which grows
// by remapping its pages rather than copying them, and whose bytes are touched only as the
// file's bytes arrive, so a huge block that is refused early costs little memory. Pages that
// the parser has passed can be given back to the system while it goes on (ReleaseBefore).
class CReadBuffer {
public:
    CReadBuffer() = default;
    ~CReadBuffer()
    {
        if (m_data) ::munmap(m_data, m_capacity);
    }
    CReadBuffer(const CReadBuffer&) = delete;
    CReadBuffer& operator=(const CReadBuffer&) = delete;

    char* data() noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }
    // Room for at least `capacity` bytes, rounded up to whole pages.
    void Grow(std::size_t capacity)
    {
        const std::size_t page = PageSize();
        capacity = (capacity + page - 1) / page * page;
        void* data = m_data ? ::mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE)
                            : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) throw std::bad_alloc();
        m_data = static_cast<char*>(data);
        m_capacity = capacity;
    }
    void Added(std::size_t count) noexcept { m_size += count; }
    // Gives back the whole pages before byte `offset`; they read as zero bytes afterwards.
    void ReleaseBefore(std::size_t offset) noexcept
    {
        const std::size_t end = offset / PageSize() * PageSize();
        if (end <= m_released) return;
        (void)::madvise(m_data + m_released, end - m_released, MADV_DONTNEED);  // only a hint
        m_released = end;
    }

private:
    static std::size_t PageSize() noexcept
    {
        static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        return page;
    }

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::size_t m_released = 0;
};

// A place in a text as refusals name it: the 1-based line and column (in characters) of byte
// `offset`. Counting can go on from a place, so that a text whose beginning is gone can still
// be placed.
struct CTextPlace {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t column = 1;

    // Moves the place on to byte `to` (not before the place) of `text`; lines end at "\n",
    // and continuation bytes belong to the character their lead byte started.
    void AdvanceTo(const char* text, std::size_t to) noexcept
    {
        for (; offset < to; ++offset) {
            const unsigned char c = static_cast<unsigned char>(text[offset]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if ((c & 0xC0u) != 0x80u) {
                ++column;
            }
        }
    }
};

// The parser's input over a file's block that gives back the pages the parser has passed, so
// that the file's text and the document it becomes are never held whole together. Before
// pages go, the place where they end is counted, so that a refusal further on is placed from
// there. The parse reads nothing behind the current byte: it copies every string and number
// it keeps.
class CReleasingStream {
public:
    using Ch = char;

    CReleasingStream(CReadBuffer& buffer, const char* text, std::size_t length, CTextPlace& place) noexcept
        : m_buffer(buffer), m_begin(text), m_src(text), m_end(text + length), m_place(place)
    {
        SetNext();
    }

    Ch Peek() const noexcept { return m_src == m_end ? '\0' : *m_src; }
    Ch Take() noexcept
    {
        if (m_src == m_end) return '\0';
        const Ch c = *m_src++;
        if (m_src == m_next) Release();
        return c;
    }
    std::size_t Tell() const noexcept { return static_cast<std::size_t>(m_src - m_begin); }

    // Output is never asked of an input stream.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    // Given back in steps of this many bytes.
    static constexpr std::size_t kStep = 8 * 1024 * 1024;

    void SetNext() noexcept
    {
        m_next = static_cast<std::size_t>(m_end - m_src) > kStep ? m_src + kStep : m_end;
    }
    // Pages go only once the parser is this far past them: a refusal names the start of
    // the token it refuses (a string's escape, a number), which may lie behind the byte the
    // parser has reached, and is placed by counting on from the place.
    static constexpr std::size_t kMargin = 8 * 1024 * 1024;

    void Release() noexcept
    {
        const std::size_t reached = Tell();
        if (reached > kMargin) {
            m_place.AdvanceTo(m_begin, reached - kMargin);
            m_buffer.ReleaseBefore(static_cast<std::size_t>(m_begin - m_buffer.data()) + m_place.offset);
        }
        SetNext();
    }

    CReadBuffer& m_buffer;
    const char* m_begin;
    const char* m_src;
    const char* m_end;
    const char* m_next = nullptr;
    CTextPlace& m_place;
};

void LineAndColumnIn(const char* text, std::size_t size, std::size_t offset, std::size_t& line,
                     std::size_t& column) noexcept
{
    CTextPlace place;
    place.AdvanceTo(text, offset > size ? size : offset);
    line = place.line;
    column = place.column;
}

// Refuses the text at byte `offset`, placed by counting on from `from` (a place at or before
// the offset, whose text up to the offset is still there).
[[noreturn]] void Refuse(HRESULT code, const std::wstring& source, const char* text, std::size_t size,
                         std::size_t offset, const std::wstring& reason, const CTextPlace& from = CTextPlace())
{
    CTextPlace place = from;
    place.AdvanceTo(text, offset > size ? size : offset);
    throw CJsonReadError(code, source, place.line, place.column, reason);
}

[[noreturn]] void RefuseFile(const std::wstring& path, const std::wstring& reason)
{
    throw CJsonReadError(NYX_E_JSON_FILE_UNREADABLE, path, reason);
}

std::wstring ErrnoText(int error) { return Utf8ToWide(std::strerror(error)); }

// What a file of this type is called in a refusal.
const wchar_t* FileTypeName(mode_t mode) noexcept
{
    if (S_ISFIFO(mode)) return L"a FIFO";
    if (S_ISSOCK(mode)) return L"a socket";
    if (S_ISCHR(mode)) return L"a character device";
    if (S_ISBLK(mode)) return L"a block device";
    return L"a special file";
}

// Runs the parse of `text` from `stream` into `document` and refuses what the parse or the
// rest of the text shows to be wrong; `place` is where counting for a refusal may start.
template <class Stream>
JsonDocumentPtr ParseStream(Stream& stream, JsonDocumentPtr document, const char* text, std::size_t length,
                       const CTextPlace& place, const std::wstring& source)
{
    CParseGenerator<Stream> generator{stream, rapidjson::ParseResult(), false, false, false};
    document->Populate(generator);

    const rapidjson::ParseResult& result = generator.result;
    if (result.IsError()) {
        const std::size_t offset = result.Offset();
        if (generator.tooDeep)
            Refuse(NYX_E_JSON_TOO_DEEP, source, text, length, offset,
                   L"nested deeper than " + std::to_wstring(kMaxJsonDepth) + L" levels", place);
        if (generator.numberTooBig)
            Refuse(NYX_E_JSON_SYNTAX, source, text, length, offset,
                   Utf8ToWide(rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig)), place);
        // A lone high surrogate escape is the reader's own error, a lone low one is found by
        // the handler: the same fault (well-formed JSON that names no Unicode character),
        // given the same code.
        if (generator.loneSurrogate || result.Code() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid)
            Refuse(NYX_E_JSON_ENCODING, source, text, length, offset, L"\\u escape of a lone surrogate", place);
        if (result.Code() == rapidjson::kParseErrorStringInvalidEncoding)
            Refuse(NYX_E_JSON_ENCODING, source, text, length, offset, L"invalid UTF-8 in a string", place);
        // Outside strings JSON allows ASCII only, so a refused non-ASCII byte there is an
        // encoding fault when it does not start a valid UTF-8 sequence.
        if (offset < length && static_cast<unsigned char>(text[offset]) >= 0x80 && !IsValidUtf8At(text, length, offset))
            Refuse(NYX_E_JSON_ENCODING, source, text, length, offset, L"invalid UTF-8", place);
        Refuse(NYX_E_JSON_SYNTAX, source, text, length, offset, Utf8ToWide(rapidjson::GetParseError_En(result.Code())), place);
    }

    for (std::size_t i = stream.Tell(); i < length; ++i) {
        if (IsJsonWhitespace(text[i])) continue;
        const HRESULT code = static_cast<unsigned char>(text[i]) >= 0x80 && !IsValidUtf8At(text, length, i)
                                 ? NYX_E_JSON_ENCODING
                                 : NYX_E_JSON_SYNTAX;
        Refuse(code, source, text, length, i,
               Utf8ToWide(rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular)), place);
    }
    return document;
}

// Parses UTF-8 bytes that are not copied: the document's strings are copied into its pool,
// so `data` need live only for the call. When `data` lies in `block`, the pages the parser
// has passed are given back as it goes.
JsonDocumentPtr Parse(const char* data, std::size_t size, const std::wstring& source, CReadBuffer* block = nullptr)
{
    // Only a complete byte-order mark is skipped; "EF BB" alone is refused as an encoding error.
    const bool hasBom = size >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
                        static_cast<unsigned char>(data[1]) == 0xBB && static_cast<unsigned char>(data[2]) == 0xBF;
    const char* text = hasBom ? data + 3 : data;
    const std::size_t length = hasBom ? size - 3 : size;

    if (length > kMaxInputBytes)
        throw CJsonReadError(NYX_E_JSON_FILE_UNREADABLE, source, L"larger than 4 GiB");
    if (const void* nul = std::memchr(text, '\0', length))
        Refuse(NYX_E_JSON_SYNTAX, source, text, length, static_cast<std::size_t>(static_cast<const char*>(nul) - text),
               L"NUL byte in the text");

    // A pool chunk in proportion to the input: small texts (copied command bodies) stay
    // small, large files do not take many tiny chunks.
    std::size_t chunk = length;
    if (chunk < kSmallJsonChunk) chunk = kSmallJsonChunk;
    if (chunk > 64 * 1024) chunk = 64 * 1024;
    JsonDocumentPtr document = MakeJsonDocument(chunk);

    CTextPlace place;
    if (block) {
        CReleasingStream stream(*block, text, length, place);
        return ParseStream(stream, std::move(document), text, length, place, source);
    }
    rapidjson::MemoryStream stream(text, length);
    return ParseStream(stream, std::move(document), text, length, place, source);
}

}  // namespace

void CJsonReader::LineAndColumn(const std::string& text, std::size_t offset, std::size_t& line,
                                std::size_t& column)
{
    LineAndColumnIn(text.data(), text.size(), offset, line, column);
}

JsonDocumentPtr CJsonReader::ReadUtf8(const std::string& bytes, const std::wstring& source)
{
    return Parse(bytes.data(), bytes.size(), source);
}

JsonDocumentPtr CJsonReader::ReadText(const std::wstring& text, const std::wstring& source)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(text[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            // Position the error on the UTF-8 form of the text before the bad character.
            const std::string before = WideToUtf8(text.substr(0, i));
            Refuse(NYX_E_JSON_ENCODING, source, before.data(), before.size(), before.size(),
                   L"character that is no Unicode scalar value");
        }
    }
    return ReadUtf8(WideToUtf8(text), source);
}

JsonDocumentPtr CJsonReader::ReadFile(const std::wstring& path)
{
    if (path.empty()) RefuseFile(path, L"empty path");
    if (path.find(L'\0') != std::wstring::npos) RefuseFile(path, L"the path holds a NUL character");

    // Opening never blocks (a FIFO without a writer would block a plain open), and the type
    // is checked on the open descriptor, so a file swapped in after a check by path is
    // still seen for what it is.
    const std::string narrow = WideToUtf8(path);
    CUniqueFd fd(::open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) RefuseFile(path, ErrnoText(errno));

    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) RefuseFile(path, ErrnoText(errno));
    if (S_ISDIR(info.st_mode)) RefuseFile(path, ErrnoText(EISDIR));
    if (!S_ISREG(info.st_mode)) RefuseFile(path, std::wstring(L"not a regular file but ") + FileTypeName(info.st_mode));

    // The limit counts the text after a byte-order mark.
    constexpr std::size_t kMaxFileBytes = kMaxInputBytes + 3;
    if (info.st_size > 0 && static_cast<unsigned long long>(info.st_size) > kMaxFileBytes)
        RefuseFile(path, L"larger than 4 GiB");

    // The file is read into one block, scanned as it arrives, and parsed from that block.
    // Reading stops at the first NUL byte or ill-formed UTF-8; the parse then refuses the
    // text at that place (or at an earlier fault) without the rest having been read.
    // Files whose size is not known in advance (those of /proc report 0) or that grow while
    // they are read get a larger block as they need it, up to the limit. Large blocks grow
    // by remapping, so growing never holds the text twice.
    // The block starts at no more than 64 MiB, so that a huge file that is refused early
    // never asks for all of its size, and grows towards the file's size (one byte more, to
    // see the end) as the bytes come.
    constexpr std::size_t kReadStep = 1024 * 1024;
    constexpr std::size_t kFirstBlock = 64 * 1024 * 1024;
    const std::size_t expected = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 0;
    CReadBuffer buffer;
    buffer.Grow(expected == 0 ? 64 * 1024 : (expected < kFirstBlock ? expected : kFirstBlock));
    CTextScan scan;
    for (;;) {
        if (buffer.size() == buffer.capacity()) {
            if (buffer.capacity() > kMaxFileBytes) RefuseFile(path, L"larger than 4 GiB");
            std::size_t capacity = buffer.capacity() * 2;
            if (expected > buffer.capacity() && capacity > expected) capacity = expected;
            if (capacity > kMaxFileBytes + 1) capacity = kMaxFileBytes + 1;
            buffer.Grow(capacity);
        }
        std::size_t want = buffer.capacity() - buffer.size();
        if (want > kReadStep) want = kReadStep;
        const ssize_t got = ::read(fd.Get(), buffer.data() + buffer.size(), want);
        if (got < 0) {
            if (errno == EINTR) continue;
            RefuseFile(path, ErrnoText(errno));
        }
        if (got == 0) {
            scan.Advance(buffer.data(), buffer.size(), true);
            break;
        }
        buffer.Added(static_cast<std::size_t>(got));
        if (buffer.size() > kMaxFileBytes) RefuseFile(path, L"larger than 4 GiB");
        scan.Advance(buffer.data(), buffer.size(), false);
        if (scan.Found()) break;
    }
    // Past a fault nothing is looked at: the text up to and with its first byte refuses
    // the same way the whole file would, up to the fault.
    return Parse(buffer.data(), scan.Found() ? scan.fault + 1 : buffer.size(), path, &buffer);
}
