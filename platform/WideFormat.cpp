// Windows-style wide printf formatting, with the arguments read by the formatter itself.
//
// Invariant: every conversion consumes exactly the arguments Windows' printf would consume
// for it (on x86_64 every variadic integer occupies one 8-byte slot, so reading a 32-bit
// "%ld" argument as int is exact for both LONG and long); glibc only ever sees a single
// numeric conversion with one argument of the type it names. C variadic and typed arguments
// go through the same formatter and differ only in how one argument is read.
#include "platform/WideFormat.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <type_traits>
#include <vector>

#include "platform/TextConvert.h"

namespace {

enum class Length { None, HH, H, L, LL, BigL, J, Z, T, W };

// Widths and precisions beyond this are clamped: no real format needs them, and an
// unbounded value would make one conversion allocate without limit.
constexpr int kMaxWidth = 1 << 20;

struct Spec {
    std::wstring flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    wchar_t conversion = 0;
};

int ReadNumber(const wchar_t*& p)
{
    long long value = 0;
    while (*p >= L'0' && *p <= L'9') {
        if (value < kMaxWidth) value = value * 10 + (*p - L'0');
        ++p;
    }
    return value > kMaxWidth ? kMaxWidth : static_cast<int>(value);
}

// Reads the length modifier at `p`, Windows' I64/I32/I/w spellings included.
Length ReadLength(const wchar_t*& p)
{
    switch (*p) {
    case L'h':
        ++p;
        if (*p == L'h') { ++p; return Length::HH; }
        return Length::H;
    case L'l':
        ++p;
        if (*p == L'l') { ++p; return Length::LL; }
        return Length::L;
    case L'L': ++p; return Length::BigL;
    case L'q': ++p; return Length::LL;
    case L'j': ++p; return Length::J;
    case L'z': ++p; return Length::Z;
    case L't': ++p; return Length::T;
    case L'w': ++p; return Length::W;
    case L'I':
        if (p[1] == L'6' && p[2] == L'4') { p += 3; return Length::LL; }
        if (p[1] == L'3' && p[2] == L'2') { p += 3; return Length::None; }
        ++p;
        return Length::Z;
    default: return Length::None;
    }
}

void Pad(std::wstring& out, const std::wstring& text, const Spec& spec)
{
    const bool left = spec.flags.find(L'-') != std::wstring::npos;
    const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    const std::size_t fill = width > text.size() ? width - text.size() : 0;
    if (!left) out.append(fill, L' ');
    out += text;
    if (left) out.append(fill, L' ');
}

// Runs one numeric conversion through swprintf; `glibcLength` is glibc's modifier for the
// type of `value`.
template <class T>
void FormatNumber(std::wstring& out, const Spec& spec, const wchar_t* glibcLength, T value)
{
    std::wstring format = L"%" + spec.flags;
    if (spec.width >= 0) format += std::to_wstring(spec.width);
    if (spec.precision >= 0) format += L"." + std::to_wstring(spec.precision);
    format += glibcLength;
    format += spec.conversion;
    std::vector<wchar_t> buffer(static_cast<std::size_t>(spec.width > 0 ? spec.width : 0) +
                                static_cast<std::size_t>(spec.precision > 0 ? spec.precision : 0) + 512);
    // A double printed with %f can need more than 300 digits; grow a few times at most.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int n = std::swprintf(buffer.data(), buffer.size(), format.c_str(), value);
        if (n >= 0) {
            out.append(buffer.data(), static_cast<std::size_t>(n));
            return;
        }
        buffer.resize(buffer.size() * 4);
    }
}

bool IsWideText(const Spec& spec)
{
    if (spec.length == Length::H) return false;
    if (spec.length == Length::L || spec.length == Length::W) return true;
    // Windows' wide printf: lower case is wide, upper case is narrow.
    return spec.conversion == L's' || spec.conversion == L'c';
}

bool IsControl(wchar_t ch) { return (ch >= 0 && ch < 0x20) || ch == 0x7F; }

// Pads the argument's text, escaped first when the caller asked for it.
void PadArgument(std::wstring& out, const std::wstring& text, const Spec& spec, bool escape)
{
    if (escape && std::find_if(text.begin(), text.end(), IsControl) != text.end())
        Pad(out, EscapeControlCharacters(text), spec);
    else
        Pad(out, text, spec);
}

