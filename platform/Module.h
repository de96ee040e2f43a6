// Modules over dlopen/dlsym, and the thread's last-error value.
//
// HMODULE is a dlopen handle. FreeLibrary is offered for completeness; the system never
// unloads a library it loaded. Handles that are looked up rather than loaded
// (GetModuleHandleW, NyxModuleFromAddress) take no reference, as on Windows: they stay valid
// as long as whoever loaded the module keeps it.
#pragma once

#include "platform/Export.h"

#include <string>

#include "platform/WinTypes.h"

using FARPROC = void (*)();

// Loads a shared library by path or by name (the standard loader search), with
// RTLD_NOW | RTLD_LOCAL. A name without extension that does not load is tried again with
// ".so", as Windows appends ".dll". Null on failure, with the last error set to
// ERROR_MOD_NOT_FOUND (ERROR_INVALID_PARAMETER for a null or empty path) and the loader's
// text kept for GetLastLoaderError().
NYX_API HMODULE LoadLibraryW(const wchar_t* path);
NYX_API BOOL FreeLibrary(HMODULE module);
// The exported symbol, or null with ERROR_PROC_NOT_FOUND.
NYX_API FARPROC GetProcAddress(HMODULE module, const char* name);
// Null name: the main executable's handle. Otherwise a module already loaded, matched by
// file name or path; null when none is loaded.
NYX_API HMODULE GetModuleHandleW(const wchar_t* name);
// The full path of a module (null: the executable, read from /proc/self/exe). Writes at most
// `size` characters including the terminator; returns the length written (0 on failure, and
// `size` with ERROR_INSUFFICIENT_BUFFER when the path was cut, terminated at size - 1).
NYX_API DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size);
// The handle of the module that contains `address` (a function or object of it), or null.
// Works while that module is still running its static constructors inside dlopen.
NYX_API HMODULE NyxModuleFromAddress(const void* address);

// The dlerror() text of this thread's last failed load or lookup, empty when none.
NYX_API std::wstring GetLastLoaderError();

NYX_API DWORD GetLastError();
NYX_API void SetLastError(DWORD error);
