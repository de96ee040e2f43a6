// BSTR allocation and CComBSTR.
//
// Invariant: a BSTR is the character area of one malloc block laid out as
// [32-bit byte length][characters][L'\0']; SysFreeString frees the block from its start.
#include "platform/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>

namespace {

using LengthPrefix = std::uint32_t;
// The characters start right behind the prefix, so a prefix size that is no multiple of wchar_t's
// alignment would misalign them.
static_assert(sizeof(LengthPrefix) % alignof(wchar_t) == 0, "characters stay aligned after the prefix");

// Needs a non-null BSTR from SysAllocStringLen: it steps back over the prefix to the block's
// start, so callers test for null first.
LengthPrefix* PrefixOf(BSTR text) noexcept { return reinterpret_cast<LengthPrefix*>(text) - 1; }

}  // namespace

BSTR SysAllocString(const wchar_t* text)
{
    if (!text) return nullptr;
    const std::size_t length = std::wcslen(text);
    // Keeps the cast below from cutting a longer length down to its low bits.
    if (length > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const wchar_t* text, UINT length)
{
    // The byte length must fit the 32-bit prefix.
    if (static_cast<std::uint64_t>(length) * sizeof(wchar_t) > std::numeric_limits<LengthPrefix>::max() - sizeof(wchar_t))
        return nullptr;
    // The extra character is the terminator, which the prefix leaves out: with a 4-byte wchar_t,
    // "abc" takes 4 + 4 * 4 = 20 bytes and stores 12.
    const std::size_t bytes = sizeof(LengthPrefix) + (static_cast<std::size_t>(length) + 1) * sizeof(wchar_t);
    auto* block = static_cast<LengthPrefix*>(std::malloc(bytes));
    if (!block) return nullptr;
    *block = static_cast<LengthPrefix>(length * sizeof(wchar_t));
    auto* chars = reinterpret_cast<wchar_t*>(block + 1);
    if (text) std::wmemcpy(chars, text, length);
    else std::wmemset(chars, L'\0', length);
    chars[length] = L'\0';
    return chars;
}

void SysFreeString(BSTR text)
{
    if (text) std::free(PrefixOf(text));
}

// The length comes from the prefix, not from a search for the terminator, so zeros inside the text
// are counted.
UINT SysStringLen(BSTR text) { return text ? static_cast<UINT>(*PrefixOf(text) / sizeof(wchar_t)) : 0; }

UINT SysStringByteLen(BSTR text) { return text ? *PrefixOf(text) : 0; }

CComBSTR::CComBSTR(const wchar_t* text) : m_str(SysAllocString(text)) {}

CComBSTR::CComBSTR(const std::wstring& text)
    : m_str(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
{
}

CComBSTR::CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}

CComBSTR& CComBSTR::operator=(const CComBSTR& other)
{
    // std::addressof is needed because this class overloads operator&, which would free the string
    // held by `other`.
    if (this != std::addressof(other)) {
        BSTR copy = other.Copy();
        SysFreeString(m_str);
        m_str = copy;
    }
    return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& other) noexcept
{
    if (this != std::addressof(other)) {
        SysFreeString(m_str);
        m_str = other.m_str;
        // Ownership has moved; without this reset both wrappers would free the same block.
        other.m_str = nullptr;
    }
    return *this;
}

CComBSTR& CComBSTR::operator=(const wchar_t* text)
{
    if (text != m_str) {
        // `text` may point into the held string, so the copy is made before that string is freed.
        BSTR copy = SysAllocString(text);
        SysFreeString(m_str);
        m_str = copy;
    }
    return *this;
}

BSTR* CComBSTR::operator&() noexcept
{
    // An out-parameter overwrites the pointer; free what is held rather than leak it.
    Empty();
    return &m_str;
}
