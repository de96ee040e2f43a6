// CArrHelper: conversion between a VARIANT of UI elements and an element list, through the
// host's object list.
#include "execution/ArrHelper.h"

#include <limits>

#include "host/SelectedElements.h"

namespace {

// Fetches each item of `items` as an object list's get_item hands it out (as IUnknown) and
// queries it for the element interface, as Var2List does through a list, moving the results
// to the end of `elements`. At the first failure the items before it are moved, the rest
// dropped, and its status returned.
HRESULT TakeListedElements(UIElementList& items, UIElementList& elements)
{
    for (auto it = items.begin(); it != items.end(); ++it) {
        CComPtr<IQvNYXUIElement>& item = it->m_T;
        CComPtr<IUnknown> unknown;
        HRESULT hr = item->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
        CComPtr<IQvNYXUIElement> element;
        if (SUCCEEDED(hr)) hr = unknown.QueryInterface(&element);
        if (FAILED(hr)) {
            elements.splice(elements.end(), items, items.begin(), it);
            return hr;
        }
        item = std::move(element);
    }
    elements.splice(elements.end(), items);
    return S_OK;
}

}  // namespace

HRESULT CArrHelper::Var2List(UIElementList& elements, VARIANT& source)
{
    // The host's own object list holds what its loading finds, so that list is not made; any
    // other class is created and asked, as its loading is its own.
    if (NyxCreatesHostObjectList()) {
        UIElementList items;
        const HRESULT hr = NyxLoadObjectListElements(source, items);
        if (FAILED(hr)) return hr;
        return TakeListedElements(items, elements);
    }

    CComPtr<IQvObjectList> objectList;
    HRESULT hr = objectList.CoCreateInstance(CLSID_QvObjectList, nullptr, CLSCTX_ALL);
    if (FAILED(hr)) return hr;
    hr = objectList->load(&source);
    if (FAILED(hr)) return hr;

    LONG size = 0;
    // A loaded list always tells its size; should it fail, size stays 0 and nothing is listed.
    (void)objectList->get_size(&size);
    // The size is taken as unsigned: a negative one lists until an item cannot be fetched.
    return NyxForEachListedElement(objectList, static_cast<ULONG>(size),
                                   [&](CComPtr<IQvNYXUIElement>&& element) { elements.push_back(element); });
}

HRESULT CArrHelper::List2Var(const UIElementList& elements, VARIANT& target)
{
    VariantClear(&target);
    VariantInit(&target);
    if (elements.empty()) return S_OK;
    if (elements.size() > static_cast<size_t>(std::numeric_limits<LONG>::max())) return E_INVALIDARG;

    CComPtr<IQvObjectList> objectList;
    HRESULT hr = objectList.CoCreateInstance(CLSID_QvObjectList, nullptr, CLSCTX_ALL);
    if (FAILED(hr)) return hr;
    hr = objectList->put_size(static_cast<LONG>(elements.size()));
    if (FAILED(hr)) return hr;

    LONG index = 0;
    for (const CComPtr<IQvNYXUIElement>& element : elements) {
        hr = objectList->put_item(index++, element.p);
        if (FAILED(hr)) return hr;
    }
    return objectList->store(&target);
}
