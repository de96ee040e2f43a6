// Windows-style wide printf formatting.
//
// Every log and message format of the system is a Windows wide format, in which "%s" takes a
// wide string and "%S" (or "%hs") a narrow one, and "%ld" a 32-bit LONG. glibc's vswprintf
// reads "%s" as narrow (and crashes on a wide argument) and converts narrow text through the
// C locale, so the formatter here reads the arguments itself: text conversions are done by
// hand (narrow text is UTF-8), numbers one conversion at a time through swprintf.
#pragma once

#include <cstdarg>
#include <string>

// Rewrites a Windows wide format into the equivalent glibc wide format: %s -> %ls,
// %c -> %lc, %S and %hs -> %s, %C and %hc -> %c, %I64d -> %lld; "%%" and every other
// conversion stay as they are. For callers that hand a format to glibc themselves.
std::wstring TranslateWindowsFormat(const wchar_t* format);

// Formats like Windows' _vsnwprintf/CString::FormatV, without any length limit.
// `format` may be null, which gives empty text. A null string argument prints "(null)";
// "%n" writes nothing (its argument is skipped); an incomplete or unknown conversion is
// copied as text. "%p" prints 16 upper-case hex digits, as Windows does.
std::wstring FormatWindowsV(const wchar_t* format, va_list args);
std::wstring FormatWindows(const wchar_t* format, ...);

// As FormatWindowsV, with every text and character argument (%s, %S, %c, %C) passed through
// EscapeControlCharacters, so that a value cannot end the line or start one of its own. The
// format's own text is copied as it stands. For log lines.
std::wstring FormatWindowsEscapedV(const wchar_t* format, va_list args);

// The text with each control character (U+0000 to U+001F and U+007F) written as an escape:
// "\n", "\r" and "\t" for those three, "\u001b" style for the others. Every other character,
// the backslash included, stays as it is.
std::wstring EscapeControlCharacters(const std::wstring& text);
