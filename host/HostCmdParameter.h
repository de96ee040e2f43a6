// CHostCmdParameter: the host's command-parameter class (CLSID_QvCmdParameter,
// "NYX.CmdParameter"): command name, parent element, result text, selected elements and the
// execution result of one command run.
//
// Invariant: the selected elements live in m_spElements, an object list of this runtime,
// which holds one reference per element; the parameter holds one reference on its parent
// element.
#pragma once

#include <string>

#include "host/HostComObject.h"
#include "host/HostInterfaces.h"

class CHostCmdParameter : public CHostComObject<IQvCmdParameter> {
public:
    // The class-table entry (see CHostComObject::CreateInstance).
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object);

    // Texts: a null out pointer gives E_POINTER; a BSTR out is a new string (empty text when
    // never set); setters copy, a null BSTR sets the empty text.
    HRESULT get_commandName(BSTR* name) override;
    HRESULT put_commandName(BSTR name) override;
    // The parent element with a new reference, or null (S_OK either way).
    HRESULT get_parentElement(IQvNYXUIElement** parent) override;
    HRESULT put_parentElement(IQvNYXUIElement* parent) override;  // null removes it
    HRESULT get_resultText(BSTR* text) override;
    HRESULT put_resultText(BSTR text) override;
    HRESULT get_elementCount(LONG* count) override;
    // The selected element at `index` with a new reference; E_BOUNDS outside the list.
    HRESULT get_element(LONG index, IQvNYXUIElement** element) override;
    // Clears *elements (which must be initialised) and stores the selected elements: VT_EMPTY
    // when there are none, otherwise VT_UNKNOWN of a new object list (a snapshot).
    HRESULT get_varUIElements(VARIANT* elements) override;
    // Replaces the selected elements with what an object list loads from `elements` (see
    // IQvObjectList::load); the VARIANT stays the caller's. Unchanged on failure.
    HRESULT put_varUIElements(VARIANT elements) override;
    HRESULT get_executionResult(LONG* result) override;  // 0 until set
    HRESULT put_executionResult(LONG result) override;

    // Objects are made with a count of 0 and destroyed by their last Release only.
    CHostCmdParameter();

protected:
    ~CHostCmdParameter() override;

private:
    std::wstring m_commandName;
    std::wstring m_resultText;
    CComPtr<IQvNYXUIElement> m_spParent;
    CComPtr<IQvObjectList> m_spElements;  // null until elements are set
    LONG m_executionResult = 0;
};
