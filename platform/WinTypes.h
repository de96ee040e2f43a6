// Basic Windows-style scalar types, handles and the success tests, over fixed-width C++ types.
//
// Invariant: every status code is an HRESULT, a 32-bit signed integer. `long` is 64 bits on
// Linux x86_64, where 0x83250001 would read as a positive number, so it is never used for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

using HRESULT = std::int32_t;
using SCODE = HRESULT;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using DWORD64 = std::uint64_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using LANGID = std::uint16_t;
using LCID = DWORD;
using DISPID = LONG;
using VARIANT_BOOL = std::int16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;

using WCHAR = wchar_t;
using OLECHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPOLESTR = wchar_t*;
using LPCOLESTR = const wchar_t*;
using LPCTSTR = const wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;

// Opaque handles. HMODULE/HINSTANCE are dlopen handles; HANDLE is a platform handle object
// (threads, the process) created and closed through platform/Thread.h.
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = HMODULE;
using HWND = void*;

static_assert(sizeof(HRESULT) == 4, "status codes are 32-bit");
static_assert(sizeof(LONG) == 4, "LONG is Windows' 32-bit LONG");
static_assert(sizeof(DWORD) == 4, "DWORD is 32-bit");

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Zero or positive is success, negative is failure.
constexpr bool SUCCEEDED(HRESULT hr) noexcept { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) noexcept { return hr < 0; }

// Builds an HRESULT constant from its documented unsigned spelling (0x80004005u).
constexpr HRESULT MakeHResult(std::uint32_t bits) noexcept { return static_cast<HRESULT>(bits); }

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD MAX_PATH = 260;
