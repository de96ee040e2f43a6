// CArrHelper: conversion between a VARIANT of UI elements and an element list, through the
// host's object list.
#include "execution/ArrHelper.h"

#include <limits>

#include "host/SelectedElements.h"

HRESULT CArrHelper::Var2List(UIElementList& elements, VARIANT& source)
{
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
