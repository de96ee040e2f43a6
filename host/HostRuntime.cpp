// Start-up of the host runtime: the host's COM classes enter the class table, and the class
// registration files of the host settings are loaded, once when libnyxhost is loaded and
// again on request.
//
// Invariant: a registration file that was loaded successfully is not loaded again; one that
// failed is tried again by the next NyxHostStartup.
#include "host/HostRuntime.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "host/HostCmdParameter.h"
#include "host/HostErrorRecord.h"
#include "host/HostErrorService.h"
#include "host/HostLibraryManager.h"
#include "host/HostObjectList.h"
#include "host/HostSettings.h"
#include "host/HostTextList.h"
#include "host/HostUIElement.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"

namespace {

struct CHostClass {
    const CLSID* clsid;
    const wchar_t* progId;
    ClassCreateFn create;
};

const CHostClass kHostClasses[] = {
    {&CLSID_QvNYXUIElement, L"NYX.UIElement", &CHostUIElement::Create},
    {&CLSID_QvCmdParameter, L"NYX.CmdParameter", &CHostCmdParameter::Create},
    {&CLSID_QvLibraryManager, L"NYX.LibraryManager", &CHostLibraryManager::Create},
    {&CLSID_QvObjectList, L"NYX.ObjectList", &CHostObjectList::Create},
    {&CLSID_QvTextList, L"NYX.TextList", &CHostTextList::Create},
    {&CLSID_QvErrorRecord, L"NYX.ErrorRecord", &CHostErrorRecord::Create},
    {&CLSID_QvErrorService, L"NYX.ErrorService", &CHostErrorService::Create},
};

struct CStartupState {
    std::mutex mutex;
    bool classesRegistered = false;
    std::set<std::wstring> loadedFiles;
};

CStartupState& StartupState()
{
    static CStartupState state;
    return state;
}

// Runs the start-up when libnyxhost is loaded. Nothing is logged yet at that time, so a
// refused registration file is reported on standard error.
class CHostStartupAtLoad {
public:
    CHostStartupAtLoad()
    {
        const HRESULT hr = NyxHostStartup();
        if (FAILED(hr))
            std::fprintf(stderr, "libnyxhost: a class registration file was refused (0x%x)\n",
                         static_cast<unsigned>(hr));
    }
};

CHostStartupAtLoad g_startupAtLoad;

}  // namespace

HRESULT NyxRegisterHostClasses()
{
    HRESULT first = S_OK;
    for (const CHostClass& entry : kHostClasses) {
        const HRESULT hr = NyxRegisterClass(*entry.clsid, entry.progId, CLSCTX_INPROC_SERVER, entry.create);
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

HRESULT NyxHostStartup()
{
    CStartupState& state = StartupState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.classesRegistered) {
        const HRESULT hr = NyxRegisterHostClasses();
        if (FAILED(hr)) return hr;
        state.classesRegistered = true;
    }
    HRESULT first = S_OK;
    for (const std::wstring& file : CHostSettings::GetClassRegistrationFiles()) {
        if (state.loadedFiles.count(file)) continue;
        const HRESULT hr = NyxLoadClassRegistrationFile(file);
        if (SUCCEEDED(hr)) state.loadedFiles.insert(file);
        else if (SUCCEEDED(first)) first = hr;
    }
    return first;
}
