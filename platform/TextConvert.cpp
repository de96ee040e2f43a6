// UTF-8 <-> wide (UTF-32) conversion with Windows' buffer conventions.
//
// Invariant: only well-formed UTF-8 is decoded (DecodeUtf8), and only Unicode scalar values
// are encoded.
#include "platform/TextConvert.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "platform/Module.h"
#include "platform/StatusCodes.h"
#include "platform/Utf8Decode.h"

namespace {

// Stands in for bad input in the whole-string conversions only; the Windows-style functions and
// the strict form refuse such input instead.
constexpr wchar_t kReplacement = 0xFFFD;

// The cast to unsigned turns a negative wchar_t into a huge value, so the upper bound rejects it
// as well.
bool IsScalar(wchar_t ch) noexcept
{
    const auto v = static_cast<std::uint32_t>(ch);
    return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF);
}

// Expects a scalar value and does not check it, so callers test with IsScalar first. The lead byte
// carries the top bits and each following byte six more: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t v)
{
    if (v < 0x80) {
        out += static_cast<char>(v);
    } else if (v < 0x800) {
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (v >> 18));
        out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    }
}

bool KnownCodePage(UINT codePage) noexcept { return codePage == CP_ACP || codePage == CP_UTF8; }

// Lets callers record the error and return in one statement. 0 is unambiguous as a failure, since
// an input length of 0 is refused and a successful conversion yields at least one unit.
int Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

// Copies a converted text into a Windows-style output buffer.
template <class Char>
int Deliver(const std::basic_string<Char>& converted, Char* out, int outSize)
{
    if (converted.size() > static_cast<std::size_t>(INT_MAX)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    const int needed = static_cast<int>(converted.size());
    // The size query is answered before the capacity check, as `out` may be null in that case.
    if (outSize == 0) return needed;
    // A buffer that is too small receives nothing, not a cut text.
    if (needed > outSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // No terminator is added. One is present only if the input included it, as with a length of
    // -1: "abc" then needs 4 units, but 3 with an explicit length of 3.
    std::memcpy(out, converted.data(), converted.size() * sizeof(Char));
    return needed;
}

}  // namespace

// Converts the whole input into a temporary string before Deliver touches the output, so invalid
// input leaves `narrow` unwritten. A size query does the full conversion too, and therefore
// reports invalid input just as the real call does.
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int wideLength, char* narrow,
                        int narrowSize, const char* defaultChar, BOOL* usedDefault)
{
    (void)flags;
    (void)defaultChar;
    if (!KnownCodePage(codePage) || !wide || wideLength == 0 || wideLength < -1 || narrowSize < 0 ||
        (!narrow && narrowSize != 0))
        return Fail(ERROR_INVALID_PARAMETER);
    if (usedDefault) *usedDefault = FALSE;
    // With -1 the terminator is converted too and counted in the result.
    const std::size_t count = wideLength == -1 ? std::wcslen(wide) + 1 : static_cast<std::size_t>(wideLength);
    std::string converted;
    // Only a lower bound, since a character takes one to four bytes; the string grows when needed.
    converted.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsScalar(wide[i])) return Fail(ERROR_NO_UNICODE_TRANSLATION);
        AppendUtf8(converted, static_cast<char32_t>(wide[i]));
    }
    return Deliver(converted, narrow, narrowSize);
}

