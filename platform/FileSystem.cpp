// File and path tests, directory creation, special folders and the system version.
//
// Invariant: paths are handed to the system as they are (UTF-8), never normalised; errors
// are reported as Win32 codes through SetLastError.
#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/ErrnoStatus.h"
#include "platform/Module.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

struct SpecialFolders {
    std::mutex mutex;
    std::map<int, std::wstring> overrides;
};

SpecialFolders& Folders()
{
    static SpecialFolders* folders = new SpecialFolders;  // never destroyed: used at exit
    return *folders;
}

std::wstring EnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? Utf8ToWide(value) : std::wstring();
}

// The folder for `csidl`, or empty for an unknown one.
std::wstring FolderFor(int csidl)
{
    {
        SpecialFolders& folders = Folders();
        std::lock_guard<std::mutex> lock(folders.mutex);
        auto it = folders.overrides.find(csidl);
        if (it != folders.overrides.end()) return it->second;
    }
    if (csidl == CSIDL_COMMON_DOCUMENTS) {
        std::wstring path = EnvironmentPath("NYX_PUBLIC_DOCUMENTS");
        return path.empty() ? std::wstring(L"/var/lib/nyx/Public/Documents") : path;
    }
    if (csidl == CSIDL_APPDATA) {
        std::wstring path = EnvironmentPath("XDG_CONFIG_HOME");
        if (!path.empty()) return path;
        path = EnvironmentPath("HOME");
        return path.empty() ? std::wstring() : path + L"/.config";
    }
    return std::wstring();
}

// Creates `path` and every missing parent; true when the folder exists afterwards.
bool CreateFolderTree(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

}  // namespace

BOOL PathFileExistsW(const wchar_t* path)
{
    if (!path || !*path) return FALSE;
    struct stat st;
    return ::stat(WideToUtf8(path).c_str(), &st) == 0 ? TRUE : FALSE;
}

BOOL PathIsDirectoryW(const wchar_t* path)
{
    if (!path || !*path) return FALSE;
    struct stat st;
    return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? TRUE : FALSE;
}

BOOL CreateDirectoryW(const wchar_t* path, SECURITY_ATTRIBUTES* security)
{
    (void)security;
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::error_code error;
    if (!std::filesystem::create_directory(WideToUtf8(path), error)) {
        // No error and nothing created: the folder was there already.
        SetLastError(error ? NyxWin32ErrorFromErrno(error.value(), ERROR_INVALID_PARAMETER) : ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    return TRUE;
}

BOOL SHGetSpecialFolderPathW(HWND owner, wchar_t* path, int csidl, BOOL create)
{
    (void)owner;
    if (!path) return FALSE;
    const std::wstring folder = FolderFor(csidl);
    if (folder.empty() || folder.size() >= MAX_PATH) return FALSE;
    if (create && !CreateFolderTree(WideToUtf8(folder))) return FALSE;
    std::wmemcpy(path, folder.c_str(), folder.size() + 1);
    return TRUE;
}

void NyxSetSpecialFolderPath(int csidl, const std::wstring& path)
{
    SpecialFolders& folders = Folders();
    std::lock_guard<std::mutex> lock(folders.mutex);
    if (path.empty()) folders.overrides.erase(csidl);
    else folders.overrides[csidl] = path;
}

BOOL GetVersionExW(OSVERSIONINFOW* info)
{
    // 276 is the structure's size on Windows, where callers written for it pass that value.
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) && info->dwOSVersionInfoSize != 276)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = 10;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 0;
    info->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
    std::wstring csd = L"Linux";
    struct utsname names;
    if (::uname(&names) == 0) csd += L" " + Utf8ToWide(names.release);
    const std::size_t capacity = sizeof info->szCSDVersion / sizeof info->szCSDVersion[0];
    if (csd.size() >= capacity) csd.resize(capacity - 1);
    std::wmemcpy(info->szCSDVersion, csd.c_str(), csd.size() + 1);
    return TRUE;
}
