// CFakeParameter: the one test stand-in of the host's command parameter (IQvCmdParameter),
// either holding its own selection, result text and execution result, or forwarding to a
// real parameter, with failures a test chooses and counts of the calls tests look at.
//
// Invariant: references are counted as CountingObject counts them. A parameter on the stack
// never deletes itself; one made by Create() deletes itself on its last Release. A failure
// set for a call wins over the parameter's own state and over the one it forwards to; the
// call counts include failed calls. Without a parameter to forward to, the command name and
// the parent element answer E_NOTIMPL and the dispatch part has no type information.
#pragma once

#include <string>
#include <vector>

#include "host/HostInterfaces.h"
#include "platform/ComPtr.h"
#include "platform/ScopedVariant.h"
#include "tests/support/CountingObject.h"

namespace nyxtest {

class CFakeParameter final : public CountingObject<IQvCmdParameter> {
public:
    // A parameter owned by the test (its one reference is the test's). With `inner`, every
    // call goes to `inner` (which it holds one reference on) unless a failure is set for it;
    // without, it has no selected elements, an empty result text and execution result 0.
    explicit CFakeParameter(IQvCmdParameter* inner = nullptr);
    ~CFakeParameter() = default;
    CFakeParameter(const CFakeParameter&) = delete;
    CFakeParameter& operator=(const CFakeParameter&) = delete;

    // A new parameter on the heap holding one reference, which the returned pointer adopts.
    static CComPtr<CFakeParameter> Create(IQvCmdParameter* inner = nullptr);

    // Makes `elements` the selected elements, stored as the host's object list stores them.
    void Select(const std::vector<IQvNYXUIElement*>& elements);
    // Makes a copy of `selection` what get_varUIElements hands out, whatever it holds.
    void SetSelection(const VARIANT& selection);

    // get_varUIElements, put_varUIElements and get_executionResult answer `failure` from now
    // on (S_OK: they work again).
    void FailSelectionReads(HRESULT failure) { m_hrReadFailure = failure; }
    void FailSelectionWrites(HRESULT failure) { m_hrWriteFailure = failure; }
    void FailExecutionResult(HRESULT failure) { m_hrResultFailure = failure; }

    // How often get_varUIElements, put_varUIElements and get_executionResult were called.
    int SelectionReads() const { return m_nReads; }
    int SelectionWrites() const { return m_nWrites; }
    int ExecutionResultCalls() const { return m_nResultCalls; }

    // The parameter's own result text and execution result (not those of `inner`).
    const std::wstring& ResultText() const { return m_strResultText; }
    LONG ExecutionResult() const { return m_nExecutionResult; }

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
    // The count and the items of the selection, read through the host's object list.
    HRESULT get_elementCount(LONG* count) override;
    HRESULT get_element(LONG index, IQvNYXUIElement** element) override;
    HRESULT get_varUIElements(VARIANT* elements) override;
    HRESULT put_varUIElements(VARIANT elements) override;
    HRESULT get_executionResult(LONG* result) override;
    HRESULT put_executionResult(LONG result) override;

private:
    void LastReleased() override;
    // The selection loaded into a new host object list.
    HRESULT ListSelection(CComPtr<IQvObjectList>& list);

    CComPtr<IQvCmdParameter> m_spInner;
    bool m_bOwnsItself = false;
    CScopedVariant m_selection;
    std::wstring m_strResultText;
    LONG m_nExecutionResult = 0;
    HRESULT m_hrReadFailure = S_OK;
    HRESULT m_hrWriteFailure = S_OK;
    HRESULT m_hrResultFailure = S_OK;
    int m_nReads = 0;
    int m_nWrites = 0;
    int m_nResultCalls = 0;
};

}  // namespace nyxtest
