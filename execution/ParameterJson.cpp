// The JSON operations of parameter binding: copying a member object out of one JSON object
// and into another.
//
// Every copy is deep and made with the receiving document's allocator, so the result shares
// no memory with the document it came from.
#include "execution/ParameterJson.h"

#include <memory>

#include "config/JsonHelpers.h"
#include "host/NYXException.h"
#include "host/StringHelper.h"
#include "platform/StatusCodes.h"

namespace nyx_detail {

CJsonObject* CopyPropertyObject(CJsonObject& object, const std::wstring& memberName)
{
    JsonValue* member = FindPropertyMember(object, memberName);
    if (!member) ThrowJsonMemberError(NYX_E_JSON_MEMBER_NOT_EXIST, memberName, L"] not exist!");
    if (!member->IsObject()) ThrowJsonMemberError(NYX_E_JSON_MEMBER_WRONG_TYPE, memberName, L"] is not Object!");

    auto copy = std::make_unique<CJsonObject>();
    JsonValue* target = copy->GetValue();
    JsonDocument::AllocatorType& allocator = copy->GetDocument()->GetAllocator();
    for (JsonValue::MemberIterator it = member->MemberBegin(); it != member->MemberEnd(); ++it) {
        JsonValue key(it->name, allocator);
        JsonValue item(it->value, allocator);
        target->AddMember(key, item, allocator);
    }
    return copy.release();
}

void SetPropertyObjectValue(const std::wstring& memberName, CJsonObject& target, const CJsonObject& source)
{
    JsonValue* targetValue = target.GetValue();
    if (!targetValue || !targetValue->IsObject())
        throw CNYXException(NYX_E_JSON_NOT_OBJECT, L"json value is not Object, cannot set member [" + memberName + L"]");
    JsonValue* sourceValue = source.GetValue();
    if (!sourceValue)
        throw CNYXException(NYX_E_JSON_NOT_OBJECT, L"json member [" + memberName + L"] has no source value");

    JsonDocument::AllocatorType& allocator = target.GetDocument()->GetAllocator();
    const std::string name = CStringHelper::UnicodeToUTF8(memberName);
    JsonValue key(name.data(), static_cast<rapidjson::SizeType>(name.size()), allocator);
    // Copied before anything is erased: the source may be the very member that is replaced.
    JsonValue copy(*sourceValue, allocator);

    // Duplicate names are kept by the reader, so every match goes, not only the first.
    for (;;) {
        JsonValue::MemberIterator it = CJsonObject::FindMemberIterator(*targetValue, name);
        if (it == targetValue->MemberEnd()) break;
        targetValue->EraseMember(it);
    }
    targetValue->AddMember(key, copy, allocator);
}

}  // namespace nyx_detail
