// The one translation of errno values into the Windows vocabulary: the Win32 error that the
// platform's Windows functions leave for GetLastError, and the status code of operations that
// return an HRESULT.
//
// Invariant: both forms read the same table, so a failure of the system means the same to
// every layer.
#pragma once

#include "platform/Export.h"

#include "platform/StatusCodes.h"

// The Win32 error for `error`; `otherwise` for an errno value without a counterpart.
NYX_API DWORD NyxWin32ErrorFromErrno(int error, DWORD otherwise) noexcept;

// The status for `error`: HRESULT_FROM_WIN32 of its Win32 error, E_OUTOFMEMORY for ENOMEM, and
// E_FAIL for an errno value without a counterpart.
NYX_API HRESULT NyxStatusFromErrno(int error) noexcept;
