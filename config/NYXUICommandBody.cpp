// CNYXUICommandBody: the accessors over one command's declaration.
//
// Invariant: the procedure bodies handed out refer into this body's document; every call
// makes new ones, owned by the caller.
#include "config/NYXUICommandBody.h"

#include "config/JsonHelpers.h"
#include "platform/TextConvert.h"

CNYXUICommandBody::CNYXUICommandBody() = default;

CNYXUICommandBody::CNYXUICommandBody(const JsonDocumentPtr& document, JsonValue* value)
    : CJsonObject(document, value)
{
}

CNYXUICommandBody::~CNYXUICommandBody() = default;

std::list<CProcedureBody*> CNYXUICommandBody::GetExecutionBodies() const
{
    if (!IsExist(L"Procedures")) return {};
    return GetPropertyObjectArray<CProcedureBody>(*this, L"Procedures");
}

std::list<CProcedureBody*> CNYXUICommandBody::GetCustomBodies() const
{
    if (!IsExist(L"CustomData")) return {};
    return GetPropertyObjectArray<CProcedureBody>(*this, L"CustomData");
}

std::wstring CNYXUICommandBody::GetEnableItemName() const
{
    return Utf8ToWide(std::string(GetEnableItemNameUtf8()));
}

std::string_view CNYXUICommandBody::GetEnableItemNameUtf8() const noexcept
{
    return StringView(FindMemberUtf8(*m_pValue, "Enable")).second;
}

bool CNYXUICommandBody::ExistEnableItem() const
{
    return FindMemberUtf8(*m_pValue, "Enable") != nullptr;
}
