// CFakeParameter: a command parameter that forwards to the host's parameter object except
// for get_executionResult, which answers a status the test chooses.
//
// Invariant: reference counted like any COM object; it deletes itself on the last Release and
// holds one reference on the parameter it forwards to.
#pragma once

#include "host/HostInterfaces.h"
#include "platform/ComPtr.h"
#include "tests/support/CountingObject.h"

class CFakeParameter final : public nyxtest::CountingObject<IQvCmdParameter> {
public:
    // A new parameter forwarding to `inner` (not null) whose get_executionResult fails with
    // `failure`; the returned pointer holds its one reference.
    static CComPtr<CFakeParameter> Create(IQvCmdParameter* inner, HRESULT failure);
    int ExecutionResultCalls() const { return m_calls; }

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

    HRESULT get_commandName(BSTR* name) override;
    HRESULT put_commandName(BSTR name) override;
    HRESULT get_parentElement(IQvNYXUIElement** parent) override;
    HRESULT put_parentElement(IQvNYXUIElement* parent) override;
    HRESULT get_resultText(BSTR* text) override;
    HRESULT put_resultText(BSTR text) override;
    HRESULT get_elementCount(LONG* count) override;
    HRESULT get_element(LONG index, IQvNYXUIElement** element) override;
    HRESULT get_varUIElements(VARIANT* elements) override;
    HRESULT put_varUIElements(VARIANT elements) override;
    HRESULT get_executionResult(LONG* result) override;
    HRESULT put_executionResult(LONG result) override;

private:
    CFakeParameter(IQvCmdParameter* inner, HRESULT failure) : m_inner(inner), m_failure(failure) {}
    ~CFakeParameter() = default;
    void LastReleased() override { delete this; }

    CComPtr<IQvCmdParameter> m_inner;
    HRESULT m_failure;
    int m_calls = 0;
};
