// The authoring subcommands of nyxui run as a process: lint's output forms and exit codes.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/NyxuiFixture.h"

namespace {

using ::testing::HasSubstr;

// Runs nyxui's lint, list, inputs, graph, test and explain subcommands on small rule sets and
// compares exit codes, stdout and stderr. A test typically writes its JSON files through the
// fixture, starts the process, then checks the captured result, often as text and again with
// --json on the same input. Exit code 0 means an answer was given, 1 that lint or test found
// something to fail on, and 2 that a cases file or the dot program could not be used. Blocks under
// UICfg/EnableBlock are found by discovery, while the other rule files are passed with --commands.
class NyxuiAuthoring : public NyxuiTest {};

TEST_F(NyxuiAuthoring, LintReportsErrorsAsCompilersDoAndExitsWithOne)
{
    // The position 2:9 asserted below counts from one and marks the key "Enable", not its value:
    // on the second line two spaces, the quoted A, a colon, a space and a brace fill columns 1 to
    // 8.
    const std::string commands = Write("commands.json", "{\"Commands\": {\n  \"A\": {\"Enable\": \"Missing\"}}}");
    const NyxuiResult text = Nyxui({"--commands", commands, "lint"});
    EXPECT_EQ(text.exitCode, 1) << text.err;
    EXPECT_THAT(text.out, HasSubstr(commands + ":2:9: error [dangling-reference] command \"A\" names the enable "
                                               "block \"Missing\", which no file declares: the command is always "
                                               "enabled (at /Commands/A/Enable)\n"));
    EXPECT_THAT(text.out, HasSubstr("1 error(s), 0 warning(s)\n"));

    const NyxuiResult json = Nyxui({"--commands", commands, "--json", "lint"});
    EXPECT_EQ(json.exitCode, 1);
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    // This must be an ASSERT: the code below indexes findings[0], and RapidJSON asserts on an
    // index outside the array, which would end the whole test program instead of failing one test.
    ASSERT_EQ(line["findings"].Size(), 1u);
    const rapidjson::Value& finding = line["findings"][0];
    EXPECT_EQ(MemberText(finding, "severity"), "error");
    EXPECT_EQ(MemberText(finding, "code"), "dangling-reference");
    EXPECT_EQ(MemberText(finding, "file"), commands);
    EXPECT_EQ(MemberText(finding, "pointer"), "/Commands/A/Enable");
    EXPECT_EQ(finding["line"].GetInt(), 2);
    EXPECT_EQ(finding["column"].GetInt(), 9);
    EXPECT_EQ(line["errors"].GetInt(), 1);
    EXPECT_EQ(line["warnings"].GetInt(), 0);
}

TEST_F(NyxuiAuthoring, LintWarningsFailOnlyWithWerror)
{
    // Lint warns here because "<" compares the values as text, so a numeric bound such as "9" can
    // mislead; ExplainShowsTheDecisionAsATree shows "10" < "9" holding.
    Write("UICfg/EnableBlock/a.json", R"({"Enable": {"B": {"EnableItems": [
        {"ConditionType": "attributevalue", "Class": "S", "Property": "P", "Operator": "<", "Value": "9"}]}}})");
    const NyxuiResult plain = Nyxui({"lint"});
    EXPECT_EQ(plain.exitCode, 0) << plain.out;
    EXPECT_THAT(plain.out, HasSubstr("warning [numeric-comparison]"));
    EXPECT_EQ(Nyxui({"lint", "--werror"}).exitCode, 1);
    // The directory is passed without a closing slash, and lint then exits with 1 although
    // --werror is absent.
    EXPECT_EQ(Nyxui({"--app-config", m_dir.file("app/Config"), "lint"}).exitCode, 1);
}

