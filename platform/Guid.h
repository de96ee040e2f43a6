// GUIDs (CLSID, IID) and the RPC UUID functions.
#pragma once

#include "platform/Export.h"

#include <string>

#include "platform/StatusCodes.h"
#include "platform/WinTypes.h"

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using UUID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPCLSID = CLSID*;

inline bool operator==(const GUID& a, const GUID& b) noexcept
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) noexcept { return !(a == b); }
NYX_API bool operator<(const GUID& a, const GUID& b) noexcept;  // byte-wise, for ordered containers

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;

// Parses exactly 36 characters "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (hex digits in either
// case, no braces). RPC_S_OK, or RPC_S_INVALID_STRING_UUID for any other text (null included).
NYX_API RPC_STATUS UuidFromStringW(const wchar_t* text, UUID* uuid);
// A new lower-case 36-character text; free it with RpcStringFreeW.
NYX_API RPC_STATUS UuidToStringW(const UUID* uuid, wchar_t** text);
NYX_API RPC_STATUS RpcStringFreeW(wchar_t** text);
// A new random (version 4) UUID.
NYX_API RPC_STATUS UuidCreate(UUID* uuid);

// Brace form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case), as COM writes CLSIDs.
NYX_API std::wstring GuidToString(REFGUID guid);
// Accepts the brace form or the bare 36-character form; false for anything else.
NYX_API bool GuidFromString(const std::wstring& text, GUID& guid);
NYX_API HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid);  // brace form; CO_E_CLASSSTRING
NYX_API HRESULT StringFromCLSID(REFCLSID clsid, wchar_t** text);      // brace form; free: CoTaskMemFree

// Compile-time GUID from its textual parts, for the identifier tables.
constexpr GUID MakeGuid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::uint8_t b0,
                        std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                        std::uint8_t b5, std::uint8_t b6, std::uint8_t b7)
{
    return GUID{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};
}
