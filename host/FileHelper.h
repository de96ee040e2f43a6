// CFileHelper: listing the files of a folder.
#pragma once

#include <list>

#include "platform/CString.h"

class CFileHelper {
public:
    // Appends the regular files of `folder` to `files`, each as folder + "/" + name (no
    // separator added when the folder already ends with "/"), sorted by name (byte order);
    // `recursive` also lists subfolders, depth first, in the same order. Symbolic links to
    // files count as files; links to folders are not followed. Returns 0, or
    // HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) / the errno-derived status when the folder
    // cannot be listed.
    static HRESULT GetFilesOfDir(const CString& folder, bool recursive, std::list<CString>& files);
};
