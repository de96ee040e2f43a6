// CRuleSchemas: the JSON Schemas (draft-04) of command files and enable-block files, and the
// validation of a parsed file against them with RapidJSON's SchemaValidator.
//
// Invariant: the schemas are parsed once, from the texts compiled into the library, and
// never change; one instance serves every thread (validation keeps its state in a validator
// of its own per call).
#pragma once

#include "platform/Export.h"

#include <memory>
#include <string>
#include <vector>

#include "authoring/ConfigFileKind.h"
#include "host/JsonObject.h"

// One place where a file breaks its schema.
struct CSchemaViolation {
    std::string pointer;  // JSON pointer of the offending value in the file ("" for the root)
    std::string keyword;  // the schema keyword that failed ("type", "required", "enum", ...)
    std::string message;  // what is wrong, for a reader
};

class NYX_API CRuleSchemas {
public:
    // The schemas of this build.
    static const CRuleSchemas& Get();

    // The schema's text and the file name it is installed under (share/nyxuicommand/schemas).
    static const char* GetText(EConfigFileKind kind) noexcept;
    static const char* GetFileName(EConfigFileKind kind) noexcept;

    // Validates `document` (the root of a file) against the schema of `kind`, with member
    // names matched as the library matches them (ASCII letter case ignored, the first match
    // wins); the pointers name members as the file spells them. Empty when it is valid. Otherwise one violation per command or block that breaks the schema (the
    // validator stops at the first fault of each), or one for the file when the fault lies
    // outside every entry.
    std::vector<CSchemaViolation> Validate(const JsonValue& document, EConfigFileKind kind) const;

    ~CRuleSchemas();
    CRuleSchemas(const CRuleSchemas&) = delete;
    CRuleSchemas& operator=(const CRuleSchemas&) = delete;

private:
    CRuleSchemas();
    // Validate over a document whose member names are spelt as the schemas spell them.
    std::vector<CSchemaViolation> ValidateCanonical(const JsonValue& document, EConfigFileKind kind) const;
    struct CState;
    std::unique_ptr<CState> m_state;
};
