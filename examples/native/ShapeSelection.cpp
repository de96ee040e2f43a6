// CShapeSelection: the shapes that one command procedure of the drawing example works on.
#include "examples/native/ShapeSelection.h"

#include "platform/ScopedVariant.h"

HRESULT CShapeSelection::FromParameter(IQvCmdParameter* parameter, CShapeSelection& selection)
{
    if (!parameter) return E_POINTER;
    CScopedVariant elements;
    HRESULT hr = parameter->get_varUIElements(&elements);
    if (FAILED(hr)) return hr;
    CComPtr<IQvObjectList> list;
    hr = list.CoCreateInstance(CLSID_QvObjectList);
    if (FAILED(hr)) return hr;
    hr = list->load(&elements);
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
        std::weak_ptr<CUIJsonDataSet>* weak = nullptr;
        hr = element->get_relateddata_ptr(&weak);
        if (FAILED(hr)) return hr;
        selection.m_vecShapes.emplace_back(weak ? weak->lock() : nullptr);
        selection.m_vecElements.push_back(element);
    }
    return S_OK;
}

std::size_t CShapeSelection::CountWithData() const noexcept
{
    std::size_t count = 0;
    for (const CShapeData& shape : m_vecShapes)
        if (shape.HasData()) ++count;
    return count;
}
