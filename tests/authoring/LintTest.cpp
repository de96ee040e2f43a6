// Lint: one fixture configuration per finding code, each found at its place (file, JSON
// pointer, line), and a clean configuration that uses every feature without a finding.
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "authoring/RuleLinter.h"
#include "host/HostSettings.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"
#include "tests/authoring/AuthoringTestSupport.h"

namespace {

using ::testing::HasSubstr;

// Both members are borrowed pointers. Cases that pass c_str() of a local string need that string
// to live until CheckCases has returned, so the test bodies declare those strings as named locals
// ahead of the case table.
struct FixtureFile {
    const char* path;  // below the root; "cmd*.json" files are handed to the engine as command files
    // Null means that the file is not written at all. Its path is still formed and, if the name
    // starts with "cmd", still handed over, which is how the file-missing case names a command
    // file that does not exist.
    const char* text;
};

// The case tables fill this struct by position, so the order of the fields matters and a new one
// belongs at the end with a default. A case that sets only systemConfig must spell out the two
// fields before it, as in "nullptr, {}, "sys/UICfg"".
struct LintCase {
    const char* code;
    ELintSeverity severity;
    // May be empty: the cases about configuration folders write nothing and still make an engine
    // and lint it.
    std::vector<FixtureFile> files;
    const char* file;     // the file the finding names, below the root ("" for none)
    const char* pointer;
    std::size_t line;     // 0: not checked
    // Counted from 1, with 0 again meaning not checked. For a member it is the opening quote of
    // the name, for an array item its opening brace.
    std::size_t column;
    const char* message;  // a part of the message
    const char* appConfig = nullptr;  // another application configuration path, below the root
    // Together with code this is the complete set of expected codes, so a side effect of the
    // fixture has to be listed here or the case fails.
    std::set<std::string> also = {};  // other codes the fixture produces as well
    const char* systemConfig = nullptr;  // another system configuration path, below the root
};

// Discovered files are named as discovery lists them ("app/bin/../../UICfg/...").
std::string Canonical(const std::string& path)
{
    // weakly_canonical folds the ".." parts and accepts a path whose last part does not exist,
    // which the file-missing case needs. An empty path stays empty, as it stands for a finding
    // that names no file.
    return path.empty() ? path : std::filesystem::weakly_canonical(path).string();
}

// One line per finding, code and message, streamed into the assertions so that a failure shows
// what lint really said.
std::string Codes(const std::vector<CLintFinding>& findings)
{
    std::string text;
    for (const CLintFinding& finding : findings) text += finding.code + " " + WideToUtf8(finding.message) + "\n";
    return text;
}

class Lint : public AuthoringTest {
protected:
    // Writes the fixtures below the current folder, makes an engine over them and lints that
    // engine. The files come first, so that they are on disk before the engine is made.
    std::vector<CLintFinding> Run(const std::vector<FixtureFile>& files)
    {
        std::vector<std::wstring> commandFiles;
        for (const FixtureFile& file : files) {
            const std::string path = file.path;
            const std::wstring full = file.text ? Write(path, file.text) : Utf8ToWide(Path(path));
            // rfind with position 0 is a prefix test on the path below the root. "cmd.json"
            // matches, while "UICfg/EnableBlock/a.json" does not and can reach the engine only
            // through folder discovery.
            if (path.rfind("cmd", 0) == 0) commandFiles.push_back(full);
        }
        const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine(commandFiles);
        // The linter gets the same list of command files as the engine; with different lists, the
        // findings would not describe the configuration that was loaded.
        return CRuleLinter::Lint(*engine, commandFiles);
    }

