// The COM runtime: per-thread initialisation, the per-process class table, creation of
// objects by CLSID with context flags, ProgID resolution and in-process servers.
//
// Invariant: the class table is process-wide and guarded by its own lock; CoCreateInstance
// works only on a thread that CoInitializeEx has initialised (CO_E_NOTINITIALIZED otherwise).
// In-process servers are shared libraries exporting DllGetClassObject, named by class
// registration files; a server library, once loaded, is never unloaded.
#pragma once

#include "platform/Export.h"

#include <string>

#include "platform/Guid.h"
#include "platform/Unknown.h"

// Context flags.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL = 0x17;
constexpr DWORD CLSCTX_SERVER = 0x15;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Counted per thread like Windows: every successful call needs one CoUninitialize.
// S_OK for the first call on a thread, S_FALSE for later ones; RPC_E_CHANGED_MODE (not
// counted) when a later call asks for the other threading model than the first;
// E_INVALIDARG for a non-null `reserved`.
NYX_API HRESULT CoInitializeEx(void* reserved, DWORD coInit);
NYX_API HRESULT CoInitialize(void* reserved);  // CoInitializeEx(reserved, COINIT_APARTMENTTHREADED)
NYX_API void CoUninitialize();                 // one call per successful initialisation; extra calls do nothing
NYX_API bool CoIsThreadInitialized();

// Creates an object of a registered class and stores the interface `riid` of it in `*object`
// (null on failure). The class is created only when one of the contexts it is registered
// for is in `context` (CLSCTX_SERVER and CLSCTX_ALL include the in-process server).
// Results: the class's own status; E_INVALIDARG (null `object`, context 0);
// CO_E_NOTINITIALIZED (thread not initialised); REGDB_E_CLASSNOTREG (unknown class, or not
// registered for `context`); CLASS_E_NOAGGREGATION (non-null `outer`: no class supports
// aggregation); CO_E_DLLNOTFOUND / CO_E_ERRORINDLL (server library missing, or without
// DllGetClassObject).
NYX_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
// The class object (factory) of a registered class, under the same rules as CoCreateInstance;
// `reserved` must be null.
NYX_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object);

// ProgID "Library.Class" to CLSID through the class table, ASCII letters matched without
// regard to case as Windows does; CO_E_CLASSSTRING when unknown, E_INVALIDARG for null.
NYX_API HRESULT CLSIDFromProgID(const wchar_t* progId, CLSID* clsid);
// MFC's resolution: a text beginning with "{" is parsed as a brace CLSID, anything else is
// looked up as a ProgID. CO_E_CLASSSTRING when neither gives a class; E_INVALIDARG for null.
NYX_API HRESULT AfxGetClassIDFromString(const wchar_t* text, CLSID* clsid);

NYX_API void* CoTaskMemAlloc(std::size_t size);  // null when out of memory
NYX_API void CoTaskMemFree(void* memory);        // null is fine

// ---- class table ----------------------------------------------------------------------------
// Creates a new instance for the class; `outer` is the aggregating object (may be null).
using ClassCreateFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** object);

// Registers a class implemented in the calling process. `progId` may be null. A second
// registration of the same CLSID replaces the first (and its ProgID); a ProgID names the
// class registered with it last. `context` is the set of contexts the class answers
// (CLSCTX_INPROC_SERVER for the host's own classes). E_INVALIDARG for a null `create` or a
// zero `context`. The runtime never passes an outer object to `create`.
NYX_API HRESULT NyxRegisterClass(REFCLSID clsid, const wchar_t* progId, DWORD context, ClassCreateFn create);
// Removes a class and its ProgID; REGDB_E_CLASSNOTREG when it is not registered.
NYX_API HRESULT NyxUnregisterClass(REFCLSID clsid);
// Whether the class is registered for one of the contexts in `context`, without creating
// anything or loading its server: S_OK, or REGDB_E_CLASSNOTREG.
NYX_API HRESULT NyxFindRegisteredClass(REFCLSID clsid, DWORD context);
// The function that creates the class registered under `clsid` for one of the contexts in
// `context`, as CoCreateInstance would call it; null when no such class is registered or a
// server library implements it. Lets a caller that knows a class's implementation tell
// whether creating it would make that implementation, without creating anything.
NYX_API ClassCreateFn NyxFindClassCreateFunction(REFCLSID clsid, DWORD context);

// Reads a class registration file (JSON, UTF-8):
//   {"classes": [{"clsid": "{...}", "progid": "Vendor.Class", "library": "libserver.so",
//                 "context": "InprocServer"}]}
// "progid" is optional; "context" is one of "InprocServer" (default), "InprocHandler",
// "LocalServer", "RemoteServer". A relative "library" is taken relative to the file's folder.
// The library is loaded on first creation and asked for the class through DllGetClassObject.
// An entry with "progid" and without "clsid" leaves the CLSID to the library: the library is
// loaded while the file is read and asked through DllGetClassIdFromProgId (below); a library
// that cannot be loaded, lacks that entry point or has no class of the ProgID refuses the
// file with CO_E_DLLNOTFOUND, CO_E_ERRORINDLL or the library's status.
// Member names match without regard to ASCII case; other members are ignored. "clsid" takes
// the brace or the bare form. Every entry is checked before any is registered.
// Returns S_OK, or a failure status naming why the file was refused (nothing is registered):
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND / ERROR_ACCESS_DENIED) when it cannot be read,
// NYX_E_JSON_SYNTAX / NYX_E_JSON_ENCODING when it is no JSON in UTF-8, REGDB_E_INVALIDVALUE
// when an entry is missing, has a bad value or repeats a CLSID or ProgID of the file.
NYX_API HRESULT NyxLoadClassRegistrationFile(const std::wstring& path);
// Why the last NyxLoadClassRegistrationFile of this thread refused its file ("<path>: line
// 3, column 7: ..." or "<path>: classes[1].clsid: ..."); empty after a success.
NYX_API std::wstring NyxGetClassRegistrationError();

// The entry point every in-process server exports.
extern "C" using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);

// The entry point through which a server library names the CLSID of its class `progId`
// (ASCII letters matched without regard to case): S_OK with `*clsid` set, or
// CLASS_E_CLASSNOTAVAILABLE when it has no class of that ProgID (E_POINTER for null
// arguments). NYX_AUTOMATION_SERVER (host/AutomationObject.h) exports it.
extern "C" using DllGetClassIdFromProgIdFn = HRESULT (*)(const wchar_t* progId, CLSID* clsid);

// Registers the class `progId` of the in-process server `library` under the CLSID that the
// library gives for it (DllGetClassIdFromProgId), so that a server's CLSID is written in its
// code alone. The library is loaded now and, like every server library, never unloaded; a
// path without "/" is found as LoadLibraryW finds it. `context` as for NyxRegisterClass; the
// CLSID is stored into `*clsid` when it is not null. The ProgID then resolves as one from a
// registration file does (CLSIDFromProgID, AfxGetClassIDFromString), and an earlier
// registration of the same CLSID is replaced. Results: S_OK; E_INVALIDARG for an empty or
// NUL-holding `library` or `progId`, or a zero `context`; CO_E_DLLNOTFOUND when the library
// cannot be loaded; CO_E_ERRORINDLL when it lacks DllGetClassIdFromProgId; the library's
// status (CLASS_E_CLASSNOTAVAILABLE) when it has no class of that ProgID. Nothing is
// registered on failure.
NYX_API HRESULT NyxRegisterServerClass(const std::wstring& library, const std::wstring& progId,
                                       DWORD context = CLSCTX_INPROC_SERVER, CLSID* clsid = nullptr);
