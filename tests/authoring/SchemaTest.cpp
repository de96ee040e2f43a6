// The configuration schemas: every example file validates, and a table of files that break
// the format does not, each at the place of its fault.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "authoring/RuleSchemas.h"
#include "host/JsonObject.h"
#include "host/StringHelper.h"

namespace {

// The text has to be well-formed JSON, since the parsed value is dereferenced at once; the faults
// tested below are faults of structure, not of syntax. Violations are returned by value and so
// outlive the local file object.
std::vector<CSchemaViolation> ValidateText(const std::string& text, EConfigFileKind kind)
{
    CJsonObject file;
    file.CreateFrom(CStringHelper::UTF8ToUnicode(text));
    return CRuleSchemas::Get().Validate(*file.GetValue(), kind);
}

// The path is built on the source directory, so the result does not depend on the folder the test
// is started from.
std::vector<CSchemaViolation> ValidateFile(const std::string& relative, EConfigFileKind kind)
{
    CJsonObject file;
    file.CreateFromFile(CStringHelper::UTF8ToUnicode(std::string(NYX_SOURCE_DIR) + "/" + relative));
    return CRuleSchemas::Get().Validate(*file.GetValue(), kind);
}

// The files are listed by hand together with their kind, so a new example is covered only once it
// is added here and to the table in the next test.
TEST(RuleSchemas, EveryExampleValidates)
{
    EXPECT_TRUE(ValidateFile("examples/NYXDraw/Config/DrawCommands.json", EConfigFileKind::CommandFile).empty());
    EXPECT_TRUE(ValidateFile("examples/UICfg/EnableBlock/NYXDraw/Shapes.json", EConfigFileKind::EnableBlockFile).empty());
    EXPECT_TRUE(ValidateFile("examples/System/UICfg/EnableBlock/Common.json", EConfigFileKind::EnableBlockFile).empty());
}

// Editors find the schema through the file's "$schema", which the library ignores.
TEST(RuleSchemas, ExamplesNameTheirSchemaForEditors)
{
    const struct {
        const char* file;
        EConfigFileKind kind;
    } examples[] = {
        {"examples/NYXDraw/Config/DrawCommands.json", EConfigFileKind::CommandFile},
        {"examples/UICfg/EnableBlock/NYXDraw/Shapes.json", EConfigFileKind::EnableBlockFile},
        {"examples/System/UICfg/EnableBlock/Common.json", EConfigFileKind::EnableBlockFile},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.file);
        const std::filesystem::path path = std::filesystem::path(NYX_SOURCE_DIR) / example.file;
        CJsonObject file;
        file.CreateFromFile(path.wstring());
        const std::pair<bool, std::wstring> schema = file.GetPropertyStringValue(L"$schema");
        // A missing member ends the whole test, so the examples after it are not looked at; the
        // trace above tells which file it was.
        ASSERT_TRUE(schema.first);
        // The reference is relative and is resolved against the folder of the example itself, so
        // moving an example to another depth breaks it.
        const std::filesystem::path named = path.parent_path() / schema.second;
        EXPECT_TRUE(std::filesystem::is_regular_file(named));
        // Existence alone would also accept the schema of the other kind, so the file name is
        // compared with the one meant for this kind.
        EXPECT_EQ(named.filename().string(), CRuleSchemas::GetFileName(example.kind));
    }
}