    // Runs each case in a folder of its own: the fixture gives exactly the codes of the case,
    // and the finding of its code is where and what the case says.
    void CheckCases(const std::vector<LintCase>& cases)
    {
        for (std::size_t index = 0; index < cases.size(); ++index) {
            const LintCase& test = cases[index];
            SCOPED_TRACE(std::string(test.code) + " (case " + std::to_string(index) + ")");
            // The index keeps the folders apart when a code has several cases, such as the four of
            // "contradiction". Sharing a folder would let the files of one case turn up in the
            // discovery of the next.
            UseFolder(std::string(test.code) + "-" + std::to_string(index));
            // The two overrides come after UseFolder, because Path has to resolve below the folder
            // of this case, and before Run, because the engine is made there.
            if (test.appConfig) CHostSettings::SetApplicationConfigPath(Utf8ToWide(Path(test.appConfig)));
            if (test.systemConfig) CHostSettings::SetSystemConfigPath(Utf8ToWide(Path(test.systemConfig)));
            const std::vector<CLintFinding> findings = Run(test.files);

            std::set<std::string> codes = test.also;
            codes.insert(test.code);
            std::set<std::string> found;
            for (const CLintFinding& finding : findings) found.insert(finding.code);
            // Both sides are sets, so an unexpected code fails the case just as a missing one
            // does. Repeats collapse, though: two findings of one code pass here, and a test that
            // cares about the number must count them itself.
            EXPECT_EQ(found, codes) << Codes(findings);

            // Takes the first finding with the code, in the order lint returns them. If a fixture
            // gives the code more than once, the checks below see only that first one.
            const CLintFinding* finding = nullptr;
            for (const CLintFinding& candidate : findings)
                if (candidate.code == test.code && !finding) finding = &candidate;
            // Guards the dereferences below. A failed ASSERT returns from CheckCases as a whole,
            // so the remaining cases of the table do not run, whereas the EXPECT checks let them
            // go on.
            ASSERT_NE(finding, nullptr);
            EXPECT_EQ(finding->severity, test.severity);
            // An empty file in the case demands that the finding names no file. Otherwise both
            // paths are made canonical, since they may spell the same file differently.
            EXPECT_EQ(Canonical(WideToUtf8(finding->file)), *test.file ? Canonical(Path(test.file)) : std::string());
            EXPECT_EQ(finding->pointer, test.pointer);
            if (test.line > 0) {
                EXPECT_EQ(finding->line, test.line);
            }
            if (test.column > 0) {
                EXPECT_EQ(finding->column, test.column);
            }
            EXPECT_THAT(WideToUtf8(finding->message), HasSubstr(test.message));
        }
    }
};

// The "%s" is a plain marker for WithProcedure and never goes through printf, so other percent
// signs in a fixture would do no harm.
const char kCommand[] = R"({"Commands": {"A": {"Procedures": [%s]}}})";

std::string WithProcedure(const std::string& procedure)
{
    std::string text = kCommand;
    text.replace(text.find("%s"), 2, procedure);
    return text;
}

TEST_F(Lint, FindsEachFaultAtItsPlace)
{
    // Differs from the accepted "C++DLL" only in letter case. Member names may be written in any
    // case, but this value may not, and the case expects the message to give the exact spelling.
    const std::string inertBody = WithProcedure(R"({"BodyType": "C++Dll", "BodyName": "L", "ProcedureName": "F"})");
    const std::string noLibrary = WithProcedure(R"({"BodyType": "C++DLL", "BodyName": "NoSuchLibrary", "ProcedureName": "F"})");
    const std::string noFunction = WithProcedure(
        R"({"BodyType": "C++DLL", "BodyName": "@PLUGIN@",
  "ProcedureName": "NoSuchFunction"})");
    const std::string noClass = WithProcedure(R"({"BodyType": "COM", "BodyName": "No.Such", "ProcedureName": "Go"})");
    const std::vector<LintCase> cases = {
        {"app-config-separator", ELintSeverity::Error, {}, "", "", 0, 0, "does not end with \"/\"", "app/bin",
         {"folder-missing"}},
        {"folder-missing", ELintSeverity::Error, {}, "", "", 0, 0, "the system folder is not searched", "a/b/c/"},
        {"file-missing", ELintSeverity::Error, {{"cmd-missing.json", nullptr}}, "cmd-missing.json", "", 0, 0,
         "does not exist"},
        {"file-unreadable", ELintSeverity::Error,
         {{"UICfg/EnableBlock/a.json", "{\n  ,}"}, {"UICfg/EnableBlock/b.json", "{}"}, {"sys/UICfg/EnableBlock/c.json", "{}"}},
         "UICfg/EnableBlock/a.json", "", 2, 3, "the 2 file(s) after it are not loaded"},
        {"schema", ELintSeverity::Error, {{"cmd.json", "{\"Commands\": {\"A\": {\n \"Procedures\": {}}}}"}}, "cmd.json",
         "/Commands/A/Procedures", 2, 2, "must be an array, not an object"},
        {"shadowed-duplicate", ELintSeverity::Warning,
         {{"UICfg/EnableBlock/app.json", R"({"Enable": {"B": {"EnableItems": []}}})"},
          {"UICfg/EnableBlock/later.json", R"({"Enable": {"B": {"EnableItems": []}}})"}},
         "UICfg/EnableBlock/later.json", "/Enable/B", 1, 13, "UICfg/EnableBlock/app.json"},
        {"dangling-reference", ELintSeverity::Error, {{"cmd.json", "{\"Commands\": {\"A\": {\n  \"enable\": \"Nope\"}}}"}},
         "cmd.json", "/Commands/A/enable", 2, 3, "always enabled"},
        {"inert-body-type", ELintSeverity::Error, {{"cmd.json", inertBody.c_str()}}, "cmd.json",
         "/Commands/A/Procedures/0/BodyType", 1, 0, "write \"C++DLL\""},
        {"library-not-found", ELintSeverity::Error, {{"cmd.json", noLibrary.c_str()}}, "cmd.json",
         "/Commands/A/Procedures/0/BodyName", 0, 0, "NoSuchLibrary"},
        {"function-not-exported", ELintSeverity::Error, {{"cmd.json", noFunction.c_str()}}, "cmd.json",
         "/Commands/A/Procedures/0/ProcedureName", 2, 3, "NoSuchFunction"},
        {"class-unresolved", ELintSeverity::Error, {{"cmd.json", noClass.c_str()}}, "cmd.json",
         "/Commands/A/Procedures/0/BodyName", 0, 0, "No.Such"},
        {"unknown-relation", ELintSeverity::Error,
         {{"UICfg/EnableBlock/a.json", R"({"Enable": {"B": {"Relation": "xor", "EnableItems": []}}})"}},
         "UICfg/EnableBlock/a.json", "/Enable/B/Relation", 0, 0, "behaves as \"or\""},
        {"unknown-condition", ELintSeverity::Error,
         {{"UICfg/EnableBlock/a.json", R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "attribute"}]}}})"}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/0/ConditionType", 0, 0, "\"attribute\""},
        {"unknown-operator", ELintSeverity::Error,
         {{"UICfg/EnableBlock/a.json",
           R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "S", "Property": "P", "Operator": "==", "Value": "1"}]}}})"}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/0/Operator", 0, 0, "\"==\""},
        {"numeric-comparison", ELintSeverity::Warning,
         {{"UICfg/EnableBlock/a.json",
           R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "S", "Property": "P", "Operator": ">=", "Value": "10"}]}}})"}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/0/Value", 0, 0, "\"10\" < \"9\""},
        {"enable-cycle", ELintSeverity::Error,
         {{"cmd.json", R"({"Enable": {
  "A": {"EnableItems": [{"ConditionType": "enable", "Class": "B"}]},
  "B": {"Relation": "and", "EnableItems": [{"ConditionType": "multiselect"}, {"ConditionType": "Enable", "Class": "A"}]}}})"}},
         "cmd.json", "/Enable/B/EnableItems/1", 3, 78, "\"A\" -> \"B\" -> \"A\""},
    };
    CheckCases(cases);
}

