// The call-failure log line, written at level 3 through PrintLog:
//   "---- " Class::Method " " step "<hr=0x" code ">" " >>>" "[" file ":" line " ]" "\r\n"
// with the code in lower-case hexadecimal without leading zeros and the line in decimal; control
// characters in the step text are written as escapes ("\n", "\u001b").
#pragma once

#include <string>

#include "platform/WinTypes.h"

// Internal to the library: in nyx_detail, so that the symbols never carry generic global
// names; the using-declarations keep the short names in its code.
namespace nyx_detail {

// "Class::Method" out of GCC's __PRETTY_FUNCTION__ text (return type, arguments and
// template arguments dropped).
std::string QualifiedFunctionName(const char* prettyFunction);
std::wstring FormatCallFailureLine(const char* prettyFunction, const std::wstring& stepText, HRESULT code,
                                   const char* sourceFile, int sourceLine);

// The line for a failed call at this point of the source.
#define NYX_CALL_FAILURE_LINE(stepText, code) \
    FormatCallFailureLine(__PRETTY_FUNCTION__, (stepText), (code), __FILE__, __LINE__)
// Writes that line to the module log at level 3.
#define NYX_LOG_CALL_FAILURE(stepText, code) \
    NYXGetModuleLog().PrintLog(3, NYX_CALL_FAILURE_LINE(stepText, code).c_str())

}  // namespace nyx_detail

using nyx_detail::FormatCallFailureLine;
using nyx_detail::QualifiedFunctionName;
