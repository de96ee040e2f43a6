// CProcedureExecutor: runs a native procedure body on JSON input and output through the
// host's library manager.
#include "host/ProcedureExecutor.h"

#include "host/HostInterfaces.h"
#include "host/StringHelper.h"
#include "platform/ComPtr.h"
#include "platform/Module.h"

CProcedureExecutor::CProcedureExecutor() = default;
CProcedureExecutor::~CProcedureExecutor() = default;

HRESULT CProcedureExecutor::Execute(std::shared_ptr<CProcedureBody>& body, std::shared_ptr<CJsonObject>& input,
                                    std::shared_ptr<CJsonObject>& output)
{
    if (!body || !input) return E_INVALIDARG;

    CComPtr<IQvLibraryManager> manager;
    HRESULT hr = manager.CoCreateInstance(CLSID_QvLibraryManager, nullptr, CLSCTX_ALL);
    if (FAILED(hr)) return hr;

    CComBSTR libraryName = CStringHelper::String2CComBSTR(body->GetBodyName());
    HMODULE module = nullptr;
    hr = manager->load_library(libraryName, &module);
    if (FAILED(hr)) return hr;
    if (!module) return NYX_E_PROC_NOT_FOUND;

    const std::wstring procedureName = body->GetProcedureName();
    if (procedureName.empty() || procedureName.find(L'\0') != std::wstring::npos) return NYX_E_PROC_NOT_FOUND;
    FARPROC address = GetProcAddress(module, CStringHelper::UnicodeToANSI(procedureName).c_str());
    if (!address) return NYX_E_PROC_NOT_FOUND;

    // An exception thrown by the procedure passes to the caller.
    const auto procedure = reinterpret_cast<NyxJsonProcedure>(address);
    hr = procedure(input.get(), output.get());
    return FAILED(hr) ? hr : S_OK;
}