// Relation and condition type are accepted in mixed case, as in "AND" or "MultiSelect". This does
// not extend to all values: the table of bad files refuses the body type "C++Dll".
TEST(RuleSchemas, AcceptsWhatTheLibraryReadsInAnyLetterCase)
{
    const char* text = R"({"$schema": "command-file.schema.json",
      "Commands": {"A": {"Procedures": [{"BodyType": "COM", "BodyName": "X.Y", "ProcedureName": "Go"}],
                         "CustomData": [{"BodyType": "Ribbon", "Icon": "a.svg"}], "Enable": "B"}},
      "Enable": {"B": {"Relation": "AND", "EnableItems": [
          {"ConditionType": "MultiSelect", "Reverse": true},
          {"ConditionType": "Enable", "Class": "C"},
          {"ConditionType": "attributeValue", "Class": "Shape", "Property": "Z", "Operator": "<=", "Value": "9",
           "DefaultResult": false, "UseParentObject": true}]},
                 "C": {"EnableItems": []}}})";
    EXPECT_TRUE(ValidateText(text, EConfigFileKind::CommandFile).empty());
    // An enable-block file is checked for its "Enable" part only, so a number under "Commands"
    // passes here, while a command file with a wrong type there is refused.
    EXPECT_TRUE(ValidateText(R"({"Enable": {"C": {"EnableItems": []}}, "Commands": 3})",
                             EConfigFileKind::EnableBlockFile).empty());
}

// Member names match as the library matches them: any ASCII letter case, the first match
// winning; a fault is placed at the member as the file spells it.
TEST(RuleSchemas, MatchesMemberNamesAsTheLibraryDoes)
{
    EXPECT_TRUE(ValidateText(R"({"COMMANDS": {"A": {"procedures": [{"bodytype": "COM", "BODYNAME": "X.Y",
        "procedureName": "Go"}]}}, "enable": {"B": {"relation": "or", "enableItems": [
        {"conditionType": "attributevalue", "class": "S", "property": "P", "operator": "=", "value": "1"},
        {"conditiontype": "enable", "CLASS": "B2"}]}}})", EConfigFileKind::CommandFile).empty());
    // The first "EnableItems" is the one the library reads; the later one is never checked.
    const std::vector<CSchemaViolation> first = ValidateText(
        R"({"enable": {"B": {"enableitems": {}, "EnableItems": []}}})", EConfigFileKind::EnableBlockFile);
    // The first member holds an object where an array is needed, and the second holds a valid
    // array. One violation shows that the first was checked; had the second been chosen, there
    // would be none.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].pointer, "/enable/B/enableitems");
    const std::vector<CSchemaViolation> deep = ValidateText(
        R"({"Enable": {"b": {"ENABLEITEMS": [{"CONDITIONTYPE": "enable", "reverse": 1, "class": "x"}]}}})",
        EConfigFileKind::CommandFile);
    ASSERT_EQ(deep.size(), 1u);
    // The pointer keeps the spelling of the file at each level, and array entries appear by their
    // zero-based index.
    EXPECT_EQ(deep[0].pointer, "/Enable/b/ENABLEITEMS/0/reverse");
}

// One row of the table below: a text with a single fault, the JSON Pointer to it and the schema
// keyword that refuses it. An empty pointer stands for the whole document.
struct BadFile {
    const char* what;
    EConfigFileKind kind;
    const char* text;
    const char* pointer;
    const char* keyword;
};

