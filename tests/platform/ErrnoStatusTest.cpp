// The errno table: the Win32 error and the status of each errno value the system meets.
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/ErrnoStatus.h"

namespace {

TEST(ErrnoStatus, BothFormsReadOneTable)
{
    struct Case {
        int error;
        DWORD win32;
        HRESULT status;
    };
    const Case cases[] = {
        {ENOENT, ERROR_PATH_NOT_FOUND, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {ENOTDIR, ERROR_PATH_NOT_FOUND, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {ELOOP, ERROR_PATH_NOT_FOUND, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {EACCES, ERROR_ACCESS_DENIED, E_ACCESSDENIED},
        {EPERM, ERROR_ACCESS_DENIED, E_ACCESSDENIED},
        {EROFS, ERROR_ACCESS_DENIED, E_ACCESSDENIED},
        {EEXIST, ERROR_ALREADY_EXISTS, HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE, HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY, E_OUTOFMEMORY},
        {ENOSPC, ERROR_NOT_ENOUGH_MEMORY, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)},
        {EINVAL, ERROR_INVALID_PARAMETER, E_INVALIDARG},
        // Without a counterpart: the caller's fallback, and a general failure.
        {EISDIR, 12345u, E_FAIL},
        {0, 12345u, E_FAIL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NyxWin32ErrorFromErrno(c.error, 12345u), c.win32) << "errno " << c.error;
        EXPECT_EQ(NyxStatusFromErrno(c.error), c.status) << "errno " << c.error;
    }
}

}  // namespace
