// The strict JSON reader: whole-input parsing with encoding validation, a nesting limit that
// is enforced while reading, and positioned error messages.
//
// RapidJSON 1.1.0 stops at the first NUL byte of a length-delimited input and, through its
// encoded streams, skips partial byte-order marks; so NUL bytes are refused before parsing,
// only a complete byte-order mark is skipped, and the parse runs on plain byte streams of our
// own (a text in memory, or a file read in chunks).
#include "host/JsonReader.h"

#include <emmintrin.h>
#include <fcntl.h>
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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "host/JsonDepthLimiter.h"
#include "host/JsonReadError.h"
#include "platform/AsciiCase.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "platform/UniqueFd.h"
#include "platform/Utf8Decode.h"

namespace {

// Numbers reach the handler as text and are converted here: RapidJSON 1.1.0's own conversion
// overflows, asserts or reads out of bounds on crafted numbers (a long mantissa with a large
// negative exponent, "0e100" at full precision, an exponent near INT_MIN). Each input adds
// whether the parser is to validate the UTF-8 of strings (kParseValidateEncodingFlag) or the
// input has done it already.
constexpr unsigned kReadFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                                rapidjson::kParseNumbersAsStringsFlag;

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
    // `escapeSeen` tells whether the input has shown the parser a backslash so far: a string
    // can only name a lone surrogate through an escape. `roomSections`, when not null, names
    // the sections whose objects get one spare member (see CJsonReader::ReadFile).
    CCheckedDocumentHandler(JsonDocument& document, const bool& escapeSeen,
                            const std::vector<std::string>* roomSections)
        : m_document(document), m_escapeSeen(escapeSeen), m_pRoomSections(roomSections)
    {
    }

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
        return (!m_escapeSeen || Decoded(str, length)) && m_document.String(str, length, copy);
    }
    bool Key(const char* str, rapidjson::SizeType length, bool copy)
    {
        if (m_pRoomSections && m_depth == 1) m_bSectionKey = IsRoomSection(std::string_view(str, length));
        return (!m_escapeSeen || Decoded(str, length)) && m_document.Key(str, length, copy);
    }
    bool StartObject()
    {
        if (m_pRoomSections) Enter(true);
        return m_document.StartObject();
    }
    bool EndObject(rapidjson::SizeType count)
    {
        if (m_pRoomSections) {
            // An object of a section with members ends with a placeholder member, so that its
            // member array is made one longer; GiveBackRoom removes the placeholder, and the
            // room stays.
            const bool room = m_depth == 3 && m_bInSection && count != 0;
            Leave();
            if (room) return EndObjectWithRoom(count);
        }
        return m_document.EndObject(count);
    }
    bool StartArray()
    {
        if (m_pRoomSections) Enter(false);
        return m_document.StartArray();
    }
    bool EndArray(rapidjson::SizeType count)
    {
        if (m_pRoomSections) Leave();
        return m_document.EndArray(count);
    }

    bool LoneSurrogate() const noexcept { return m_loneSurrogate; }
    bool NumberTooBig() const noexcept { return m_numberTooBig; }

private:
    // The reader validates the raw bytes but lets a "\u" escape of a lone low surrogate
    // (DC00 to DFFF) through, writing the three bytes ED B0..BF 80..BF, which are not UTF-8.
    // Raw input is valid UTF-8, so ED followed by A0 or more can only come from such an escape.
    bool Decoded(const char* str, rapidjson::SizeType length)
    {
        if (length < 2) return true;
        const char* const last = str + length - 1;  // ED needs a byte after it
        for (const char* p = str; (p = static_cast<const char*>(std::memchr(p, 0xED, static_cast<std::size_t>(last - p))));
             ++p) {
            if (static_cast<unsigned char>(p[1]) >= 0xA0) {
                m_loneSurrogate = true;
                return false;
            }
        }
        return true;
    }

    __attribute__((noinline)) bool EndObjectWithRoom(rapidjson::SizeType count)
    {
        return m_document.Key("", 0, false) && m_document.Null() && m_document.EndObject(count + 1);
    }
    bool IsRoomSection(std::string_view name) const noexcept
    {
        for (const std::string& section : *m_pRoomSections)
            if (name.size() == section.size() && NyxEqualsAsciiNoCase(name, section)) return true;
        return false;
    }
    // Where the parse stands: the number of open arrays and objects, and whether the one at
    // depth 2 is a section.
    void Enter(bool object) noexcept
    {
        if (++m_depth == 2) m_bInSection = object && m_bSectionKey;
    }
    void Leave() noexcept
    {
        if (m_depth-- == 2) m_bInSection = false;
    }

    JsonDocument& m_document;
    const bool& m_escapeSeen;
    const std::vector<std::string>* m_pRoomSections;
    unsigned m_depth = 0;
    bool m_bSectionKey = false;  // the last member name of the root names a section
    bool m_bInSection = false;
    bool m_loneSurrogate = false;
    bool m_numberTooBig = false;
};

