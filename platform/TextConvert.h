// Code-page conversion between wide text and narrow text. CP_ACP, the "ANSI" page, is UTF-8
// here, like CP_UTF8.
#pragma once

#include <string>

#include "platform/WinTypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// Windows semantics: length -1 converts through the terminator (counted in the result); a
// zero-sized output asks for the needed size; returns 0 with ERROR_INSUFFICIENT_BUFFER when
// the output is too small and ERROR_NO_UNICODE_TRANSLATION for invalid input.
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int wideLength, char* narrow,
                        int narrowSize, const char* defaultChar, BOOL* usedDefault);
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* narrow, int narrowLength, wchar_t* wide,
                        int wideSize);

// Whole-string conversions. Invalid UTF-8 bytes become U+FFFD; wide values that are not
// Unicode scalar values become U+FFFD.
std::string WideToUtf8(const std::wstring& wide);
std::wstring Utf8ToWide(const std::string& narrow);
// Strict form: false (and `out` untouched) when `narrow` is not valid UTF-8.
bool Utf8ToWideStrict(const std::string& narrow, std::wstring& out);
