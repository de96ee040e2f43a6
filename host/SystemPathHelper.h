// CSystemPathHelper: the host's configuration paths and application identity (all static,
// each returning a status code), from CHostSettings.
#pragma once

#include "platform/Export.h"

#include "platform/CString.h"

class NYX_API CSystemPathHelper {
public:
    // `sub` is appended to the path when not empty (as it stands).
    static HRESULT GetApplicationConfigPath(const CString& sub, CString& path);
    static HRESULT GetApplicationName(CString& name);
    // `isNyx` becomes 1 when the named application belongs to the product family.
    static HRESULT IsNYXApplication(const CString& name, int& isNyx);
    static HRESULT GetSystemConfigPath(CString& path);
};