// Runs the reader for GenericDocument::Populate, which moves the root into the document only
// when this returns true and clears the parse stack in every case.
template <class Stream>
struct CParseGenerator {
    Stream& stream;
    const std::vector<std::string>* roomSections;
    rapidjson::ParseResult result;
    bool tooDeep = false;
    bool loneSurrogate = false;
    bool numberTooBig = false;

    bool operator()(JsonDocument& document)
    {
        CCheckedDocumentHandler checked(document, stream.EscapeSeen(), roomSections);
        CJsonDepthLimiter<CCheckedDocumentHandler> handler(checked);
        rapidjson::Reader reader;
        result = reader.Parse<Stream::kParseFlags>(stream.ParserStream(), handler);
        tooDeep = handler.TooDeep();
        loneSurrogate = checked.LoneSurrogate();
        numberTooBig = checked.NumberTooBig();
        return !result.IsError();
    }
};

bool IsJsonWhitespace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters a number token is made of: all ASCII, none of them a line end, so each is
// one column.
bool IsNumberChar(char c) noexcept
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether the bytes at `offset` start a well-formed UTF-8 sequence of a Unicode scalar value.
bool IsValidUtf8In(const char* text, std::size_t size, std::size_t offset) noexcept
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
        std::size_t i = resume;
        while (i < size) {
            // Thirty-two ASCII bytes with no NUL among them at a time.
            if (size - i >= 32) {
                const __m128i zero = _mm_setzero_si128();
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16));
                const __m128i marks = _mm_or_si128(_mm_or_si128(a, _mm_cmpeq_epi8(a, zero)),
                                                   _mm_or_si128(b, _mm_cmpeq_epi8(b, zero)));
                if (_mm_movemask_epi8(marks) == 0) {
                    i += 32;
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


// A place in a text as refusals name it: the 1-based line and column (in characters) of byte
// `offset`. Counting can go on from a place, so that a text whose beginning is gone can still
// be placed.
struct CTextPlace {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t column = 1;

    // Moves the place on over the `count` bytes that follow it; lines end at "\n", and
    // continuation bytes belong to the character their lead byte started.
    void CountOver(const char* bytes, std::size_t count) noexcept
    {
        std::size_t i = 0;
        // Sixteen bytes at a time: the line ends among them, and the bytes that start a
        // character (all but the continuation bytes 80..BF, which are below -64 as signed).
        const __m128i newline = _mm_set1_epi8('\n');
        const __m128i continuationBound = _mm_set1_epi8(-64);
        const auto load = [bytes](std::size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        };
        for (; count - i >= 16; i += 16) {
            // Sixty-four bytes at once while no line ends among them: their continuation
            // bytes, each -1 where it is one, summed lane by lane and then across.
            while (count - i >= 64) {
                const __m128i a = load(i), b = load(i + 16), c = load(i + 32), d = load(i + 48);
                const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, newline), _mm_cmpeq_epi8(b, newline)),
                                                  _mm_or_si128(_mm_cmpeq_epi8(c, newline), _mm_cmpeq_epi8(d, newline)));
                if (_mm_movemask_epi8(ends) != 0) break;
                const __m128i lanes = _mm_add_epi8(
                    _mm_add_epi8(_mm_cmplt_epi8(a, continuationBound), _mm_cmplt_epi8(b, continuationBound)),
                    _mm_add_epi8(_mm_cmplt_epi8(c, continuationBound), _mm_cmplt_epi8(d, continuationBound)));
                const __m128i sums = _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), lanes), _mm_setzero_si128());
                column += 64 - (static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                                static_cast<std::size_t>(_mm_extract_epi16(sums, 4)));
                i += 64;
            }
            if (count - i < 16) break;
            const __m128i v = load(i);
            const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)));
            const __m128i continuation = _mm_cmplt_epi8(v, continuationBound);
            if (ends == 0) {
                // The continuation bytes summed as ones (no population count instruction is
                // assumed of the processor).
                const __m128i sums = _mm_sad_epu8(_mm_and_si128(continuation, _mm_set1_epi8(1)), _mm_setzero_si128());
                const auto continuations = static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                                           static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
                column += 16 - continuations;
                continue;
            }
            const auto starts = ~static_cast<unsigned>(_mm_movemask_epi8(continuation)) & 0xFFFFu;
            line += static_cast<std::size_t>(__builtin_popcount(ends));
            const int lastEnd = 31 - __builtin_clz(ends);
            const unsigned after = ~((2u << lastEnd) - 1u) & 0xFFFFu;
            column = 1 + static_cast<std::size_t>(__builtin_popcount(starts & after));
        }
        for (; i < count; ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if ((c & 0xC0u) != 0x80u) {
                ++column;
            }
        }
        offset += count;
    }
    // Moves the place on to byte `to` of `text` (not before the place).
    void AdvanceTo(const char* text, std::size_t to) noexcept
    {
        if (to > offset) CountOver(text + offset, to - offset);
    }
    // Moves the place on over `count` characters of a number token, which need not be there.
    void SkipNumberChars(std::size_t count) noexcept
    {
        offset += count;
        column += count;
    }
};

