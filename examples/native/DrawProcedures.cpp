// The native procedures of the drawing example (libNYXDrawProcs.so): command procedures
// that move, recolour, group, lock, align and restyle the selected shapes by changing their
// related data, one JSON procedure and one batch procedure.
//
// Command procedures take the UI element of the call (unused: they work on every selected
// element of the command-parameter object) and the parameter object; they read their
// settings from the "ExtParameter" object that the executor binds from the body's
// "Parameter", and report what they did as the parameter's result text.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include "examples/native/ShapeData.h"
#include "examples/native/ShapeSelection.h"
#include "host/HostInterfaces.h"
#include "host/StringHelper.h"
#include "platform/Bstr.h"

#define NYXDRAW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void SetResultText(IQvCmdParameter* parameter, const std::string& text)
{
    CComBSTR value(CStringHelper::UTF8ToUnicode(text));
    parameter->put_resultText(value);
}

// Reports a refused call: the result text says why, the status says that it failed.
HRESULT Refuse(IQvCmdParameter* parameter, const std::string& text)
{
    SetResultText(parameter, text);
    return E_INVALIDARG;
}

std::string FormatNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A JSON number: whole numbers as integers, as the data files write them.
JsonValue NumberValue(double value)
{
    JsonValue number;
    if (std::floor(value) == value && std::fabs(value) < 9.0e15)
        number.SetInt64(static_cast<std::int64_t>(value));
    else
        number.SetDouble(value);
    return number;
}

// A number parameter of the shape's binding; `fallback` when absent, false when present but
// not a number.
bool NumberParameter(const CShapeData& shape, const char* name, double fallback, double& value)
{
    const JsonValue* found = shape.GetParameter(name);
    if (!found) { value = fallback; return true; }
    if (!found->IsNumber()) return false;
    value = found->GetDouble();
    return true;
}

std::string TextParameter(const CShapeData& shape, const char* name)
{
    const JsonValue* found = shape.GetParameter(name);
    return found && found->IsString() ? std::string(found->GetString(), found->GetStringLength()) : std::string();
}

// "#rrggbb" in lower case from "#rgb" or "#rrggbb" in either case; false for anything else.
bool NormalizeColour(const std::string& text, std::string& colour)
{
    if (text.empty() || text[0] != '#') return false;
    std::string digits = text.substr(1);
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6) return false;
    for (char& c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    colour = "#" + digits;
    return true;
}

// Runs `body` on the selection of `parameter`, after reading it.
template <class Body>
HRESULT WithSelection(IQvCmdParameter* parameter, Body body)
{
    if (!parameter) return E_POINTER;
    CShapeSelection selection;
    HRESULT hr = CShapeSelection::FromParameter(parameter, selection);
    if (FAILED(hr)) return hr;
    return body(selection);
}

}  // namespace

// Moves every selected shape by ("DX", "DY"), numbers, 0 when absent.
NYXDRAW_EXPORT HRESULT MoveShapes(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return WithSelection(parameter, [&](CShapeSelection& selection) {
        std::size_t moved = 0;
        double dx = 0, dy = 0;
        for (CShapeData& shape : selection.Shapes()) {
            double x = 0, y = 0;
            if (!shape.GetNumber("Geometry", "X", x) || !shape.GetNumber("Geometry", "Y", y)) continue;
            if (!NumberParameter(shape, "DX", 0, dx) || !NumberParameter(shape, "DY", 0, dy))
                return Refuse(parameter, "MoveShapes: the parameters DX and DY must be numbers");
            shape.SetNumber("Geometry", "X", x + dx);
            shape.SetNumber("Geometry", "Y", y + dy);
            ++moved;
        }
        SetResultText(parameter, "moved " + std::to_string(moved) + " shape(s) by (" + FormatNumber(dx) + ", " +
                                     FormatNumber(dy) + ")");
        return S_OK;
    });
}

// Sets "Style"."Fill" (and "Stroke" when given) of every selected shape; colours are "#rgb"
// or "#rrggbb".
NYXDRAW_EXPORT HRESULT RecolourShapes(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return WithSelection(parameter, [&](CShapeSelection& selection) {
        std::size_t recoloured = 0;
        std::string fill;
        for (CShapeData& shape : selection.Shapes()) {
            if (!shape.HasData()) continue;
            if (!NormalizeColour(TextParameter(shape, "Fill"), fill))
                return Refuse(parameter, "RecolourShapes: the parameter Fill must be a colour such as #d62728");
            shape.SetText("Style", "Fill", fill);
            std::string stroke;
            if (NormalizeColour(TextParameter(shape, "Stroke"), stroke)) shape.SetText("Style", "Stroke", stroke);
            ++recoloured;
        }
        SetResultText(parameter, "recoloured " + std::to_string(recoloured) + " shape(s) to " + fill);
        return S_OK;
    });
}

