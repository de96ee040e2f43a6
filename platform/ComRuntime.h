// The COM runtime: per-thread initialisation, the per-process class table, creation of
// objects by CLSID with context flags, ProgID resolution and in-process servers.
//
// Invariant: the class table is process-wide and guarded by its own lock; CoCreateInstance
// works only on a thread that CoInitializeEx has initialised (CO_E_NOTINITIALIZED otherwise).
// In-process servers are shared libraries exporting DllGetClassObject, named by class
// registration files; a server library, once loaded, is never unloaded.
#pragma once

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
// S_OK for the first call on a thread, S_FALSE for later ones.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
bool CoIsThreadInitialized();

// Creates an object of a registered class. The class is created only when one of the
// contexts it is registered for is in `context`; otherwise REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object);

// ProgID "Library.Class" to CLSID through the class table; CO_E_CLASSSTRING when unknown.
HRESULT CLSIDFromProgID(const wchar_t* progId, CLSID* clsid);
// MFC's resolution: a brace CLSID text is parsed, anything else is looked up as a ProgID.
HRESULT AfxGetClassIDFromString(const wchar_t* text, CLSID* clsid);

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* memory);

// ---- class table ----------------------------------------------------------------------------
// Creates a new instance for the class; `outer` is the aggregating object (may be null).
using ClassCreateFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** object);

// Registers a class implemented in the calling process. `progId` may be null. A second
// registration of the same CLSID replaces the first. `context` is the set of contexts the
// class answers (CLSCTX_INPROC_SERVER for the host's own classes).
HRESULT NyxRegisterClass(REFCLSID clsid, const wchar_t* progId, DWORD context, ClassCreateFn create);
HRESULT NyxUnregisterClass(REFCLSID clsid);

// Reads a class registration file (JSON, UTF-8):
//   {"classes": [{"clsid": "{...}", "progid": "Vendor.Class", "library": "libserver.so",
//                 "context": "InprocServer"}]}
// "progid" is optional; "context" is one of "InprocServer" (default), "InprocHandler",
// "LocalServer", "RemoteServer". A relative "library" is taken relative to the file's folder.
// The library is loaded on first creation and asked for the class through DllGetClassObject.
// Returns S_OK, or a failure status naming why the file was refused (nothing is registered).
HRESULT NyxLoadClassRegistrationFile(const std::wstring& path);

// The entry point every in-process server exports.
extern "C" using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