// A refused text: the code, the place and the reason (no refusal while the code is S_OK).
struct CTextRefusal {
    HRESULT code = S_OK;
    CTextPlace place;
    std::wstring reason;

    bool Found() const noexcept { return code != S_OK; }
};

// The parser's input over a text held whole in memory.
class CMemoryInput {
public:
    using Ch = char;

    // The parser validates the UTF-8 of strings; outside strings it takes ASCII only.
    static constexpr unsigned kParseFlags = kReadFlags | rapidjson::kParseValidateEncodingFlag;

    CMemoryInput(const char* text, std::size_t length) noexcept
        : m_begin(text), m_src(text), m_end(text + length), m_escapeSeen(std::memchr(text, '\\', length) != nullptr)
    {
    }

    Ch Peek() const noexcept { return m_src == m_end ? '\0' : *m_src; }
    Ch Take() noexcept { return m_src == m_end ? '\0' : *m_src++; }
    std::size_t Tell() const noexcept { return static_cast<std::size_t>(m_src - m_begin); }

    // Output is never asked of an input stream.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

    // The stream the parser reads: the input itself.
    CMemoryInput& ParserStream() noexcept { return *this; }
    // Whether the parser has taken the whole text.
    bool AtEnd() const noexcept { return m_src == m_end; }
    // Whether the parser was handed an ill-formed byte before `offset` without being told (the
    // parser itself validates here).
    bool PassedIllFormedByte(std::size_t /*offset*/) const noexcept { return false; }
    std::size_t IllFormedOffset() const noexcept { return 0; }
    // Whether the text holds a backslash.
    const bool& EscapeSeen() const noexcept { return m_escapeSeen; }
    bool HasByteAt(std::size_t offset) const noexcept { return offset < Length(); }
    unsigned char ByteAt(std::size_t offset) const noexcept { return static_cast<unsigned char>(m_begin[offset]); }
    bool IsValidUtf8At(std::size_t offset) const noexcept { return IsValidUtf8In(m_begin, Length(), offset); }
    CTextPlace PlaceOf(std::size_t offset) const noexcept
    {
        CTextPlace place;
        place.AdvanceTo(m_begin, offset > Length() ? Length() : offset);
        return place;
    }

private:
    std::size_t Length() const noexcept { return static_cast<std::size_t>(m_end - m_begin); }

    const char* m_begin;
    const char* m_src;
    const char* m_end;
    bool m_escapeSeen;
};

class CFileInput;

// The file input whose text is being parsed on this thread (a parse never starts another).
thread_local CFileInput* t_pFileInput = nullptr;

// The parser's stream over the file input (CFileInput::ParserStream): the parser's next byte,
// and nothing else. The input writes a NUL byte just after the bytes it has handed to the
// parser (a NUL of the text itself is never handed over: it refuses the file), so a loop of
// the parser tests the byte it reads rather than comparing its place with an end, and asks the
// input for more only at that NUL. The stream is marked copy-optimised (below): RapidJSON's
// loops over strings, numbers and white space work on a local copy, one pointer that stays in
// a register, and write it back when they end.
struct CFileCursor {
    using Ch = char;

    char* src;

