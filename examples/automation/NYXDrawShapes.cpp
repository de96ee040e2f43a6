// CNYXDrawShapes: the automation class "NYXDraw.Shapes" of the drawing example.
#include "NYXDrawShapes.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "DrawingShape.h"
#include "host/StringHelper.h"
#include "platform/Bstr.h"

namespace {

std::wstring FormatNumber(double value)
{
    // %g keeps six significant digits, so 1234567 reads 1.23457e+06. This affects only the result
    // text; the stored geometry is not rounded.
    wchar_t text[32];
    std::swprintf(text, 32, L"%g", value);
    return text;
}

void SetResultText(IQvCmdParameter* parameter, const std::wstring& text)
{
    CComBSTR value(text);
    parameter->put_resultText(value);
}

std::string Lower(std::string text)
{
    // Only ASCII letters change, whatever the locale, so the bytes of other UTF-8 characters stay
    // intact. "LEFT" and "Left" both match "left".
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A shape with its complete geometry.
struct PlacedShape {
    // Points into the vector given to Placed, which must outlive this entry and must not grow
    // meanwhile. `box` is a copy and keeps the geometry from before any move.
    CDrawingShape* shape;
    CDrawingShape::Box box;
};

std::vector<PlacedShape> Placed(std::vector<CDrawingShape>& shapes)
{
    std::vector<PlacedShape> placed;
    for (CDrawingShape& shape : shapes) {
        CDrawingShape::Box box;
        if (shape.GetBox(box)) placed.push_back({&shape, box});
    }
    return placed;
}

// The setting `name` of the selection: the bound parameters are the same on every shape,
// so the first shape that carries the setting gives it.
std::string Setting(const std::vector<CDrawingShape>& shapes, const char* name)
{
    // An empty text counts as not set, so the search goes on to the next shape. An empty result
    // makes the caller use its default.
    for (const CDrawingShape& shape : shapes) {
        std::string value = shape.GetParameterText(name);
        if (!value.empty()) return Lower(value);
    }
    return std::string();
}

}  // namespace

HRESULT CNYXDrawShapes::Align(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    if (!parameter) return Fail(E_POINTER, L"Align needs the command-parameter object");
    std::vector<CDrawingShape> shapes;
    HRESULT hr = CDrawingShape::ReadSelection(parameter, shapes);
    if (FAILED(hr)) return Fail(hr, L"Align: the selected shapes cannot be read");

    // The setting and the geometries are all checked before the first MoveTo, so a refusal leaves
    // every shape where it was.
    std::string edge = Setting(shapes, "Edge");
    if (edge.empty()) edge = "left";
    const bool horizontal = edge == "left" || edge == "right" || edge == "center";
    if (!horizontal && edge != "top" && edge != "bottom" && edge != "middle")
        return Fail(E_INVALIDARG, L"Align: unknown edge \"" + CStringHelper::UTF8ToUnicode(edge) +
                                      L"\"; use left, right, center, top, bottom or middle");
    std::vector<PlacedShape> placed = Placed(shapes);
    if (placed.empty()) return Fail(E_INVALIDARG, L"Align: no selected shape has a geometry");

    // `low` and `high` are the sides of the common box along the one axis that changes. They start
    // from a real shape, so no artificial limits are needed.
    double low = placed.front().box.x, high = low + placed.front().box.width;
    if (!horizontal) {
        low = placed.front().box.y;
        high = low + placed.front().box.height;
    }
    // With x 10, width 30 and x 50, width 20, the range becomes 10 to 70.
    for (const PlacedShape& p : placed) {
        const double start = horizontal ? p.box.x : p.box.y;
        const double extent = horizontal ? p.box.width : p.box.height;
        low = std::min(low, start);
        high = std::max(high, start + extent);
    }
    for (PlacedShape& p : placed) {
        const double extent = horizontal ? p.box.width : p.box.height;
        // For the range 10 to 70 and widths 30 and 20, "left" gives 10 and 10, "right" gives 40
        // and 50, and "center" gives 25 and 30, which puts both centres at 40.
        double start = low;  // left, top
        if (edge == "right" || edge == "bottom") start = high - extent;
        if (edge == "center" || edge == "middle") start = (low + high - extent) / 2;
        // MoveTo writes both coordinates, so the one that must not change is passed back from the
        // saved box.
        if (horizontal)
            p.shape->MoveTo(start, p.box.y);
        else
            p.shape->MoveTo(p.box.x, start);
    }
    SetResultText(parameter, L"aligned " + std::to_wstring(placed.size()) + L" shape(s) to the " +
                                 CStringHelper::UTF8ToUnicode(edge));
    return S_OK;
}

HRESULT CNYXDrawShapes::Distribute(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    if (!parameter) return Fail(E_POINTER, L"Distribute needs the command-parameter object");
    std::vector<CDrawingShape> shapes;
    HRESULT hr = CDrawingShape::ReadSelection(parameter, shapes);
    if (FAILED(hr)) return Fail(hr, L"Distribute: the selected shapes cannot be read");

    std::string axis = Setting(shapes, "Axis");
    if (axis.empty()) axis = "horizontal";
    const bool horizontal = axis == "horizontal";
    if (!horizontal && axis != "vertical")
        return Fail(E_INVALIDARG, L"Distribute: unknown axis \"" + CStringHelper::UTF8ToUnicode(axis) +
                                      L"\"; use horizontal or vertical");
    std::vector<PlacedShape> placed = Placed(shapes);
    // Counts only shapes with a complete geometry. It also keeps the divisor of the gap at 2 or
    // more.
    if (placed.size() < 3) return Fail(E_INVALIDARG, L"Distribute: select at least three shapes with a geometry");

    auto start = [horizontal](const PlacedShape& p) { return horizontal ? p.box.x : p.box.y; };
    auto extent = [horizontal](const PlacedShape& p) { return horizontal ? p.box.width : p.box.height; };
    // Neighbours are defined by their starting edge. The stable sort keeps shapes with equal
    // starts in selection order, so the result is predictable.
    std::stable_sort(placed.begin(), placed.end(),
                     [&](const PlacedShape& a, const PlacedShape& b) { return start(a) < start(b); });
    const double first = start(placed.front());
    // The far end is the maximum over all shapes, since a long shape that starts early can reach
    // beyond the one that starts last.
    double last = first;
    double total = 0;
    for (const PlacedShape& p : placed) {
        last = std::max(last, start(p) + extent(p));
        total += extent(p);
    }
    // Starts 0, 20 and 90 with extents 10, 30 and 10 give a span of 100 and a total of 50, so the
    // gap is 25 and the new starts are 0, 35 and 90. When the extents add up to more than the
    // span, the gap is negative and neighbours overlap by equal amounts.
    const double gap = (last - first - total) / static_cast<double>(placed.size() - 1);
    double position = first;
    for (PlacedShape& p : placed) {
        if (horizontal)
            p.shape->MoveTo(position, p.box.y);
        else
            p.shape->MoveTo(p.box.x, position);
        // The extent comes from the saved box. After the last shape the row ends at `last`, apart
        // from rounding.
        position += extent(p) + gap;
    }
    // The suffix turns the setting into "horizontally" or "vertically".
    SetResultText(parameter, L"distributed " + std::to_wstring(placed.size()) + L" shape(s) " +
                                 CStringHelper::UTF8ToUnicode(axis) + L"ly with a gap of " + FormatNumber(gap));
    return S_OK;
}

HRESULT CNYXDrawShapes::Describe(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    if (!parameter) return Fail(E_POINTER, L"Describe needs the command-parameter object");
    std::vector<CDrawingShape> shapes;
    HRESULT hr = CDrawingShape::ReadSelection(parameter, shapes);
    if (FAILED(hr)) return Fail(hr, L"Describe: the selected shapes cannot be read");

    std::wstring text = std::to_wstring(shapes.size()) + L" shape(s)";
    // The colon comes before the first shape only and semicolons before the others, so an empty
    // selection reads just "0 shape(s)".
    const wchar_t* separator = L": ";
    for (const CDrawingShape& shape : shapes) {
        text += separator + shape.Label();
        separator = L"; ";
        CDrawingShape::Box box;
        if (shape.GetBox(box))
            text += L" at (" + FormatNumber(box.x) + L", " + FormatNumber(box.y) + L") size " +
                    FormatNumber(box.width) + L" x " + FormatNumber(box.height);
        else
            text += L" (no geometry)";
    }
    SetResultText(parameter, text);
    return S_OK;
}