// An application block that overrides the system block of the same name is a note: it passes
// --werror, and list marks the block; a listing without overrides keeps its form.
TEST_F(NyxuiAuthoring, SystemOverridesAreNotesThatPassWerrorAndListMarksThem)
{
    // Both files get the identical block text, so the note rests on the shared name alone and not
    // on any difference in content.
    const std::string block = R"({"EnableItems": [{"ConditionType": "multiselect"}]})";
    Write("UICfg/EnableBlock/app.json", "{\"Enable\": {\"B\": " + block + ", \"C\": " + block + "}}");
    // The path is compared as text, so it has to keep the unresolved "../../" after the
    // configuration directory; a normalized path would name the same file and still fail the
    // match.
    const std::string app = AppConfig() + "../../UICfg/EnableBlock/app.json";  // as discovery names it
    const std::string sys = Write("sys/UICfg/EnableBlock/sys.json", "{\"Enable\": {\"B\": " + block + "}}");
    const NyxuiResult lint = Nyxui({"lint", "--werror"});
    EXPECT_EQ(lint.exitCode, 0) << lint.out;
    // The note points into the system file, not the overriding one: column 13 is the opening quote
    // of "B" after the 12 characters that open the "Enable" object.
    EXPECT_THAT(lint.out, HasSubstr(sys + ":1:13: info [system-override] enable block \"B\""));
    EXPECT_THAT(lint.out, HasSubstr("0 error(s), 0 warning(s), 1 note(s)\n"));
    const NyxuiResult json = Nyxui({"--json", "lint", "--werror"});
    EXPECT_EQ(json.exitCode, 0);
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    EXPECT_EQ(line["notes"].GetInt(), 1);

    const NyxuiResult list = Nyxui({"list"});
    // Both rows are matched as one string, which also proves that C follows B directly and that
    // its row ends after the file, with no override marker.
    EXPECT_THAT(list.out, HasSubstr("  B  file: " + app + ", overrides the system block in: " + sys + "\n  C  file: " + app + "\n"));
    const NyxuiResult listJson = Nyxui({"--json", "list"});
    ASSERT_TRUE(ParseJsonLine(listJson.out, line));
    EXPECT_EQ(MemberText(line["enableBlockOverrides"], "B"), sys);
    EXPECT_FALSE(line["enableBlockOverrides"].HasMember("C"));

    // Without an override, no marker and no member.
    Write("sys/UICfg/EnableBlock/sys.json", "{\"Enable\": {\"D\": " + block + "}}");
    // The rewritten system file declares only D, so neither B nor C has a namesake there any more.
    EXPECT_THAT(Nyxui({"list"}).out, ::testing::Not(HasSubstr("overrides")));
    ASSERT_TRUE(ParseJsonLine(Nyxui({"--json", "list"}).out, line));
    EXPECT_FALSE(line.HasMember("enableBlockOverrides"));
    // The newline right after the warning count matters: it shows that the notes part is dropped
    // when there are none, unlike "1 note(s)" above.
    EXPECT_THAT(Nyxui({"lint"}).out, HasSubstr("0 error(s), 0 warning(s)\n"));
}

#ifdef NYX_EXAMPLE_CLASSES
// A clean rule set of some size (30 commands, 21 blocks in three folders, every feature of the
// format) passes lint --werror: its one finding is the note about its documented override.
TEST_F(NyxuiAuthoring, LargerCleanRuleSetPassesWerror)
{
    const std::string rules = std::string(NYX_SOURCE_DIR) + "/tests/authoring/rules/";
    // Calls the process helper directly because both configuration directories come from the
    // source tree here, not from files written by the test.
    const NyxuiResult lint = CNyxuiProcess::Run(
        {"--app-config", rules + "Cad/Config/", "--system-config", rules + "System", "--plugins", PluginDir(),
         "--classes", NYX_EXAMPLE_CLASSES, "--commands",
         rules + "Cad/Config/CadCommands.json", "lint", "--werror"});
    EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
    EXPECT_THAT(lint.out, HasSubstr("0 error(s), 0 warning(s), 1 note(s)\n"));
    EXPECT_THAT(lint.out, HasSubstr("info [system-override] enable block \"Cad.Solid\""));
}
#endif

TEST_F(NyxuiAuthoring, InputsAndGraphAnswerInJson)
{
    const std::string commands = Write("commands.json", R"({"Commands": {"A": {"Enable": "B"}},
        "Enable": {"B": {"EnableItems": [{"ConditionType": "attributevalue", "UseParentObject": true,
                                           "Class": "Layer", "Property": "Locked", "Operator": "=", "Value": "no"},
                                          {"ConditionType": "enable", "Class": "Gone"}]}}})");
    const NyxuiResult inputs = Nyxui({"--commands", commands, "--json", "inputs", "A"});
    EXPECT_EQ(inputs.exitCode, 0) << inputs.err;
    // The whole line is compared, so the order of the members is part of the expected form. The
    // undeclared "Gone" is listed under missingBlocks and leaves the exit code at 0.
    EXPECT_EQ(inputs.out, "{\"command\":\"A\",\"found\":true,\"block\":\"B\",\"blockFound\":true,"
                          "\"dependsOnSelection\":true,\"inputs\":[{\"class\":\"Layer\",\"property\":\"Locked\","
                          "\"parent\":true}],\"blocks\":[\"B\"],\"missingBlocks\":[\"Gone\"]}\n");

    const NyxuiResult graph = Nyxui({"--commands", commands, "--json", "graph"});
    EXPECT_EQ(graph.exitCode, 0) << graph.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(graph.out, line));
    // One edge runs from command A to block B and one from B to the undeclared "Gone"; the
    // attributevalue item nests nothing and so adds no edge.
    ASSERT_EQ(line["edges"].Size(), 2u);
    EXPECT_EQ(MemberText(line["edges"][1], "to"), "missing:Gone");
    EXPECT_TRUE(line["edges"][1]["dangling"].GetBool());
    const NyxuiResult dot = Nyxui({"--commands", commands, "graph"});
    EXPECT_THAT(dot.out, HasSubstr("\"command:A\" -> \"block:B\";\n"));

    // --svg renders with Graphviz when it is installed and says why not when it is not.
    const std::string svg = m_dir.file("graph.svg");
    const NyxuiResult rendered = Nyxui({"--commands", commands, "graph", "--svg", svg});
    // The shell's "command -v" succeeds only if dot is on the PATH, so the test holds on machines
    // with and without Graphviz.
    if (std::system("command -v dot >/dev/null 2>&1") == 0) {
        EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
        EXPECT_THAT(nyxtest::ReadFile(svg), HasSubstr("<svg"));
    } else {
        EXPECT_EQ(rendered.exitCode, 2);
        EXPECT_THAT(rendered.err, HasSubstr("cannot run dot (Graphviz)"));
    }
}

