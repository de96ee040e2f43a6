// Counting fakes of the host's UI element and command parameter: objects owned by the test
// (on its stack) whose AddRef and Release only count, so a test can see that every reference
// taken during a call was given back.
//
// Invariant: a fake starts with the one reference of its owner; References() is 1 again
// when everybody else has released theirs, and Release never deletes (CountingObject).
#pragma once

#include <string>
#include <utility>

#include "host/HostInterfaces.h"
#include "tests/support/CountingObject.h"

using nyxtest::CountingObject;

// A UI element with a name and no related data.
class CountingElement final : public CountingObject<IQvNYXUIElement> {
public:
    explicit CountingElement(std::wstring name) : m_name(std::move(name)) {}
    HRESULT get_name(BSTR* name) override;
    HRESULT put_name(BSTR name) override;
    HRESULT get_text(BSTR* text) override { return E_NOTIMPL; }
    HRESULT put_text(BSTR text) override { return E_NOTIMPL; }
    HRESULT get_typeName(BSTR* typeName) override { return E_NOTIMPL; }
    HRESULT put_typeName(BSTR typeName) override { return E_NOTIMPL; }
    HRESULT get_id(LONG* id) override { return E_NOTIMPL; }
    HRESULT put_id(LONG id) override { return E_NOTIMPL; }
    HRESULT get_selected(VARIANT_BOOL* selected) override { return E_NOTIMPL; }
    HRESULT put_selected(VARIANT_BOOL selected) override { return E_NOTIMPL; }
    HRESULT put_outputText(BSTR text) override { return E_NOTIMPL; }
    HRESULT get_outputText(BSTR* text) override { return E_NOTIMPL; }
    HRESULT get_parent(IQvNYXUIElement** parent) override;
    HRESULT get_relateddata_ptr(std::weak_ptr<CUIJsonDataSet>** relatedData) override;
    HRESULT put_relateddata_ptr(std::shared_ptr<CJsonObject>* data) override { return E_NOTIMPL; }
    HRESULT put_parent(IQvNYXUIElement* parent) override { return E_NOTIMPL; }

private:
    std::wstring m_name;
};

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
