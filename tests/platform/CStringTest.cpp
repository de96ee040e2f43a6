// CString operations: construction, search, slicing with ATL's clamping, case, replace,
// trim, comparison and the BSTR copy.
#include <gtest/gtest.h>

#include "platform/Bstr.h"
#include "platform/CString.h"

// Null pointers and negative counts are taken as empty text rather than as errors, both when
// constructing and when assigning or appending.
TEST(CString, ConstructionAndAssignment)
{
    EXPECT_TRUE(CString(static_cast<const wchar_t*>(nullptr)).IsEmpty());
    EXPECT_EQ(CString(L"abcdef", 3), L"abc");
    EXPECT_TRUE(CString(L"abc", -1).IsEmpty());
    EXPECT_TRUE(CString(nullptr, 5).IsEmpty());
    CString text(L"abc");
    text = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(text.IsEmpty());
    text = L"abcdef";
    // The source points into the string's own buffer, two characters in, so the text must be
    // copied out before the buffer is overwritten: "abcdef" becomes "cdef".
    text = text.GetString() + 2;  // assignment from inside itself
    EXPECT_EQ(text, L"cdef");
    text += static_cast<const wchar_t*>(nullptr);
    text += L'g';
    text.Append(L"h");
    EXPECT_EQ(text, L"cdefgh");
    EXPECT_EQ(text.GetLength(), 6);
    EXPECT_EQ(text[1], L'd');
    // Six characters have the indexes 0 to 5. GetAt throws for the position of the terminator as
    // well as for a negative index.
    EXPECT_THROW(text.GetAt(6), std::out_of_range);
    EXPECT_THROW(text.GetAt(-1), std::out_of_range);
    text.Empty();
    EXPECT_TRUE(text.IsEmpty());
}

// In "a.b.c" the dots are at 1 and 3. A negative start counts as 0, and a start behind the end
// finds nothing. An empty search text is found at the start position itself as long as that is at
// most the length: 5 is accepted, 6 gives -1.
TEST(CString, SearchAndSlicing)
{
    const CString text(L"a.b.c");
    struct Case {
        int got;
        int expected;
    } finds[] = {
        {text.Find(L'.'), 1},         {text.Find(L'.', 2), 3},      {text.Find(L'.', -4), 1},
        {text.Find(L'x'), -1},        {text.Find(L'.', 99), -1},    {text.Find(L"b.c"), 2},
        {text.Find(L"b.c", 3), -1},   {text.Find(L""), 0},          {text.Find(L"", 5), 5},
        {text.Find(L"", 6), -1},      {text.Find(nullptr), -1},     {text.ReverseFind(L'.'), 3},
        {text.ReverseFind(L'x'), -1},
    };
    for (const Case& c : finds) EXPECT_EQ(c.got, c.expected);

    EXPECT_EQ(text.Left(3), L"a.b");
    EXPECT_EQ(text.Left(-1), L"");
    EXPECT_EQ(text.Left(99), L"a.b.c");
    EXPECT_EQ(text.Right(3), L"b.c");
    EXPECT_EQ(text.Right(99), L"a.b.c");
    EXPECT_EQ(text.Right(-2), L"");
    EXPECT_EQ(text.Mid(2), L"b.c");
    // A negative start is clamped to 0, while a negative count, as in the last check, gives an
    // empty text.
    EXPECT_EQ(text.Mid(-3), L"a.b.c");
    EXPECT_EQ(text.Mid(99), L"");
    EXPECT_EQ(text.Mid(1, 3), L".b.");
    // The count is cut to what is left: two characters from index 3.
    EXPECT_EQ(text.Mid(3, 99), L".c");
    EXPECT_EQ(text.Mid(2, -1), L"");
}

TEST(CString, CaseReplaceTrim)
{
    CString text(L"MiXeD \u00C4\u00E4");
    text.MakeLower();
    EXPECT_EQ(text, L"mixed \u00C4\u00E4");  // ASCII letters only
    text.MakeUpper();
    EXPECT_EQ(text, L"MIXED \u00C4\u00E4");

    CString replaced(L"aXbXXc");
    // Replace returns the number of places changed, not the new length.
    EXPECT_EQ(replaced.Replace(L"X", L"--"), 3);
    EXPECT_EQ(replaced, L"a--b----c");
    // A null replacement deletes the matches. In "a--b----c" the four dashes in a row count as two
    // matches, which makes three in total.
    EXPECT_EQ(replaced.Replace(L"--", nullptr), 3);
    EXPECT_EQ(replaced, L"abc");
    // An empty search text matches nothing; it would otherwise be found at each position without
    // the search moving on.
    EXPECT_EQ(replaced.Replace(L"", L"x"), 0);
    EXPECT_EQ(replaced.Replace(nullptr, L"x"), 0);
    EXPECT_EQ(replaced.Replace(L"abc", L"abcabc"), 1);  // no re-scan of the inserted text
    EXPECT_EQ(replaced, L"abcabc");

    CString padded(L" \t\r\n x y \n");
    // Blanks inside the text stay; those at both ends go.
    EXPECT_EQ(padded.Trim(), L"x y");
    CString blank(L"   ");
    EXPECT_EQ(blank.Trim(), L"");
}

TEST(CString, ComparisonAndConcatenation)
{
    const CString a(L"a"), b(L"b");
    EXPECT_TRUE(a == L"a");
    EXPECT_TRUE(a != L"b");
    // A null pointer compares equal to an empty string.
    EXPECT_TRUE(CString() == static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(a < b);
    EXPECT_EQ(a + b, L"ab");
    EXPECT_EQ(a + L"c", L"ac");
    EXPECT_EQ(L"c" + a, L"ca");
    const wchar_t* raw = a;
    EXPECT_STREQ(raw, L"a");
}

TEST(CString, AllocSysStringCopiesTheText)
{
    const CString text(std::wstring(L"a\0b", 3));  // an embedded NUL survives
    BSTR copy = text.AllocSysString();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SysStringLen(copy), 3u);
    // The length is passed because building from the pointer alone would stop at the NUL.
    EXPECT_EQ(std::wstring(copy, 3), std::wstring(L"a\0b", 3));
    SysFreeString(copy);
    // The temporary CString is gone after this statement, so the BSTR must be an allocation of its
    // own, which the caller frees.
    BSTR empty = CString().AllocSysString();
    ASSERT_NE(empty, nullptr);  // an empty text, not a null BSTR
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}
