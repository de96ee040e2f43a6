// CNYXUIProcedureExecutor: carries out one procedure body for the host, by a function of a
// native library or a method of an automation object, on the host's command-parameter
// object, on JSON input and output, or over a batch of data sets.
//
// Invariant: no state; every operation runs on the calling thread and returns a status code.
#pragma once

#include "platform/Export.h"

#include <list>
#include <memory>

#include "host/HostInterfaces.h"
#include "host/JsonObject.h"
#include "host/ProcedureBody.h"
#include "host/ProcedureExecutor.h"
#include "host/SelectedElements.h"

class NYX_API CNYXUIProcedureExecutor : public CProcedureExecutor {
public:
    CNYXUIProcedureExecutor();
    CNYXUIProcedureExecutor(const CNYXUIProcedureExecutor& other);
    CNYXUIProcedureExecutor& operator=(const CNYXUIProcedureExecutor& other);
    virtual ~CNYXUIProcedureExecutor();

    // Runs `body` on JSON. A "C++DLL" body (type text compared exactly) is copied and run by
    // the host's base executor, whose status is returned unchanged. Any other body runs
    // through the command path on a created UI element whose related data is `input` itself
    // (shared, not copied) and a created command parameter that selects that element; when
    // `output` is not empty it is then replaced by the first non-empty text of the
    // parameter's result text, the element's output text and the element's text, parsed as
    // JSON (left as it was when all three are empty). The run leaves "ExtParameter" in
    // `input` when the body has "Parameter", and "IgnoreDeleteParameter" when the procedure
    // fails. `body` may be null (0x80070057, no line); `input` may be empty only for a
    // "C++DLL" body (0x80070057 otherwise). Any exception becomes 0x80004005 with a level-1
    // line; other failures give the status of the step that failed.
    virtual HRESULT Execute(CProcedureBody* body, std::shared_ptr<CJsonObject>& input,
                            std::shared_ptr<CJsonObject>& output);
    // Runs `body` for a command: copies its "Parameter" into the related data of every
    // element that `parameter` selects, as "ExtParameter", calls the procedure (native for
    // kind 1, automation for kind 2, nothing for any other kind) with `element` (may be null,
    // handed on unchanged) and `parameter`, and after a successful procedure removes every
    // "ExtParameter" again, unless the first selected element's related data has
    // "IgnoreDeleteParameter", which is then removed instead. Returns 0 or the failing
    // status; a null `body` or `parameter` gives 0x80070057 with a level-2 line, and any
    // exception out of the run gives 0x80004005 with a level-1 line naming the body.
    virtual HRESULT Execute(CProcedureBody* body, IQvNYXUIElement* element, IQvCmdParameter* parameter);
    // Hands the caller's list of data sets to the native batch function of a "C++DLL" body
    // and returns its status (a positive result as 0); returns 0 without running anything
    // for any other body. A null `body` gives 0x80070057 (no line); any exception gives
    // 0x80004005 with a level-1 line.
    virtual HRESULT BatchExecute(CProcedureBody* body, std::list<std::shared_ptr<CUIJsonDataSet>>& dataSets);

protected:
    // Native procedures: the library manager loads the body's library ("BodyName"), the
    // function named "ProcedureName" (at most 258 bytes in the ANSI code page) is called with
    // the arguments lent as they are. Returns 0 when it returned zero or a positive value,
    // its result when negative, the manager's status when the manager cannot be created or
    // the library cannot be loaded, 0x83040715 when the function is not found, 0x80070057
    // for a null `body`. Each failure writes its level-1 line; exceptions out of the function
    // pass to the caller.
    [[nodiscard]] HRESULT ExecuteDll(CProcedureBody* body, IQvNYXUIElement* element, IQvCmdParameter* parameter);
    [[nodiscard]] HRESULT ExecuteDll(CProcedureBody* body, IQvCmdParameter* parameter);
    [[nodiscard]] HRESULT BatchExecuteDll(CProcedureBody* body, std::list<std::shared_ptr<CUIJsonDataSet>>& dataSets);
    // Automation procedures: a method of the automation object named by the body.
    [[nodiscard]] HRESULT ExecuteCom(CProcedureBody* body, IQvNYXUIElement* element, IQvCmdParameter* parameter);
    [[nodiscard]] HRESULT ExecuteCom(CProcedureBody* body, IQvCmdParameter* parameter);
    // Writes a standalone copy of the body's "Parameter" into `element`'s related data as its
    // last member "ExtParameter", replacing any member of that name in any letter case.
    // Returns 0 also when the body has no "Parameter" or the element has no live related
    // data; the status of get_relateddata_ptr, or the code of a CNYXException (0x85040002 for
    // a "Parameter" that is no object), each with a level-2 line; 0x80070057 for a null
    // argument. Other exceptions pass to the caller.
    [[nodiscard]] HRESULT ParseParameter(CProcedureBody* body, IQvNYXUIElement* element);
    // Removes "ExtParameter" from `element`'s related data, if it can be reached. Returns 0,
    // or 0x80070057 for a null `element`.
    [[nodiscard]] HRESULT RemoveParameter(IQvNYXUIElement* element);

private:
    // The steps of the command path, in order; each failure writes its level-2 line.
    // Reads the elements that `parameter` selects.
    [[nodiscard]] HRESULT ReadSelectedElements(IQvCmdParameter* parameter, CUIElementList& elements);
    // Binds the body's "Parameter" to each element; a failure is logged and skips that one.
    void BindParameter(CProcedureBody* body, const CUIElementList& elements);
    // Calls the procedure for its kind (none for an unknown kind), logging a failure.
    [[nodiscard]] HRESULT RunProcedure(CProcedureBody* body, IQvNYXUIElement* element, IQvCmdParameter* parameter);
    // After a successful procedure: removes every binding again, unless the first element's
    // related data asks to keep them ("IgnoreDeleteParameter", which is removed instead).
    [[nodiscard]] HRESULT RemoveBindings(const CUIElementList& elements);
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
