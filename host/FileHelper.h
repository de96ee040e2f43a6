// CFileHelper: listing the files of a folder.
#pragma once

#include "platform/Export.h"

#include <list>

#include "platform/CString.h"

class NYX_API CFileHelper {
public:
    // Appends the regular files of `folder` to `files`, each as folder + "/" + name (no
    // separator added when the folder already ends with "/"), sorted by name (byte order);
    // `recursive` also lists subfolders, depth first, in the same order. Symbolic links to
    // files count as files; links to folders are not followed. Names that are not valid
    // UTF-8 cannot be handed on as wide paths and are left out. Returns 0, or
    // HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) (missing folder, not a folder, empty path),
    // E_ACCESSDENIED, E_OUTOFMEMORY or another status of NyxStatusFromErrno when the folder,
    // or with `recursive` one of its subfolders, cannot be listed; `files` is then left as it
    // was.
    static HRESULT GetFilesOfDir(const CString& folder, bool recursive, std::list<CString>& files);
};
