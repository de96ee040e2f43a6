// CLogHelper: initialises a log channel from the host's log settings.
#include "host/LogHelper.h"

#include <cerrno>

#include "host/HostSettings.h"
#include "platform/StatusCodes.h"

HRESULT CLogHelper::InitNYXCommonLog(CLog* log, HINSTANCE module, const wchar_t* name, int flags)
{
    (void)module;
    (void)name;
    (void)flags;
    if (!log) return E_POINTER;
    log->Initialize(CHostSettings::GetLogFile(), CHostSettings::GetLogLevel());
    switch (log->GetDestinationError()) {
    case 0: return S_OK;
    case ENOENT:
    case ENOTDIR: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS: return E_ACCESSDENIED;
    case EINVAL: return E_INVALIDARG;
    default: return E_FAIL;
    }
}