    inline Ch Peek();
    inline Ch Take();
    inline std::size_t Tell() const noexcept;

    // Output is never asked of an input stream.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }
};

// The parser's input over a file, read in chunks into a window that is used again and again
// as the parser goes, so the text is never held whole and no fresh memory is mapped for it.
// The bytes are scanned as they arrive: the parser is handed only bytes known to be valid
// UTF-8 without NUL, and the text ends just after the first ill-formed byte, or just before a
// NUL byte (the NUL refuses the file wherever it is, so nothing past it matters).
//
// Bytes leave the window once the parser is kKeepBehind bytes past them. A refusal names the
// start of the token it refuses: a string's escape or a character within that distance, or a
// number's first character, however long the number is. So before bytes leave, the place of
// where they end is counted, but never past the start of the number the parser is in; a
// number's characters are one column each, so a refusal is placed from there without them.
class CFileInput {
public:
    using Ch = char;
    // Every byte is checked as it arrives, so the parser does not validate strings again; a
    // string that runs into the first ill-formed byte ends there, unclosed, and is refused as
    // that byte's (PassedIllFormedByte).
    static constexpr unsigned kParseFlags = kReadFlags;

    // The window has room for the NUL byte after a full window's bytes and for the sixteen-byte
    // loads of the string scan that start at or before that NUL (CFileCursor's
    // ScanCopyUnescapedString, below); it starts zeroed, so no load reads bytes never written.
    explicit CFileInput(int fd)
        : m_fd(fd), m_window(new char[kCapacity + kScanPad]()), m_cursor{m_window.get()}, m_limit(m_window.get()),
          m_pOuter(t_pFileInput)
    {
        m_window[0] = '\0';
        t_pFileInput = this;
    }
    // The same over the bytes of a file already read (`size` at `data`, which outlive the
    // input): they come into the window as reads of the file would bring them.
    CFileInput(const char* data, std::size_t size) : CFileInput(-1)
    {
        m_pBytes = data;
        m_uBytesLeft = size;
    }
    ~CFileInput() { t_pFileInput = m_pOuter; }
    CFileInput(const CFileInput&) = delete;
    CFileInput& operator=(const CFileInput&) = delete;

    // The stream the parser reads; the input must be this thread's t_pFileInput meanwhile.
    CFileCursor& ParserStream() noexcept { return m_cursor; }

    Ch Peek()
    {
        if (m_cursor.src == m_limit && !Fill()) return '\0';
        return *m_cursor.src;
    }
    Ch Take()
    {
        if (m_cursor.src == m_limit && !Fill()) return '\0';
        return *m_cursor.src++;
    }
    std::size_t Tell() const noexcept { return OffsetOf(m_cursor.src); }
    // Text offset of the byte at `at` in the window.
    std::size_t OffsetOf(const char* at) const noexcept
    {
        return m_base + static_cast<std::size_t>(at - m_window.get());
    }
    // Called by a cursor that has read the NUL byte at `src`: when that is the end of what
    // was handed over, takes the cursor's place, hands it more (reading and scanning on) and
    // returns its new place, where the byte is NUL only when there is no more.
    __attribute__((noinline)) char* Refill(char* src)
    {
        if (src != m_limit) return src;
        m_cursor.src = src;
        Fill();
        return m_cursor.src;
    }

    // Whether the parser was handed the ill-formed byte that ends the text before `offset`.
    bool PassedIllFormedByte(std::size_t offset) const noexcept { return m_illFormed && m_illFormedOffset < offset; }
    std::size_t IllFormedOffset() const noexcept { return m_illFormedOffset; }
    // Whether the parser has taken the whole text (reading on when it has taken what came).
    bool AtEnd() { return m_cursor.src == m_limit && !Fill(); }
    // Whether a backslash has been handed to the parser so far.
    const bool& EscapeSeen() const noexcept { return m_escapeSeen; }
    // For offsets at or after where the parser stands.
    bool HasByteAt(std::size_t offset) const noexcept { return offset >= m_base && offset < LimitOffset(); }
    unsigned char ByteAt(std::size_t offset) const noexcept
    {
        return static_cast<unsigned char>(m_window[offset - m_base]);
    }
    bool IsValidUtf8At(std::size_t offset) const noexcept
    {
        return HasByteAt(offset) && IsValidUtf8In(m_window.get(), LimitOffset() - m_base, offset - m_base);
    }
    // The place of byte `offset`, which is at or after the start of the token the parser is in
    // (or was in when it stopped) and not past the bytes read.
    CTextPlace PlaceOf(std::size_t offset) const noexcept
    {
        CTextPlace place = m_place;
        const std::size_t read = m_base + m_filled;
        if (offset > read) offset = read;
        MovePlace(place, offset);
        return place;
    }

