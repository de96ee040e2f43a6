// CFileHelper: sorted, optionally recursive listing of the regular files of a folder.
//
// Invariant: the caller's list is extended only when the whole listing succeeded, so a
// failure never leaves half a listing behind.
#include "host/FileHelper.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>
#include <string>
#include <vector>

#include "platform/ErrnoStatus.h"
#include "platform/TextConvert.h"

namespace {

namespace fs = std::filesystem;

// The status of a failed listing step; an error without a code is a plain failure.
HRESULT StatusOf(const std::error_code& error) { return error ? NyxStatusFromErrno(error.value()) : E_FAIL; }

// Lists `folder` into `files`; `prefix` is the wide form of the folder as the entries'
// paths begin.
HRESULT ListFolder(const fs::path& folder, const std::wstring& prefix, bool recursive, std::list<CString>& files)
{
    std::vector<std::string> names;
    {
        // Closed before descending, so deep trees do not hold one descriptor per level.
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        if (error) return StatusOf(error);
        for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
            if (error) return StatusOf(error);
            names.push_back(entries->path().filename().native());
        }
        if (error) return StatusOf(error);
    }
    std::sort(names.begin(), names.end());

    const std::wstring wideBase = prefix.empty() || prefix.back() == L'/' ? prefix : prefix + L"/";
    for (const std::string& name : names) {
        std::wstring wideName;
        // A name that is not UTF-8 cannot be handed on as an openable wide path.
        if (!Utf8ToWideStrict(name, wideName)) continue;
        const fs::path path = folder / name;
        std::error_code error;
        // Links are followed to what they name; a dangling link, or an entry gone meanwhile,
        // is no file. Anything but regular files and folders (FIFOs, sockets, devices) is left
        // out.
        const fs::file_status status = fs::status(path, error);
        if (error) continue;
        if (fs::is_regular_file(status)) {
            files.push_back(CString(wideBase + wideName));
        } else if (fs::is_directory(status) && recursive) {
            const fs::file_status linkStatus = fs::symlink_status(path, error);
            if (error || fs::is_symlink(linkStatus)) continue;
            const HRESULT hr = ListFolder(path, wideBase + wideName, recursive, files);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT CFileHelper::GetFilesOfDir(const CString& folder, bool recursive, std::list<CString>& files)
{
    if (folder.IsEmpty() || folder.str().find(L'\0') != std::wstring::npos)
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    std::list<CString> found;
    HRESULT hr = S_OK;
    try {
        hr = ListFolder(fs::path(WideToUtf8(folder.str())), folder.str(), recursive, found);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) return hr;
    files.splice(files.end(), found);
    return S_OK;
}
