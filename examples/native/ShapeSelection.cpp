// CShapeSelection: the shapes that one command procedure of the drawing example works on.
#include "examples/native/ShapeSelection.h"

#include "host/SelectedElements.h"

// Turns the host's element list into two vectors filled in step, so an index names the same
// element in both; a failed host call returns before anything is appended.
HRESULT CShapeSelection::FromParameter(IQvCmdParameter* parameter, CShapeSelection& selection)
{
    std::vector<CComPtr<IQvNYXUIElement>> elements;
    const HRESULT hr = NyxGetSelectedElements(parameter, elements);
    if (FAILED(hr)) return hr;
    for (const CComPtr<IQvNYXUIElement>& element : elements) {
        selection.m_vecShapes.emplace_back(NyxLockRelatedData(element));
        selection.m_vecElements.push_back(element);
    }
    return S_OK;
}

std::size_t CShapeSelection::CountWithData() const noexcept
{
    // Elements whose data is absent or not an object keep their entry in Shapes() but are not
    // counted.
    std::size_t count = 0;
    for (const CShapeData& shape : m_vecShapes)
        if (shape.HasData()) ++count;
    return count;
}
