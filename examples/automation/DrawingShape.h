// CDrawingShape: one selected shape of the drawing example as the automation server sees
// it: the host's UI element and its related data, with the "Shape" and "Geometry" classes
// and the bound "ExtParameter" settings.
//
// Invariant: holds one reference on the element and a strong reference on the data set for
// as long as it lives, which is the length of one automation call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/HostInterfaces.h"
#include "host/JsonObject.h"
#include "platform/ComPtr.h"

class CDrawingShape {
public:
    // Position and size, "Geometry"."X", "Y", "Width" and "Height".
    struct Box {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };

    // `data` may be empty: a shape without related data.
    CDrawingShape(CComPtr<IQvNYXUIElement> element, std::shared_ptr<CJsonObject> data);

    // Appends the selected shapes of `parameter` (must not be null), in the host's order.
    // Returns 0, or the failing status of the host's object list.
    static HRESULT ReadSelection(IQvCmdParameter* parameter, std::vector<CDrawingShape>& shapes);

    bool HasData() const noexcept { return m_spData && m_spData->IsObject(); }
    // "Type Id" from "Shape" ("Shape ?" for missing members), or the element's name when
    // the shape has no data.
    std::wstring Label() const;
    // The complete geometry; false when one of the four numbers is missing.
    bool GetBox(Box& box) const;
    // Writes "Geometry"."X" and "Y"; false when the shape has no "Geometry" object.
    bool MoveTo(double x, double y);
    // The text of "ExtParameter".`name`; empty when absent or not a text.
    std::string GetParameterText(const char* name) const;

private:
    JsonValue* FindObject(const char* className) const;

    CComPtr<IQvNYXUIElement> m_spElement;
    std::shared_ptr<CJsonObject> m_spData;
};
