// CHostUIElement: texts, identity, selection, parent and related data of one UI element.
#include "host/HostUIElement.h"

// Stores the properties of one UI element and hands them out through COM-style getters and
// setters. Texts are kept as the element's own strings, converted by TextOf on the way in and
// ReturnText on the way out. The parent is held by a counted reference, and related data by a
// shared pointer with a weak one beside it for callers.
CHostUIElement::CHostUIElement() = default;
CHostUIElement::~CHostUIElement() = default;

HRESULT CHostUIElement::Create(IUnknown* outer, REFIID riid, void** object)
{
    return CreateInstance<CHostUIElement>(outer, riid, object);
}

HRESULT CHostUIElement::get_name(BSTR* name) { return ReturnText(m_name, name); }
HRESULT CHostUIElement::put_name(BSTR name)
{
    return Guarded([&] { m_name = TextOf(name); return S_OK; });
}

HRESULT CHostUIElement::get_text(BSTR* text) { return ReturnText(m_text, text); }
HRESULT CHostUIElement::put_text(BSTR text)
{
    return Guarded([&] { m_text = TextOf(text); return S_OK; });
}

HRESULT CHostUIElement::get_typeName(BSTR* typeName) { return ReturnText(m_typeName, typeName); }
HRESULT CHostUIElement::put_typeName(BSTR typeName)
{
    return Guarded([&] { m_typeName = TextOf(typeName); return S_OK; });
}

HRESULT CHostUIElement::get_id(LONG* id)
{
    if (!id) return E_POINTER;
    *id = m_id;
    return S_OK;
}
HRESULT CHostUIElement::put_id(LONG id)
{
    m_id = id;
    return S_OK;
}

HRESULT CHostUIElement::get_selected(VARIANT_BOOL* selected)
{
    if (!selected) return E_POINTER;
    *selected = m_selected;
    return S_OK;
}
HRESULT CHostUIElement::put_selected(VARIANT_BOOL selected)
{
    // Any nonzero input is stored as VARIANT_TRUE, which is -1, so a caller passing 1 reads back
    // -1 and comparisons with VARIANT_TRUE hold.
    m_selected = selected ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CHostUIElement::put_outputText(BSTR text)
{
    return Guarded([&] { m_outputText = TextOf(text); return S_OK; });
}
HRESULT CHostUIElement::get_outputText(BSTR* text) { return ReturnText(m_outputText, text); }

HRESULT CHostUIElement::get_parent(IQvNYXUIElement** parent)
{
    if (!parent) return E_POINTER;
    // CopyTo adds a reference for the caller, and gives null when no parent is set.
    return m_spParent.CopyTo(parent);
}
HRESULT CHostUIElement::put_parent(IQvNYXUIElement* parent)
{
    // An element holding a counted reference on itself would never reach a count of zero.
    if (parent == static_cast<IQvNYXUIElement*>(this)) return E_INVALIDARG;
    m_spParent = parent;
    return S_OK;
}

// Hands out the address of the element's own weak pointer, not a copy. The caller must not delete
// it or use it after the element is gone, and a later put_relateddata_ptr changes what it refers
// to.
HRESULT CHostUIElement::get_relateddata_ptr(std::weak_ptr<CUIJsonDataSet>** relatedData)
{
    if (!relatedData) return E_POINTER;
    *relatedData = m_spRelatedData ? &m_wpRelatedData : nullptr;
    return S_OK;
}

HRESULT CHostUIElement::put_relateddata_ptr(std::shared_ptr<CJsonObject>* data)
{
    // A null argument and a pointer to an empty shared_ptr both mean that the data is removed.
    if (!data || !*data) {
        m_spRelatedData.reset();
        m_wpRelatedData.reset();
        return S_OK;
    }
    // The shared pointer keeps the data alive for as long as the element holds it; the weak one
    // alone would expire once the caller let go. Both are set together so that they refer to the
    // same object.
    m_spRelatedData = *data;
    m_wpRelatedData = m_spRelatedData;
    return S_OK;
}
