// CHostUIElement: the host's UI element class (CLSID_QvNYXUIElement, "NYX.UIElement").
//
// Invariant: the element holds its related data by a strong reference (m_spRelatedData)
// and hands out the address of m_wpRelatedData, a weak reference to the same object; both
// are empty together. The address stays valid while the element lives. Like every host COM
// object, an element is used on one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "host/HostComObject.h"
#include "host/HostInterfaces.h"

class CHostUIElement : public CHostComObject<IQvNYXUIElement> {
public:
    // The class-table entry (see CHostComObject::CreateInstance).
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object);

    // Texts: a null out pointer gives E_POINTER; a BSTR out is a new string (empty text when
    // never set). Setters copy; a null BSTR sets the empty text.
    HRESULT get_name(BSTR* name) override;
    HRESULT put_name(BSTR name) override;
    HRESULT get_text(BSTR* text) override;
    HRESULT put_text(BSTR text) override;
    HRESULT get_typeName(BSTR* typeName) override;
    HRESULT put_typeName(BSTR typeName) override;
    HRESULT get_id(LONG* id) override;  // 0 until set
    HRESULT put_id(LONG id) override;
    HRESULT get_selected(VARIANT_BOOL* selected) override;  // VARIANT_FALSE until set
    // Any non-zero value selects (stored as VARIANT_TRUE).
    HRESULT put_selected(VARIANT_BOOL selected) override;
    HRESULT put_outputText(BSTR text) override;
    HRESULT get_outputText(BSTR* text) override;
    // The parent element with a new reference, or null (S_OK either way).
    HRESULT get_parent(IQvNYXUIElement** parent) override;
    // Holds one reference on `parent` (null removes it). An element cannot be its own
    // parent (E_INVALIDARG).
    HRESULT put_parent(IQvNYXUIElement* parent) override;
    // *relatedData becomes the address of the element's weak reference to its related data,
    // or null when it has none; E_POINTER for a null argument.
    HRESULT get_relateddata_ptr(std::weak_ptr<CUIJsonDataSet>** relatedData) override;
    // The element shares *data (no copy); null or an empty reference removes the related
    // data, after which a weak reference taken earlier expires unless others hold the data.
    HRESULT put_relateddata_ptr(std::shared_ptr<CJsonObject>* data) override;

    // Objects are made with a count of 0 and destroyed by their last Release only.
    CHostUIElement();

protected:
    ~CHostUIElement() override;

private:
    std::wstring m_name;
    std::wstring m_text;
    std::wstring m_typeName;
    std::wstring m_outputText;
    LONG m_id = 0;
    VARIANT_BOOL m_selected = VARIANT_FALSE;
    CComPtr<IQvNYXUIElement> m_spParent;
    std::shared_ptr<CUIJsonDataSet> m_spRelatedData;
    std::weak_ptr<CUIJsonDataSet> m_wpRelatedData;
};
