// Procedures on JSON for the host runtime's tests, exported in the NyxJsonProcedure form.
#include <stdexcept>

#include "host/JsonObject.h"
#include "host/ProcedureExecutor.h"
#include "platform/StatusCodes.h"

// Copies the input's "value" into the output's "echo" and records in the input whether an
// output object was given ("sawOutput").
extern "C" HRESULT EchoValue(CJsonObject* input, CJsonObject* output)
{
    input->SetBoolValue(L"sawOutput", output != nullptr);
    if (output) output->SetStringValue(L"echo", input->GetPropertyStringValue(L"value").second);
    return S_OK;
}

// Succeeds with a positive status, which the executor reports as 0.
extern "C" HRESULT ReturnPositive(CJsonObject*, CJsonObject*) { return 5; }

// Fails with a status of the system's table.
extern "C" HRESULT FailWithCode(CJsonObject*, CJsonObject*) { return NYX_E_COMMAND_NOT_FOUND; }

// Throws a C++ exception out of the procedure.
extern "C" HRESULT ThrowError(CJsonObject*, CJsonObject*) { throw std::runtime_error("procedure failed"); }

// Checks at compile time that the exports have the procedure type.
static_assert(sizeof(static_cast<NyxJsonProcedure>(&EchoValue)) > 0, "EchoValue is a NyxJsonProcedure");
