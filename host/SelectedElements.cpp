// Reading a command's selection through the host's object list.
#include "host/SelectedElements.h"

#include "platform/ScopedVariant.h"

HRESULT NyxGetSelectedElements(IQvCmdParameter* parameter, std::vector<CComPtr<IQvNYXUIElement>>& elements)
{
    if (!parameter) return E_POINTER;
    CScopedVariant selection;
    HRESULT hr = parameter->get_varUIElements(&selection);
    if (FAILED(hr)) return hr;
    CComPtr<IQvObjectList> list;
    hr = list.CoCreateInstance(CLSID_QvObjectList);
    if (FAILED(hr)) return hr;
    hr = list->load(&selection);
    if (FAILED(hr)) return hr;
    LONG size = 0;
    hr = list->get_size(&size);
    if (FAILED(hr)) return hr;
    for (LONG i = 0; i < size; ++i) {
        CComPtr<IUnknown> item;
        hr = list->get_item(i, &item);
        if (FAILED(hr)) return hr;
        CComPtr<IQvNYXUIElement> element;
        hr = item.QueryInterface(&element);
        if (FAILED(hr)) return hr;
        elements.push_back(element);
    }
    return S_OK;
}

std::shared_ptr<CUIJsonDataSet> NyxLockRelatedData(IQvNYXUIElement* element)
{
    if (!element) return nullptr;
    std::weak_ptr<CUIJsonDataSet>* related = nullptr;
    if (FAILED(element->get_relateddata_ptr(&related)) || !related) return nullptr;
    return related->lock();
}
