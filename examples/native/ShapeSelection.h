// CShapeSelection: the shapes that one command procedure of the drawing example works on,
// the selected UI elements of the command-parameter object with their related data.
//
// Invariant: built on the calling thread from the host's object list; holds one reference
// on each element and a strong reference on each data set for the length of the call.
#pragma once

#include <vector>

#include "examples/native/ShapeData.h"
#include "host/HostInterfaces.h"
#include "platform/ComPtr.h"

class CShapeSelection {
public:
    // Reads the selected elements of `parameter` (must not be null) into `selection`.
    // Returns 0, or the failing status of the host.
    static HRESULT FromParameter(IQvCmdParameter* parameter, CShapeSelection& selection);

    std::vector<CShapeData>& Shapes() noexcept { return m_vecShapes; }
    // The number of shapes that carry related data.
    std::size_t CountWithData() const noexcept;

private:
    std::vector<CComPtr<IQvNYXUIElement>> m_vecElements;
    std::vector<CShapeData> m_vecShapes;
};
