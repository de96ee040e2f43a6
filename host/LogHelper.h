// CLogHelper: sets a module's log channel up from the host's log settings.
//
// Invariant: every channel set up here is remembered until it is destroyed, so that a host that
// changes its log settings later can move every module's channel along.
#pragma once

#include "platform/Export.h"

#include "host/Log.h"
#include "platform/WinTypes.h"

class NYX_API CLogHelper {
public:
    // Initialises `log` with the host's log destination and level (CHostSettings). `module`
    // is the module that owns the channel, `name` an optional channel name (may be null) and
    // `flags` is reserved (1). Returns 0, or a negative status when the destination cannot be
    // opened (the channel then still serves observers).
    HRESULT InitNYXCommonLog(CLog* log, HINSTANCE module, const wchar_t* name, int flags);

    // Sets every living channel that InitNYXCommonLog set up again from the host's current log
    // settings: a host calls it after changing CHostSettings' log destination or level once
    // its modules are loaded. Returns 0, or the first failure's status (every channel is still
    // set up again).
    static HRESULT ReinitNYXCommonLogs();
    // Called by a channel's destructor: it is no longer set up again.
    static void ForgetChannel(CLog* log) noexcept;
};
