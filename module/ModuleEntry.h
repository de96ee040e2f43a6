// The module frame of libNYXUICommand: the module log, the capture lock and the extension-
// module record, each existing once per loaded library.
//
// Load order: static initialisation constructs the module log, then the capture lock; then
// process attach registers the extension module and initialises the log. Unload runs the
// reverse: process detach, then the capture lock's destruction, then the log's.
#pragma once

#include "host/Log.h"
#include "platform/Resources.h"
#include "platform/Sync.h"

// The one log channel of the library.
CLog& NYXGetModuleLog();
// Serialises stack captures across threads.
CCriticalSection& NYXGetCaptureLock();
// The extension-module record filled at process attach.
AFX_EXTENSION_MODULE& NYXGetExtensionModule();
// Whether process attach succeeded.
bool NYXIsModuleAttached();

// The library's entry point, called by the module's load and unload code.
BOOL DllMain(HINSTANCE instance, DWORD reason, void* reserved);
