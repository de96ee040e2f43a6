// Formatting of the call-failure log line.
#include "module/CallFailureLog.h"

#include <cstring>
#include <sstream>

#include "host/StringHelper.h"
#include "platform/WideFormat.h"

namespace nyx_detail {

std::string QualifiedFunctionName(const char* prettyFunction)
{
    if (!prettyFunction) return std::string();
    std::string text(prettyFunction);
    // The name ends where the argument list opens: the first '(' outside template brackets.
    int depth = 0;
    size_t end = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (c == '(' && depth == 0) { end = i; break; }
    }
    // It starts after the last blank outside template brackets before that point.
    depth = 0;
    size_t begin = 0;
    for (size_t i = end; i-- > 0;) {
        char c = text[i];
        if (c == '>') ++depth;
        else if (c == '<') --depth;
        else if (c == ' ' && depth == 0) { begin = i + 1; break; }
    }
    std::string name = text.substr(begin, end - begin);
    while (!name.empty() && (name[0] == '*' || name[0] == '&')) name.erase(0, 1);
    return name;
}

std::wstring FormatCallFailureLine(const char* prettyFunction, const std::wstring& stepText, HRESULT code,
                                   const char* sourceFile, int sourceLine)
{
    const char* file = sourceFile ? sourceFile : "";
    if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
    std::wostringstream line;
    // The step text may carry names and paths from files: escaped, so it cannot end the line.
    line << L"---- " << CStringHelper::ANSIToUnicode(QualifiedFunctionName(prettyFunction)) << L" "
         << EscapeControlCharacters(stepText)
         << L"<hr=0x" << std::hex << static_cast<std::uint32_t>(code) << std::dec << L">" << L" >>>" << L"["
         << CStringHelper::ANSIToUnicode(file) << L":" << sourceLine << L" ]" << L"\r\n";
    return line.str();
}

}  // namespace nyx_detail
