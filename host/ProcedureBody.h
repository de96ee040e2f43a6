// CProcedureBody: one procedure of a command, a JSON object read through the members
// "BodyType", "BodyName" and "ProcedureName".
#pragma once

#include "platform/Export.h"

#include <string>
#include <string_view>

#include "host/JsonObject.h"

// How a procedure body is carried out, from its "BodyType" text (compared exactly).
enum PROCEDURE_BODY_TYPE {
    PROCEDURE_BODY_NONE = 0,  // any other text, or none: nothing is run
    PROCEDURE_BODY_DLL = 1,   // "C++DLL": an exported function of a native library
    PROCEDURE_BODY_COM = 2,   // "COM": a method of an automation object
};

class NYX_API CProcedureBody : public CJsonObject {
public:
    CProcedureBody();  // an empty body; fill it with CreateFrom
    CProcedureBody(const JsonDocumentPtr& document, JsonValue* value);
    ~CProcedureBody() override;

    PROCEDURE_BODY_TYPE GetInternalBodyType() const;
    std::wstring GetBodyType() const;       // "BodyType"
    std::wstring GetBodyName() const;       // "BodyName": library name or automation class
    std::wstring GetProcedureName() const;  // "ProcedureName": function or method name
    // "ProcedureName" as the UTF-8 bytes inside the body's document (empty when absent or no
    // string); valid while the document is unchanged.
    std::string_view GetProcedureNameUtf8() const noexcept;

private:
    // A string member's UTF-8 bytes by the member lookup rule; empty when absent or no string.
    std::string_view Utf8Member(std::string_view name) const noexcept;
};