// Puts the selected shapes (at least two) into one group named after the first of them.
NYXDRAW_EXPORT HRESULT GroupShapes(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return WithSelection(parameter, [&](CShapeSelection& selection) {
        if (selection.CountWithData() < 2) return Refuse(parameter, "GroupShapes: select at least two shapes");
        std::string group;
        std::string members;
        for (CShapeData& shape : selection.Shapes()) {
            if (!shape.HasData()) continue;
            if (group.empty()) group = "group-" + shape.GetText("Shape", "Id", "shape");
            shape.SetText("Shape", "Group", group);
            members += (members.empty() ? "" : ", ") + shape.GetText("Shape", "Id", "?");
        }
        SetResultText(parameter, "grouped " + members + " as " + group);
        return S_OK;
    });
}

// Takes the selected shapes out of their groups.
NYXDRAW_EXPORT HRESULT UngroupShapes(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return WithSelection(parameter, [&](CShapeSelection& selection) {
        std::size_t ungrouped = 0;
        for (CShapeData& shape : selection.Shapes()) {
            if (shape.GetText("Shape", "Group").empty()) continue;
            shape.Remove("Shape", "Group");
            ++ungrouped;
        }
        SetResultText(parameter, "ungrouped " + std::to_string(ungrouped) + " shape(s)");
        return S_OK;
    });
}

// Sets "Shape"."Locked" of every selected shape to the parameter "Locked", "true" or "false".
NYXDRAW_EXPORT HRESULT SetLocked(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return WithSelection(parameter, [&](CShapeSelection& selection) {
        std::size_t changed = 0;
        std::string locked;
        for (CShapeData& shape : selection.Shapes()) {
            if (!shape.HasData()) continue;
            locked = TextParameter(shape, "Locked");
            if (locked != "true" && locked != "false")
                return Refuse(parameter, "SetLocked: the parameter Locked must be \"true\" or \"false\"");
            shape.SetText("Shape", "Locked", locked);
            ++changed;
        }
        SetResultText(parameter, std::string(locked == "true" ? "locked " : "unlocked ") + std::to_string(changed) +
                                     " shape(s)");
        return S_OK;
    });
}

// Moves the selected shapes to the left edge of the leftmost of them.
NYXDRAW_EXPORT HRESULT AlignLeft(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return WithSelection(parameter, [&](CShapeSelection& selection) {
        double left = HUGE_VAL;
        for (CShapeData& shape : selection.Shapes()) {
            double x = 0;
            if (shape.GetNumber("Geometry", "X", x)) left = std::min(left, x);
        }
        if (left == HUGE_VAL) return Refuse(parameter, "AlignLeft: no selected shape has a position");
        std::size_t aligned = 0;
        for (CShapeData& shape : selection.Shapes()) {
            double x = 0;
            if (!shape.GetNumber("Geometry", "X", x)) continue;
            shape.SetNumber("Geometry", "X", left);
            ++aligned;
        }
        SetResultText(parameter, "aligned " + std::to_string(aligned) + " shape(s) at x = " + FormatNumber(left));
        return S_OK;
    });
}

// Rounds position and size of the selected shapes to the parameter "Grid" (a number > 0).
NYXDRAW_EXPORT HRESULT SnapToGrid(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return WithSelection(parameter, [&](CShapeSelection& selection) {
        std::size_t snapped = 0;
        double grid = 10;
        for (CShapeData& shape : selection.Shapes()) {
            if (!shape.HasData()) continue;
            if (!NumberParameter(shape, "Grid", 10, grid) || !(grid > 0))
                return Refuse(parameter, "SnapToGrid: the parameter Grid must be a number above 0");
            for (const char* property : {"X", "Y", "Width", "Height"}) {
                double value = 0;
                if (shape.GetNumber("Geometry", property, value))
                    shape.SetNumber("Geometry", property, std::round(value / grid) * grid);
            }
            ++snapped;
        }
        SetResultText(parameter, "snapped " + std::to_string(snapped) + " shape(s) to a grid of " + FormatNumber(grid));
        return S_OK;
    });
}

