// The one table of every status code the platform, the host runtime and the system produce.
//
// Each code is defined once, here, with its name and a short comment. Codes that come from
// the host, from procedures or from the operating system are passed on unchanged by callers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/WinTypes.h"

// ---- generic COM / Windows codes --------------------------------------------------------
constexpr HRESULT S_OK = 0;                                   // success
constexpr HRESULT S_FALSE = 1;                                // success, "no" / nothing done
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);       // method not implemented
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);   // QueryInterface: not supported
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);       // null pointer argument
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);         // operation aborted
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);          // general failure
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);    // catastrophic failure
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);  // access denied
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);        // invalid handle
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);   // allocation failed
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);    // invalid argument
constexpr HRESULT E_BOUNDS = MakeHResult(0x8000000Bu);        // index out of range

// ---- COM runtime ------------------------------------------------------------------------
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);    // outer object given
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u); // server lacks class
constexpr HRESULT REGDB_E_INVALIDVALUE = MakeHResult(0x80040153u);     // bad registration entry
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);      // class not registered
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0u);      // thread not initialised
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);         // bad ProgID/CLSID text
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);         // server library missing
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);          // server lacks entry point
constexpr HRESULT RPC_E_CHANGED_MODE = MakeHResult(0x80010106u);       // other apartment model

// ---- automation -------------------------------------------------------------------------
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001u); // riid not IID_NULL
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);   // no such member/flags
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);    // named arg not found
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);     // argument type
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);      // GetIDsOfNames: no name
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007u);      // named args unsupported
constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008u);       // bad VARIANT type
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);        // see EXCEPINFO
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);    // wrong argument count

// ---- Win32 error codes (GetLastError values, not HRESULTs) -------------------------------
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_REVISION_MISMATCH = 1306;

// HRESULT_FROM_WIN32: facility 7 wrapping of a Win32 error code.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD err) noexcept
{
    return err == 0 ? S_OK : MakeHResult((err & 0x0000FFFFu) | 0x80070000u);
}

// ---- RPC status (UuidFromStringW and friends return these, not HRESULTs) -----------------
using RPC_STATUS = std::int32_t;
constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
constexpr RPC_STATUS RPC_S_INVALID_STRING_UUID = 1705;
constexpr RPC_STATUS RPC_S_UUID_NO_ADDRESS = 1739;  // no source of randomness for a new UUID

// ---- host runtime -----------------------------------------------------------------------
constexpr HRESULT NYX_E_JSON_FILE_UNREADABLE = MakeHResult(0x85040010u); // file cannot be read
constexpr HRESULT NYX_E_JSON_SYNTAX = MakeHResult(0x85040011u);          // not well-formed JSON
constexpr HRESULT NYX_E_JSON_ENCODING = MakeHResult(0x85040012u);        // not valid UTF-8
constexpr HRESULT NYX_E_JSON_TOO_DEEP = MakeHResult(0x85040013u);        // nested too deep
constexpr HRESULT NYX_E_JSON_NOT_OBJECT = MakeHResult(0x85040014u);      // value is no object
constexpr HRESULT NYX_E_PLUGIN_SDK_TOO_NEW = MakeHResult(0x85040020u);  // plugin needs a newer SDK

// ---- the system (libNYXUICommand) ---------------------------------------------------------
constexpr HRESULT NYX_E_PROC_NOT_FOUND = MakeHResult(0x83040715u);      // library lacks function
constexpr HRESULT NYX_E_FILE_NOT_EXIST = MakeHResult(0x83040857u);      // config file missing
constexpr HRESULT NYX_E_CLASS_UNRESOLVED = MakeHResult(0x83070249u);    // automation class name
constexpr HRESULT NYX_E_NO_PROCEDURES = MakeHResult(0x83250001u);       // nothing to execute
constexpr HRESULT NYX_E_COMMAND_NOT_FOUND = MakeHResult(0x83250002u);   // command not registered
constexpr HRESULT NYX_E_ENABLE_CYCLE = MakeHResult(0x83250003u);        // nested blocks cycle
constexpr HRESULT NYX_E_ENABLE_TOO_COMPLEX = MakeHResult(0x83250004u);  // nesting too deep/wide
constexpr HRESULT NYX_E_JSON_MEMBER_NOT_EXIST = MakeHResult(0x85040001u);  // member missing
constexpr HRESULT NYX_E_JSON_MEMBER_WRONG_TYPE = MakeHResult(0x85040002u); // array/object needed

static_assert(FAILED(NYX_E_NO_PROCEDURES), "system codes are failures");
static_assert(FAILED(E_FAIL) && SUCCEEDED(S_FALSE), "success tests follow the sign");

// A status code as tools and messages print it: "0x" and eight lower-case hexadecimal digits.
inline std::string NyxStatusText(HRESULT status)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(static_cast<std::uint32_t>(status)));
    return text;
}
