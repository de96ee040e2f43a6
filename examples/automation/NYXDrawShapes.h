// CNYXDrawShapes: the automation class "NYXDraw.Shapes" of the drawing example, which
// aligns, distributes and describes the selected shapes through their related data.
//
// Invariant: every method works on the selected elements of the command-parameter object
// (the element argument is not used) and reads its settings from the bound "ExtParameter";
// a refused call changes no shape.
#pragma once

#include "host/AutomationObject.h"

class CNYXDrawShapes : public CNyxAutomationObject<CNYXDrawShapes> {
public:
    // {6F1B7C3E-2D48-4E59-A1B6-7C8D9E0F1A2B}
    static constexpr CLSID kClassId =
        MakeGuid(0x6F1B7C3E, 0x2D48, 0x4E59, 0xA1, 0xB6, 0x7C, 0x8D, 0x9E, 0x0F, 0x1A, 0x2B);
    static constexpr const wchar_t* kProgId = L"NYXDraw.Shapes";
    static NyxAutomationMethodList<CNYXDrawShapes> Methods()
    {
        static const NyxAutomationMethod<CNYXDrawShapes> methods[] = {
            {L"Align", &CNYXDrawShapes::Align},
            {L"Distribute", &CNYXDrawShapes::Distribute},
            {L"Describe", &CNYXDrawShapes::Describe},
        };
        return methods;
    }

    // Lines the shapes up along "Edge": "left" (the default), "right" or "center" move them
    // horizontally, "top", "bottom" or "middle" vertically, to the edge or centre of the
    // box around them all. Shapes without a complete "Geometry" are left alone. Fails with
    // E_INVALIDARG for another edge or when no shape has a geometry; the result text says
    // how many shapes were aligned.
    HRESULT Align(IQvNYXUIElement* element, IQvCmdParameter* parameter);
    // Spaces the shapes evenly along "Axis", "horizontal" (the default) or "vertical": the
    // outermost two stay, the others move so that the gaps between neighbours are equal.
    // Fails with E_INVALIDARG for another axis or fewer than three shapes with a geometry.
    HRESULT Distribute(IQvNYXUIElement* element, IQvCmdParameter* parameter);
    // Sets the result text to a description of the selection, for example
    // "2 shape(s): Rectangle r1 at (10, 20) size 30 x 40; Ellipse e1 (no geometry)".
    HRESULT Describe(IQvNYXUIElement* element, IQvCmdParameter* parameter);
};