    // Reads and scans the rest of the file, without parsing, to the end of the text.
    void ReadToEnd()
    {
        do m_cursor.src = m_limit;
        while (Fill());
        LiftSentinel();
    }
    // What reading found beside the text: an error of the system (errno, 0 for none), a
    // text larger than the parser can take, a NUL byte (at NulOffset()).
    int ReadError() const noexcept { return m_readError; }
    bool TooLarge() const noexcept { return m_tooLarge; }
    bool NulFound() const noexcept { return m_nulFound; }
    std::size_t NulOffset() const noexcept { return m_nulOffset; }

private:
    static constexpr std::size_t kCapacity = 64 * 1024;  // below malloc's mapping threshold
    static constexpr std::size_t kMinRead = 16 * 1024;
    static constexpr std::size_t kKeepBehind = 64;
    static constexpr std::size_t kScanPad = 16;

    std::size_t LimitOffset() const noexcept { return m_base + static_cast<std::size_t>(m_limit - m_window.get()); }

    // Moves `place` on to byte `to` (in the window, or before it within the number the place
    // stands in).
    void MovePlace(CTextPlace& place, std::size_t to) const noexcept
    {
        if (to <= place.offset) return;
        const std::size_t skipTo = to < m_base ? to : m_base;
        if (skipTo > place.offset) place.SkipNumberChars(skipTo - place.offset);
        if (to > place.offset) place.CountOver(m_window.get() + (place.offset - m_base), to - place.offset);
    }

    // The start of the run of number characters that ends at byte `end` of the window.
    std::size_t RunStartBefore(std::size_t end) const noexcept
    {
        std::size_t i = end;
        while (i > m_base && IsNumberChar(m_window[i - 1 - m_base])) --i;
        return i == m_base ? m_runStart : i;
    }

    // Makes room: the bytes more than kKeepBehind behind the parser leave the window.
    void Slide() noexcept
    {
        const std::size_t at = Tell();
        const std::size_t keepFrom = at > m_base + kKeepBehind ? at - kKeepBehind : m_base;
        if (keepFrom == m_base) return;
        const std::size_t runAtParser = RunStartBefore(at);
        const std::size_t runAtKeep = runAtParser <= keepFrom ? runAtParser : RunStartBefore(keepFrom);
        MovePlace(m_place, keepFrom < runAtParser ? keepFrom : runAtParser);
        m_runStart = runAtKeep;

        const std::size_t shift = keepFrom - m_base;
        std::memmove(m_window.get(), m_window.get() + shift, m_filled - shift);
        m_filled -= shift;
        m_base = keepFrom;
        m_cursor.src -= shift;
        m_limit -= shift;
        m_scan.resume -= shift;
    }

    // The NUL byte after the bytes handed to the parser, and the byte it covers while it is
    // there.
    void PlaceSentinel() noexcept
    {
        m_covered = *m_limit;
        *m_limit = '\0';
    }
    void LiftSentinel() noexcept { *m_limit = m_covered; }

    // Called where the parser has taken every byte handed to it: hands it more, reading and
    // scanning on, and tells whether there is more.
    __attribute__((noinline)) bool Fill()
    {
        LiftSentinel();
        const bool more = FillWindow();
        PlaceSentinel();
        return more;
    }

