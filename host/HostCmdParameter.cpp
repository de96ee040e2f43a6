// CHostCmdParameter: the parameter object of one command run.
#include "host/HostCmdParameter.h"

#include "host/HostObjectList.h"

// A new object has empty texts, no parent, a result of 0 and no element list; the element getters
// treat the null list as "no elements".
CHostCmdParameter::CHostCmdParameter() = default;
CHostCmdParameter::~CHostCmdParameter() = default;

HRESULT CHostCmdParameter::Create(IUnknown* outer, REFIID riid, void** object)
{
    return CreateInstance<CHostCmdParameter>(outer, riid, object);
}

HRESULT CHostCmdParameter::get_commandName(BSTR* name) { return ReturnText(m_commandName, name); }
HRESULT CHostCmdParameter::put_commandName(BSTR name)
{
    // Copying the text can throw when memory runs out, so it runs inside Guarded and not directly
    // in the COM method.
    return Guarded([&] { m_commandName = TextOf(name); return S_OK; });
}

HRESULT CHostCmdParameter::get_parentElement(IQvNYXUIElement** parent)
{
    if (!parent) return E_POINTER;
    return m_spParent.CopyTo(parent);
}
HRESULT CHostCmdParameter::put_parentElement(IQvNYXUIElement* parent)
{
    // The smart pointer takes a reference on the new parent and releases the former one.
    m_spParent = parent;
    return S_OK;
}

HRESULT CHostCmdParameter::get_resultText(BSTR* text) { return ReturnText(m_resultText, text); }
HRESULT CHostCmdParameter::put_resultText(BSTR text)
{
    return Guarded([&] { m_resultText = TextOf(text); return S_OK; });
}

HRESULT CHostCmdParameter::get_elementCount(LONG* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    if (!m_spElements) return S_OK;
    return m_spElements->get_size(count);
}

HRESULT CHostCmdParameter::get_element(LONG index, IQvNYXUIElement** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    if (!m_spElements) return E_BOUNDS;
    CComPtr<IUnknown> item;
    HRESULT hr = m_spElements->get_item(index, &item);
    if (FAILED(hr)) return hr;
    // The query gives the caller its own reference, while `item` drops its one on return. An
    // element without this interface yields the query's failure code.
    return item->QueryInterface(IID_IQvNYXUIElement, reinterpret_cast<void**>(element));
}

HRESULT CHostCmdParameter::get_varUIElements(VARIANT* elements)
{
    if (!elements) return E_POINTER;
    LONG count = 0;
    // Without a list the count stays 0, so a missing list and an empty one both end as VT_EMPTY.
    if (m_spElements) m_spElements->get_size(&count);
    if (count == 0) {
        VariantClear(elements);
        return S_OK;
    }
    return m_spElements->store(elements);
}

HRESULT CHostCmdParameter::put_varUIElements(VARIANT elements)
{
    // Loading goes into a fresh list, and m_spElements is replaced only after it succeeded;
    // loading into the current list could lose the old elements on failure.
    CComPtr<CHostObjectList> list;
    HRESULT hr = MakeInstance(list);
    if (FAILED(hr)) return hr;
    hr = list->load(&elements);
    if (FAILED(hr)) return hr;
    m_spElements = list;
    return S_OK;
}

HRESULT CHostCmdParameter::get_executionResult(LONG* result)
{
    if (!result) return E_POINTER;
    *result = m_executionResult;
    return S_OK;
}
HRESULT CHostCmdParameter::put_executionResult(LONG result)
{
    m_executionResult = result;
    return S_OK;
}
