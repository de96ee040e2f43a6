// Automation procedures: methods of automation objects called through IDispatch.
#include "execution/NYXUIProcedureExecutor.h"

HRESULT CNYXUIProcedureExecutor::ExecuteCom(CProcedureBody* body, IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    (void)body; (void)element; (void)parameter;
    return E_NOTIMPL;
}

HRESULT CNYXUIProcedureExecutor::ExecuteCom(CProcedureBody* body, IQvCmdParameter* parameter)
{
    (void)body; (void)parameter;
    return E_NOTIMPL;
}
