// Counting fakes of the host's UI element and command parameter: objects owned by the test
// (on its stack) whose AddRef and Release only count, so a test can see that every reference
// taken during a call was given back.
//
// Invariant: a fake starts with the one reference of its owner; References() is 1 again
// when everybody else has released theirs, and Release never deletes.
#pragma once

#include <string>
#include <utility>

#include "host/HostInterfaces.h"

// The counting IUnknown part, for interface I (which derives from IDispatch).
template <class I>
class CountingObject : public I {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IidOf<I>()) {
            *object = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override
    {
        ++m_references;
        if (m_references > m_peak) m_peak = m_references;
        return m_references;
    }
    ULONG Release() override
    {
        if (m_references == 0) ++m_overReleases;
        else --m_references;
        return m_references;
    }
    HRESULT GetTypeInfoCount(UINT* count) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    ULONG References() const { return m_references; }
    // The highest count seen; more than 1 shows that someone took a reference.
    ULONG Peak() const { return m_peak; }
    // Releases beyond the references that were taken.
    int OverReleases() const { return m_overReleases; }

protected:
    CountingObject() = default;
    ~CountingObject() = default;

private:
    ULONG m_references = 1;
    ULONG m_peak = 1;
    int m_overReleases = 0;
};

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
