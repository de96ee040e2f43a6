// The lookup of a native procedure's function in its library: the one rule that every run of
// a native procedure and lint follow, with the longest name it looks up.
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <string_view>

#include "platform/Module.h"

// The longest function name, in bytes of its UTF-8 text (the ANSI code page here), that is
// looked up: the 258 bytes that fit a 260-byte buffer on Windows with its terminator and the
// byte that stays zero, so a library works with the same names on both systems.
constexpr std::size_t kMaxNativeProcedureNameBytes = 258;

// How a lookup ended.
enum class ENativeProcedureLookup {
    Found,        // the library exports the function
    NameTooLong,  // the name has more than kMaxNativeProcedureNameBytes bytes: not looked up
    NotFound,     // no module, an empty name, a name holding a NUL byte, or no such export
};

// Looks up `name` (UTF-8, the document's own bytes) in `module` and sets `function` to its
// address, or null unless the result is Found. A null module would make the loader search
// every loaded library, and a NUL byte would cut the name short and find another function, so
// both find nothing. Takes no lock of its own and allocates nothing.
NYX_API ENativeProcedureLookup NyxFindNativeProcedure(HMODULE module, std::string_view name, FARPROC& function);
