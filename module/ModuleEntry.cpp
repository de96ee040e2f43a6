// Load and unload of libNYXUICommand: the module-wide objects and the entry point.
//
// The three file-scope objects below are defined in the order the module needs them, so C++
// constructs them in that order at load and destroys them in reverse at unload: the log
// first, then the capture lock, then the entry object that runs process attach (and, when it
// is destroyed, process detach).
#include "module/ModuleEntry.h"

#include <cstdio>
#include <new>

#include "host/LogHelper.h"
#include "platform/Module.h"
#include "resources/StringTable.h"

namespace {

AFX_EXTENSION_MODULE g_extensionModule = {FALSE, nullptr, nullptr};
bool g_attached = false;

CLog g_moduleLog;
CCriticalSection g_captureLock;

// Runs DllMain's process attach when the library is loaded and its detach when unloaded.
class CModuleEntry {
public:
    CModuleEntry()
    {
        m_hInstance = NyxModuleFromAddress(reinterpret_cast<const void*>(&NYXGetModuleLog));
        g_attached = DllMain(m_hInstance, DLL_PROCESS_ATTACH, nullptr) != FALSE;
        if (!g_attached)
            std::fputs("libNYXUICommand: process attach failed; the library is not usable\n", stderr);
    }
    ~CModuleEntry()
    {
        if (g_attached) DllMain(m_hInstance, DLL_PROCESS_DETACH, nullptr);
        g_attached = false;
    }

private:
    HINSTANCE m_hInstance = nullptr;
};

CModuleEntry g_moduleEntry;

}  // namespace

CLog& NYXGetModuleLog() { return g_moduleLog; }
CCriticalSection& NYXGetCaptureLock() { return g_captureLock; }
AFX_EXTENSION_MODULE& NYXGetExtensionModule() { return g_extensionModule; }
bool NYXIsModuleAttached() { return g_attached; }

BOOL DllMain(HINSTANCE instance, DWORD reason, void* reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(g_extensionModule, instance)) return FALSE;
        NYXRegisterStringTables(instance);
        // Owned by the module frame, which deletes it in AfxTermExtensionModule; a failed
        // allocation only leaves the library's resources unannounced.
        new (std::nothrow) CDynLinkLibrary(g_extensionModule, FALSE);
        CLogHelper().InitNYXCommonLog(&g_moduleLog, instance, nullptr, 1);
        return TRUE;
    }
    if (reason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(g_extensionModule, FALSE);
        NyxUnregisterStringTables(instance);
        return TRUE;
    }
    return TRUE;
}