    bool FillWindow()
    {
        while (!m_finished) {
            if (kCapacity - m_filled < kMinRead) Slide();
            const ssize_t got = ReadSome(m_window.get() + m_filled, kCapacity - m_filled);
            if (got < 0) {
                if (errno == EINTR) continue;
                m_readError = errno;
                m_finished = true;
                break;
            }
            const bool atEnd = got == 0;
            m_filled += static_cast<std::size_t>(got);
            if (!m_markChecked) {
                if (m_filled < 3 && !atEnd) continue;
                // Only a complete byte-order mark is skipped; "EF BB" alone is refused as an
                // encoding error.
                const auto* bytes = reinterpret_cast<const unsigned char*>(m_window.get());
                if (m_filled >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
                    std::memmove(m_window.get(), m_window.get() + 3, m_filled - 3);
                    m_filled -= 3;
                }
                m_markChecked = true;
            }
            m_scan.Advance(m_window.get(), m_filled, atEnd);
            std::size_t limit = m_scan.resume;
            if (m_scan.Found()) {
                m_finished = true;
                if (m_scan.nul) {
                    m_nulFound = true;
                    m_nulOffset = m_base + m_scan.fault;
                    limit = m_scan.fault;
                } else {
                    m_illFormed = true;
                    m_illFormedOffset = m_base + m_scan.fault;
                    limit = m_scan.fault + 1;
                }
            } else if (atEnd) {
                m_finished = true;
                limit = m_filled;
            }
            if (m_base + limit > kMaxInputBytes) {
                m_tooLarge = true;
                m_finished = true;
                break;
            }
            if (!m_escapeSeen)
                m_escapeSeen = std::memchr(m_limit, '\\', static_cast<std::size_t>(m_window.get() + limit - m_limit)) != nullptr;
            m_limit = m_window.get() + limit;
            if (m_cursor.src != m_limit) return true;
        }
        return false;
    }

    // Up to `room` more bytes of the text into `into`: the count, 0 at the end, -1 (errno set)
    // on a failing read.
    ssize_t ReadSome(char* into, std::size_t room) noexcept
    {
        if (m_fd >= 0) return ::read(m_fd, into, room);
        const std::size_t count = room < m_uBytesLeft ? room : m_uBytesLeft;
        std::memcpy(into, m_pBytes, count);
        m_pBytes += count;
        m_uBytesLeft -= count;
        return static_cast<ssize_t>(count);
    }

    int m_fd;                           // the file read, or -1 for bytes in memory
    const char* m_pBytes = nullptr;     // the bytes in memory not yet in the window
    std::size_t m_uBytesLeft = 0;
    std::unique_ptr<char[]> m_window;
    CFileCursor m_cursor;     // the parser's next byte, when no copy of the cursor is at work
    char* m_limit;            // the end of the bytes handed to the parser
    char m_covered = '\0';    // the byte under the NUL written at m_limit
    CFileInput* m_pOuter;     // t_pFileInput before this input
    std::size_t m_filled = 0;     // bytes read into the window
    std::size_t m_base = 0;       // text offset of the window's first byte
    std::size_t m_runStart = 0;   // start of the run of number characters that ends at m_base
    CTextPlace m_place;           // at or before every place a refusal can name
    CTextScan m_scan;             // over the window
    bool m_markChecked = false;
    bool m_escapeSeen = false;
    bool m_finished = false;      // nothing more is read
    int m_readError = 0;
    bool m_tooLarge = false;
    bool m_nulFound = false;
    std::size_t m_nulOffset = 0;
    bool m_illFormed = false;     // the text ends just after an ill-formed byte
    std::size_t m_illFormedOffset = 0;
};

inline CFileCursor::Ch CFileCursor::Peek()
{
    if (RAPIDJSON_UNLIKELY(*src == '\0')) src = t_pFileInput->Refill(src);
    return *src;
}

inline CFileCursor::Ch CFileCursor::Take()
{
    if (RAPIDJSON_UNLIKELY(*src == '\0')) {
        src = t_pFileInput->Refill(src);
        if (*src == '\0') return '\0';
    }
    return *src++;
}

inline std::size_t CFileCursor::Tell() const noexcept { return t_pFileInput->OffsetOf(src); }

}  // namespace

namespace rapidjson {
template <>
struct StreamTraits<CFileCursor> {
    enum { copyOptimization = 1 };
};

// The run of a string up to its first quote, backslash or control byte, sixteen bytes at a
// time, copied to the parser's string stack in blocks: RapidJSON calls this before its
// per-byte loop when it does not validate the encoding, and the file input has validated
// every byte it hands over. The NUL byte after the bytes handed over is a control byte, so a
// scan never passes it, and the window has room for a load that starts there; the per-byte
// loop then takes the byte the scan stopped at (and asks the input for more at that NUL).
template <>
template <>
inline __attribute__((always_inline)) void
GenericReader<UTF8<>, UTF8<>, CrtAllocator>::ScanCopyUnescapedString(CFileCursor& is, StackStream<char>& os)
{
    char* p = is.src;
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    for (;;) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                           _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (mask != 0) {
            // The parser's stack has no memory before its first push, so an empty run is not
            // pushed (a copy to no memory is undefined even of no bytes).
            const auto length = static_cast<SizeType>(__builtin_ctz(mask));
            if (length != 0) std::memcpy(os.Push(length), p, length);
            p += length;
            break;
        }
        _mm_storeu_si128(static_cast<__m128i*>(os.Push(16)), bytes);
        p += 16;
    }
    is.src = p;
}

