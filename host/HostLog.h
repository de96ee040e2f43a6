// The host runtime's own log channel, for what the host's classes report themselves (a
// refused procedure library).
#pragma once

#include "platform/Export.h"

#include "host/Log.h"

// The channel, set up from the host's log settings (CHostSettings) on first use.
NYX_API CLog& NyxHostLog();