TEST_F(NyxuiAuthoring, GraphSvgReportsADotThatEndsBeforeReadingItsInput)
{
    // More DOT text than a pipe holds, so that nyxui is still writing when dot has gone.
    std::string commands = "{\"Commands\": {";
    // Each pair yields an edge line of more than 50 bytes, so 4000 of them exceed 200,000 bytes,
    // against the 65,536 a Linux pipe holds by default. With a few commands the text would fit
    // into the pipe and the write would succeed even without a reader.
    for (int i = 0; i < 4000; ++i)
        commands += (i ? ",\n" : "") + std::string("\"Command.Number") + std::to_string(i) +
                    "\": {\"Enable\": \"Block.Number" + std::to_string(i) + "\"}";
    commands += "}}";
    const std::string file = Write("commands.json", commands);
    const std::string dot = Write("bin/dot", "#!/bin/sh\nexit 3\n");
    // The script needs the execute bit to be started as a program.
    ASSERT_EQ(::chmod(dot.c_str(), 0755), 0);
    // The script's folder comes first so that it wins over an installed dot. The check on getenv
    // is needed because building a std::string from a null pointer is undefined.
    const std::string path = m_dir.file("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");

    const NyxuiResult rendered =
        Nyxui({"--commands", file, "graph", "--svg", m_dir.file("graph.svg")}, {{"PATH", path}});
    // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. Exit
    // code 2 with a message therefore requires nyxui to outlive the failed write and report on
    // dot.
    EXPECT_EQ(rendered.exitCode, 2) << rendered.err;
    EXPECT_THAT(rendered.err, HasSubstr("dot could not render"));
}

TEST_F(NyxuiAuthoring, TestReportsMismatchesAndExitsWithOne)
{
    const std::string commands = Write("commands.json", R"({"Commands": {"A": {"Enable": "B"}},
        "Enable": {"B": {"Relation": "and", "EnableItems": [{"ConditionType": "attributevalue", "Class": "S",
            "Property": "P", "Operator": "=", "Value": "yes"}]}}})");
    // The file lies in the same folder as CASES.json, which names it as plain "sel.json".
    Write("cases/sel.json", R"({"elements": [{"S": {"P": "no"}}]})");
    const std::string cases = Write("cases/CASES.json", R"({"cases": [
        {"name": "file selection", "selection": "sel.json", "expect": {"A": "enabled", "Unknown": "unregistered"}},
        {"selection": {"elements": [{"S": {"P": "yes"}}]}, "expect": {"A": "enabled"},
         "runs": [{"command": "A", "status": "0x83250001"}, {"command": "A"}]}]})");
    // A run without a "status" expects success. Both runs of A end with 0x83250001, so the first,
    // which names that status, passes and the second fails.
    const NyxuiResult text = Nyxui({"--commands", commands, "test", cases});
    EXPECT_EQ(text.exitCode, 1) << text.err;
    EXPECT_THAT(text.out, HasSubstr("FAIL file selection (selection: sel.json): A: expected enabled, got disabled\n"));
    EXPECT_THAT(text.out, HasSubstr("FAIL case 2 (selection: inline): run A: expected success, got status 0x83250001\n"));
    // The five checks are two expectations in the first case, then one expectation and two runs in
    // the second. The failures are A in the first case and the second run; "Unknown" passes as
    // unregistered.
    EXPECT_THAT(text.out, HasSubstr("5 check(s) in 2 case(s): 3 passed, 2 failed\n"));

    const NyxuiResult json = Nyxui({"--commands", commands, "--json", "test", cases});
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    EXPECT_EQ(line["failed"].GetInt(), 2);
    EXPECT_FALSE(line["checks"][0]["passed"].GetBool());
    EXPECT_EQ(MemberText(line["checks"][0], "actual"), "disabled");
}

