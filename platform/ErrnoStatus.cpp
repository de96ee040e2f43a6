// The errno table.
#include "platform/ErrnoStatus.h"

#include <cerrno>

// Translates errno values into Win32 errors, several causes sharing one code, and derives HRESULTs
// from the same table with ENOMEM handled beforehand.
DWORD NyxWin32ErrorFromErrno(int error, DWORD otherwise) noexcept
{
    switch (error) {
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
    case ENOSPC: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return otherwise;
    }
}

HRESULT NyxStatusFromErrno(int error) noexcept
{
    // Windows reports a failed allocation as E_OUTOFMEMORY rather than as the wrapped
    // ERROR_NOT_ENOUGH_MEMORY.
    if (error == ENOMEM) return E_OUTOFMEMORY;
    // ERROR_SUCCESS can mark "no counterpart" because no case of the table returns it; an errno of
    // 0 therefore ends as E_FAIL too.
    const DWORD win32 = NyxWin32ErrorFromErrno(error, ERROR_SUCCESS);
    return win32 == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(win32);
}
