// The lookup of a native procedure's function: the name's length, then the loader.
#include "host/NativeProcedureLookup.h"

#include <cstring>

ENativeProcedureLookup NyxFindNativeProcedure(HMODULE module, std::string_view name, FARPROC& function)
{
    function = nullptr;
    if (name.size() > kMaxNativeProcedureNameBytes) return ENativeProcedureLookup::NameTooLong;
    if (!module || name.empty() || name.find('\0') != std::string_view::npos) return ENativeProcedureLookup::NotFound;
    // The loader takes a terminated text; the name fits a buffer on the stack.
    char terminated[kMaxNativeProcedureNameBytes + 1];
    std::memcpy(terminated, name.data(), name.size());
    terminated[name.size()] = '\0';
    function = GetProcAddress(module, terminated);
    return function ? ENativeProcedureLookup::Found : ENativeProcedureLookup::NotFound;
}
