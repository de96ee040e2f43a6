// CDrawingShape: one selected shape of the drawing example.
#include "DrawingShape.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "host/StringHelper.h"
#include "platform/Bstr.h"
#include "host/SelectedElements.h"

namespace {

// Whole numbers stay integers in the data, as the files write them.
void SetNumber(JsonValue& target, double value)
{
    // The range test must come before the cast, because converting a double beyond the range of
    // int64_t is undefined. Below 9.0e15, which is under 2^53, a double holds every whole number
    // exactly. So 12.0 is stored as 12, while 12.5 stays a double.
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.0e15)
        target.SetInt64(static_cast<std::int64_t>(value));
    else
        target.SetDouble(value);
}

}  // namespace

CDrawingShape::CDrawingShape(CComPtr<IQvNYXUIElement> element, std::shared_ptr<CJsonObject> data)
    : m_spElement(std::move(element)), m_spData(std::move(data))
{
}

HRESULT CDrawingShape::ReadSelection(IQvCmdParameter* parameter, std::vector<CDrawingShape>& shapes)
{
    std::vector<CComPtr<IQvNYXUIElement>> elements;
    const HRESULT hr = NyxGetSelectedElements(parameter, elements);
    if (FAILED(hr)) return hr;
    // Appending starts only once the whole list has been read, so a failure leaves `shapes` as it
    // was.
    for (const CComPtr<IQvNYXUIElement>& element : elements) shapes.emplace_back(element, NyxLockRelatedData(element));
    return S_OK;
}

JsonValue* CDrawingShape::FindObject(const char* className) const
{
    // No data, no such member and a member that is not an object all give null. The result points
    // into the shared data, not a copy, which is how MoveTo changes the shape through it.
    if (!HasData()) return nullptr;
    JsonValue* object = CJsonObject::FindMember(*m_spData->GetValue(), className);
    return object && object->IsObject() ? object : nullptr;
}

std::wstring CDrawingShape::Label() const
{
    if (!HasData()) {
        CComBSTR name;
        if (m_spElement) m_spElement->get_name(&name);
        return name.IsEmpty() ? std::wstring(L"(no data)") : name.ToWString();
    }
    // A member of another type counts as missing: Type "Rectangle" with the number 7 as Id gives
    // "Rectangle ?".
    auto text = [this](const char* property, const char* fallback) {
        JsonValue* shape = FindObject("Shape");
        const JsonValue* value = shape ? CJsonObject::FindMember(*shape, property) : nullptr;
        return CStringHelper::UTF8ToUnicode(value && value->IsString()
                                                ? std::string(value->GetString(), value->GetStringLength())
                                                : std::string(fallback));
    };
    return text("Type", "Shape") + L" " + text("Id", "?");
}

bool CDrawingShape::GetBox(Box& box) const
{
    JsonValue* geometry = FindObject("Geometry");
    if (!geometry) return false;
    // Filled apart from `box`, so the caller's box is unchanged when a later number turns out to
    // be missing.
    Box read;
    const std::pair<const char*, double*> targets[] = {
        {"X", &read.x}, {"Y", &read.y}, {"Width", &read.width}, {"Height", &read.height}};
    for (const auto& [name, target] : targets) {
        const JsonValue* value = CJsonObject::FindMember(*geometry, name);
        if (!value || !value->IsNumber()) return false;
        *target = value->GetDouble();
    }
    box = read;
    return true;
}

bool CDrawingShape::MoveTo(double x, double y)
{
    JsonValue* geometry = FindObject("Geometry");
    if (!geometry) return false;
    // New members must come from the allocator of the document that owns the geometry, so that
    // they live as long as it does.
    auto& allocator = m_spData->GetDocument()->GetAllocator();
    const std::pair<const char*, double> values[] = {{"X", x}, {"Y", y}};
    for (const auto& [name, value] : values) {
        JsonValue* member = CJsonObject::FindMember(*geometry, name);
        if (!member) {
            geometry->AddMember(JsonValue(name, allocator), JsonValue(0), allocator);
            // Looked up after the addition, which appends at the end and may move the members in
            // memory. The 0 is only a placeholder that SetNumber overwrites.
            member = &(geometry->MemberEnd() - 1)->value;
        }
        SetNumber(*member, value);
    }
    return true;
}

std::string CDrawingShape::GetParameterText(const char* name) const
{
    JsonValue* parameters = FindObject("ExtParameter");
    const JsonValue* value = parameters ? CJsonObject::FindMember(*parameters, name) : nullptr;
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}
