// GUID text forms and the RPC UUID functions.
//
// Invariant: the bare text form is exactly 36 characters, 8-4-4-4-12 hex digits; the brace
// form wraps it in "{}". Parsing never reads past the terminator of the given text.
#include "platform/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <cwchar>

#include "platform/ComRuntime.h"

namespace {

// Converts GUIDs between their fields and text, orders them and creates random ones. The public
// parsers check the length and any braces first, then pass the 36 characters to ParseBare, which
// relies on that check; every text form is produced by FormatBare. Returned text belongs to the
// caller, and the way to free it differs: UuidToStringW pairs with RpcStringFreeW, StringFromCLSID
// with CoTaskMemFree.
constexpr std::size_t kBareLength = 36;

int HexValue(wchar_t ch) noexcept
{
    if (ch >= L'0' && ch <= L'9') return ch - L'0';
    if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
    if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `text`; false on any non-hex character.
bool ReadHex(const wchar_t* text, int digits, std::uint32_t& value) noexcept
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = HexValue(text[i]);
        if (v < 0) return false;
        // Earlier digits move up four bits for each new one: "1A" gives 0x1, then 0x10 | 0xA =
        // 0x1A. Eight digits fill the 32 bits exactly.
        value = (value << 4) | static_cast<std::uint32_t>(v);
    }
    return true;
}

// Parses the 36 characters at `text` (which the caller has checked are there).
bool ParseBare(const wchar_t* text, GUID& guid) noexcept
{
    if (text[8] != L'-' || text[13] != L'-' || text[18] != L'-' || text[23] != L'-') return false;
    std::uint32_t d1, d2, d3, b;
    if (!ReadHex(text, 8, d1) || !ReadHex(text + 9, 4, d2) || !ReadHex(text + 14, 4, d3)) return false;
    GUID result{};
    result.Data1 = d1;
    result.Data2 = static_cast<std::uint16_t>(d2);
    result.Data3 = static_cast<std::uint16_t>(d3);
    // Starts of the eight digit pairs of Data4. The step from 21 to 24 skips the dash at 23.
    const int offsets[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text + offsets[i], 2, b)) return false;
        result.Data4[i] = static_cast<std::uint8_t>(b);
    }
    // Assigned only once every group has parsed, so bad text leaves the caller's GUID unchanged.
    guid = result;
    return true;
}

std::wstring FormatBare(const GUID& g, bool upper)
{
    // Room for the 36 characters and the terminator.
    wchar_t buffer[40];
    const wchar_t* format = upper ? L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                                  : L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
    std::swprintf(buffer, 40, format, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return std::wstring(buffer);
}

// Fills `bytes` from the kernel's random source (getrandom, which every supported kernel has).
bool FillRandom(unsigned char* bytes, std::size_t size) noexcept
{
    std::size_t done = 0;
    while (done < size) {
        // May deliver fewer bytes than asked or be interrupted by a signal, hence the loop; any
        // other failure leaves `done` short and the result false.
        const ssize_t n = ::getrandom(bytes + done, size - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return done == size;
}

}  // namespace

bool operator<(const GUID& a, const GUID& b) noexcept
{
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    // Equal GUIDs compare as 0 and give false, as ordered containers require.
    return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
}

RPC_STATUS UuidFromStringW(const wchar_t* text, UUID* uuid)
{
    if (!text || !uuid) return RPC_S_INVALID_STRING_UUID;
    // wcsnlen bounds the read, so a short text is never read past its terminator.
    if (::wcsnlen(text, kBareLength + 1) != kBareLength) return RPC_S_INVALID_STRING_UUID;
    return ParseBare(text, *uuid) ? RPC_S_OK : RPC_S_INVALID_STRING_UUID;
}

RPC_STATUS UuidToStringW(const UUID* uuid, wchar_t** text)
{
    if (!uuid || !text) return RPC_S_INVALID_STRING_UUID;
    const std::wstring bare = FormatBare(*uuid, false);
    auto* copy = new (std::nothrow) wchar_t[bare.size() + 1];
    if (!copy) return RPC_S_OUT_OF_MEMORY;
    std::wmemcpy(copy, bare.c_str(), bare.size() + 1);
    *text = copy;
    return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(wchar_t** text)
{
    if (!text) return RPC_S_INVALID_STRING_UUID;
    // Matches the new[] in UuidToStringW. A null text is accepted, and clearing the pointer
    // afterwards makes a repeated call harmless.
    delete[] *text;
    *text = nullptr;
    return RPC_S_OK;
}

RPC_STATUS UuidCreate(UUID* uuid)
{
    if (!uuid) return RPC_S_INVALID_STRING_UUID;
    unsigned char bytes[16];
    if (!FillRandom(bytes, sizeof bytes)) return RPC_S_UUID_NO_ADDRESS;
    GUID g{};
    g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    // Version 4 in the top nibble of Data3, variant 10xx in the top bits of Data4[0].
    g.Data3 = static_cast<std::uint16_t>((((bytes[6] & 0x0F) | 0x40) << 8) | bytes[7]);
    // The mask clears the top two bits and 0x80 sets them to 10: 0xFF becomes 0xBF, 0x00 becomes
    // 0x80.
    g.Data4[0] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    for (int i = 1; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    *uuid = g;
    return RPC_S_OK;
}

std::wstring GuidToString(REFGUID guid) { return L"{" + FormatBare(guid, true) + L"}"; }

bool GuidFromString(const std::wstring& text, GUID& guid)
{
    if (text.size() == kBareLength) return ParseBare(text.c_str(), guid);
    if (text.size() == kBareLength + 2 && text.front() == L'{' && text.back() == L'}')
        return ParseBare(text.c_str() + 1, guid);
    return false;
}

HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid)
{
    if (!clsid) return E_INVALIDARG;
    if (!text) return CO_E_CLASSSTRING;
    // Counting up to 39 rather than 38 tells a text of exactly 38 characters from a longer one.
    if (::wcsnlen(text, kBareLength + 3) != kBareLength + 2 || text[0] != L'{' || text[kBareLength + 1] != L'}')
        return CO_E_CLASSSTRING;
    return ParseBare(text + 1, *clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT StringFromCLSID(REFCLSID clsid, wchar_t** text)
{
    if (!text) return E_INVALIDARG;
    *text = nullptr;
    const std::wstring braced = GuidToString(clsid);
    // The allocator counts bytes, so the 38 characters and the terminator are scaled by
    // sizeof(wchar_t).
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((braced.size() + 1) * sizeof(wchar_t)));
    if (!copy) return E_OUTOFMEMORY;
    std::wmemcpy(copy, braced.c_str(), braced.size() + 1);
    *text = copy;
    return S_OK;
}
