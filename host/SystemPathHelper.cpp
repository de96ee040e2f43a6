// CSystemPathHelper: configuration paths and application identity from CHostSettings.
#include "host/SystemPathHelper.h"

#include "host/HostSettings.h"
#include "platform/StatusCodes.h"

HRESULT CSystemPathHelper::GetApplicationConfigPath(const CString& sub, CString& path)
{
    std::wstring result = CHostSettings::GetApplicationConfigPath();
    if (!sub.IsEmpty()) result += sub.str();
    path = result;
    return S_OK;
}

HRESULT CSystemPathHelper::GetApplicationName(CString& name)
{
    name = CHostSettings::GetApplicationName();
    return S_OK;
}

HRESULT CSystemPathHelper::IsNYXApplication(const CString& name, int& isNyx)
{
    // Only the running application is known to the settings: another name is never one of
    // the family.
    isNyx = (!name.IsEmpty() && name.str() == CHostSettings::GetApplicationName() &&
             CHostSettings::IsFamilyApplication())
                ? 1
                : 0;
    return S_OK;
}

HRESULT CSystemPathHelper::GetSystemConfigPath(CString& path)
{
    path = CHostSettings::GetSystemConfigPath();
    return S_OK;
}
