// CShapeData: the related data of one shape of the drawing example.
#include "examples/native/ShapeData.h"

#include <cmath>
#include <limits>

// Reads and writes values two levels deep in a shared JSON object: a class object under the root
// and a property inside it. Readers go through FindProperty and FindClass and stop at the first
// missing level, while the setters go through FindOrAddClass and then overwrite or append the
// member. New names and strings are copied with the document's own allocator. The pointers handed
// around point into the tree, so adding or removing members can invalidate them.
JsonValue* CShapeData::FindClass(const char* className) const
{
    if (!HasData()) return nullptr;
    JsonValue* object = CJsonObject::FindMember(*m_spData->GetValue(), className);
    return object && object->IsObject() ? object : nullptr;
}

JsonValue* CShapeData::FindOrAddClass(const char* className)
{
    if (!HasData()) return nullptr;
    JsonValue& root = *m_spData->GetValue();
    if (JsonValue* existing = CJsonObject::FindMember(root, className))
        return existing->IsObject() ? existing : nullptr;
    auto& allocator = m_spData->GetDocument()->GetAllocator();
    root.AddMember(JsonValue(className, allocator), JsonValue(rapidjson::kObjectType), allocator);
    // AddMember appends, so the new class object is the last member; its address is taken after
    // the call because growing the root can move its members.
    return &(root.MemberEnd() - 1)->value;
}

JsonValue* CShapeData::FindProperty(const char* className, const char* property) const
{
    JsonValue* object = FindClass(className);
    return object ? CJsonObject::FindMember(*object, property) : nullptr;
}

std::string CShapeData::GetText(const char* className, const char* property, const std::string& fallback) const
{
    const JsonValue* value = FindProperty(className, property);
    if (!value || !value->IsString()) return fallback;
    return std::string(value->GetString(), value->GetStringLength());
}

bool CShapeData::GetNumber(const char* className, const char* property, double& value) const
{
    const JsonValue* found = FindProperty(className, property);
    // On failure `value` keeps what the caller put there.
    if (!found || !found->IsNumber()) return false;
    value = found->GetDouble();
    return true;
}

bool CShapeData::SetText(const char* className, const char* property, const std::string& value)
{
    JsonValue* object = FindOrAddClass(className);
    if (!object) return false;
    auto& allocator = m_spData->GetDocument()->GetAllocator();
    JsonValue text(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator);
    if (JsonValue* existing = CJsonObject::FindMember(*object, property))
        *existing = std::move(text);
    else
        object->AddMember(JsonValue(property, allocator), std::move(text), allocator);
    return true;
}

bool CShapeData::SetNumber(const char* className, const char* property, double value)
{
    JsonValue* object = FindOrAddClass(className);
    if (!object) return false;
    auto& allocator = m_spData->GetDocument()->GetAllocator();
    // Whole numbers stay integers in the data, as the files write them.
    JsonValue number;
    // Below 2^53, about 9.007e15, a double holds whole numbers exactly, so the limit keeps the
    // cast exact and in range: 12.0 is stored as 12, while 12.5, 1e16, NaN and infinities stay
    // doubles.
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.0e15)
        number.SetInt64(static_cast<std::int64_t>(value));
    else
        number.SetDouble(value);
    if (JsonValue* existing = CJsonObject::FindMember(*object, property))
        *existing = std::move(number);
    else
        object->AddMember(JsonValue(property, allocator), std::move(number), allocator);
    return true;
}

void CShapeData::Remove(const char* className, const char* property)
{
    // Uses FindClass rather than FindOrAddClass, so removing from a missing class leaves no empty
    // object behind.
    JsonValue* object = FindClass(className);
    if (!object) return;
    auto member = CJsonObject::FindMemberIterator(*object, property);
    // EraseMember keeps the order of the remaining members.
    if (member != object->MemberEnd()) object->EraseMember(member);
}

const JsonValue* CShapeData::GetParameter(const char* name) const
{
    JsonValue* parameter = FindClass("ExtParameter");
    return parameter ? CJsonObject::FindMember(*parameter, name) : nullptr;
}

std::string CShapeData::Describe() const
{
    if (!HasData()) return "(no data)";
    // Gives "Ellipse 7" for string members and "Shape ?" when both are missing; a numeric Id also
    // reads as "?" because GetText accepts strings only.
    return GetText("Shape", "Type", "Shape") + " " + GetText("Shape", "Id", "?");
}
