// BSTR, the automation string, and CComBSTR, its owning wrapper.
//
// A BSTR points at the first character of a zero-terminated wide text that is preceded by a
// 32-bit byte length, as on Windows; a null BSTR is the empty text. Memory belongs to the
// platform allocator: free only with SysFreeString.
#pragma once

#include "platform/Export.h"

#include <string>

#include "platform/WinTypes.h"

using BSTR = wchar_t*;

NYX_API BSTR SysAllocString(const wchar_t* text);                 // null text gives null
// `length` characters of `text` (which may be null: zero-filled) and a terminator; null when
// out of memory or when the byte length does not fit the 32-bit prefix.
NYX_API BSTR SysAllocStringLen(const wchar_t* text, UINT length);
NYX_API void SysFreeString(BSTR text);                            // null is fine
NYX_API UINT SysStringLen(BSTR text);                             // characters, 0 for null
NYX_API UINT SysStringByteLen(BSTR text);

// Owns one BSTR; move-only semantics on top of ATL's copying ones.
class NYX_API CComBSTR {
public:
    CComBSTR() noexcept = default;
    CComBSTR(const wchar_t* text);
    CComBSTR(const std::wstring& text);
    CComBSTR(const CComBSTR& other);
    CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    ~CComBSTR() { SysFreeString(m_str); }
    CComBSTR& operator=(const CComBSTR& other);
    CComBSTR& operator=(CComBSTR&& other) noexcept;
    CComBSTR& operator=(const wchar_t* text);

    operator BSTR() const noexcept { return m_str; }
    // Out-parameter adaptor: frees what the wrapper holds; the callee stores a new BSTR.
    BSTR* operator&() noexcept;
    unsigned int Length() const noexcept { return SysStringLen(m_str); }
    bool IsEmpty() const noexcept { return Length() == 0; }
    void Empty() noexcept { SysFreeString(m_str); m_str = nullptr; }
    void Attach(BSTR text) noexcept { SysFreeString(m_str); m_str = text; }
    BSTR Detach() noexcept { BSTR s = m_str; m_str = nullptr; return s; }
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, Length()) : nullptr; }
    std::wstring ToWString() const { return m_str ? std::wstring(m_str, Length()) : std::wstring(); }

    BSTR m_str = nullptr;
};
