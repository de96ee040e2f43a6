// File and path tests, directory creation and the shell's special folders.
//
// Paths are used as given: nothing is normalised, "/" is the separator.
#pragma once

#include <string>

#include "platform/WinTypes.h"

struct SECURITY_ATTRIBUTES;

BOOL PathFileExistsW(const wchar_t* path);  // a file or folder of that path exists
BOOL PathIsDirectoryW(const wchar_t* path);
// Creates one folder level (mode 0777 & umask); ERROR_ALREADY_EXISTS / ERROR_PATH_NOT_FOUND.
BOOL CreateDirectoryW(const wchar_t* path, SECURITY_ATTRIBUTES* security);

constexpr int CSIDL_COMMON_DOCUMENTS = 0x2E;
constexpr int CSIDL_APPDATA = 0x1A;

// Writes the folder for `csidl` into `path` (at least MAX_PATH characters). The common
// documents folder is the one set with NyxSetSpecialFolderPath, else $NYX_PUBLIC_DOCUMENTS,
// else /var/lib/nyx/Public/Documents. FALSE for an unknown csidl or a path that does not fit.
BOOL SHGetSpecialFolderPathW(HWND owner, wchar_t* path, int csidl, BOOL create);
void NyxSetSpecialFolderPath(int csidl, const std::wstring& path);

// Operating-system version in the Windows structure; reported as 10.0 so that version tests
// written for Windows pass.
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;  // 276
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    wchar_t szCSDVersion[128];
};
BOOL GetVersionExW(OSVERSIONINFOW* info);
