// Start-up of the host runtime: registers the host's COM classes with the COM runtime and
// loads the class registration files named in the host settings.
#pragma once

#include "platform/WinTypes.h"

// Idempotent; also run when libnyxhost is loaded. Returns 0, or the first failing status of
// a class registration file (the remaining files are still loaded).
HRESULT NyxHostStartup();
// Registers the host's own COM classes again (after a test has replaced one of them).
HRESULT NyxRegisterHostClasses();
