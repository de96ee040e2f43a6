// The executable path and the path splits.
#include "platform/PathNames.h"

#include <vector>

#include "platform/Module.h"

namespace {

// Longest executable path read; Linux paths may exceed the 260 characters of MAX_PATH.
constexpr DWORD kMaxExecutablePath = 32768;

}  // namespace

std::wstring NyxGetExecutablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH, L'\0');
    for (;;) {
        // A null module names the main executable; asking the loader for its handle first
        // would only cost a loader lock.
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        if (buffer.size() >= kMaxExecutablePath) return std::wstring();
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

void NyxSplitPath(const std::wstring& path, std::wstring& directory, std::wstring& fileName)
{
    const std::size_t separator = path.rfind(L'/');
    if (separator == std::wstring::npos) {
        directory.clear();
        fileName = path;
        return;
    }
    directory = path.substr(0, separator);
    fileName = path.substr(separator + 1);
}

std::wstring NyxGetBaseName(const std::wstring& fileName)
{
    const std::size_t dot = fileName.rfind(L'.');
    return dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
}