template <class Source>
void FormatText(std::wstring& out, const Spec& spec, Source& ap, bool escape)
{
    std::wstring text;
    if (IsWideText(spec)) {
        const wchar_t* s = ap.template Next<const wchar_t*>();
        if (!s) s = L"(null)";
        text = spec.precision >= 0 ? std::wstring(s, ::wcsnlen(s, static_cast<std::size_t>(spec.precision)))
                                   : std::wstring(s);
    } else {
        const char* s = ap.template Next<const char*>();
        text = s ? Utf8ToWide(std::string(s)) : std::wstring(L"(null)");
        if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
            text.resize(static_cast<std::size_t>(spec.precision));
    }
    PadArgument(out, text, spec, escape);
}

template <class Source>
void FormatChar(std::wstring& out, const Spec& spec, Source& ap, bool escape)
{
    wchar_t ch;
    if (IsWideText(spec)) ch = static_cast<wchar_t>(ap.template Next<wint_t>());
    else ch = static_cast<wchar_t>(static_cast<unsigned char>(ap.template Next<int>()));
    PadArgument(out, std::wstring(1, ch), spec, escape);
}

template <class Source>
void FormatInteger(std::wstring& out, const Spec& spec, Source& ap)
{
    const bool isSigned = spec.conversion == L'd' || spec.conversion == L'i';
    switch (spec.length) {
    case Length::LL:
    case Length::J:
    case Length::Z:
    case Length::T:
        if (isSigned) FormatNumber(out, spec, L"ll", ap.template Next<long long>());
        else FormatNumber(out, spec, L"ll", ap.template Next<unsigned long long>());
        return;
    case Length::HH:
        if (isSigned) FormatNumber(out, spec, L"", static_cast<int>(static_cast<signed char>(ap.template Next<int>())));
        else FormatNumber(out, spec, L"", static_cast<unsigned>(static_cast<unsigned char>(ap.template Next<unsigned>())));
        return;
    case Length::H:
        if (isSigned) FormatNumber(out, spec, L"", static_cast<int>(static_cast<short>(ap.template Next<int>())));
        else FormatNumber(out, spec, L"", static_cast<unsigned>(static_cast<unsigned short>(ap.template Next<unsigned>())));
        return;
    default:
        // None, L (Windows' LONG is 32 bits), BigL and W: a 32-bit value.
        if (isSigned) FormatNumber(out, spec, L"", ap.template Next<int>());
        else FormatNumber(out, spec, L"", ap.template Next<unsigned>());
        return;
    }
}

template <class Source>
void FormatFloat(std::wstring& out, const Spec& spec, Source& ap)
{
    if (spec.length == Length::BigL) FormatNumber(out, spec, L"L", ap.template Next<long double>());
    else FormatNumber(out, spec, L"", ap.template Next<double>());
}

template <class Source>
void FormatPointer(std::wstring& out, const Spec& spec, Source& ap)
{
    const auto value = reinterpret_cast<unsigned long long>(ap.template Next<void*>());
    wchar_t digits[20];
    std::swprintf(digits, 20, L"%016llX", value);
    Pad(out, digits, spec);
}

// Reads C variadic arguments: the caller's types must be the ones the conversions name.
class CVaListSource {
public:
    explicit CVaListSource(va_list args) { va_copy(m_args, args); }
    ~CVaListSource() { va_end(m_args); }
    CVaListSource(const CVaListSource&) = delete;
    CVaListSource& operator=(const CVaListSource&) = delete;

    template <class T>
    T Next()
    {
        return va_arg(m_args, T);
    }

private:
    va_list m_args;
};

// Reads typed arguments, converting each to what the conversion asks for the way a C call
// would have passed it: a signed 32-bit status code read by "%x" gives its unsigned value.
// A text conversion given no text of its kind, and a conversion past the last argument,
// read null or zero instead of reading memory that is not there.
class CFormatArgSource {
public:
    CFormatArgSource(const CFormatArg* args, std::size_t count) : m_args(args), m_count(count) {}

