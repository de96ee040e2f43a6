// CProcedureBody: a procedure body read through the member lookup rule of CJsonObject.
#include "host/ProcedureBody.h"

CProcedureBody::CProcedureBody() = default;

CProcedureBody::CProcedureBody(const JsonDocumentPtr& document, JsonValue* value) : CJsonObject(document, value) {}

CProcedureBody::~CProcedureBody() = default;

PROCEDURE_BODY_TYPE CProcedureBody::GetInternalBodyType() const
{
    // Exact comparison: "c++dll" or "com" in another letter case run nothing.
    const std::wstring type = GetBodyType();
    if (type == L"C++DLL") return PROCEDURE_BODY_DLL;
    if (type == L"COM") return PROCEDURE_BODY_COM;
    return PROCEDURE_BODY_NONE;
}

std::wstring CProcedureBody::GetBodyType() const { return GetPropertyStringValue(L"BodyType").second; }

std::wstring CProcedureBody::GetBodyName() const { return GetPropertyStringValue(L"BodyName").second; }

std::wstring CProcedureBody::GetProcedureName() const { return GetPropertyStringValue(L"ProcedureName").second; }