// White space between tokens is short: the loop is kept inside the parser's own, where the
// cursor is already in a register, rather than called once or twice per token.
template <>
inline __attribute__((always_inline)) void SkipWhitespace(CFileCursor& is)
{
    CFileCursor::Ch c;
    while ((c = is.Peek()) == ' ' || c == '\n' || c == '\r' || c == '\t') is.Take();
}
}  // namespace rapidjson

namespace {

void LineAndColumnIn(const char* text, std::size_t size, std::size_t offset, std::size_t& line,
                     std::size_t& column) noexcept
{
    CTextPlace place;
    place.AdvanceTo(text, offset > size ? size : offset);
    line = place.line;
    column = place.column;
}

[[noreturn]] void Refuse(const std::wstring& source, const CTextRefusal& refusal)
{
    throw CJsonReadError(refusal.code, source, refusal.place.line, refusal.place.column, refusal.reason);
}

// Refuses the text at byte `offset`.
[[noreturn]] void Refuse(HRESULT code, const std::wstring& source, const char* text, std::size_t size,
                         std::size_t offset, const std::wstring& reason)
{
    CTextRefusal refusal;
    refusal.code = code;
    refusal.place.AdvanceTo(text, offset > size ? size : offset);
    refusal.reason = reason;
    Refuse(source, refusal);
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

template <class Input>
CTextRefusal RefusalAt(const Input& input, HRESULT code, std::size_t offset, std::wstring reason)
{
    CTextRefusal refusal;
    refusal.code = code;
    refusal.place = input.PlaceOf(offset);
    refusal.reason = std::move(reason);
    return refusal;
}

// A pool chunk in proportion to the input: small texts (copied command bodies) stay small,
// large files do not take many tiny chunks.
JsonDocumentPtr DocumentFor(std::size_t length)
{
    std::size_t chunk = length;
    if (chunk < kSmallJsonChunk) chunk = kSmallJsonChunk;
    if (chunk > 64 * 1024) chunk = 64 * 1024;
    return MakeJsonDocument(chunk);
}

// Parses `input` into `document` and tells what the parse or the rest of the text shows to be
// wrong, placed while the input still holds it.
template <class Input>
CTextRefusal ParseInput(Input& input, JsonDocument& document, const std::vector<std::string>* roomSections = nullptr)
{
    CParseGenerator<Input> generator{input, roomSections, rapidjson::ParseResult(), false, false, false};
    document.Populate(generator);

    const rapidjson::ParseResult& result = generator.result;
    if (result.IsError()) {
        const std::size_t offset = result.Offset();
        if (generator.tooDeep)
            return RefusalAt(input, NYX_E_JSON_TOO_DEEP, offset,
                             L"nested deeper than " + std::to_wstring(kMaxJsonDepth) + L" levels");
        if (generator.numberTooBig)
            return RefusalAt(input, NYX_E_JSON_SYNTAX, offset,
                             Utf8ToWide(rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig)));
        // A lone high surrogate escape is the reader's own error, a lone low one is found by
        // the handler: the same fault (well-formed JSON that names no Unicode character),
        // given the same code.
        if (generator.loneSurrogate || result.Code() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid)
            return RefusalAt(input, NYX_E_JSON_ENCODING, offset, L"\\u escape of a lone surrogate");
        if (result.Code() == rapidjson::kParseErrorStringInvalidEncoding)
            return RefusalAt(input, NYX_E_JSON_ENCODING, offset, L"invalid UTF-8 in a string");
        if (result.Code() == rapidjson::kParseErrorStringMissQuotationMark && input.PassedIllFormedByte(offset))
            return RefusalAt(input, NYX_E_JSON_ENCODING, input.IllFormedOffset(), L"invalid UTF-8 in a string");
        // Outside strings JSON allows ASCII only, so a refused non-ASCII byte there is an
        // encoding fault when it does not start a valid UTF-8 sequence.
        if (input.HasByteAt(offset) && input.ByteAt(offset) >= 0x80 && !input.IsValidUtf8At(offset))
            return RefusalAt(input, NYX_E_JSON_ENCODING, offset, L"invalid UTF-8");
        return RefusalAt(input, NYX_E_JSON_SYNTAX, offset, Utf8ToWide(rapidjson::GetParseError_En(result.Code())));
    }

    while (!input.AtEnd()) {
        if (IsJsonWhitespace(input.Peek())) {
            input.Take();
            continue;
        }
        const std::size_t offset = input.Tell();
        const HRESULT code =
            input.ByteAt(offset) >= 0x80 && !input.IsValidUtf8At(offset) ? NYX_E_JSON_ENCODING : NYX_E_JSON_SYNTAX;
        return RefusalAt(input, code, offset,
                         Utf8ToWide(rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular)));
    }
    return CTextRefusal();
}

