// UTF-8 <-> wide conversion: Windows buffer semantics and invalid input.
#include <gtest/gtest.h>

#include <string>

#include "platform/Module.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

// Checks conversion in both directions through two kinds of call: string helpers that put U+FFFD
// in place of bad input, and Windows-style calls that return 0 and set the last error.
// Utf8ToWideStrict refuses bad input too, but leaves its output as it was. The mixed text has one
// character of each UTF-8 length, 1 + 2 + 3 + 4 = 10 bytes, and the buffer sizes in the tests are
// worked out from it.
const char kMixed[] = "a\xC3\xA4\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a, U+00E4, U+4E2D, U+1F600
// wchar_t has 32 bits on Linux, so U+1F600 takes one element and the text is 4 long, 5 with its
// terminator.
const wchar_t kMixedWide[] = L"a\u00E4\u4E2D\U0001F600";

}  // namespace

TEST(TextConvert, RoundTripsEveryPlane)
{
    EXPECT_EQ(Utf8ToWide(kMixed), kMixedWide);
    EXPECT_EQ(WideToUtf8(kMixedWide), kMixed);
    // The explicit length carries the zero byte through; a bare literal would end at it.
    EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(WideToUtf8(L""), "");
}

TEST(TextConvert, InvalidUtf8)
{
    // A valid start that breaks off gives one U+FFFD for the whole piece, as with E4 B8. Where the
    // second byte is not allowed after the first, each byte gives its own: E0 80 AF becomes three.
    const struct {
        const char* name;
        std::string bytes;
        std::wstring replaced;
    } cases[] = {
        {"lone continuation", "a\x80z", L"a\uFFFDz"},
        {"truncated 3-byte", "a\xE4\xB8", L"a\uFFFD"},
        {"truncated then ASCII", "\xE4\xB8z", L"\uFFFDz"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"overlong 3-byte", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"0xFF", "\xFF", L"\uFFFD"},
        {"bad second byte", "\xC3\x28", L"\uFFFD("},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.bytes), c.replaced) << c.name;
        std::wstring out = L"untouched";
        EXPECT_FALSE(Utf8ToWideStrict(c.bytes, out)) << c.name;
        EXPECT_EQ(out, L"untouched") << c.name;
        // Cleared so that the error of the previous round cannot pass for this one. The call only
        // asks for a size, yet must still find the bad bytes.
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), nullptr, 0), 0)
            << c.name;
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION) << c.name;
    }
    std::wstring out;
    EXPECT_TRUE(Utf8ToWideStrict(kMixed, out));
    EXPECT_EQ(out, kMixedWide);
}

TEST(TextConvert, InvalidWideValues)
{
    // A surrogate, the first value above U+10FFFF, and a value with all bits set.
    const std::wstring bad[] = {std::wstring(1, static_cast<wchar_t>(0xD800)),
                                std::wstring(1, static_cast<wchar_t>(0x110000)), std::wstring(1, static_cast<wchar_t>(-1))};
    for (const std::wstring& text : bad) {
        // EF BF BD is U+FFFD in UTF-8.
        EXPECT_EQ(WideToUtf8(L"a" + text), "a\xEF\xBF\xBD");
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), 1, nullptr, 0, nullptr, nullptr), 0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST(TextConvert, WindowsBufferSemantics)
{
    // -1 counts the terminator; a zero-sized output asks for the size.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, kMixed, -1, nullptr, 0), 5);
    // Three bytes cover "a" and the two bytes of U+00E4, so 2 characters, with no terminator
    // counted. CP_ACP is read as UTF-8.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kMixed, 3, nullptr, 0), 2);
    wchar_t wide[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, kMixed, -1, wide, 5), 5);
    EXPECT_STREQ(wide, kMixedWide);
    // One element short of the 5 needed.
    wchar_t small[4] = {L'x', L'x', L'x', L'x'};
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, kMixed, -1, small, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, kMixedWide, -1, nullptr, 0, nullptr, nullptr), 11);
    // One byte for "a" and two for U+00E4.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, kMixedWide, 2, nullptr, 0, nullptr, nullptr), 3);
    char narrow[16] = {};
    // Starts as TRUE so that the check below proves the call wrote FALSE.
    BOOL usedDefault = TRUE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kMixedWide, -1, narrow, sizeof narrow, nullptr, &usedDefault), 11);
    EXPECT_STREQ(narrow, kMixed);
    EXPECT_FALSE(usedDefault);
    // Ten bytes would hold the text but not its terminator, the eleventh.
    char tiny[10];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, kMixedWide, -1, tiny, sizeof tiny, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Without -1 no terminator is written or counted.
    char exact[3] = {'x', 'x', 'x'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"ab", 2, exact, 2, nullptr, nullptr), 2);
    EXPECT_EQ(exact[2], 'x');

    // The calls run while the table is being filled, and the loop only compares their results. The
    // last error is therefore checked by a separate call afterwards.
    const struct {
        const char* name;
        int result;
    } invalid[] = {
        {"null input", MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 8)},
        {"zero length", MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 8)},
        {"length below -1", MultiByteToWideChar(CP_UTF8, 0, "a", -2, wide, 8)},
        {"null output with size", MultiByteToWideChar(CP_UTF8, 0, "a", -1, nullptr, 8)},
        {"negative size", MultiByteToWideChar(CP_UTF8, 0, "a", -1, wide, -1)},
        {"other code page", MultiByteToWideChar(1252, 0, "a", -1, wide, 8)},
        {"wide null input", WideCharToMultiByte(CP_UTF8, 0, nullptr, -1, narrow, 16, nullptr, nullptr)},
        {"wide other code page", WideCharToMultiByte(936, 0, L"a", -1, narrow, 16, nullptr, nullptr)},
    };
    for (const auto& c : invalid) EXPECT_EQ(c.result, 0) << c.name;
    SetLastError(0);
    MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 8);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
