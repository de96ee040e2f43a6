// CFileHelper: sorted, optionally recursive listing of the regular files of a folder.
//
// Invariant: the caller's list is extended only when the whole listing succeeded, so a
// failure never leaves half a listing behind.
#include "host/FileHelper.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

// An open directory stream, closed on destruction.
class CDirectory {
public:
    explicit CDirectory(const std::string& path) : m_dir(::opendir(path.c_str())) {}
    ~CDirectory()
    {
        if (m_dir) ::closedir(m_dir);
    }
    CDirectory(const CDirectory&) = delete;
    CDirectory& operator=(const CDirectory&) = delete;
    DIR* get() const noexcept { return m_dir; }

private:
    DIR* m_dir;
};

HRESULT StatusFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM: return E_ACCESSDENIED;
    case ENOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
    }
}

// Lists `folder` (UTF-8) into `files`; `prefix` is the wide form of the folder as the
// entries' paths begin.
HRESULT ListFolder(const std::string& folder, const std::wstring& prefix, bool recursive, std::list<CString>& files)
{
    std::vector<std::string> names;
    {
        // Closed before descending, so deep trees do not hold one descriptor per level.
        CDirectory dir(folder);
        if (!dir.get()) return StatusFromErrno(errno);
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0) return StatusFromErrno(errno);
                break;
            }
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());

    const std::string narrowBase = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const std::wstring wideBase = prefix.empty() || prefix.back() == L'/' ? prefix : prefix + L"/";
    for (const std::string& name : names) {
        std::wstring wideName;
        // A name that is not UTF-8 cannot be handed on as an openable wide path.
        if (!Utf8ToWideStrict(name, wideName)) continue;
        const std::string path = narrowBase + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;  // a dangling link, or gone meanwhile
        if (S_ISREG(info.st_mode)) {
            files.push_back(CString(wideBase + wideName));
        } else if (S_ISDIR(info.st_mode) && recursive) {
            struct stat linkInfo {};
            if (::lstat(path.c_str(), &linkInfo) != 0 || S_ISLNK(linkInfo.st_mode)) continue;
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
    const HRESULT hr = ListFolder(WideToUtf8(folder.str()), folder.str(), recursive, found);
    if (FAILED(hr)) return hr;
    files.splice(files.end(), found);
    return S_OK;
}
