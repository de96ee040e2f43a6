// CStringHelper: conversions between the text types of the host (all static).
#pragma once

#include "platform/Export.h"

#include <string>

#include "platform/Bstr.h"
#include "platform/CString.h"

class NYX_API CStringHelper {
public:
    static std::string UnicodeToUTF8(const std::wstring& text);
    static std::wstring UTF8ToUnicode(const std::string& text);
    // Narrow text of the "ANSI" code page (UTF-8 here) to wide text.
    static std::wstring ANSIToUnicode(const std::string& text);
    static std::string UnicodeToANSI(const std::wstring& text);
    static std::wstring CString2WString(const CString& text);
    static CString String2CString(const std::wstring& text);
    // Lower-cases ASCII letters in place.
    static void ToLower(std::wstring& text);
    // A new UUID text, 36 characters, lower case. Throws std::bad_alloc, or
    // std::runtime_error when the platform cannot make a UUID.
    static std::wstring CreateUUIDString();
    static CComBSTR String2CComBSTR(const std::wstring& text);
    static std::wstring CComBSTR2WString(const CComBSTR& text);
    // wcscmp-like comparison of two possibly null texts (null equals ""); `ignoreCase`
    // non-zero folds ASCII letters. 0 when equal.
    static int BSTRCompare(const wchar_t* a, const wchar_t* b, int ignoreCase);
};