// The mirror of WideCharToMultiByte, with the same argument checks and the same conversion into a
// temporary before delivery.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* narrow, int narrowLength, wchar_t* wide,
                        int wideSize)
{
    (void)flags;
    if (!KnownCodePage(codePage) || !narrow || narrowLength == 0 || narrowLength < -1 || wideSize < 0 ||
        (!wide && wideSize != 0))
        return Fail(ERROR_INVALID_PARAMETER);
    const std::size_t count = narrowLength == -1 ? std::strlen(narrow) + 1 : static_cast<std::size_t>(narrowLength);
    const auto* bytes = reinterpret_cast<const unsigned char*>(narrow);
    std::wstring converted;
    // Enough for any input, because each wide character uses up at least one byte.
    converted.reserve(count);
    for (std::size_t i = 0; i < count;) {
        // The decoder gets the number of bytes left, so a sequence cut off at the end of the input
        // is refused and not read past it.
        const Utf8Decoded decoded = DecodeUtf8(bytes + i, count - i);
        if (!decoded.valid) return Fail(ERROR_NO_UNICODE_TRANSLATION);
        converted += static_cast<wchar_t>(decoded.value);
        i += decoded.length;
    }
    return Deliver(converted, wide, wideSize);
}

// Cannot fail: a value that is no scalar value is written as U+FFFD, the bytes EF BF BD.
std::string WideToUtf8(const std::wstring& wide)
{
    // The ASCII start of the text is copied unit for unit; the rest is encoded.
    std::string out(wide.size(), '\0');
    std::size_t ascii = 0;
    // Compared as unsigned, so a negative wchar_t ends the ASCII run and does not pass as a small
    // value.
    while (ascii < wide.size() && static_cast<std::uint32_t>(wide[ascii]) < 0x80) {
        out[ascii] = static_cast<char>(wide[ascii]);
        ++ascii;
    }
    if (ascii == wide.size()) return out;
    // Cuts off the unused zeros of the presized string before anything is appended. "aé" starts
    // with two bytes, is cut to "a", then grows by C3 A9 to three.
    out.resize(ascii);
    for (std::size_t i = ascii; i < wide.size(); ++i) {
        const wchar_t ch = wide[i];
        AppendUtf8(out, IsScalar(ch) ? static_cast<char32_t>(ch) : char32_t{kReplacement});
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& narrow)
{
    std::wstring out;
    Utf8ToWide(std::string_view(narrow), out);
    return out;
}

void Utf8ToWide(std::string_view narrow, std::wstring& out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(narrow.data());
    // The ASCII start of the text is copied byte for byte; the rest is decoded.
    const std::size_t size = narrow.size();
    // Sized for the all-ASCII case, the longest possible result, so the loop can store through a
    // raw pointer. Resizing keeps the room `out` already has.
    out.resize(size);
    wchar_t* const wide = out.data();
    std::size_t ascii = 0;
    while (ascii < size && bytes[ascii] < 0x80) {
        wide[ascii] = static_cast<wchar_t>(bytes[ascii]);
        ++ascii;
    }
    if (ascii == size) return;
    // Drops the part not filled yet; from here on text is appended and `wide` is no longer used,
    // as growth could move the buffer.
    out.resize(ascii);
    for (std::size_t i = ascii; i < narrow.size();) {
        // ASCII between other characters skips the decoder.
        if (bytes[i] < 0x80) {
            out += static_cast<wchar_t>(bytes[i++]);
            continue;
        }
        const Utf8Decoded decoded = DecodeUtf8(bytes + i, narrow.size() - i);
        out += decoded.valid ? static_cast<wchar_t>(decoded.value) : kReplacement;
        // Advances after invalid input too, by the length the decoder reports for the bad part, so
        // decoding resumes behind it: the bytes 61 FF 62 become "a", U+FFFD, "b".
        i += decoded.length;
    }
}

bool Utf8ToWideStrict(const std::string& narrow, std::wstring& out)
{
    // Decoded into a local string and swapped in only after the last byte has passed, which is
    // what keeps `out` unchanged on failure. Empty input succeeds and empties `out`.
    std::wstring result;
    result.reserve(narrow.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(narrow.data());
    for (std::size_t i = 0; i < narrow.size();) {
        const Utf8Decoded decoded = DecodeUtf8(bytes + i, narrow.size() - i);
        if (!decoded.valid) return false;
        result += static_cast<wchar_t>(decoded.value);
        i += decoded.length;
    }
    out.swap(result);
    return true;
}
