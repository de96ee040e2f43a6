// BSTR layout and CComBSTR ownership; VARIANT init, clear and copy.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Bstr.h"
#include "platform/Unknown.h"
#include "platform/Variant.h"
#include "tests/support/CountingObject.h"

namespace {

// A counting IUnknown on the stack: the test watches its count, nothing deletes it.
class CountedUnknown final : public nyxtest::CountingObject<IUnknown> {};

}  // namespace

// A BSTR points at its first character, and a 32-bit byte count sits just before that. The test
// reads this count straight from memory to compare it with what the length functions report.
TEST(Bstr, LengthPrefixedLayout)
{
    BSTR text = SysAllocString(L"hello");
    ASSERT_NE(text, nullptr);
    std::uint32_t prefix = 0;
    // Copied with memcpy, since reading an integer through a cast character pointer would break
    // the aliasing rules. With the 4-byte wchar_t of Linux, "hello" gives 20.
    std::memcpy(&prefix, reinterpret_cast<const char*>(text) - sizeof prefix, sizeof prefix);
    EXPECT_EQ(prefix, 5 * sizeof(wchar_t));  // the byte length, as on Windows
    EXPECT_EQ(SysStringLen(text), 5u);
    EXPECT_EQ(SysStringByteLen(text), 5 * sizeof(wchar_t));
    // The terminator is stored but not counted in the length.
    EXPECT_EQ(text[5], L'\0');
    SysFreeString(text);

    // Null stands for an empty string throughout: allocating from it gives null, its lengths are 0
    // and freeing it does nothing.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);

    // Without a source the buffer is still allocated at the asked length; index 3 is the
    // terminator behind the three characters.
    BSTR zeroed = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(SysStringLen(zeroed), 3u);
    EXPECT_EQ(zeroed[0], L'\0');
    EXPECT_EQ(zeroed[3], L'\0');
    SysFreeString(zeroed);

    // The given length decides how much is copied, so the NUL in the middle does not end the
    // string.
    BSTR withNul = SysAllocStringLen(L"a\0b", 3);
    EXPECT_EQ(SysStringLen(withNul), 3u);
    EXPECT_EQ(withNul[2], L'b');
    SysFreeString(withNul);

    // At 4 bytes each, 0x7FFFFFFF characters need 0x1FFFFFFFC bytes, more than the 32-bit prefix
    // holds. The refusal has to come before any copying, as the source has a single character.
    EXPECT_EQ(SysAllocStringLen(L"x", 0x7FFFFFFFu), nullptr);  // the byte length cannot be stored
}

TEST(Bstr, CComBstrOwnsExactlyOneString)
{
    CComBSTR empty;
    EXPECT_TRUE(empty.IsEmpty());
    // An empty wrapper holds a null pointer, not an allocated string of length 0.
    EXPECT_EQ(static_cast<BSTR>(empty), nullptr);

    CComBSTR text(L"abc");
    CComBSTR copy(text);
    EXPECT_NE(copy.m_str, text.m_str);
    EXPECT_EQ(copy.ToWString(), L"abc");
    // Moving hands the pointer over and leaves null behind; otherwise both destructors would free
    // the same string.
    CComBSTR moved(std::move(copy));
    EXPECT_EQ(copy.m_str, nullptr);
    EXPECT_EQ(moved.ToWString(), L"abc");
    const CComBSTR& self = moved;  // a reference, so that compilers do not flag it as a slip
    moved = self;                  // self-assignment keeps the text
    EXPECT_EQ(moved.ToWString(), L"abc");
    // The source is the very buffer being replaced, so the new copy must be made before the old
    // string is freed.
    moved = static_cast<const wchar_t*>(moved.m_str);  // assignment from its own text
    EXPECT_EQ(moved.ToWString(), L"abc");
    moved = L"xyz";
    EXPECT_EQ(moved.Length(), 3u);

    // The out-parameter adaptor frees what was held before the callee writes.
    BSTR* slot = &moved;
    EXPECT_EQ(*slot, nullptr);
    *slot = SysAllocString(L"from callee");
    EXPECT_EQ(moved.ToWString(), L"from callee");

    // Detach gives the string up without freeing it and Attach takes it back without copying, so
    // the test must not free it in between. Copy, in contrast, allocates a second string that the
    // caller has to free.
    BSTR detached = moved.Detach();
    EXPECT_TRUE(moved.IsEmpty());
    moved.Attach(detached);
    EXPECT_EQ(moved.ToWString(), L"from callee");
    BSTR duplicate = moved.Copy();
    EXPECT_NE(duplicate, moved.m_str);
    SysFreeString(duplicate);
    EXPECT_EQ(CComBSTR(std::wstring(L"a\0b", 3)).Length(), 3u);
}