TEST_F(NyxuiAuthoring, TestRefusesACasesFileItCannotUse)
{
    // Each row pairs a cases file with a fragment of the message it must cause. The misspelt
    // "expected" and the case with only a name matter most: if accepted, they would check nothing
    // and still count as passed.
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {R"({"case": []})", "\"cases\" must be an array"},
        {R"({"cases": [{"expect": {"A": "on"}}]})", "must be \"enabled\", \"disabled\" or \"unchanged\""},
        {R"({"cases": [{"expected": {"A": "enabled"}}]})", "unknown member \"expected\""},
        {R"({"cases": [{"selection": "nowhere.json", "expect": {"A": "enabled"}}]})", "nowhere.json"},
        {R"({"cases": [{"name": "empty"}]})", "checks nothing"},
    };
    for (const auto& file : bad) {
        SCOPED_TRACE(file.text);
        const NyxuiResult result = Nyxui({"test", Write("CASES.json", file.text)});
        // Exit code 2 keeps an unusable cases file apart from a mismatch, which exits with 1.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_THAT(result.err, HasSubstr(file.message));
    }
}

TEST_F(NyxuiAuthoring, ExplainShowsTheDecisionAsATree)
{
    // Block C has no "Relation", which the tree prints as "(none, as or)"; B names its "and".
    const std::string commands = Write("commands.json", R"({"Commands": {"A": {"Enable": "B"}},
        "Enable": {"B": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "C"},
            {"ConditionType": "attributevalue", "Class": "S", "Property": "N", "Operator": "<", "Value": "9"}]},
                   "C": {"EnableItems": [{"ConditionType": "multiselect"}]}}})");
    const std::string selection = Write("selection.json", R"({"elements": [{"S": {"N": "10"}}]})");
    const NyxuiResult text = Nyxui({"--commands", commands, "explain", "A", "--selection", selection});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("A: enabled\n"));
    // The text output counts elements from 1 but items from 0, whereas the JSON arrays read below
    // both start at 0.
    EXPECT_THAT(text.out, HasSubstr("  element 1: passes\n"));
    EXPECT_THAT(text.out, HasSubstr("      item 0 enable \"C\" -> true; running result true\n"
                                    "        block \"C\" (none, as or) from " + commands + "\n"));
    // The comparison goes character by character: "1" sorts before "9", so "10" < "9" is true,
    // although 10 is the larger number.
    EXPECT_THAT(text.out, HasSubstr("      item 1 attributevalue S.N < \"9\": found \"10\" -> true; running result true\n"));

    const NyxuiResult json = Nyxui({"--commands", commands, "--json", "explain", "A", "--selection", selection});
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    EXPECT_EQ(MemberText(line, "answer"), "enabled");
    const rapidjson::Value& items = line["elements"][0]["block"]["items"];
    ASSERT_EQ(items.Size(), 2u);
    EXPECT_EQ(MemberText(items[0]["nested"], "name"), "C");
    EXPECT_EQ(MemberText(items[1], "found"), "10");
    // The element passes and the command is enabled, so no element is named as the one that
    // decided, and the member is present but null.
    EXPECT_TRUE(line["decidingElement"].IsNull());
}

TEST_F(NyxuiAuthoring, TestExplainsItsMismatches)
{
    const std::string commands = Write("commands.json", R"({"Commands": {"A": {"Enable": "B"}},
        "Enable": {"B": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "S", "Property": "P",
                                          "Operator": "=", "Value": "yes"}]}}})");
    const std::string cases = Write("CASES.json", R"({"cases": [
        {"selection": {"elements": [{"S": {"P": "no"}}]}, "expect": {"A": "enabled"}}]})");
    const NyxuiResult result = Nyxui({"--commands", commands, "test", cases});
    EXPECT_EQ(result.exitCode, 1);
    // Beneath the mismatch, test prints the same kind of tree as explain, indented, so the value
    // that was found can be seen without a second run.
    EXPECT_THAT(result.out, HasSubstr("    A: disabled\n"));
    EXPECT_THAT(result.out, HasSubstr("item 0 attributevalue S.P = \"yes\": found \"no\" -> false"));
}

}  // namespace
