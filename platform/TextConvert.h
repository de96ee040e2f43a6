// Code-page conversion between wide text and narrow text. CP_ACP, the "ANSI" page, is UTF-8
// here, like CP_UTF8.
//
// Wide text holds UTF-32 code units (wchar_t is 32 bits): a wide value is valid when it is a
// Unicode scalar value (not a surrogate, at most U+10FFFF).
#pragma once

#include "platform/Export.h"

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// Windows' flags; invalid input is always refused here, so both are accepted and implied.
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// Windows semantics: length -1 converts through the terminator (counted in the result); a
// zero-sized output asks for the needed size; returns 0 with ERROR_INSUFFICIENT_BUFFER when
// the output is too small and ERROR_NO_UNICODE_TRANSLATION for invalid input (nothing is
// replaced silently). ERROR_INVALID_PARAMETER for a null input, a length of 0 or below -1,
// a null output with a non-zero size, or a code page other than CP_ACP/CP_UTF8.
// `defaultChar` is ignored and `*usedDefault` (may be null) is set to FALSE, since UTF-8 can
// hold every valid wide text.
NYX_API int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int wideLength, char* narrow,
                        int narrowSize, const char* defaultChar, BOOL* usedDefault);
NYX_API int MultiByteToWideChar(UINT codePage, DWORD flags, const char* narrow, int narrowLength, wchar_t* wide,
                        int wideSize);

// Whole-string conversions. Each ill-formed UTF-8 sequence (its longest valid prefix, or one
// byte) becomes one U+FFFD; wide values that are not Unicode scalar values become U+FFFD.
NYX_API std::string WideToUtf8(const std::wstring& wide);
NYX_API std::wstring Utf8ToWide(const std::string& narrow);
// The same into `out` (its earlier content replaced), reusing the room `out` already has.
NYX_API void Utf8ToWide(std::string_view narrow, std::wstring& out);
// Strict form: false (and `out` untouched) when `narrow` is not valid UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
NYX_API bool Utf8ToWideStrict(const std::string& narrow, std::wstring& out);
