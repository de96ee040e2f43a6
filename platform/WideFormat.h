// Windows-style wide printf formatting.
//
// Every log and message format of the system is a Windows wide format, in which "%s" takes a
// wide string and "%S" a narrow one. glibc's vswprintf reads "%s" as narrow (and crashes on
// a wide argument), so formats are rewritten to glibc's spelling ("%ls", "%s") before use.
#pragma once

#include <cstdarg>
#include <string>

// Rewrites a Windows wide format into the equivalent glibc wide format: %s -> %ls,
// %c -> %lc, %S -> %s, %C -> %c; "%%" and every other conversion stay as they are.
std::wstring TranslateWindowsFormat(const wchar_t* format);

// Formats like Windows' _vsnwprintf/CString::FormatV, without any length limit.
// `format` may be null, which gives empty text.
std::wstring FormatWindowsV(const wchar_t* format, va_list args);
std::wstring FormatWindows(const wchar_t* format, ...);
