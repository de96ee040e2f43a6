// The host runtime's own log channel, for what the host's classes report themselves (a
// refused procedure library).
#pragma once

#include "host/Log.h"

// The channel, set up from the host's log settings (CHostSettings) on first use.
CLog& NyxHostLog();
