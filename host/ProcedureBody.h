// CProcedureBody: one procedure of a command, a JSON object read through the members
// "BodyType", "BodyName" and "ProcedureName".
#pragma once

#include "platform/Export.h"

#include <string>
#include <string_view>

#include "host/JsonObject.h"

// How a procedure body is carried out, from its "BodyType" text: a word of
// kProcedureBodyTypeWords, compared exactly (letter case included).
enum PROCEDURE_BODY_TYPE {
    PROCEDURE_BODY_NONE = 0,  // any other text, or none: nothing is run
    PROCEDURE_BODY_DLL = 1,   // an exported function of a native library
    PROCEDURE_BODY_COM = 2,   // a method of an automation object
};

// One row of the body-type table: a type and the word that names it in a file.
struct NyxProcedureBodyTypeWord {
    PROCEDURE_BODY_TYPE type;
    std::string_view word;
};

// The words of "BodyType", one per type: the only place they are written. Schemas and
// documentation follow this table (a test compares them).
inline constexpr NyxProcedureBodyTypeWord kProcedureBodyTypeWords[] = {
    {PROCEDURE_BODY_DLL, "C++DLL"},
    {PROCEDURE_BODY_COM, "COM"},
};

class NYX_API CProcedureBody : public CJsonObject {
public:
    CProcedureBody();  // an empty body; fill it with CreateFrom
    CProcedureBody(const JsonDocumentPtr& document, JsonValue* value);
    ~CProcedureBody() override;

    // The type that "BodyType" names (BodyTypeOf of its text).
    PROCEDURE_BODY_TYPE GetInternalBodyType() const;
    std::wstring GetBodyType() const;       // "BodyType"
    std::wstring GetBodyName() const;       // "BodyName": library name or automation class
    std::wstring GetProcedureName() const;  // "ProcedureName": function or method name
    // "ProcedureName" as the UTF-8 bytes inside the body's document (empty when absent or no
    // string); valid while the document is unchanged.
    std::string_view GetProcedureNameUtf8() const noexcept;

    // The type that a "BodyType" text names, compared exactly; PROCEDURE_BODY_NONE for any
    // other text.
    static PROCEDURE_BODY_TYPE BodyTypeOf(std::string_view text) noexcept
    {
        for (const NyxProcedureBodyTypeWord& entry : kProcedureBodyTypeWords)
            if (text == entry.word) return entry.type;
        return PROCEDURE_BODY_NONE;
    }
    // The word of a type as the table writes it; empty for PROCEDURE_BODY_NONE.
    static std::string_view WordOf(PROCEDURE_BODY_TYPE type) noexcept
    {
        for (const NyxProcedureBodyTypeWord& entry : kProcedureBodyTypeWords)
            if (entry.type == type) return entry.word;
        return {};
    }

private:
    // A string member's UTF-8 bytes by the member lookup rule; empty when absent or no string.
    std::string_view Utf8Member(std::string_view name) const noexcept;
};
