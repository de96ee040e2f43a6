// Windows wide-format semantics: "%s" is wide, "%S"/"%hs" narrow (UTF-8), "%ld" is 32 bits,
// and the translation of formats for callers that hand them to glibc.
#include <gtest/gtest.h>

#include <climits>
#include <cwchar>
#include <string>

#include "platform/CString.h"
#include "platform/WideFormat.h"

namespace {

// One line per case: the expected text and what FormatWindows made of the format.
#define EXPECT_FORMAT(expected, ...) EXPECT_EQ(std::wstring(expected), FormatWindows(__VA_ARGS__)) << #__VA_ARGS__

}  // namespace

TEST(WideFormat, TextConversionsFollowWindows)
{
    const wchar_t* wide = L"wide \u4E2D";
    const char* narrow = "narrow \xE4\xB8\xAD";  // UTF-8
    EXPECT_FORMAT(L"[wide \u4E2D]", L"[%s]", wide);
    EXPECT_FORMAT(L"[wide \u4E2D]", L"[%ls]", wide);
    EXPECT_FORMAT(L"[wide \u4E2D]", L"[%ws]", wide);
    EXPECT_FORMAT(L"[narrow \u4E2D]", L"[%S]", narrow);
    EXPECT_FORMAT(L"[narrow \u4E2D]", L"[%hs]", narrow);
    EXPECT_FORMAT(L"[wide \u4E2D]", L"[%lS]", wide);
    EXPECT_FORMAT(L"100%", L"100%%");
    EXPECT_FORMAT(L"%s", L"%%s");
    EXPECT_FORMAT(L"[   ab]", L"[%5s]", L"ab");
    EXPECT_FORMAT(L"[ab   ]", L"[%-5s]", L"ab");
    EXPECT_FORMAT(L"[ab]", L"[%.2s]", L"abcdef");
    EXPECT_FORMAT(L"[  abc]", L"[%*s]", 5, L"abc");
    EXPECT_FORMAT(L"[abc  ]", L"[%*s]", -5, L"abc");
    EXPECT_FORMAT(L"[(null)]", L"[%s]", static_cast<const wchar_t*>(nullptr));
    EXPECT_FORMAT(L"[(null)]", L"[%S]", static_cast<const char*>(nullptr));
    EXPECT_FORMAT(L"x\u4E2Dy", L"x%cy", static_cast<wint_t>(0x4E2D));
    EXPECT_FORMAT(L"xAy", L"x%Cy", 'A');
    EXPECT_FORMAT(L"xAy", L"x%hcy", 'A');
}

TEST(WideFormat, NumbersAndStatusCodes)
{
    EXPECT_FORMAT(L"hr=<0x83040857>", L"hr=<0x%x>", static_cast<HRESULT>(0x83040857u));
    EXPECT_FORMAT(L"0x8007000e", L"0x%x", static_cast<HRESULT>(0x8007000Eu));
    EXPECT_FORMAT(L"0x1", L"0x%x", 1);
    EXPECT_FORMAT(L"0x8007000E", L"0x%08X", static_cast<HRESULT>(0x8007000Eu));
    EXPECT_FORMAT(L"-2147483648 2147483647", L"%d %i", INT_MIN, INT_MAX);
    EXPECT_FORMAT(L"4294967295", L"%u", 0xFFFFFFFFu);
    // Windows' "%ld" and "%lx" are 32-bit LONG/DWORD conversions.
    EXPECT_FORMAT(L"-1 ffffffff", L"%ld %lx", static_cast<LONG>(-1), static_cast<DWORD>(0xFFFFFFFFu));
    EXPECT_FORMAT(L"-9000000000 9000000000", L"%lld %I64d", -9000000000LL, 9000000000LL);
    EXPECT_FORMAT(L"ffffffffffffffff", L"%I64x", 0xFFFFFFFFFFFFFFFFull);
    EXPECT_FORMAT(L"18446744073709551615", L"%zu", static_cast<std::size_t>(-1));
    EXPECT_FORMAT(L"-1 255", L"%hd %hhu", static_cast<short>(-1), static_cast<unsigned char>(255));
    EXPECT_FORMAT(L"  +42|42   |00042", L"%+5d|%-5d|%05d", 42, 42, 42);
    EXPECT_FORMAT(L"3.14 1.500000e+00", L"%.2f %e", 3.14159, 1.5);
    EXPECT_FORMAT(L"0x10 017", L"%#x %#o", 16, 15);
    EXPECT_FORMAT(L"00000000DEADBEEF", L"%p", reinterpret_cast<void*>(0xDEADBEEFull));
}

