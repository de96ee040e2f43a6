// CFakeParameter: forwards to the host's parameter object; get_executionResult fails.
#include "tests/engine/FakeParameter.h"

// Wraps a parameter object so that reading its execution result through get_executionResult gives
// a chosen HRESULT, while the other methods here pass their arguments and return codes through
// unchanged. State such as the result text and the elements therefore stays in the inner object,
// and changes made through either object are visible through both. `inner` must not be null,
// because the forwarding methods use it unchecked.
CComPtr<CFakeParameter> CFakeParameter::Create(IQvCmdParameter* inner, HRESULT failure)
{
    CComPtr<CFakeParameter> parameter;
    parameter.Attach(new CFakeParameter(inner, failure));
    return parameter;
}

HRESULT CFakeParameter::get_executionResult(LONG* result)
{
    // Each call is counted, and `result` is left unwritten whatever m_failure holds, so callers
    // must not read it.
    ++m_calls;
    return m_failure;
}

HRESULT CFakeParameter::GetTypeInfoCount(UINT* count) { return m_inner->GetTypeInfoCount(count); }
HRESULT CFakeParameter::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info)
{
    return m_inner->GetTypeInfo(index, lcid, info);
}
HRESULT CFakeParameter::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids)
{
    return m_inner->GetIDsOfNames(riid, names, count, lcid, ids);
}
// A late-bound call runs on the inner object, so a read of the execution result made this way
// neither reaches the override above nor raises m_calls.
HRESULT CFakeParameter::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* excepInfo, UINT* argErr)
{
    return m_inner->Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
}
HRESULT CFakeParameter::get_commandName(BSTR* name) { return m_inner->get_commandName(name); }
HRESULT CFakeParameter::put_commandName(BSTR name) { return m_inner->put_commandName(name); }
HRESULT CFakeParameter::get_parentElement(IQvNYXUIElement** parent) { return m_inner->get_parentElement(parent); }
HRESULT CFakeParameter::put_parentElement(IQvNYXUIElement* parent) { return m_inner->put_parentElement(parent); }
HRESULT CFakeParameter::get_resultText(BSTR* text) { return m_inner->get_resultText(text); }
HRESULT CFakeParameter::put_resultText(BSTR text) { return m_inner->put_resultText(text); }
HRESULT CFakeParameter::get_elementCount(LONG* count) { return m_inner->get_elementCount(count); }
HRESULT CFakeParameter::get_element(LONG index, IQvNYXUIElement** element)
{
    return m_inner->get_element(index, element);
}
HRESULT CFakeParameter::get_varUIElements(VARIANT* elements) { return m_inner->get_varUIElements(elements); }
HRESULT CFakeParameter::put_varUIElements(VARIANT elements) { return m_inner->put_varUIElements(elements); }
// Writing still reaches the inner object, so a stored result can be read back from there although
// the getter of this wrapper fails.
HRESULT CFakeParameter::put_executionResult(LONG result) { return m_inner->put_executionResult(result); }
