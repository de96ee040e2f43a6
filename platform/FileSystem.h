// File and path tests, directory creation and the shell's special folders.
//
// Paths are used as given: nothing is normalised, "/" is the separator.
#pragma once

#include "platform/Export.h"

#include <string>

#include "platform/WinTypes.h"

struct SECURITY_ATTRIBUTES;

NYX_API BOOL PathFileExistsW(const wchar_t* path);  // a file or folder of that path exists (null: FALSE)
NYX_API BOOL PathIsDirectoryW(const wchar_t* path);  // a folder of that path exists (null: FALSE)
// Creates one folder level (mode 0777 & umask); `security` is ignored. FALSE with
// ERROR_ALREADY_EXISTS, ERROR_PATH_NOT_FOUND (parent missing or not a folder, empty path),
// ERROR_ACCESS_DENIED, ERROR_FILENAME_EXCED_RANGE, or ERROR_INVALID_PARAMETER (null path).
NYX_API BOOL CreateDirectoryW(const wchar_t* path, SECURITY_ATTRIBUTES* security);

constexpr int CSIDL_COMMON_DOCUMENTS = 0x2E;
constexpr int CSIDL_APPDATA = 0x1A;

// Writes the folder for `csidl` into `path` (at least MAX_PATH characters). The common
// documents folder is the one set with NyxSetSpecialFolderPath, else $NYX_PUBLIC_DOCUMENTS,
// else /var/lib/nyx/Public/Documents; the application-data folder likewise, else
// $XDG_CONFIG_HOME, else $HOME/.config. With `create` the folder and its parents are made.
// FALSE for an unknown csidl, a null `path`, a path that does not fit or cannot be created.
NYX_API BOOL SHGetSpecialFolderPathW(HWND owner, wchar_t* path, int csidl, BOOL create);
// Sets the folder for `csidl` for the whole process; an empty path returns to the default.
NYX_API void NyxSetSpecialFolderPath(int csidl, const std::wstring& path);

// Operating-system version in the Windows structure; reported as 10.0 so that version tests
// written for Windows pass, with "Linux" and the kernel release as the CSD text.
// dwOSVersionInfoSize must be sizeof(OSVERSIONINFOW) or Windows' 276; otherwise FALSE with
// ERROR_INSUFFICIENT_BUFFER.
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;  // 276
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    wchar_t szCSDVersion[128];
};
NYX_API BOOL GetVersionExW(OSVERSIONINFOW* info);