// Removes the placeholder member that each object of a section got at its end while parsing
// (CCheckedDocumentHandler::EndObject); the member array keeps its length, so the room stays.
void GiveBackRoom(JsonDocument& document, const std::vector<std::string>& sections)
{
    if (!document.IsObject()) return;
    for (auto& section : document.GetObject()) {
        if (!section.value.IsObject()) continue;
        const std::string_view name(section.name.GetString(), section.name.GetStringLength());
        if (std::none_of(sections.begin(), sections.end(), [name](const std::string& wanted) {
                return name.size() == wanted.size() && NyxEqualsAsciiNoCase(name, wanted);
            }))
            continue;
        for (auto& entry : section.value.GetObject())
            if (entry.value.IsObject() && entry.value.MemberCount() != 0)
                entry.value.RemoveMember(entry.value.MemberEnd() - 1);
    }
}

// Parses UTF-8 bytes that are not copied: the document's strings are copied into its pool,
// so `data` need live only for the call.
JsonDocumentPtr Parse(const char* data, std::size_t size, const std::wstring& source)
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

    JsonDocumentPtr document = DocumentFor(length);
    CMemoryInput input(text, length);
    const CTextRefusal refusal = ParseInput(input, *document);
    if (refusal.Found()) Refuse(source, refusal);
    return document;
}

JsonDocumentPtr ReadFileWithRoom(const std::wstring& path, const std::vector<std::string>* roomSections);
// Parses what `input` brings (a file of `size` bytes, as its status tells, or those bytes in
// memory) and refuses as ReadFile does, naming `path`.
JsonDocumentPtr ParseFileInput(CFileInput& input, std::size_t size, const std::wstring& path,
                               const std::vector<std::string>* roomSections);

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

JsonDocumentPtr CJsonReader::ReadUtf8(const char* data, std::size_t size, const std::wstring& source,
                                      const std::vector<std::string>& sections)
{
    CFileInput input(data, size);
    return ParseFileInput(input, size, source, sections.empty() ? nullptr : &sections);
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
    return ReadFileWithRoom(path, nullptr);
}

JsonDocumentPtr CJsonReader::ReadFile(const std::wstring& path, const std::vector<std::string>& sections)
{
    return ReadFileWithRoom(path, sections.empty() ? nullptr : &sections);
}

namespace {

JsonDocumentPtr ReadFileWithRoom(const std::wstring& path, const std::vector<std::string>* roomSections)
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

    // The file is parsed as it is read. What reading finds outranks what the parse finds, as
    // if the whole file had been read first: an error of the system, a text too large, then
    // a NUL byte wherever it is; so a refused parse still reads on to the end of the text
    // (files whose size is not known in advance, as those of /proc, or that grow while they
    // are read, are read to their end all the same).
    CFileInput input(fd.Get());
    return ParseFileInput(input, static_cast<std::size_t>(info.st_size), path, roomSections);
}

JsonDocumentPtr ParseFileInput(CFileInput& input, std::size_t size, const std::wstring& path,
                               const std::vector<std::string>* roomSections)
{
    JsonDocumentPtr document = DocumentFor(size);
    const CTextRefusal refusal = ParseInput(input, *document, roomSections);
    input.ReadToEnd();
    if (input.ReadError() != 0) RefuseFile(path, ErrnoText(input.ReadError()));
    if (input.TooLarge()) RefuseFile(path, L"larger than 4 GiB");
    if (input.NulFound()) Refuse(path, RefusalAt(input, NYX_E_JSON_SYNTAX, input.NulOffset(), L"NUL byte in the text"));
    if (refusal.Found()) Refuse(path, refusal);
    if (roomSections) GiveBackRoom(*document, *roomSections);
    return document;
}

}  // namespace