// The mistakes that the library accepts in silence: misspelt, misplaced and repeated members,
// and rules that can never hold or never be read. Each fixture gives its code and no other.
TEST_F(Lint, NamesEachSilentMistake)
{
    // A sound item that the fixtures below combine with a second one, so that the fault lies in
    // the combination and not in this item.
    const char* const item = R"({"ConditionType": "attributevalue", "Class": "Shape", "Property": "Type", "Operator": "=", "Value": "a"})";
    // Builds a file with the single block "B" from ready-made JSON text for its items. An empty
    // relation leaves the member out altogether rather than writing an empty value. Nothing is
    // escaped, so the arguments must already be valid JSON.
    const auto block = [](const std::string& relation, const std::string& items) {
        return R"({"Enable": {"B": {)" + (relation.empty() ? std::string() : "\"Relation\": \"" + relation + "\", ") +
               "\"EnableItems\": [" + items + "]}}}";
    };
    const std::string unknownMember = R"({"Enable": {"B": {"Relaton": "and", "EnableItems": [{"ConditionType": "multiselect"}]}}})";
    const std::string misplaced = block("", R"({"ConditionType": "multiselect", "Relation": "and"})");
    // The two names differ only in letter case and count as one member. The finding points to the
    // later one and its message quotes the earlier.
    const std::string duplicate = R"({"Enable": {"B": {"Relation": "and", "relation": "or", "EnableItems": [{"ConditionType": "multiselect"}]}}})";
    // Block "C" exists only so that the reference in "B" resolves; without it the fixture would
    // also give dangling-reference and break the comparison of codes.
    const std::string inert = R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "enable", "Class": "C", "Operator": "="}]},
                                  "C": {"EnableItems": [{"ConditionType": "multiselect"}]}}})";
    const std::string registryOnly = R"({"Commands": {"A": {"*DynamicAdd": "mine"}}})";
    const std::string blank = block("", R"({"ConditionType": "attributevalue", "Class": "Shape", "Property": "Locked", "Operator": "=", "Value": "true "})");
    // The second item spells class and property in lower case. The contradiction is found only if
    // both items are taken to read the same attribute, which cannot equal "a" and "b" at once.
    const std::string equalities = block("and", std::string(item) + ", " +
        R"({"ConditionType": "attributevalue", "Class": "shape", "Property": "type", "Operator": "=", "Value": "b"})");
    // No text sorts both after "5" and before "3". The finding sits on item 1, the one that makes
    // the block impossible, not on the first bound.
    const std::string bounds = block("and",
        R"({"ConditionType": "attributevalue", "Class": "S", "Property": "N", "Operator": ">", "Value": "5"},
           {"ConditionType": "attributevalue", "Class": "S", "Property": "N", "Operator": "<", "Value": "3"})");
    // A reversed "=" is treated as "!=", so the block asks for equal to "a" and different from
    // "a". The relation in capitals also checks that "AND" is read as "and".
    const std::string reversed = block("AND", std::string(item) + ", " +
        R"({"ConditionType": "attributevalue", "Class": "Shape", "Property": "Type", "Operator": "=", "Value": "a", "Reverse": true})");
    const std::string nothingBelow = block("and",
        R"({"ConditionType": "attributevalue", "Class": "S", "Property": "N", "Operator": "<", "Value": ""})");
    // Under "and" a single item that is always false settles the block, so the finding points to
    // that item, and the sound item before it does not help.
    const std::string neverTrue = block("and", std::string(item) + R"(, {"ConditionType": "multiselect", "Reverse": true})");
    // Under "or" the block is lost only when each item is always false. No single item is to
    // blame, so the pointer names the EnableItems array.
    const std::string neverTrueOr = block("or", R"({"ConditionType": "multiselect", "Reverse": true})");
    // The unreversed multiselect item comes first and already decides an "or" block, so evaluation
    // never gets to item 1. The order of the two items is what makes the fault.
    const std::string unreachable = block("or", std::string(R"({"ConditionType": "multiselect"}, )") + item);
    // Codes may repeat here, one case for each way to earn them. In the first unknown-member case
    // {"Enable": {"B": { fills 18 columns, so "Relaton" starts at 19. The system-override case
    // expects only Info, since overriding a system block is allowed.
    const std::vector<LintCase> cases = {
        {"unknown-section", ELintSeverity::Error, {{"cmd.json", R"({"Command": {"A": {}}})"}}, "cmd.json", "/Command", 1,
         2, "did you mean \"Commands\"?"},
        {"foreign-section", ELintSeverity::Error,
         {{"UICfg/EnableBlock/a.json", R"({"Commands": {"A": {}}, "Enable": {}})"}}, "UICfg/EnableBlock/a.json",
         "/Commands", 1, 2, "move them into a command file"},
        {"unknown-member", ELintSeverity::Warning, {{"UICfg/EnableBlock/a.json", unknownMember.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/Relaton", 1, 19, "did you mean \"Relation\"?"},
        {"unknown-member", ELintSeverity::Warning, {{"UICfg/EnableBlock/a.json", misplaced.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/0/Relation", 0, 0,
         "it is a member of an enable block, not of an enable item"},
        {"duplicate-member", ELintSeverity::Warning, {{"UICfg/EnableBlock/a.json", duplicate.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/relation", 0, 0, "(as \"Relation\")"},
        {"inert-member", ELintSeverity::Warning, {{"UICfg/EnableBlock/a.json", inert.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/0/Operator", 0, 0, "only \"attributevalue\" items read it"},
        {"inert-member", ELintSeverity::Warning, {{"cmd.json", registryOnly.c_str()}}, "cmd.json",
         "/Commands/A/*DynamicAdd", 0, 0, "written by the registry"},
        {"system-override", ELintSeverity::Info,
         {{"UICfg/EnableBlock/app.json", R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "multiselect"}]}}})"},
          {"sys/UICfg/EnableBlock/sys.json", R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "multiselect"}]}}})"}},
         "sys/UICfg/EnableBlock/sys.json", "/Enable/B", 1, 13, "overridden by the application block"},
        {"stray-blank", ELintSeverity::Warning, {{"UICfg/EnableBlock/a.json", blank.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/0/Value", 0, 0, "write \"true\""},
        {"contradiction", ELintSeverity::Error, {{"UICfg/EnableBlock/a.json", equalities.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/1", 0, 0, "items 0 and 1"},
        {"contradiction", ELintSeverity::Error, {{"UICfg/EnableBlock/a.json", bounds.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/1", 0, 0, "S.N > \"5\" and S.N < \"3\""},
        {"contradiction", ELintSeverity::Error, {{"UICfg/EnableBlock/a.json", reversed.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/1", 0, 0, "Shape.Type != \"a\" (reversed)"},
        {"contradiction", ELintSeverity::Error, {{"UICfg/EnableBlock/a.json", nothingBelow.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/0", 0, 0, "which no text satisfies"},
        {"never-true", ELintSeverity::Error, {{"UICfg/EnableBlock/a.json", neverTrue.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/1", 0, 0, "is always false"},
        {"never-true", ELintSeverity::Error, {{"UICfg/EnableBlock/a.json", neverTrueOr.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems", 0, 0, "each of its items is always false"},
        {"unreachable-item", ELintSeverity::Warning, {{"UICfg/EnableBlock/a.json", unreachable.c_str()}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/1", 0, 0, "item 1 of enable block \"B\" is never evaluated"},
        {"empty-enable-items", ELintSeverity::Error,
         {{"cmd.json", R"({"Commands": {"A": {"Enable": "B"}, "A2": {"Enable": "B"}}, "Enable": {"B": {"EnableItems": []}}})"}},
         "cmd.json", "/Enable/B/EnableItems", 0, 0, "leaves the answer unset"},
    };
    CheckCases(cases);
}

// Messages that say what to do: the member that is missing, what the text shows where the
// reader stopped, the folder that discovery made of a path, and follow-on references said once.
TEST_F(Lint, SaysWhatToDo)
{
    // There is no ProcedureName member to point to, so the finding has to fall back to the
    // procedure object that lacks it.
    const std::string noFunction = WithProcedure(R"({"BodyType": "C++DLL", "BodyName": "@PLUGIN@"})");
    // A leading byte order mark does not count towards the column: in [1,] after the mark, the
    // closing bracket is at column 4. A trailing comma is reported at the bracket or brace after
    // it. In the case with the refused block file, "X" is named twice and "Y" once, hence 3
    // references to two names; as dangling-reference is not listed in "also", a separate finding
    // for any of them would fail the case.
    const std::vector<LintCase> cases = {
        {"function-not-exported", ELintSeverity::Error, {{"cmd.json", noFunction.c_str()}}, "cmd.json",
         "/Commands/A/Procedures/0", 0, 0, "has no \"ProcedureName\""},
        {"dangling-reference", ELintSeverity::Error,
         {{"UICfg/EnableBlock/a.json", R"({"Enable": {"B": {"EnableItems": [{"ConditionType": "enable"}]}}})"}},
         "UICfg/EnableBlock/a.json", "/Enable/B/EnableItems/0", 0, 0, "has no \"Class\""},
        {"dangling-reference", ELintSeverity::Error,
         {{"cmd.json", R"({"Commands": {"A": {"Enable": "B "}}, "Enable": {"B": {"EnableItems": [{"ConditionType": "multiselect"}]}}})"}},
         "cmd.json", "/Commands/A/Enable", 0, 0, "did you mean \"B\"?"},
        {"file-unreadable", ELintSeverity::Error, {{"cmd.json", "{\"Commands\": {\"A\": {},\n  }}"}}, "cmd.json", "", 2,
         3, "a trailing comma"},
        {"file-unreadable", ELintSeverity::Error, {{"cmd.json", "{\n  // the commands\n  \"Commands\": {}}"}},
         "cmd.json", "", 2, 3, "comments are not allowed"},
        {"file-unreadable", ELintSeverity::Error, {{"cmd.json", "\xEF\xBB\xBF[1,]"}}, "cmd.json", "", 1, 4,
         "a trailing comma"},
        // The blocks of the refused file are not registered: the commands that name them are
        // one finding with the refusal, not one each.
        {"file-unreadable", ELintSeverity::Error,
         {{"UICfg/EnableBlock/a.json", "{\"Enable\": {\"X\": {},}}"},
          {"cmd.json", R"({"Commands": {"A": {"Enable": "X"}, "B": {"Enable": "Y"}, "C": {"Enable": "X"}}})"}},
         "UICfg/EnableBlock/a.json", "", 1, 21, "3 reference(s) to blocks that are not registered (\"X\", \"Y\")"},
        {"folder-missing", ELintSeverity::Warning, {}, "", "", 0, 0,
         "with \"/UICfg/EnableBlock\" appended) cannot be listed (0x80070003); the path already ends with \"/UICfg\"",
         nullptr, {}, "sys/UICfg"},
        {"schema", ELintSeverity::Error,
         {{"cmd.json", "\xEF\xBB\xBF{\"Commands\": {\"A\": {\"Procedures\": {}}}}"}}, "cmd.json",
         "/Commands/A/Procedures", 1, 21, "must be an array"},
    };
    CheckCases(cases);
}

// Every cycle that the depth-first search closes is reported once, at the item that closes
// it, in the file of the block that holds that item: parallel items, a self-loop, cycles that
// share blocks, and a section and member spelled in other letter cases.
TEST_F(Lint, ReportsEachCycleOnceAtTheItemThatClosesIt)
{
    // The search goes A, B and closes A -> B -> A at item 0 of "B"; the parallel item 1 adds
    // nothing. When it reaches "C", block "B" is already finished, so A -> C -> B -> A, though a
    // real loop, is not closed and not expected. "D", "E" and "F" share blocks and give three
    // cycles, while "Gone" is not registered and gives none.
    const std::wstring first = Write("cmd.json", R"({"Enable": {
  "A": {"EnableItems": [{"ConditionType": "enable", "Class": "B"}, {"ConditionType": "enable", "Class": "C"}]},
  "B": {"EnableItems": [{"ConditionType": "enable", "Class": "A"}, {"ConditionType": "enable", "Class": "A"}]},
  "C": {"EnableItems": [{"ConditionType": "enable", "Class": "B"}, {"ConditionType": "enable", "Class": "C"}]},
  "D": {"EnableItems": [{"ConditionType": "enable", "Class": "E"}]},
  "E": {"EnableItems": [{"ConditionType": "multiselect"}, {"ConditionType": "enable", "Class": "D"},
                        {"ConditionType": "enable", "Class": "F"}, {"ConditionType": "enable", "Class": "Gone"}]},
  "F": {"EnableItems": [{"ConditionType": "enable", "Class": "E"}, {"ConditionType": "enable", "Class": "D"}]}}})");
    // The section and one member are in lower case, and the block name holds "~" and "/", which a
    // JSON pointer has to escape. The item for "A" leads into blocks already finished in the other
    // file and must not count as a cycle.
    const std::wstring second = Write("cmd2.json", R"({"enable": {
  "G": {"enableitems": [{"ConditionType": "enable", "Class": "H~/x"}]},
  "H~/x": {"EnableItems": [{"ConditionType": "enable", "Class": "G"}, {"ConditionType": "enable", "Class": "A"}]}}})");
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({first, second});
    std::vector<std::string> cycles;
    for (const CLintFinding& finding : CRuleLinter::Lint(*engine, {first, second})) {
        // The fixture also names the unregistered block "Gone"; whatever else lint says about it
        // is not the subject here.
        if (finding.code != "enable-cycle") continue;
        const std::string message = WideToUtf8(finding.message);
        // Only the file name is kept, since the folder differs between runs, and the message is
        // cut at its first semicolon to leave just the chain of blocks.
        cycles.push_back(std::filesystem::path(finding.file).filename().string() + " " + finding.pointer + ":" +
                         std::to_string(finding.line) + " " + message.substr(0, message.find(';')));
    }
    // ElementsAre fixes the order as well as the number, so a cycle reported twice fails. In the
    // last pointer "~" became "~0" and "/" became "~1", and "enable" keeps the spelling of its
    // file.
    EXPECT_THAT(cycles, ::testing::ElementsAre(
        "cmd.json /Enable/B/EnableItems/0:3 enable blocks nest in a cycle: \"A\" -> \"B\" -> \"A\"",
        "cmd.json /Enable/C/EnableItems/1:4 enable blocks nest in a cycle: \"C\" -> \"C\"",
        "cmd.json /Enable/E/EnableItems/1:6 enable blocks nest in a cycle: \"D\" -> \"E\" -> \"D\"",
        "cmd.json /Enable/F/EnableItems/0:8 enable blocks nest in a cycle: \"E\" -> \"F\" -> \"E\"",
        "cmd.json /Enable/F/EnableItems/1:8 enable blocks nest in a cycle: \"D\" -> \"E\" -> \"F\" -> \"D\"",
        "cmd2.json /enable/H~0~1x/EnableItems/0:3 enable blocks nest in a cycle: \"G\" -> \"H~/x\" -> \"G\""));
}

TEST_F(Lint, CleanConfigurationHasNoFinding)
{
    // The zeros in "009" pad the number to three digits, so that text order agrees with number
    // order for values padded alike; numeric-comparison must stay quiet about it. The second item
    // refers to a block in the system file, so references have to resolve across files.
    Write("UICfg/EnableBlock/app.json", R"({"Enable": {"App.Editable": {"Relation": "AND", "EnableItems": [
        {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Z", "Operator": ">", "Value": "009",
         "DefaultResult": false},
        {"ConditionType": "enable", "Class": "Sys.Any"}]}}})");
    Write("sys/UICfg/EnableBlock/sys.json", R"({"Enable": {"Sys.Any": {"EnableItems": [{"ConditionType": "multiselect"}]}}})");
    // Covers a library procedure, a COM procedure, custom data and a reference to a block. Command
    // "B" is empty on purpose, as a command without any members is valid.
    const std::wstring commands = Write("cmd.json", R"({"Commands": {
        "A": {"Procedures": [{"BodyType": "C++DLL", "BodyName": "@PLUGIN@", "ProcedureName": "RecordBody"},
                             {"BodyType": "COM", "BodyName": "NYX.LibraryManager", "ProcedureName": "load_library"}],
              "CustomData": [{"BodyType": "Ribbon", "BodyName": "Home"}],
              "Enable": "App.Editable"},
        "B": {}}})");
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({commands});
    const std::vector<CLintFinding> findings = CRuleLinter::Lint(*engine, {commands});
    EXPECT_TRUE(findings.empty()) << Codes(findings);
}

// What the format allows raises nothing: member names in any letter case, numbers written at
// one width without a leading zero, and an application block that overrides a system block
// (said at the information level only).
TEST_F(Lint, ValidSpellingsPaddedNumbersAndOverridesRaiseNoAlarm)
{
    // Each pair comes close to a contradiction without being one. Width above "999" agrees with a
    // reversed "<=" "100", which means above "100". Two "!=" items can both hold. Name at least
    // "a" and at most "a" still leaves "a" itself. Kind equal to "a" is asked of the parent
    // object, so it does not clash with the "!=" on the element.
    Write("UICfg/EnableBlock/app.json", R"({"enable": {
        "App.Sized": {"relation": "AND", "enableItems": [
            {"conditionType": "AttributeValue", "class": "Shape", "property": "Width", "operator": ">", "value": "999",
             "defaultResult": false},
            {"CONDITIONTYPE": "attributevalue", "CLASS": "Shape", "PROPERTY": "Width", "OPERATOR": "<=", "VALUE": "100",
             "Reverse": true, "DefaultResult": false},
            {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Kind", "Operator": "!=", "Value": "a"},
            {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Kind", "Operator": "!=", "Value": "b"},
            {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Name", "Operator": ">=", "Value": "a"},
            {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Name", "Operator": "<=", "Value": "a"},
            {"ConditionType": "attributevalue", "UseParentObject": true, "Class": "Shape", "Property": "Kind", "Operator": "=", "Value": "a"},
            {"ConditionType": "ENABLE", "Class": "Common"}]},
        "Common": {"EnableItems": [{"ConditionType": "multiselect"}]}}})");
    // Holds a second "Common", which gives the one override note, and a top-level "$schema" that
    // must not be taken for an unknown section.
    Write("sys/UICfg/EnableBlock/sys.json", R"({"$schema": "x", "Enable": {"Common": {"EnableItems": [{"ConditionType": "multiselect"}]}}})");
    // Members inside "parameter" and the "Icon" of the custom data must pass without an
    // unknown-member finding.
    const std::wstring commands = Write("cmd.json", R"({"commands": {
        "A": {"procedures": [{"bodyType": "C++DLL", "bodyname": "@PLUGIN@", "PROCEDURENAME": "RecordBody",
                              "parameter": {"Anything": [1]}}],
              "customdata": [{"BodyType": "Ribbon", "Icon": "a.svg"}], "enable": "App.Sized"}}})");
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({commands});
    const std::vector<CLintFinding> findings = CRuleLinter::Lint(*engine, {commands});
    // ASSERT rather than EXPECT, because the next lines index the first finding and must not run
    // on an empty list.
    ASSERT_EQ(findings.size(), 1u) << Codes(findings);
    EXPECT_EQ(findings[0].code, "system-override");
    EXPECT_EQ(findings[0].severity, ELintSeverity::Info);
}

TEST_F(Lint, WithoutCOMOnTheThreadLibrariesAreNotCheckedAndLintSaysSoOnce)
{
    // Neither library exists, so with COM available both procedures would be reported. Here a
    // single host-unavailable finding has to stand for the two.
    const std::wstring commands = Write("cmd.json", R"({"Commands": {
        "A": {"Procedures": [{"BodyType": "C++DLL", "BodyName": "NoSuchLibrary", "ProcedureName": "F"},
                             {"BodyType": "C++DLL", "BodyName": "Other", "ProcedureName": "G"}]}}})");
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({commands});
    std::vector<CLintFinding> findings;
    // A new thread starts without COM initialised, unlike the one that made the engine. The join
    // comes before findings is read, so the capture by reference is sound.
    std::thread([&] { findings = CRuleLinter::Lint(*engine, {commands}); }).join();
    ASSERT_EQ(findings.size(), 1u) << Codes(findings);
    EXPECT_EQ(findings[0].code, "host-unavailable");
    EXPECT_EQ(findings[0].severity, ELintSeverity::Warning);
    // This is CO_E_NOTINITIALIZED, the status COM gives on a thread that has not initialised it.
    EXPECT_THAT(WideToUtf8(findings[0].message), HasSubstr("0x800401f0"));
}

// A clean rule set of some size, using every feature: no finding but the note about the
// application block that overrides a system block.
TEST_F(Lint, LargerCleanRuleSetHasOnlyItsOverrideNote)
{
    // These rules are read in place from the source tree rather than written to a test folder, so
    // the paths are set by hand. The application path ends with "/", without which lint reports
    // app-config-separator.
    const std::string rules = std::string(NYX_SOURCE_DIR) + "/tests/authoring/rules";
    CHostSettings::SetApplicationConfigPath(Utf8ToWide(rules + "/Cad/Config/"));
    CHostSettings::SetSystemConfigPath(Utf8ToWide(rules + "/System"));
    CHostSettings::SetPluginPaths({Utf8ToWide(std::string(NYX_BINARY_DIR) + "/examples/plugins")});
    // Stops the test if the class list cannot be loaded, so that a failed set-up is not mistaken
    // for faults in the rules.
    ASSERT_EQ(NyxLoadClassRegistrationFile(Utf8ToWide(std::string(NYX_BINARY_DIR) + "/examples/classes.json")), S_OK);
    const std::wstring commands = Utf8ToWide(rules + "/Cad/Config/CadCommands.json");
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({commands});
    // The registry may be null when nothing was loaded, and the next two lines dereference it.
    ASSERT_NE(engine->GetRegistry(), nullptr);
    // The exact counts show that the whole rule set was loaded; otherwise a configuration that was
    // only partly read could look clean. Adding or removing a command or an enable block in these
    // rules means changing the numbers.
    EXPECT_EQ(engine->GetRegistry()->GetCommandNames().size(), 30u);
    EXPECT_EQ(engine->GetRegistry()->GetEnableBlockNames().size(), 20u);
    const std::vector<CLintFinding> findings = CRuleLinter::Lint(*engine, {commands});
    ASSERT_EQ(findings.size(), 1u) << Codes(findings);
    EXPECT_EQ(findings[0].code, "system-override");
}

TEST_F(Lint, ExamplesHaveNoFinding)
{
    const std::string examples = std::string(NYX_SOURCE_DIR) + "/examples";
    // The path has no trailing "/" here, unlike in the test above, and goes together with the
    // application name and the family setting below. Change the three together.
    CHostSettings::SetApplicationConfigPath(Utf8ToWide(examples + "/NYXDraw/Config"));
    CHostSettings::SetSystemConfigPath(Utf8ToWide(examples + "/System"));
    CHostSettings::SetApplicationName(L"NYXDraw");
    CHostSettings::SetFamilyApplication(true);
    CHostSettings::SetPluginPaths({Utf8ToWide(std::string(NYX_BINARY_DIR) + "/examples/plugins")});
    ASSERT_EQ(NyxLoadClassRegistrationFile(Utf8ToWide(std::string(NYX_BINARY_DIR) + "/examples/classes.json")), S_OK);
    const std::wstring commands = Utf8ToWide(examples + "/NYXDraw/Config/DrawCommands.json");
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({commands});
    const std::vector<CLintFinding> findings = CRuleLinter::Lint(*engine, {commands});
    // Even an Info finding fails this test, so an example that overrides a system block would
    // break it.
    EXPECT_TRUE(findings.empty()) << Codes(findings);
}

}  // namespace
