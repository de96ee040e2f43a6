// The executable's path and the two path splits every layer uses on it: directory and file
// name, and the base name of a file name.
//
// Invariant: nothing is normalised; a path is split as it stands, at its last "/" (on Linux a
// backslash is an ordinary character of a file name), and a base name ends at the last ".".
#pragma once

#include "platform/Export.h"

#include <string>

// The full path of the process's main executable (GetModuleFileNameW of the null module), read
// whole however long; empty when it cannot be read or is longer than 32768 characters, so that
// a cut path never names another file.
NYX_API std::wstring NyxGetExecutablePath();

// Splits at the last "/": `directory` is what lies before it, `fileName` what follows. Without
// a "/" the directory is empty and the whole path is the file name.
NYX_API void NyxSplitPath(const std::wstring& path, std::wstring& directory, std::wstring& fileName);

// The file name up to its last "."; the whole name when it has none. A name that begins with
// its only "." (".hidden") has an empty base name.
NYX_API std::wstring NyxGetBaseName(const std::wstring& fileName);
