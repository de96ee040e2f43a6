// Native procedures: functions exported by libraries that the host's library manager loads.
//
// Invariant: nothing outlives a call but the library the manager loaded; the executor never
// frees a module and caches no handle or address. Exceptions out of the function pass to the
// caller's guard; the manager is released last on the way out. The names are read as the
// UTF-8 bytes of the body's document and converted only for a log line.
#include <string>
#include <string_view>

#include "execution/ExecuteGuard.h"
#include "execution/NYXUIProcedureExecutor.h"
#include "host/NativeProcedureLookup.h"
#include "host/ProcedureLibraryLoader.h"
#include "host/StringHelper.h"
#include "module/ModuleEntry.h"
#include "platform/Module.h"
#include "platform/TextConvert.h"

namespace {

// The log lines of one operation, which differ only in the method they name.
struct NativeLogLines {
    const wchar_t* createManager;
    const wchar_t* loadLibrary;
    const wchar_t* findFunction;
    const wchar_t* functionFailed;
};

const NativeLogLines kExecuteDllLines = {
    L"---- CNYXUIProcedureExecutor::ExecuteDll failed at pMgr.CoCreateInstance<0x%x>\n",
    L"---- CNYXUIProcedureExecutor::ExecuteDll failed at pMgr->load_library<0x%x %s errcode=%d>\n",
    L"---- CNYXUIProcedureExecutor::ExecuteDll failed at GetProcAddress<%s>\n",
    L"---- CNYXUIProcedureExecutor::ExecuteDll failed at LPCOMMONFUNC %s<0x%x>\n",
};

const NativeLogLines kBatchExecuteDllLines = {
    L"---- CNYXUIProcedureExecutor::BatchExecuteDll failed at pMgr.CoCreateInstance<0x%x>\n",
    L"---- CNYXUIProcedureExecutor::BatchExecuteDll failed at pMgr->load_library<0x%x %s errcode=%d>\n",
    L"---- CNYXUIProcedureExecutor::BatchExecuteDll failed at GetProcAddress<%s>\n",
    L"---- CNYXUIProcedureExecutor::BatchExecuteDll failed at LPCOMMONFUNC %s<0x%x>\n",
};

// Loads the body's library through the run's library manager, finds the body's function in
// it and calls it through `call` (which receives the function's address and returns its
// result). Returns 0 when the function returned zero or a positive value.
template <class Call>
HRESULT RunNativeProcedure(CProcedureBody* body, const NativeLogLines& lines, Call&& call)
{
    if (!body) return E_INVALIDARG;
    CLog& log = NYXGetModuleLog();

    // Declared first, so that it is released last.
    CProcedureLibraryLoader manager;
    HRESULT hr = manager.Create();
    if (FAILED(hr)) {
        log.Print(1, lines.createManager, hr);
        return hr;
    }

    const std::string_view libraryName = CProcedureLibraryLoader::LibraryNameOf(*body);
    HMODULE module = nullptr;
    hr = manager.Load(libraryName, &module);
    if (FAILED(hr)) {
        const DWORD lastError = GetLastError();
        log.Print(1, lines.loadLibrary, hr, Utf8ToWide(std::string(libraryName)).c_str(), lastError);
        return hr;
    }

    // The name's bytes in the ANSI code page, which is UTF-8 here: the document's own bytes.
    const std::string_view procedureName = body->GetProcedureNameUtf8();
    FARPROC function = nullptr;
    if (NyxFindNativeProcedure(module, procedureName, function) != ENativeProcedureLookup::Found) {
        const CString bodyText = CStringHelper::String2CString(BodyTextForLog(body));
        log.Print(1, lines.findFunction, bodyText.GetString());
        return NYX_E_PROC_NOT_FOUND;
    }

    const HRESULT result = call(function);
    if (FAILED(result)) {
        log.Print(1, lines.functionFailed, Utf8ToWide(std::string(procedureName)).c_str(), result);
        return result;
    }
    return S_OK;
}

}  // namespace

HRESULT CNYXUIProcedureExecutor::ExecuteDll(CProcedureBody* body, IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    return RunNativeProcedure(body, kExecuteDllLines, [&](FARPROC function) {
        return reinterpret_cast<LPCOMMONFUNC>(function)(element, parameter);
    });
}

HRESULT CNYXUIProcedureExecutor::ExecuteDll(CProcedureBody* body, IQvCmdParameter* parameter)
{
    return RunNativeProcedure(body, kExecuteDllLines, [&](FARPROC function) {
        return reinterpret_cast<LPPARAMFUNC>(function)(parameter);
    });
}

HRESULT CNYXUIProcedureExecutor::BatchExecuteDll(CProcedureBody* body, std::list<std::shared_ptr<CUIJsonDataSet>>& dataSets)
{
    return RunNativeProcedure(body, kBatchExecuteDllLines, [&](FARPROC function) {
        return reinterpret_cast<LPBATCHFUNC>(function)(&dataSets);
    });
}