TEST(WideFormat, LogLineWithWideArgument)
{
    // A form A log line of the system, with a wide text and a status code.
    EXPECT_FORMAT(L"---- CNYXUIProcedureExecutor::ExecuteCom at AfxGetClassIDFromString<hr=0x800401f3, My.Class>.\n",
                  L"---- CNYXUIProcedureExecutor::ExecuteCom at AfxGetClassIDFromString<hr=0x%x, %s>.\n",
                  static_cast<HRESULT>(0x800401F3u), L"My.Class");
    EXPECT_FORMAT(L"Location.cpp:42", L"%s:%d", L"Location.cpp", 42);
}

TEST(WideFormat, MalformedFormatsNeverCrash)
{
    EXPECT_TRUE(FormatWindows(nullptr).empty());
    EXPECT_FORMAT(L"tail %", L"tail %");
    EXPECT_FORMAT(L"tail %5l", L"tail %5l");
    EXPECT_FORMAT(L"[%y]", L"[%y]");
    int written = 0;
    EXPECT_FORMAT(L"ab", L"a%nb", &written);  // %n never writes
    EXPECT_EQ(written, 0);
    EXPECT_EQ(FormatWindows(L"%*d", INT_MIN, 1).size(), static_cast<std::size_t>(1 << 20));  // clamped width
    const std::wstring longText(100000, L'x');
    EXPECT_EQ(FormatWindows(L"<%s>", longText.c_str()).size(), longText.size() + 2);
}

TEST(WideFormat, CStringFormatAndAppendFormat)
{
    CString text;
    text.Format(L"%s-%d", L"a", 1);
    EXPECT_EQ(text, L"a-1");
    text.AppendFormat(L"+%S", "b");
    EXPECT_EQ(text, L"a-1+b");
    text.Format(L"%s", text.GetString());  // formatting a string from itself
    EXPECT_EQ(text, L"a-1+b");
}

TEST(WideFormat, TypedArgumentsAreReadAsTheConversionAsks)
{
    // A status code goes in as it is: "%x" and "%X" print the unsigned form, "%d" the signed.
    const HRESULT failure = static_cast<HRESULT>(0x8007000Eu);
    EXPECT_FORMAT(L"0x8007000e 0x8007000E -2147024882", L"0x%x 0x%08X %d", failure, failure, failure);
    // Narrow and wide integers of every width meet 32- and 64-bit conversions.
    EXPECT_FORMAT(L"255 -1 4294967295", L"%u %d %u", static_cast<unsigned char>(255), static_cast<short>(-1), -1);
    EXPECT_FORMAT(L"-1 18446744073709551615", L"%lld %llu", -1, -1LL);
    EXPECT_FORMAT(L"5 2.500000", L"%d %f", 5L, 2.5f);
    // Windows' long double is a double: "%Lf" and "%f" print the same value either way.
    EXPECT_FORMAT(L"1.25 0.1 2.500", L"%.2Lf %Lg %.3f", 1.25L, 0.1, 2.5L);
    EXPECT_FORMAT(L"1 0", L"%d %d", true, false);
    // Text of the wrong kind, or a missing argument, reads null instead of memory that is not
    // there.
    EXPECT_FORMAT(L"[(null)] [(null)]", L"[%s] [%S]", "narrow", L"wide");
    EXPECT_FORMAT(L"[(null)] [0] [0000000000000000]", L"[%s] [%d] [%p]");
    EXPECT_FORMAT(L"[x] [(null)]", L"[%s] [%s]", L"x", 3);
    wchar_t mutableText[] = L"mutable";
    char mutableNarrow[] = "narrow";
    EXPECT_FORMAT(L"mutable narrow", L"%s %S", mutableText, mutableNarrow);
    EXPECT_FORMAT(L"0000000000000000", L"%p", nullptr);
}