    template <class T>
    T Next()
    {
        if (m_next >= m_count) return T();
        return Convert<T>(m_args[m_next++]);
    }

private:
    template <class T>
    static T Convert(const CFormatArg& arg)
    {
        using Kind = CFormatArg::Kind;
        if constexpr (std::is_same_v<T, const wchar_t*>) {
            return arg.kind == Kind::WideText ? static_cast<const wchar_t*>(arg.pointer) : nullptr;
        } else if constexpr (std::is_same_v<T, const char*>) {
            return arg.kind == Kind::NarrowText ? static_cast<const char*>(arg.pointer) : nullptr;
        } else if constexpr (std::is_same_v<T, void*>) {
            switch (arg.kind) {
            case Kind::Signed: return reinterpret_cast<void*>(static_cast<std::uintptr_t>(arg.signedValue));
            case Kind::Unsigned: return reinterpret_cast<void*>(static_cast<std::uintptr_t>(arg.unsignedValue));
            case Kind::Floating: return nullptr;
            default: return const_cast<void*>(arg.pointer);
            }
        } else if constexpr (std::is_floating_point_v<T>) {
            switch (arg.kind) {
            case Kind::Signed: return static_cast<T>(arg.signedValue);
            case Kind::Unsigned: return static_cast<T>(arg.unsignedValue);
            case Kind::Floating: return static_cast<T>(arg.floatingValue);
            default: return T();
            }
        } else {
            switch (arg.kind) {
            case Kind::Signed: return static_cast<T>(arg.signedValue);
            case Kind::Unsigned: return static_cast<T>(arg.unsignedValue);
            case Kind::Floating: return T();
            default: return static_cast<T>(reinterpret_cast<std::uintptr_t>(arg.pointer));
            }
        }
    }

    const CFormatArg* m_args;
    std::size_t m_count;
    std::size_t m_next = 0;
};

// The formatter proper, reading each argument from `ap` as the conversion needs it; with
// `escape`, control characters in text and character arguments are written as escapes.
template <class Source>
std::wstring FormatWith(const wchar_t* format, Source& ap, bool escape)
{
    std::wstring out;
    if (!format) return out;
    const wchar_t* p = format;
    while (*p) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        const wchar_t* specStart = p++;
        if (*p == L'%') {
            out += L'%';
            ++p;
            continue;
        }
        Spec spec;
        while (*p && std::wcschr(L"-+ #0", *p)) spec.flags += *p++;
        if (*p == L'*') {
            ++p;
            spec.width = ap.template Next<int>();
            if (spec.width < 0) {
                spec.flags += L'-';
                spec.width = spec.width < -kMaxWidth ? kMaxWidth : -spec.width;
            }
            if (spec.width > kMaxWidth) spec.width = kMaxWidth;
        } else if (*p >= L'0' && *p <= L'9') {
            spec.width = ReadNumber(p);
        }
        if (*p == L'.') {
            ++p;
            if (*p == L'*') {
                ++p;
                spec.precision = ap.template Next<int>();
                if (spec.precision < 0) spec.precision = -1;
                if (spec.precision > kMaxWidth) spec.precision = kMaxWidth;
            } else {
                spec.precision = ReadNumber(p);
            }
        }
        spec.length = ReadLength(p);
        if (!*p) {
            out.append(specStart, p);
            break;
        }
        spec.conversion = *p++;
        switch (spec.conversion) {
        case L's':
        case L'S': FormatText(out, spec, ap, escape); break;
        case L'c':
        case L'C': FormatChar(out, spec, ap, escape); break;
        case L'd':
        case L'i':
        case L'u':
        case L'o':
        case L'x':
        case L'X': FormatInteger(out, spec, ap); break;
        case L'f':
        case L'F':
        case L'e':
        case L'E':
        case L'g':
        case L'G':
        case L'a':
        case L'A': FormatFloat(out, spec, ap); break;
        case L'p': FormatPointer(out, spec, ap); break;
        case L'n': (void)ap.template Next<void*>(); break;  // never writes through the pointer
        default: out.append(specStart, p); break;
        }
    }
    return out;
}

}  // namespace

std::wstring FormatWindowsV(const wchar_t* format, va_list args)
{
    CVaListSource source(args);
    return FormatWith(format, source, false);
}

std::wstring FormatWindowsArgs(const wchar_t* format, const CFormatArg* args, std::size_t count)
{
    CFormatArgSource source(args, count);
    return FormatWith(format, source, false);
}

std::wstring FormatWindowsEscapedArgs(const wchar_t* format, const CFormatArg* args, std::size_t count)
{
    CFormatArgSource source(args, count);
    return FormatWith(format, source, true);
}

std::wstring EscapeControlCharacters(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t ch : text) {
        if (!IsControl(ch)) {
            out += ch;
            continue;
        }
        switch (ch) {
        case L'\n': out += L"\\n"; break;
        case L'\r': out += L"\\r"; break;
        case L'\t': out += L"\\t"; break;
        default: {
            static const wchar_t kHex[] = L"0123456789abcdef";
            const auto code = static_cast<unsigned>(ch);
            out += L"\\u00";
            out += kHex[(code >> 4) & 0xF];
            out += kHex[code & 0xF];
            break;
        }
        }
    }
    return out;
}
