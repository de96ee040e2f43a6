// CProcedureExecutor: runs a native procedure body on JSON input and output through the
// host's library manager.
#include "host/ProcedureExecutor.h"

#include "host/NativeProcedureLookup.h"
#include "host/ProcedureLibraryLoader.h"
#include "platform/Module.h"

CProcedureExecutor::CProcedureExecutor() = default;
CProcedureExecutor::~CProcedureExecutor() = default;

HRESULT CProcedureExecutor::Execute(std::shared_ptr<CProcedureBody>& body, std::shared_ptr<CJsonObject>& input,
                                    std::shared_ptr<CJsonObject>& output)
{
    if (!body || !input) return E_INVALIDARG;

    CProcedureLibraryLoader manager;
    HRESULT hr = manager.Create();
    if (FAILED(hr)) return hr;
    HMODULE module = nullptr;
    hr = manager.Load(CProcedureLibraryLoader::LibraryNameOf(*body), &module);
    if (FAILED(hr)) return hr;

    FARPROC address = nullptr;
    if (NyxFindNativeProcedure(module, body->GetProcedureNameUtf8(), address) != ENativeProcedureLookup::Found)
        return NYX_E_PROC_NOT_FOUND;

    // An exception thrown by the procedure passes to the caller.
    const auto procedure = reinterpret_cast<NyxJsonProcedure>(address);
    hr = procedure(input.get(), output.get());
    return FAILED(hr) ? hr : S_OK;
}
