// Modules over dlopen/dlsym, and the thread's last-error value.
//
// HMODULE is a dlopen handle. FreeLibrary is offered for completeness; the system never
// unloads a library it loaded. Handles that are looked up rather than loaded
// (GetModuleHandleW, NyxModuleFromAddress) take no reference, as on Windows: they stay valid
// as long as whoever loaded the module keeps it.
#pragma once

#include <string>

#include "platform/WinTypes.h"

using FARPROC = void (*)();

// Loads a shared library by path or by name (the standard loader search), with
// RTLD_NOW | RTLD_LOCAL. A name without extension that does not load is tried again with
// ".so", as Windows appends ".dll". Null on failure, with the last error set to
// ERROR_MOD_NOT_FOUND (ERROR_INVALID_PARAMETER for a null or empty path) and the loader's
// text kept for GetLastLoaderError().
HMODULE LoadLibraryW(const wchar_t* path);
BOOL FreeLibrary(HMODULE module);
// The exported symbol, or null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Null name: the main executable's handle. Otherwise a module already loaded, matched by
// file name or path; null when none is loaded.
HMODULE GetModuleHandleW(const wchar_t* name);
// The full path of a module (null: the executable, read from /proc/self/exe). Writes at most
// `size` characters including the terminator; returns the length written (0 on failure, and
// `size` with ERROR_INSUFFICIENT_BUFFER when the path was cut, terminated at size - 1).
DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
// The handle of the module that contains `address` (a function or object of it), or null.
// Works while that module is still running its static constructors inside dlopen.
HMODULE NyxModuleFromAddress(const void* address);

// The dlerror() text of this thread's last failed load or lookup, empty when none.
std::wstring GetLastLoaderError();

DWORD GetLastError();
void SetLastError(DWORD error);
