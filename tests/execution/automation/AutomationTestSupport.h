// Helpers of the automation procedure tests: procedure bodies, the host's error records,
// host UI elements and command parameters, and the executor's protected ExecuteCom.
//
// Invariant: every helper runs on a thread that COM has been initialised on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "execution/NYXUIProcedureExecutor.h"
#include "host/HostInterfaces.h"
#include "host/ProcedureBody.h"
#include "platform/ComPtr.h"

namespace nyxtest {

// An executor whose two ExecuteCom overloads can be called directly.
class CTestExecutor : public CNYXUIProcedureExecutor {
public:
    using CNYXUIProcedureExecutor::ExecuteCom;
};

// A "COM" procedure body naming `className` and `method`, with the JSON object
// `parameterJson` as its "Parameter" when it is not empty.
std::unique_ptr<CProcedureBody> MakeComBody(const std::wstring& className, const std::wstring& method,
                                            const std::wstring& parameterJson = std::wstring());

// "%x" of a status code, as the log lines write it.
std::wstring Hex(HRESULT code);

// One error record of the host's error service.
struct FiledRecord {
    HRESULT code = 0;
    std::wstring location;
    std::vector<std::wstring> texts;
};
// Every record the error service holds, in order.
std::vector<FiledRecord> FiledRecords();
// Empties the error service.
void ClearErrorRecords();

// A host UI element named `name` whose related data is the JSON object `relatedJson`
// (none when empty); `data` receives the related data so that the test can read it.
CComPtr<IQvNYXUIElement> MakeElement(const std::wstring& name, const std::wstring& relatedJson,
                                     std::shared_ptr<CJsonObject>* data = nullptr);
// A host command parameter whose selected elements are `elements`.
CComPtr<IQvCmdParameter> MakeParameter(const std::vector<CComPtr<IQvNYXUIElement>>& elements);
// The parameter's result text.
std::wstring ResultText(IQvCmdParameter* parameter);

}  // namespace nyxtest
