// CString over std::wstring.
//
// Invariant: indexes and counts are clamped the way ATL clamps them (a negative start is 0,
// a count past the end stops at the end); only GetAt throws, for an index outside the text.
#include "platform/CString.h"

#include <cwchar>
#include <cwctype>

#include "platform/Bstr.h"
#include "platform/Resources.h"
#include "platform/WideFormat.h"

namespace {

// Turns a caller's signed index or count into one within 0..limit: for limit 5, -2 gives 0, 3
// stays 3 and 9 gives 5.
std::size_t Clamp(int value, std::size_t limit) noexcept
{
    if (value < 0) return 0;
    return static_cast<std::size_t>(value) > limit ? limit : static_cast<std::size_t>(value);
}

// What counts as blank follows the C locale through iswspace, unlike the fixed ASCII ranges of
// MakeLower and MakeUpper.
bool IsTrimSpace(wchar_t ch) noexcept { return std::iswspace(static_cast<wint_t>(ch)) != 0; }

}  // namespace

CString::CString(const wchar_t* text) : m_str(text ? text : L"") {}

CString::CString(const wchar_t* text, int length)
{
    if (text && length > 0) m_str.assign(text, static_cast<std::size_t>(length));
}

CString& CString::operator=(const wchar_t* text)
{
    // `text` may point into this string; assign copies before it frees.
    m_str.assign(text ? text : L"");
    return *this;
}

CString& CString::operator=(const std::wstring& text)
{
    m_str = text;
    return *this;
}

CString& CString::operator+=(const wchar_t* text)
{
    if (text) m_str.append(text);
    return *this;
}

int CString::Find(wchar_t ch, int start) const noexcept
{
    if (start < 0) start = 0;
    // A start past the end needs no test of its own: find then gives npos, hence -1.
    const std::size_t at = m_str.find(ch, static_cast<std::size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const wchar_t* sub, int start) const noexcept
{
    if (!sub) return -1;
    if (start < 0) start = 0;
    // A start equal to the length passes, so an empty `sub` is found there: in "abc" from 3 the
    // result is 3.
    if (static_cast<std::size_t>(start) > m_str.size()) return -1;
    const std::size_t at = m_str.find(sub, static_cast<std::size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t ch) const noexcept
{
    const std::size_t at = m_str.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const { return CString(m_str.substr(0, Clamp(count, m_str.size()))); }

CString CString::Right(int count) const
{
    // The clamp also keeps the subtraction below from wrapping: on "abcde", Right(2) starts at 3
    // and gives "de", while Right(9) starts at 0.
    const std::size_t n = Clamp(count, m_str.size());
    return CString(m_str.substr(m_str.size() - n));
}

CString CString::Mid(int first) const { return CString(m_str.substr(Clamp(first, m_str.size()))); }

CString CString::Mid(int first, int count) const
{
    const std::size_t from = Clamp(first, m_str.size());
    // The count is limited to what remains after `from`: on "abcde", Mid(3, 9) gives "de". A
    // negative `first` becomes 0 without shortening the count, so Mid(-2, 3) gives "abc".
    return CString(m_str.substr(from, Clamp(count, m_str.size() - from)));
}

CString& CString::MakeLower()
{
    for (wchar_t& ch : m_str)
        if (ch >= L'A' && ch <= L'Z') ch = static_cast<wchar_t>(ch - L'A' + L'a');
    return *this;
}

CString& CString::MakeUpper()
{
    for (wchar_t& ch : m_str)
        if (ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - L'a' + L'A');
    return *this;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText)
{
    // An empty search text would match at every position without moving `pos` on, and the loop
    // would never end.
    if (!oldText || !*oldText) return 0;
    const std::wstring from(oldText);
    const std::wstring to(newText ? newText : L"");
    int count = 0;
    std::wstring result;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = m_str.find(from, pos);
        if (at == std::wstring::npos) break;
        result.append(m_str, pos, at - pos);
        result += to;
        // The search resumes behind the match in the old text, so inserted text is never searched
        // again and matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba" and a count
        // of 1.
        pos = at + from.size();
        ++count;
    }
    // Without a match the text stays untouched; otherwise the tail behind the last match is still
    // missing from `result`.
    if (count) {
        result.append(m_str, pos, std::wstring::npos);
        m_str.swap(result);
    }
    return count;
}

CString& CString::Trim()
{
    // The end is trimmed first and then bounds the scan from the front, so an all-blank text stops
    // at 0 and becomes empty.
    std::size_t end = m_str.size();
    while (end > 0 && IsTrimSpace(m_str[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && IsTrimSpace(m_str[begin])) ++begin;
    m_str = m_str.substr(begin, end - begin);
    return *this;
}

void CString::FormatArgs(const wchar_t* format, const CFormatArg* args, std::size_t count)
{
    // The result is built apart and swapped in afterwards, so a format or argument that points
    // into this text stays readable while formatting runs.
    std::wstring text = FormatWindowsArgs(format, args, count);
    m_str.swap(text);
}

void CString::AppendFormatArgs(const wchar_t* format, const CFormatArg* args, std::size_t count)
{
    m_str += FormatWindowsArgs(format, args, count);
}

void CString::FormatArgs(UINT formatId, const CFormatArg* args, std::size_t count)
{
    std::wstring format;
    if (!NyxLoadString(AfxGetResourceHandle(), formatId, format)) {
        m_str.clear();
        return;
    }
    std::wstring text = FormatWindowsArgs(format.c_str(), args, count);
    m_str.swap(text);
}

BOOL CString::LoadString(UINT id)
{
    std::wstring text;
    // A missing entry leaves the present text as it was, whereas FormatArgs with an id empties it.
    if (!NyxLoadString(AfxGetResourceHandle(), id, text)) return FALSE;
    m_str.swap(text);
    return TRUE;
}

wchar_t* CString::AllocSysString() const
{
    // Passing the size keeps zeros inside the text; the result is null when the allocation fails.
    return SysAllocStringLen(m_str.data(), static_cast<UINT>(m_str.size()));
}
