// CString: the subset of ATL's CStringW that the system uses, over std::wstring.
//
// Format/AppendFormat take Windows wide formats ("%s" is a wide string). LoadString reads the
// string table of the current resource module (platform/Resources.h).
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <string>

#include "platform/WideFormat.h"
#include "platform/WinTypes.h"

class NYX_API CString {
public:
    CString() = default;
    CString(const wchar_t* text);  // null gives empty text
    CString(const wchar_t* text, int length);  // null text or length <= 0 gives empty text
    CString(const std::wstring& text) : m_str(text) {}
    CString(std::wstring&& text) noexcept : m_str(std::move(text)) {}
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const wchar_t* text);
    CString& operator=(const std::wstring& text);

    int GetLength() const noexcept { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const noexcept { return m_str.empty(); }
    void Empty() noexcept { m_str.clear(); }
    const wchar_t* GetString() const noexcept { return m_str.c_str(); }
    operator const wchar_t*() const noexcept { return m_str.c_str(); }
    wchar_t GetAt(int index) const { return m_str.at(static_cast<size_t>(index)); }
    wchar_t operator[](int index) const { return GetAt(index); }

    // Search: the index of the first match at or after `start`, or -1.
    int Find(wchar_t ch, int start = 0) const noexcept;
    int Find(const wchar_t* sub, int start = 0) const noexcept;
    // The index of the last occurrence of ch, or -1.
    int ReverseFind(wchar_t ch) const noexcept;

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString& MakeLower();  // ASCII letters only, as the C locale does
    CString& MakeUpper();
    int Replace(const wchar_t* oldText, const wchar_t* newText);  // returns the count
    CString& Trim();

    CString& operator+=(const CString& other) { m_str += other.m_str; return *this; }
    CString& operator+=(const wchar_t* text);
    CString& operator+=(wchar_t ch) { m_str += ch; return *this; }
    void Append(const wchar_t* text) { *this += text; }

    // Windows wide-format formatting; replaces (Format) or extends (AppendFormat) the text.
    // The arguments are numbers, pointers and C strings (see platform/WideFormat.h).
    template <class... Args>
    void Format(const wchar_t* format, Args... args)
    {
        const CFormatArg list[] = {MakeFormatArg(args)..., CFormatArg()};
        FormatArgs(format, list, sizeof...(Args));
    }
    template <class... Args>
    void AppendFormat(const wchar_t* format, Args... args)
    {
        const CFormatArg list[] = {MakeFormatArg(args)..., CFormatArg()};
        AppendFormatArgs(format, list, sizeof...(Args));
    }
    // Formats the string-table entry `id` of the current resource module (AfxGetResourceHandle,
    // in the UI language, else English) with the arguments;
    // the text is emptied when the entry does not exist.
    template <class... Args>
    void Format(UINT formatId, Args... args)
    {
        const CFormatArg list[] = {MakeFormatArg(args)..., CFormatArg()};
        FormatArgs(formatId, list, sizeof...(Args));
    }
    // The three above over an argument list.
    void FormatArgs(const wchar_t* format, const CFormatArg* args, std::size_t count);
    void AppendFormatArgs(const wchar_t* format, const CFormatArg* args, std::size_t count);
    void FormatArgs(UINT formatId, const CFormatArg* args, std::size_t count);
    // Loads the string-table entry `id` of the current resource module; false when absent.
    BOOL LoadString(UINT id);

    // A new BSTR holding the text; the caller frees it with SysFreeString.
    wchar_t* AllocSysString() const;

    const std::wstring& str() const noexcept { return m_str; }
    std::wstring& str() noexcept { return m_str; }

    friend bool operator==(const CString& a, const CString& b) noexcept { return a.m_str == b.m_str; }
    friend bool operator!=(const CString& a, const CString& b) noexcept { return a.m_str != b.m_str; }
    friend bool operator<(const CString& a, const CString& b) noexcept { return a.m_str < b.m_str; }
    friend bool operator==(const CString& a, const wchar_t* b) noexcept { return a.m_str == (b ? b : L""); }
    friend bool operator!=(const CString& a, const wchar_t* b) noexcept { return !(a == b); }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }

private:
    std::wstring m_str;
};