TEST(Variant, ClearFreesAndReleases)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"owned");  // freed by VariantClear (ASan would report a leak)
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);

    // The count starts at 1 for the test itself. AddRef gives the variant a reference of its own,
    // which VariantClear releases, so 1 remains.
    CountedUnknown unknown;
    v.vt = VT_UNKNOWN;
    v.punkVal = &unknown;
    unknown.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(unknown.refs, 1u);

    v.vt = VT_UNKNOWN;
    v.punkVal = nullptr;  // a null interface is fine
    EXPECT_EQ(VariantClear(&v), S_OK);

    VARIANT target;
    VariantInit(&target);
    // The variant merely borrows the address of a local here, so clearing it must not free or
    // release through the pointer.
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = &target;  // by reference: owns nothing
    EXPECT_EQ(VariantClear(&v), S_OK);

    v.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, CopyIsDeep)
{
    VARIANT source, dest;
    VariantInit(&source);
    VariantInit(&dest);

    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(L"text");
    ASSERT_EQ(VariantCopy(&dest, &source), S_OK);
    EXPECT_EQ(dest.vt, VT_BSTR);
    EXPECT_NE(dest.bstrVal, source.bstrVal);
    EXPECT_STREQ(dest.bstrVal, L"text");
    EXPECT_EQ(VariantCopy(&source, &source), S_OK);  // onto itself: unchanged
    EXPECT_STREQ(source.bstrVal, L"text");
    // Source and copy own separate strings, so clearing the source leaves dest holding its own,
    // which the next VariantCopy frees.
    VariantClear(&source);

    source.vt = VT_BSTR;
    source.bstrVal = nullptr;
    ASSERT_EQ(VariantCopy(&dest, &source), S_OK);  // frees the earlier copy first
    EXPECT_EQ(dest.vt, VT_BSTR);
    EXPECT_EQ(dest.bstrVal, nullptr);

    CountedUnknown unknown;
    source.vt = VT_UNKNOWN;
    // No AddRef here: source borrows the object, and the single count added comes from VariantCopy
    // into dest. That is why source is overwritten below and not cleared, which would release a
    // reference it never took.
    source.punkVal = &unknown;
    ASSERT_EQ(VariantCopy(&dest, &source), S_OK);
    EXPECT_EQ(unknown.refs, 2u);
    VariantClear(&dest);
    EXPECT_EQ(unknown.refs, 1u);

    // Values go in and are compared through the 64-bit member whatever the type, so the copy must
    // carry the full width of the union. 1LL << 40 would be lost if 32 bits were copied.
    const struct {
        VARTYPE vt;
        LONGLONG bits;
    } scalars[] = {{VT_I4, -5}, {VT_I8, 1LL << 40}, {VT_BOOL, VARIANT_TRUE}, {VT_ERROR, E_FAIL}, {VT_NULL, 0}};
    for (const auto& s : scalars) {
        source.vt = s.vt;
        source.llVal = s.bits;
        ASSERT_EQ(VariantCopy(&dest, &source), S_OK);
        EXPECT_EQ(dest.vt, s.vt);
        EXPECT_EQ(dest.llVal, s.bits);
    }
    source.vt = VT_R8;
    source.dblVal = 2.5;
    ASSERT_EQ(VariantCopy(&dest, &source), S_OK);
    EXPECT_EQ(dest.dblVal, 2.5);

    // A type that VariantCopy does not know is refused with the same code that VariantClear gives
    // for it.
    source.vt = 0x0FFF;
    EXPECT_EQ(VariantCopy(&dest, &source), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(nullptr, &source), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(&dest, nullptr), E_INVALIDARG);
    VariantClear(&dest);
}
