// Windows-style wide printf formatting, with a typed front for the system's own calls.
//
// Every log and message format of the system is a Windows wide format, in which "%s" takes a
// wide string and "%S" (or "%hs") a narrow one, and "%ld" a 32-bit LONG. glibc's vswprintf
// reads "%s" as narrow (and crashes on a wide argument) and converts narrow text through the
// C locale, so the formatter here reads the arguments itself: text conversions are done by
// hand (narrow text is UTF-8), numbers one conversion at a time through swprintf.
//
// The typed front (FormatWindows, CLog::Print, CString::Format) accepts numbers, pointers and
// C strings only, so that a std::wstring passed where its c_str() belongs fails to compile;
// each argument keeps its kind, and a status code goes in as it is: "%x" reads any signed
// value as its unsigned form, as a C call does.
#pragma once

#include "platform/Export.h"

#include <cstdarg>
#include <cstddef>
#include <string>
#include <type_traits>

// One argument of a typed format call: a number, a pointer or a C string, with its kind.
struct CFormatArg {
    enum class Kind : unsigned char { Signed, Unsigned, Floating, Pointer, WideText, NarrowText };

    Kind kind = Kind::Signed;
    union {
        long long signedValue = 0;
        unsigned long long unsignedValue;
        // Windows' long double is the 64-bit double, so a double holds every floating value
        // a Windows format can print (and keeps the argument free of GCC's x87 ABI note).
        double floatingValue;
        const void* pointer;
    };
};

namespace nyx_detail {

template <class T>
constexpr bool kIsCharPointer =
    std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>;
template <class T>
constexpr bool kIsWidePointer =
    std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, wchar_t>;
template <class T>
constexpr bool kIsAccepted = std::is_arithmetic_v<T> || std::is_null_pointer_v<T> ||
                             (std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>);

}  // namespace nyx_detail

// The argument for one value; only numbers, data pointers and C strings compile.
template <class T>
CFormatArg MakeFormatArg(T value) noexcept
{
    static_assert(nyx_detail::kIsAccepted<T>,
                  "a format argument must be a number, a pointer or a C string: pass a std::wstring or "
                  "std::string as .c_str() and a CString as .GetString()");
    CFormatArg arg;
    if constexpr (std::is_floating_point_v<T>) {
        arg.kind = CFormatArg::Kind::Floating;
        arg.floatingValue = static_cast<double>(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        arg.kind = CFormatArg::Kind::Signed;
        arg.signedValue = static_cast<long long>(value);
    } else if constexpr (std::is_integral_v<T>) {
        arg.kind = CFormatArg::Kind::Unsigned;
        arg.unsignedValue = static_cast<unsigned long long>(value);
    } else if constexpr (std::is_null_pointer_v<T>) {
        arg.kind = CFormatArg::Kind::Pointer;
        arg.pointer = nullptr;
    } else if constexpr (std::is_pointer_v<T>) {
        arg.kind = nyx_detail::kIsWidePointer<T>   ? CFormatArg::Kind::WideText
                   : nyx_detail::kIsCharPointer<T> ? CFormatArg::Kind::NarrowText
                                                   : CFormatArg::Kind::Pointer;
        arg.pointer = const_cast<const void*>(static_cast<const volatile void*>(value));
    }
    return arg;
}

// Formats like Windows' _vsnwprintf/CString::FormatV, without any length limit.
// `format` may be null, which gives empty text. A null string argument prints "(null)";
// "%n" writes nothing (its argument is skipped); an incomplete or unknown conversion is
// copied as text. "%p" prints 16 upper-case hex digits, as Windows does.
NYX_API std::wstring FormatWindowsV(const wchar_t* format, va_list args);
// The same over typed arguments. A conversion past the last argument reads zero (or null
// text), and a text conversion given anything but text of its kind prints "(null)".
NYX_API std::wstring FormatWindowsArgs(const wchar_t* format, const CFormatArg* args, std::size_t count);

// As FormatWindowsArgs, with every text and character argument (%s, %S,
// %c, %C) passed through EscapeControlCharacters, so that a value cannot end the line or
// start one of its own. The format's own text is copied as it stands. For log lines.
NYX_API std::wstring FormatWindowsEscapedArgs(const wchar_t* format, const CFormatArg* args, std::size_t count);

// The text with each control character (U+0000 to U+001F and U+007F) written as an escape:
// "\n", "\r" and "\t" for those three, "\u001b" style for the others. Every other character,
// the backslash included, stays as it is.
NYX_API std::wstring EscapeControlCharacters(const std::wstring& text);

template <class... Args>
std::wstring FormatWindows(const wchar_t* format, Args... args)
{
    const CFormatArg list[] = {MakeFormatArg(args)..., CFormatArg()};
    return FormatWindowsArgs(format, list, sizeof...(Args));
}