TEST(RuleSchemas, RefusesKnownBadFilesAtTheFault)
{
    const EConfigFileKind C = EConfigFileKind::CommandFile;
    const EConfigFileKind E = EConfigFileKind::EnableBlockFile;
    // A wrong value is placed at the value itself, but a missing member can only be placed at the
    // object that lacks it: a procedure without its name is reported at
    // "/Commands/A/Procedures/0". For condition items the keyword is then "anyOf" instead of
    // "required", because the members an item needs depend on its condition type.
    const BadFile cases[] = {
        {"document not an object", C, "[1]", "", "type"},
        {"Commands not an object", C, R"({"Commands": []})", "/Commands", "type"},
        {"command body not an object", C, R"({"Commands": {"A": 1}})", "/Commands/A", "type"},
        {"Procedures not an array", C, R"({"Commands": {"A": {"Procedures": {}}}})", "/Commands/A/Procedures", "type"},
        {"body type in another case", C,
         R"({"Commands": {"A": {"Procedures": [{"BodyType": "C++Dll", "BodyName": "L", "ProcedureName": "F"}]}}})",
         "/Commands/A/Procedures/0/BodyType", "enum"},
        {"procedure without a name", C,
         R"({"Commands": {"A": {"Procedures": [{"BodyType": "C++DLL", "BodyName": "L"}]}}})",
         "/Commands/A/Procedures/0", "required"},
        {"Parameter not an object", C,
         R"({"Commands": {"A": {"Procedures": [{"BodyType": "COM", "BodyName": "L.C", "ProcedureName": "F", "Parameter": 1}]}}})",
         "/Commands/A/Procedures/0/Parameter", "type"},
        {"Enable not a string", C, R"({"Commands": {"A": {"Enable": 7}}})", "/Commands/A/Enable", "type"},
        {"block without items", C, R"({"Enable": {"B": {"Relation": "and"}}})", "/Enable/B", "required"},
        {"unknown relation", E, R"({"Enable": {"B": {"Relation": "xor", "EnableItems": []}}})", "/Enable/B/Relation", "anyOf"},
        {"unknown condition", E, R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "attribute"}]}}})",
         "/Enable/B/EnableItems/0/ConditionType", "anyOf"},
        {"unknown operator", E,
         R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "S", "Property": "P", "Operator": "==", "Value": "1"}]}}})",
         "/Enable/B/EnableItems/0/Operator", "enum"},
        {"attribute item without a value", E,
         R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "S", "Property": "P", "Operator": "="}]}}})",
         "/Enable/B/EnableItems/0", "anyOf"},
        {"Reverse as text", E, R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "multiselect", "Reverse": "true"}]}}})",
         "/Enable/B/EnableItems/0/Reverse", "type"},
        {"nested item without a block name", E, R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "enable"}]}}})",
         "/Enable/B/EnableItems/0", "anyOf"},
        {"Enable not an object", E, R"({"Enable": "B"})", "/Enable", "type"},
    };
    for (const BadFile& bad : cases) {
        // Names the row in the output of a failed check, since the assertions are the same for all
        // rows.
        SCOPED_TRACE(bad.what);
        const std::vector<CSchemaViolation> violations = ValidateText(bad.text, bad.kind);
        // Exactly one violation is expected, so a fault must not bring follow-up reports for the
        // objects around it. The assertion also guards the indexing below, and on failure the
        // remaining rows are not run.
        ASSERT_EQ(violations.size(), 1u);
        EXPECT_EQ(violations[0].pointer, bad.pointer);
        EXPECT_EQ(violations[0].keyword, bad.keyword);
        // Only the presence of a message is checked here; the next test pins the wording of one.
        EXPECT_FALSE(violations[0].message.empty());
    }
}

// Checking goes on after a fault: of five entries, "A", "C" and "X" are wrong and each is
// reported, while the empty command "B" and the block "Y" with an empty item list are valid. An
// empty body is thus fine for a command but not for a block.
TEST(RuleSchemas, ReportsEveryFaultyEntry)
{
    const std::vector<CSchemaViolation> violations = ValidateText(
        R"({"Commands": {"A": {"Enable": 1}, "B": {}, "C": {"Procedures": 2}},
            "Enable": {"X": {}, "Y": {"EnableItems": []}}})",
        EConfigFileKind::CommandFile);
    ASSERT_EQ(violations.size(), 3u);
    // The violations are compared by position, so their order counts too: it follows the order of
    // the entries in the text.
    EXPECT_EQ(violations[0].pointer, "/Commands/A/Enable");
    EXPECT_EQ(violations[1].pointer, "/Commands/C/Procedures");
    EXPECT_EQ(violations[2].pointer, "/Enable/X");
    // The pointer names only the block, so the message has to say which member it lacks.
    EXPECT_EQ(violations[2].message, "lacks the member \"EnableItems\"");
}

}  // namespace
