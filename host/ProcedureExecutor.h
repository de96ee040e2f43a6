// CProcedureExecutor: the host's base executor, which runs a native ("C++DLL") procedure
// body on JSON input and output.
//
// The function it calls is exported by the body's library ("BodyName", loaded through the
// library manager) under the body's "ProcedureName", in the form NyxJsonProcedure.
#pragma once

#include "platform/Export.h"

#include <memory>

#include "host/JsonObject.h"
#include "host/ProcedureBody.h"

// A native procedure on JSON: reads `input` (never null) and may fill `output` (null when
// the caller wants no output). Zero or positive is success.
extern "C" {
typedef HRESULT (*NyxJsonProcedure)(CJsonObject* input, CJsonObject* output);
}

class NYX_API CProcedureExecutor {
public:
    CProcedureExecutor();
    ~CProcedureExecutor();  // not virtual: the base holds no data

    // Runs a "C++DLL" body on JSON: the library manager (CLSID_QvLibraryManager, through
    // CProcedureLibraryLoader) loads "BodyName" and the function "ProcedureName" is called with
    // the input and the output (null when `output` is empty). E_INVALIDARG for an empty body or
    // input reference; the status of creating the manager or of load_library;
    // NYX_E_PROC_NOT_FOUND when the function is missing or its name is longer than
    // kMaxNativeProcedureNameBytes (host/NativeProcedureLookup.h); otherwise the function's
    // result (a positive result is returned as 0). An exception thrown by the function passes
    // to the caller. Needs COM on the thread.
    HRESULT Execute(std::shared_ptr<CProcedureBody>& body, std::shared_ptr<CJsonObject>& input,
                    std::shared_ptr<CJsonObject>& output);
};
