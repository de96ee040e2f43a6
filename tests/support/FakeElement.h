// CFakeElement: the one test stand-in of the host's UI element (IQvNYXUIElement), with a name
// and a related-data answer that a test controls: data, none, a data set that no longer
// exists, a failing call after a number of calls, data replaced after a number of calls.
//
// Invariant: references are counted as CountingObject counts them. An element on the stack
// never deletes itself; one made by Create() deletes itself on its last Release. Only the
// name, the parent (always none) and get_relateddata_ptr are served; every other property
// answers E_NOTIMPL, and the dispatch part has no type information.
#pragma once

#include <memory>
#include <string>

#include "host/HostInterfaces.h"
#include "platform/ComPtr.h"
#include "tests/support/CountingObject.h"

namespace nyxtest {

class CFakeElement final : public CountingObject<IQvNYXUIElement> {
public:
    // An element owned by the test (its one reference is the test's), with no related data.
    explicit CFakeElement(std::wstring name = std::wstring());
    ~CFakeElement() = default;
    CFakeElement(const CFakeElement&) = delete;
    CFakeElement& operator=(const CFakeElement&) = delete;

    // A new element on the heap holding one reference, which the returned pointer adopts.
    static CComPtr<CFakeElement> Create(std::wstring name = std::wstring());

    // The weak reference that get_relateddata_ptr hands out; `hasData` false hands out null.
    void SetRelatedData(const std::weak_ptr<CUIJsonDataSet>& data, bool hasData = true);
    // get_relateddata_ptr succeeds for the first `successfulCalls` calls and then answers
    // `failure`. Negative `successfulCalls`: it never fails (the default).
    void FailAfter(int successfulCalls, HRESULT failure);
    // After `calls` calls of get_relateddata_ptr, the weak reference it hands out (the same
    // object) is made to refer to `data`, as a host that replaces an element's data would.
    void ReplaceDataAfter(int calls, const std::weak_ptr<CUIJsonDataSet>& data);
    // How often get_relateddata_ptr was called, failed calls included.
    int RelatedDataCalls() const { return m_nCalls; }

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT get_name(BSTR* name) override;
    HRESULT put_name(BSTR name) override;
    HRESULT get_text(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_text(BSTR) override { return E_NOTIMPL; }
    HRESULT get_typeName(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_typeName(BSTR) override { return E_NOTIMPL; }
    HRESULT get_id(LONG*) override { return E_NOTIMPL; }
    HRESULT put_id(LONG) override { return E_NOTIMPL; }
    HRESULT get_selected(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_selected(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT put_outputText(BSTR) override { return E_NOTIMPL; }
    HRESULT get_outputText(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_parent(IQvNYXUIElement** parent) override;
    HRESULT get_relateddata_ptr(std::weak_ptr<CUIJsonDataSet>** relatedData) override;
    HRESULT put_relateddata_ptr(std::shared_ptr<CJsonObject>*) override { return E_NOTIMPL; }
    HRESULT put_parent(IQvNYXUIElement*) override { return E_NOTIMPL; }

private:
    void LastReleased() override;

    std::wstring m_strName;
    bool m_bOwnsItself = false;
    int m_nSuccessfulCalls = -1;
    HRESULT m_hrFailure = E_FAIL;
    int m_nCalls = 0;
    bool m_bHasData = false;
    std::weak_ptr<CUIJsonDataSet> m_wpData;
    int m_nReplaceAfter = -1;
    std::weak_ptr<CUIJsonDataSet> m_wpReplacement;
};

}  // namespace nyxtest
