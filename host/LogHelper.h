// CLogHelper: sets a module's log channel up from the host's log settings.
#pragma once

#include "host/Log.h"
#include "platform/WinTypes.h"

class CLogHelper {
public:
    // Initialises `log` with the host's log destination and level (CHostSettings). `module`
    // is the module that owns the channel, `name` an optional channel name (may be null) and
    // `flags` is reserved (1). Returns 0, or a negative status when the destination cannot be
    // opened (the channel then still serves observers).
    HRESULT InitNYXCommonLog(CLog* log, HINSTANCE module, const wchar_t* name, int flags);
};
