// CRuleSchemas: parsing the compiled-in schemas and validating files against them.
//
// Invariant: every SchemaDocument here refers to a schema document owned by the same CState,
// which outlives them; the entry schemas are self-contained copies, so the pointers the
// validator reports resolve in the document that was validated against.
#include "authoring/RuleSchemas.h"

#include <stdexcept>
#include <string_view>

#include <rapidjson/pointer.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>

#include "authoring/FormatMembers.h"
#include "authoring/JsonLocator.h"
#include "authoring/SchemaTexts.h"

namespace {

constexpr char kCommandFileName[] = "command-file.schema.json";
constexpr char kEnableBlockFileName[] = "enable-block-file.schema.json";

rapidjson::Document ParseSchema(const char* text)
{
    rapidjson::Document document;
    document.Parse(text);
    // A schema that does not parse is a build fault; validation against an empty schema
    // would accept everything, so fail loudly instead.
    if (document.HasParseError() || !document.IsObject()) throw std::logic_error("a compiled-in schema is not valid JSON");
    return document;
}

// A schema whose root is "#/definitions/<name>" of the command-file schema, with a copy of
// its definitions, so that the validator's schema pointers resolve in it.
rapidjson::Document EntrySchema(const rapidjson::Document& commandFile, const char* definition)
{
    rapidjson::Document document;
    document.SetObject();
    rapidjson::Value definitions;
    definitions.CopyFrom(commandFile["definitions"], document.GetAllocator());
    document.AddMember("definitions", definitions, document.GetAllocator());
    const std::string ref = std::string("#/definitions/") + definition;
    document.AddMember("$ref", rapidjson::Value(ref.c_str(), document.GetAllocator()), document.GetAllocator());
    return document;
}

std::string PointerText(const rapidjson::Pointer& pointer)
{
    rapidjson::StringBuffer buffer;
    pointer.Stringify(buffer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string JoinTexts(const rapidjson::Value& array)
{
    std::string text;
    for (const rapidjson::Value& item : array.GetArray()) {
        if (!item.IsString()) continue;
        if (!text.empty()) text += ", ";
        text += std::string("\"") + item.GetString() + "\"";
    }
    return text;
}

const char* TypeName(const rapidjson::Value& value)
{
    switch (value.GetType()) {
    case rapidjson::kNullType: return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return "a boolean";
    case rapidjson::kObjectType: return "an object";
    case rapidjson::kArrayType: return "an array";
    case rapidjson::kStringType: return "a string";
    case rapidjson::kNumberType: return "a number";
    }
    return "a value";
}

// A reader's sentence for the failed keyword, with what the schema asked for where it can
// be read from the schema at `schemaPointer`.
std::string Describe(const std::string& keyword, const rapidjson::Value* schema, const rapidjson::Value* value)
{
    if (keyword == "required" && schema && schema->IsObject() && schema->HasMember("required") && value &&
        value->IsObject()) {
        std::string missing;
        for (const rapidjson::Value& name : (*schema)["required"].GetArray()) {
            if (!name.IsString() || value->HasMember(name)) continue;
            if (!missing.empty()) missing += ", ";
            missing += std::string("\"") + name.GetString() + "\"";
        }
        if (!missing.empty()) return "lacks the member " + missing;
        return "lacks a required member";
    }
    if (keyword == "type" && schema && schema->IsObject() && schema->HasMember("type") && (*schema)["type"].IsString())
        return std::string("must be ") + (std::string("aeiou").find((*schema)["type"].GetString()[0]) != std::string::npos ? "an " : "a ") +
               (*schema)["type"].GetString() +
               (value ? std::string(", not ") + TypeName(*value) : std::string());
    if (keyword == "enum" && schema && schema->IsObject() && schema->HasMember("enum"))
        return "must be one of " + JoinTexts((*schema)["enum"]) + " (exactly, letter case included)";
    if (keyword == "minLength") return "must not be empty";
    if (keyword == "anyOf" || keyword == "pattern") return "is not one of the forms the format allows";
    return "breaks the schema rule \"" + keyword + "\"";
}

}  // namespace

struct CRuleSchemas::CState {
    rapidjson::Document commandFileJson;
    rapidjson::Document enableBlockFileJson;
    rapidjson::Document commandBodyJson;
    rapidjson::Document enableBlockJson;
    // The enable-block file schema refers to the command-file schema by its file name.
    class CProvider : public rapidjson::IRemoteSchemaDocumentProvider {
    public:
        const rapidjson::SchemaDocument* commandFile = nullptr;
        const rapidjson::SchemaDocument* GetRemoteDocument(const char* uri, rapidjson::SizeType length) override
        {
            return std::string(uri, length) == kCommandFileName ? commandFile : nullptr;
        }
    } provider;
    std::unique_ptr<rapidjson::SchemaDocument> commandFile;
    std::unique_ptr<rapidjson::SchemaDocument> enableBlockFile;
    std::unique_ptr<rapidjson::SchemaDocument> commandBody;
    std::unique_ptr<rapidjson::SchemaDocument> enableBlock;
};

CRuleSchemas::CRuleSchemas() : m_state(std::make_unique<CState>())
{
    CState& s = *m_state;
    s.commandFileJson = ParseSchema(kCommandFileSchemaText);
    s.enableBlockFileJson = ParseSchema(kEnableBlockFileSchemaText);
    s.commandBodyJson = EntrySchema(s.commandFileJson, "commandBody");
    s.enableBlockJson = EntrySchema(s.commandFileJson, "enableBlock");
    s.commandFile = std::make_unique<rapidjson::SchemaDocument>(s.commandFileJson);
    s.provider.commandFile = s.commandFile.get();
    s.enableBlockFile = std::make_unique<rapidjson::SchemaDocument>(s.enableBlockFileJson, &s.provider);
    s.commandBody = std::make_unique<rapidjson::SchemaDocument>(s.commandBodyJson);
    s.enableBlock = std::make_unique<rapidjson::SchemaDocument>(s.enableBlockJson);
}

CRuleSchemas::~CRuleSchemas() = default;

const CRuleSchemas& CRuleSchemas::Get()
{
    static const CRuleSchemas schemas;
    return schemas;
}

const char* CRuleSchemas::GetText(EConfigFileKind kind) noexcept
{
    return kind == EConfigFileKind::CommandFile ? kCommandFileSchemaText : kEnableBlockFileSchemaText;
}

const char* CRuleSchemas::GetFileName(EConfigFileKind kind) noexcept
{
    return kind == EConfigFileKind::CommandFile ? kCommandFileName : kEnableBlockFileName;
}

namespace {

// Validates `value` against `schema`; on a fault appends one violation whose pointer is
// `prefix` followed by the validator's pointer inside `value`.
bool ValidateOne(const rapidjson::SchemaDocument& schema, const rapidjson::Value& schemaJson,
                 const rapidjson::Value& value, const std::string& prefix, std::vector<CSchemaViolation>& violations)
{
    rapidjson::SchemaValidator validator(schema);
    if (value.Accept(validator)) return true;
    CSchemaViolation violation;
    const rapidjson::Pointer inside = validator.GetInvalidDocumentPointer();
    violation.pointer = prefix + PointerText(inside);
    violation.keyword = validator.GetInvalidSchemaKeyword();
    const rapidjson::Value* schemaValue = validator.GetInvalidSchemaPointer().Get(schemaJson);
    const rapidjson::Value* offending = inside.Get(value);
    violation.message = Describe(violation.keyword, schemaValue, offending);
    violations.push_back(std::move(violation));
    return false;
}

}  // namespace

namespace {

using Allocator = rapidjson::Document::AllocatorType;

// A copy of `value` (of the format's kind `kind`) as the library reads it: every member name
// of the format spelt as documented, and a later member of the same name in any letter case
// left out (the first match wins). The schemas spell names as editors need them; this lets
// them accept every spelling the library accepts.
rapidjson::Value Canonical(const rapidjson::Value& value, EFormatObject kind, Allocator& allocator)
{
    const bool map = kind == EFormatObject::CommandMap || kind == EFormatObject::BlockMap;
    if (value.IsObject() && (IsFormatObject(kind) || map)) {
        rapidjson::Value copy(rapidjson::kObjectType);
        for (const auto& member : value.GetObject()) {
            const std::string_view written(member.name.GetString(), member.name.GetStringLength());
            std::string_view name = written;
            EFormatObject holds = map ? FormatElementOf(kind) : EFormatObject::Free;
            if (!map) {
                if (const CFormatMember* row = FindFormatMember(kind, written)) {
                    name = row->name;
                    holds = row->holds;
                }
            }
            const rapidjson::Value key(name.data(), static_cast<rapidjson::SizeType>(name.size()), allocator);
            // A later member of an object of the format is never read. The entries of a map
            // are names chosen by the author, compared exactly; each is checked as it stands.
            if (!map && copy.FindMember(key) != copy.MemberEnd()) continue;
            copy.AddMember(rapidjson::Value(key, allocator), Canonical(member.value, holds, allocator), allocator);
        }
        return copy;
    }
    if (value.IsArray() && IsFormatList(kind)) {
        rapidjson::Value copy(rapidjson::kArrayType);
        for (const rapidjson::Value& element : value.GetArray())
            copy.PushBack(Canonical(element, FormatElementOf(kind), allocator), allocator);
        return copy;
    }
    return rapidjson::Value(value, allocator);
}

// Whether `value` already reads as its Canonical copy would: every member name of the format
// spelt as documented and none written twice, so that it can be validated as it stands.
bool IsCanonical(const rapidjson::Value& value, EFormatObject kind)
{
    const bool map = kind == EFormatObject::CommandMap || kind == EFormatObject::BlockMap;
    if (value.IsObject() && (IsFormatObject(kind) || map)) {
        for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
            const std::string_view written(member->name.GetString(), member->name.GetStringLength());
            EFormatObject holds = FormatElementOf(kind);
            if (!map) {
                const CFormatMember* row = FindFormatMember(kind, written);
                if (row && row->name != written) return false;
                for (auto earlier = value.MemberBegin(); earlier != member; ++earlier)
                    if (NyxEqualsAsciiNoCase(std::string_view(earlier->name.GetString(), earlier->name.GetStringLength()),
                                             written))
                        return false;
                holds = row ? row->holds : EFormatObject::Free;
            }
            if (!IsCanonical(member->value, holds)) return false;
        }
        return true;
    }
    if (value.IsArray() && IsFormatList(kind)) {
        for (const rapidjson::Value& element : value.GetArray())
            if (!IsCanonical(element, FormatElementOf(kind))) return false;
    }
    return true;
}

// The pointer into `original` of the value that `canonical` (a pointer into its Canonical
// copy) stands for: each member token as the file spells the member that the library finds.
std::string WrittenPointer(const rapidjson::Value& original, EFormatObject kind, const std::string& canonical)
{
    const rapidjson::Pointer pointer(canonical.c_str(), canonical.size());
    if (!pointer.IsValid()) return canonical;
    std::string written;
    const rapidjson::Value* at = &original;
    for (std::size_t i = 0; i < pointer.GetTokenCount(); ++i) {
        const rapidjson::Pointer::Token& token = pointer.GetTokens()[i];
        const std::string_view name(token.name, token.length);
        const rapidjson::Value* next = nullptr;
        std::string step(name);
        EFormatObject holds = EFormatObject::Free;
        if (at && at->IsObject()) {
            const bool map = kind == EFormatObject::CommandMap || kind == EFormatObject::BlockMap;
            const CFormatMember* row = map || !IsFormatObject(kind) ? nullptr : FindFormatMember(kind, name);
            for (const auto& member : at->GetObject()) {
                const std::string_view memberName(member.name.GetString(), member.name.GetStringLength());
                if (row ? NyxEqualsAsciiNoCase(memberName, name) : memberName == name) {
                    next = &member.value;
                    step.assign(memberName);
                    break;
                }
            }
            holds = map ? FormatElementOf(kind) : (row ? row->holds : EFormatObject::Free);
        } else if (at && at->IsArray() && token.index < at->Size()) {
            next = &(*at)[token.index];
            holds = FormatElementOf(kind);
        }
        written += "/" + CJsonLocator::EscapeToken(step);
        at = next;
        kind = holds;
    }
    return written;
}

}  // namespace

std::vector<CSchemaViolation> CRuleSchemas::Validate(const JsonValue& written, EConfigFileKind kind) const
{
    const bool commandFile = kind == EConfigFileKind::CommandFile;
    const EFormatObject root = commandFile ? EFormatObject::CommandFile : EFormatObject::EnableBlockFile;
    if (IsCanonical(written, root)) return ValidateCanonical(written, kind);
    rapidjson::Document copy;
    static_cast<rapidjson::Value&>(copy) = Canonical(written, root, copy.GetAllocator());
    std::vector<CSchemaViolation> violations = ValidateCanonical(copy, kind);
    for (CSchemaViolation& violation : violations) violation.pointer = WrittenPointer(written, root, violation.pointer);
    return violations;
}

std::vector<CSchemaViolation> CRuleSchemas::ValidateCanonical(const JsonValue& document, EConfigFileKind kind) const
{
    const CState& s = *m_state;
    const bool commandFile = kind == EConfigFileKind::CommandFile;
    std::vector<CSchemaViolation> violations;
    std::vector<CSchemaViolation> whole;
    ValidateOne(commandFile ? *s.commandFile : *s.enableBlockFile,
                commandFile ? s.commandFileJson : s.enableBlockFileJson, document, "", whole);

    // The validator stops at the first fault; each command and block is validated on its
    // own so that every faulty entry is reported. RapidJSON 1.1.0 does not follow the
    // enable-block schema's reference into the command-file schema, so the entries are
    // what checks an enable-block file's blocks.
    if (document.IsObject()) {
        struct Section {
            const char* name;
            const rapidjson::SchemaDocument* schema;
            const rapidjson::Value* schemaJson;
        };
        std::vector<Section> sections;
        if (commandFile) sections.push_back({"Commands", s.commandBody.get(), &s.commandBodyJson});
        sections.push_back({"Enable", s.enableBlock.get(), &s.enableBlockJson});
        for (const Section& section : sections) {
            const auto member = document.FindMember(section.name);
            if (member == document.MemberEnd() || !member->value.IsObject()) continue;
            for (const auto& entry : member->value.GetObject()) {
                const std::string name(entry.name.GetString(), entry.name.GetStringLength());
                const std::string prefix = std::string("/") + section.name + "/" + CJsonLocator::EscapeToken(name);
                ValidateOne(*section.schema, *section.schemaJson, entry.value, prefix, violations);
            }
        }
    }
    if (violations.empty()) return whole;
    return violations;
}
