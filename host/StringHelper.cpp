// CStringHelper: text conversions. The "ANSI" code page is UTF-8 on this platform.
#include "host/StringHelper.h"

#include <new>
#include <stdexcept>

#include "platform/Guid.h"
#include "platform/TextConvert.h"

namespace {

// Shifts only A to Z: 'D' (68) gives 68 - 65 + 97 = 100, 'd'. Other characters, accented capitals
// included, come back unchanged whatever the locale.
wchar_t FoldAscii(wchar_t c) noexcept { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// An RPC string, freed with RpcStringFreeW on destruction.
class CRpcString {
public:
    CRpcString() = default;
    ~CRpcString()
    {
        // Still null when no text was made, and then there is nothing to free.
        if (m_text) RpcStringFreeW(&m_text);
    }
    // Not copyable, because two owners would free the same text twice.
    CRpcString(const CRpcString&) = delete;
    CRpcString& operator=(const CRpcString&) = delete;
    // For a call that writes the pointer. Use it while the object is empty, since text already
    // held would be overwritten without being freed.
    wchar_t** out() noexcept { return &m_text; }
    const wchar_t* get() const noexcept { return m_text; }

private:
    wchar_t* m_text = nullptr;
};

}  // namespace

std::string CStringHelper::UnicodeToUTF8(const std::wstring& text) { return WideToUtf8(text); }

std::wstring CStringHelper::UTF8ToUnicode(const std::string& text) { return Utf8ToWide(text); }

std::wstring CStringHelper::ANSIToUnicode(const std::string& text) { return Utf8ToWide(text); }

std::string CStringHelper::UnicodeToANSI(const std::wstring& text) { return WideToUtf8(text); }

std::wstring CStringHelper::CString2WString(const CString& text) { return text.str(); }

CString CStringHelper::String2CString(const std::wstring& text) { return CString(text); }

void CStringHelper::ToLower(std::wstring& text)
{
    for (wchar_t& c : text) c = FoldAscii(c);
}

std::wstring CStringHelper::CreateUUIDString()
{
    UUID uuid;
    RPC_STATUS status = UuidCreate(&uuid);
    CRpcString text;
    // Skipped when UuidCreate did not return RPC_S_OK, so the checks below see the first failing
    // status.
    if (status == RPC_S_OK) status = UuidToStringW(&uuid, text.out());
    if (status == RPC_S_OUT_OF_MEMORY) throw std::bad_alloc();
    if (status != RPC_S_OK || !text.get() || !*text.get())
        throw std::runtime_error("CStringHelper::CreateUUIDString: no UUID could be made");
    // The result is copied before the destructor of `text` frees the RPC string.
    return std::wstring(text.get());
}

CComBSTR CStringHelper::String2CComBSTR(const std::wstring& text) { return CComBSTR(text); }

std::wstring CStringHelper::CComBSTR2WString(const CComBSTR& text) { return text.ToWString(); }

int CStringHelper::BSTRCompare(const wchar_t* a, const wchar_t* b, int ignoreCase)
{
    if (!a) a = L"";
    if (!b) b = L"";
    for (;; ++a, ++b) {
        const wchar_t ca = ignoreCase ? FoldAscii(*a) : *a;
        const wchar_t cb = ignoreCase ? FoldAscii(*b) : *b;
        // Orders by character value: "ab" against "abc" differs at the third position, 0 against
        // 99, and gives -1.
        if (ca != cb) return ca < cb ? -1 : 1;
        // Both characters are equal here, so testing one finds the end of both texts and stops the
        // loop before it reads past them.
        if (ca == L'\0') return 0;
    }
}
