// CNYXUIProcedureExecutor: carries out one procedure body for the host, by a function of a
// native library or a method of an automation object, on the host's command-parameter
// object, on JSON input and output, or over a batch of data sets.
//
// Invariant: no state; every operation runs on the calling thread and returns a status code.
#pragma once

#include <list>
#include <memory>

#include "host/HostInterfaces.h"
#include "host/JsonObject.h"
#include "host/ProcedureBody.h"
#include "host/ProcedureExecutor.h"

class CNYXUIProcedureExecutor : public CProcedureExecutor {
public:
    CNYXUIProcedureExecutor();
    CNYXUIProcedureExecutor(const CNYXUIProcedureExecutor& other);
    CNYXUIProcedureExecutor& operator=(const CNYXUIProcedureExecutor& other);
    virtual ~CNYXUIProcedureExecutor();

    // Runs `body` on JSON: a "C++DLL" body through the host's base executor, any other body
    // through the command path on a created element whose related data is `input`.
    virtual HRESULT Execute(CProcedureBody* body, std::shared_ptr<CJsonObject>& input,
                            std::shared_ptr<CJsonObject>& output);
    // Runs `body` for a command: binds "Parameter" to the selected elements of `parameter`,
    // calls the procedure with `element` and `parameter`, and removes the binding again.
    virtual HRESULT Execute(CProcedureBody* body, IQvNYXUIElement* element, IQvCmdParameter* parameter);
    // Hands the data sets to the native batch function of a "C++DLL" body; runs nothing for
    // any other body.
    virtual HRESULT BatchExecute(CProcedureBody* body, std::list<std::shared_ptr<CUIJsonDataSet>>& dataSets);

protected:
    HRESULT ExecuteDll(CProcedureBody* body, IQvNYXUIElement* element, IQvCmdParameter* parameter);
    HRESULT ExecuteDll(CProcedureBody* body, IQvCmdParameter* parameter);
    HRESULT BatchExecuteDll(CProcedureBody* body, std::list<std::shared_ptr<CUIJsonDataSet>>& dataSets);
    HRESULT ExecuteCom(CProcedureBody* body, IQvNYXUIElement* element, IQvCmdParameter* parameter);
    HRESULT ExecuteCom(CProcedureBody* body, IQvCmdParameter* parameter);
    HRESULT ParseParameter(CProcedureBody* body, IQvNYXUIElement* element);
    HRESULT RemoveParameter(IQvNYXUIElement* element);
};

// The function forms of native procedures, by caller.
extern "C" {
// A command procedure: the UI element (may be null) and the command-parameter object.
typedef HRESULT (*LPCOMMONFUNC)(IQvNYXUIElement* element, IQvCmdParameter* parameter);
// The two-argument form: the command-parameter object only.
typedef HRESULT (*LPPARAMFUNC)(IQvCmdParameter* parameter);
// A batch procedure: the caller's list of data sets.
typedef HRESULT (*LPBATCHFUNC)(std::list<std::shared_ptr<CUIJsonDataSet>>* dataSets);
}
