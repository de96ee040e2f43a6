// CProcedureBody: a procedure body read through the member lookup rule of CJsonObject.
#include "host/ProcedureBody.h"

#include "platform/TextConvert.h"

CProcedureBody::CProcedureBody() = default;

CProcedureBody::CProcedureBody(const JsonDocumentPtr& document, JsonValue* value) : CJsonObject(document, value) {}

CProcedureBody::~CProcedureBody() = default;

PROCEDURE_BODY_TYPE CProcedureBody::GetInternalBodyType() const
{
    // Exact comparison: a word of the table in another letter case runs nothing.
    return BodyTypeOf(Utf8Member("BodyType"));
}

std::string_view CProcedureBody::Utf8Member(std::string_view name) const noexcept
{
    return StringView(FindMemberUtf8(*m_pValue, name)).second;
}

std::wstring CProcedureBody::GetBodyType() const { return Utf8ToWide(std::string(Utf8Member("BodyType"))); }

std::wstring CProcedureBody::GetBodyName() const { return Utf8ToWide(std::string(Utf8Member("BodyName"))); }

std::wstring CProcedureBody::GetProcedureName() const { return Utf8ToWide(std::string(Utf8Member("ProcedureName"))); }

std::string_view CProcedureBody::GetProcedureNameUtf8() const noexcept { return Utf8Member("ProcedureName"); }