// Moves the selected shapes one step back: "Shape"."Z", a three-digit text ("007"), goes down
// by one, and not below "000".
NYXDRAW_EXPORT HRESULT SendBackward(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return WithSelection(parameter, [&](CShapeSelection& selection) {
        std::size_t moved = 0;
        for (CShapeData& shape : selection.Shapes()) {
            const std::string z = shape.GetText("Shape", "Z");
            if (z.size() != 3 || !std::all_of(z.begin(), z.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const int level = std::stoi(z);
            if (level == 0) continue;
            char text[16];
            std::snprintf(text, sizeof text, "%03d", level - 1);
            shape.SetText("Shape", "Z", text);
            ++moved;
        }
        SetResultText(parameter, "sent " + std::to_string(moved) + " shape(s) backward");
        return S_OK;
    });
}

// Sets "Text"."Weight" of the selected text shapes to the parameter "Weight".
NYXDRAW_EXPORT HRESULT SetTextStyle(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return WithSelection(parameter, [&](CShapeSelection& selection) {
        std::size_t styled = 0;
        std::string weight;
        for (CShapeData& shape : selection.Shapes()) {
            if (shape.GetText("Shape", "Type") != "Text") continue;
            weight = TextParameter(shape, "Weight");
            if (weight.empty()) return Refuse(parameter, "SetTextStyle: the parameter Weight must be a text");
            shape.SetText("Text", "Weight", weight);
            ++styled;
        }
        SetResultText(parameter, "set " + std::to_string(styled) + " text(s) to " + (weight.empty() ? "?" : weight));
        return S_OK;
    });
}

// Stops the command (execution result 3) when no selected element carries data; the
// procedures after it then do not run.
NYXDRAW_EXPORT HRESULT StopIfEmpty(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return WithSelection(parameter, [&](CShapeSelection& selection) {
        if (selection.CountWithData() != 0) return S_OK;
        SetResultText(parameter, "nothing selected: the command stops here");
        return parameter->put_executionResult(NYX_EXECUTION_RESULT_STOP);
    });
}

// Describes the selection in the result text.
NYXDRAW_EXPORT HRESULT DescribeSelection(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return WithSelection(parameter, [&](CShapeSelection& selection) {
        std::string text = std::to_string(selection.Shapes().size()) + " selected";
        const char* separator = ": ";
        for (const CShapeData& shape : selection.Shapes()) {
            text += separator + shape.Describe();
            separator = ", ";
        }
        SetResultText(parameter, text);
        return S_OK;
    });
}

// JSON procedure: the bounding box of input "Shapes" (an array of shape data with
// "Geometry"), written to the output as {"Count": N, "Bounds": {"X", "Y", "Width",
// "Height"}}. E_INVALIDARG when no shape has a complete geometry.
NYXDRAW_EXPORT HRESULT ShapeBounds(CJsonObject* input, CJsonObject* output)
{
    if (!input || !input->IsObject()) return E_INVALIDARG;
    JsonValue* shapes = CJsonObject::FindMember(*input->GetValue(), "Shapes");
    if (!shapes || !shapes->IsArray()) return E_INVALIDARG;
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    int count = 0;
    for (JsonValue& item : shapes->GetArray()) {
        if (!item.IsObject()) continue;
        JsonValue* geometry = CJsonObject::FindMember(item, "Geometry");
        if (!geometry || !geometry->IsObject()) continue;
        double box[4];
        bool complete = true;
        const char* names[4] = {"X", "Y", "Width", "Height"};
        for (int i = 0; i < 4; ++i) {
            JsonValue* value = CJsonObject::FindMember(*geometry, names[i]);
            complete = complete && value && value->IsNumber();
            box[i] = complete ? value->GetDouble() : 0;
        }
        if (!complete) continue;
        left = std::min(left, box[0]);
        top = std::min(top, box[1]);
        right = std::max(right, box[0] + box[2]);
        bottom = std::max(bottom, box[1] + box[3]);
        ++count;
    }
    if (count == 0) return E_INVALIDARG;
    if (!output) return S_OK;

    JsonDocument* document = output->GetDocument();
    JsonValue* root = output->GetValue();
    if (!document || !root) return E_POINTER;
    auto& allocator = document->GetAllocator();
    JsonValue bounds(rapidjson::kObjectType);
    bounds.AddMember("X", NumberValue(left), allocator);
    bounds.AddMember("Y", NumberValue(top), allocator);
    bounds.AddMember("Width", NumberValue(right - left), allocator);
    bounds.AddMember("Height", NumberValue(bottom - top), allocator);
    root->SetObject();
    root->AddMember("Count", count, allocator);
    root->AddMember("Bounds", bounds, allocator);
    return S_OK;
}

// Batch procedure: writes "Style"."Fill" and "Stroke" of every data set as "#rrggbb" in
// lower case. E_INVALIDARG at the first colour that is not "#rgb" or "#rrggbb"; the data
// sets before it stay normalised.
NYXDRAW_EXPORT HRESULT NormalizeColours(std::list<std::shared_ptr<CUIJsonDataSet>>* dataSets)
{
    if (!dataSets) return E_POINTER;
    for (const std::shared_ptr<CUIJsonDataSet>& set : *dataSets) {
        CShapeData shape(set);
        for (const char* property : {"Fill", "Stroke"}) {
            const std::string text = shape.GetText("Style", property);
            if (text.empty()) continue;
            std::string colour;
            if (!NormalizeColour(text, colour)) return E_INVALIDARG;
            shape.SetText("Style", property, colour);
        }
    }
    return S_OK;
}
