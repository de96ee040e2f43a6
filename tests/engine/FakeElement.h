// CFakeElement: a UI element whose related-data answer a test controls, for the paths the
// host's element cannot take (a failing get_relateddata_ptr, a data set that no longer
// exists).
//
// Invariant: reference counted like any COM object; it deletes itself on the last Release.
// Only get_relateddata_ptr is served; every other method answers E_NOTIMPL.
#pragma once

#include <memory>

#include "host/HostInterfaces.h"
#include "platform/ComPtr.h"
#include "tests/support/CountingObject.h"

class CFakeElement final : public nyxtest::CountingObject<IQvNYXUIElement> {
public:
    // A new element holding one reference, which the returned pointer adopts.
    static CComPtr<CFakeElement> Create();

    // get_relateddata_ptr succeeds for the first `successfulCalls` calls and then answers
    // `failure`. Negative `successfulCalls`: it never fails.
    void FailAfter(int successfulCalls, HRESULT failure);
    // The weak reference that get_relateddata_ptr hands out; `hasData` false hands out null.
    void SetRelatedData(const std::weak_ptr<CUIJsonDataSet>& data, bool hasData = true);
    // After `calls` calls of get_relateddata_ptr, the weak reference it hands out (the same
    // object) is made to refer to `data`, as a host that replaces an element's data would.
    void ReplaceDataAfter(int calls, const std::weak_ptr<CUIJsonDataSet>& data);
    int RelatedDataCalls() const { return m_calls; }

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

    HRESULT get_name(BSTR* name) override;
    HRESULT put_name(BSTR name) override;
    HRESULT get_text(BSTR* text) override;
    HRESULT put_text(BSTR text) override;
    HRESULT get_typeName(BSTR* typeName) override;
    HRESULT put_typeName(BSTR typeName) override;
    HRESULT get_id(LONG* id) override;
    HRESULT put_id(LONG id) override;
    HRESULT get_selected(VARIANT_BOOL* selected) override;
    HRESULT put_selected(VARIANT_BOOL selected) override;
    HRESULT put_outputText(BSTR text) override;
    HRESULT get_outputText(BSTR* text) override;
    HRESULT get_parent(IQvNYXUIElement** parent) override;
    HRESULT get_relateddata_ptr(std::weak_ptr<CUIJsonDataSet>** relatedData) override;
    HRESULT put_relateddata_ptr(std::shared_ptr<CJsonObject>* data) override;
    HRESULT put_parent(IQvNYXUIElement* parent) override;

private:
    CFakeElement() = default;
    ~CFakeElement() = default;
    void LastReleased() override { delete this; }

    int m_successfulCalls = -1;
    HRESULT m_failure = E_FAIL;
    int m_calls = 0;
    bool m_hasData = false;
    std::weak_ptr<CUIJsonDataSet> m_data;
    int m_replaceAfter = -1;
    std::weak_ptr<CUIJsonDataSet> m_replacement;
};
