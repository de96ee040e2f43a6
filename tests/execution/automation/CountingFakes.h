// A counting fake of the host's command parameter, beside the shared UI element fake: objects
// owned by the test (on its stack) whose AddRef and Release only count, so a test can see that
// every reference taken during a call was given back.
//
// Invariant: a fake starts with the one reference of its owner; References() is 1 again
// when everybody else has released theirs, and Release never deletes (CountingObject).
#pragma once

#include <string>
#include <utility>

#include "host/HostInterfaces.h"
#include "tests/support/CountingObject.h"
#include "tests/support/FakeElement.h"

using nyxtest::CFakeElement;
using nyxtest::CountingObject;

// A command parameter with no selected elements (get_varUIElements gives VT_EMPTY) whose
// result text can be set and read.
class CountingParameter final : public CountingObject<IQvCmdParameter> {
public:
    HRESULT get_commandName(BSTR* name) override { return E_NOTIMPL; }
    HRESULT put_commandName(BSTR name) override { return E_NOTIMPL; }
    HRESULT get_parentElement(IQvNYXUIElement** parent) override { return E_NOTIMPL; }
    HRESULT put_parentElement(IQvNYXUIElement* parent) override { return E_NOTIMPL; }
    HRESULT get_resultText(BSTR* text) override;
    HRESULT put_resultText(BSTR text) override;
    HRESULT get_elementCount(LONG* count) override;
    HRESULT get_element(LONG index, IQvNYXUIElement** element) override { return E_INVALIDARG; }
    HRESULT get_varUIElements(VARIANT* elements) override;
    HRESULT put_varUIElements(VARIANT elements) override { return E_NOTIMPL; }
    HRESULT get_executionResult(LONG* result) override;
    HRESULT put_executionResult(LONG result) override { return E_NOTIMPL; }

    const std::wstring& ResultText() const { return m_resultText; }

private:
    std::wstring m_resultText;
};
