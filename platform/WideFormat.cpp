// Windows-style wide printf formatting over glibc's vswprintf.
#include "platform/WideFormat.h"

#include <cwchar>
#include <vector>

std::wstring TranslateWindowsFormat(const wchar_t* format)
{
    std::wstring out;
    if (!format) return out;
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%') {
            out += *p;
            continue;
        }
        out += *p++;
        if (*p == L'%') {
            out += *p;
            continue;
        }
        // Flags, width, precision: copied as they are.
        while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out += *p++;
        // Length modifiers already present keep their glibc meaning, except that a Windows
        // "%hs"/"%ls" is already explicit.
        bool explicitLength = false;
        while (*p && std::wcschr(L"hlLqjzt", *p)) {
            explicitLength = true;
            out += *p++;
        }
        if (!*p) break;
        switch (*p) {
        case L's': out += explicitLength ? L"s" : L"ls"; break;
        case L'c': out += explicitLength ? L"c" : L"lc"; break;
        case L'S': out += L"s"; break;  // a narrow string in Windows' wide printf
        case L'C': out += L"c"; break;
        default: out += *p; break;
        }
    }
    return out;
}

std::wstring FormatWindowsV(const wchar_t* format, va_list args)
{
    if (!format) return std::wstring();
    const std::wstring glibcFormat = TranslateWindowsFormat(format);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), glibcFormat.c_str(), copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buffer.size()) return std::wstring(buffer.data(), static_cast<size_t>(n));
        // vswprintf reports -1 both for a short buffer and for an encoding error; stop
        // growing at a size no log line needs.
        if (buffer.size() >= (1u << 24)) return std::wstring();
        buffer.resize(buffer.size() * 4);
    }
}

std::wstring FormatWindows(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = FormatWindowsV(format, args);
    va_end(args);
    return text;
}
