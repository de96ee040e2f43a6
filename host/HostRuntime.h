// Start-up of the host runtime: registers the host's COM classes with the COM runtime and
// loads the class registration files named in the host settings.
#pragma once

#include "platform/Export.h"

#include "platform/WinTypes.h"

// Idempotent; also run when libnyxhost is loaded. Registers the host's classes once, then
// loads each class registration file of CHostSettings::GetClassRegistrationFiles() that was
// not loaded successfully before (so files named after start-up are picked up by another
// call). Returns 0, or the first failing status of a class registration or registration
// file (the remaining files are still loaded).
NYX_API HRESULT NyxHostStartup();
// Registers the host's own COM classes again (after a test has replaced one of them).
NYX_API HRESULT NyxRegisterHostClasses();
