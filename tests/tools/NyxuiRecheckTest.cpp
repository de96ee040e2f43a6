// nyxui run as a process: affected, the warnings for command names that are not registered,
// rule tests that name one, global options after the subcommand, and each subcommand's help.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/NyxuiFixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kRules[] = R"({
  "Commands": {"Edit.Move": {"Enable": "Movable"}, "Edit.Delete": {"Enable": "Editable"},
               "Paste": {"Enable": "Pastable"}, "Free": {}},
  "Enable": {
    "Editable": {"Relation": "and", "EnableItems": [
      {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Locked", "Operator": "=", "Value": "false"}]},
    "Movable": {"Relation": "and", "EnableItems": [
      {"ConditionType": "enable", "Class": "Editable"},
      {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Pin.Mode", "Operator": "!=", "Value": "x"}]},
    "Pastable": {"Relation": "or", "EnableItems": [
      {"ConditionType": "attributevalue", "UseParentObject": true, "Class": "Layer", "Property": "Locked",
       "Operator": "=", "Value": "false"}]}}})";

class NyxuiRecheck : public NyxuiTest {
protected:
    void SetUp() override
    {
        // Base set-up goes first, so that whatever it prepares is in place when the rule file is
        // written.
        NyxuiTest::SetUp();
        m_commands = Write("commands.json", kRules);
    }
    // Takes the arguments by value, so the insertion leaves the caller's list alone.
    NyxuiResult Run(std::vector<std::string> args) const
    {
        // Run({"list"}) becomes --commands, the file's path, list. A global option the test puts
        // first, such as --json, still stands before the subcommand.
        args.insert(args.begin(), {"--commands", m_commands});
        return Nyxui(args);
    }
    std::string m_commands;
};

// Checks the command list as a whole: sorted, one name per line, no name twice when several
// changes reach it. Edit.Move names Shape.Locked nowhere itself; it is listed because Movable has
// an enable condition on Editable, which reads that property.
TEST_F(NyxuiRecheck, AffectedNamesTheCommandsThatReadTheChanges)
{
    struct Case {
        std::vector<std::string> changes;
        // The complete standard output; an empty text means success with no command affected.
        const char* out;
    };
    // A class alone stands for its properties, so "Shape" reaches both edit commands. "--parent
    // Shape.Locked" gives nothing, because the one item that reads the parent names Layer. In the
    // last case --parent takes Layer.Locked alone: the Shape.Locked after it counts as element
    // data again, or the two edit commands would be absent.
    const std::vector<Case> cases = {
        {{"Shape.Locked"}, "Edit.Delete\nEdit.Move\n"},
        {{"shape.PIN.MODE"}, "Edit.Move\n"},  // letter case folded; a dotted property found by every split
        {{"Shape"}, "Edit.Delete\nEdit.Move\n"},
        {{"Shape.Color"}, ""},
        {{"--parent", "Shape.Locked"}, ""},
        {{"--parent", "Layer"}, "Paste\n"},
        {{"Layer.Locked"}, "Paste\n"},  // no parent with data: the element's own data is read
        {{"--parent-data"}, "Paste\n"},
        {{"--elements"}, "Edit.Delete\nEdit.Move\nPaste\n"},
        {{"Shape.Color", "--parent", "Layer.Locked", "Shape.Locked"}, "Edit.Delete\nEdit.Move\nPaste\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"affected"};
        args.insert(args.end(), c.changes.begin(), c.changes.end());
        const NyxuiResult result = Run(args);
        // changes[0] serves as the label, so a case needs at least one change.
        EXPECT_EQ(result.exitCode, 0) << c.changes[0] << result.err;
        EXPECT_EQ(result.out, c.out) << c.changes[0];
    }
    const NyxuiResult json = Run({"affected", "Shape.Locked", "--json"});
    EXPECT_EQ(json.out, "[\"Edit.Delete\",\"Edit.Move\"]\n");
    // With --json an empty answer is still a JSON array, where the text form prints nothing.
    EXPECT_EQ(Run({"--json", "affected", "Shape.Color"}).out, "[]\n");
}

// No change at all, an empty class, an empty property and an empty --parent value are usage
// errors, not changes that affect nothing: exit code 2, and nothing on standard output.
TEST_F(NyxuiRecheck, AffectedRefusesAChangeThatNamesNothing)
{
    // The first entry spells out its type because the element type of the braced list is deduced
    // from it; the other entries cannot supply it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"affected"}, {"affected", ".Locked"}, {"affected", "Shape."}, {"affected", "--parent", ""}}) {
        const NyxuiResult result = Run(args);
        EXPECT_EQ(result.exitCode, 2) << args.back();
        EXPECT_EQ(result.out, "") << args.back();
        EXPECT_THAT(result.err, HasSubstr("nyxui: ")) << args.back();
    }
}

// The warning goes to standard error, so standard output keeps exactly the answer for an unknown
// name: enabled with exit code 0, while run fails with its own status.
TEST_F(NyxuiRecheck, UnregisteredNamesAreWarnedAboutWhileTheAnswerStaysTheLibrarys)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* out;  // exactly, or a part of it when `outPart`
        bool outPart;
    };
    const std::vector<Case> cases = {
        {{"enabled", "Edit.Mvoe"}, 0, "enabled\n", false},
        {{"--json", "enabled", "Edit.Mvoe"}, 0, "{\"command\":\"Edit.Mvoe\",\"status\":\"0x00000000\",\"result\":1}\n", false},
        {{"inputs", "Edit.Mvoe"}, 0, "command: Edit.Mvoe\nnot registered: always enabled, reads nothing\n", false},
        {{"run", "Edit.Mvoe"}, 1, "status: 0x83250001", true},
        {{"explain", "Edit.Mvoe"}, 0, "enabled", true},
    };
    for (const Case& c : cases) {
        const NyxuiResult result = Run(c.args);
        // The command name is the last argument in these cases; args[0] may be an option, as in
        // the --json case.
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back() << result.err;
        if (c.outPart) EXPECT_THAT(result.out, HasSubstr(c.out)) << c.args[0];
        else EXPECT_EQ(result.out, c.out) << c.args[0];
        EXPECT_THAT(result.err, HasSubstr("warning: no command \"Edit.Mvoe\" is registered")) << c.args[0];
    }
    // A registered name, in the letter case the file declares it, draws no warning.
    for (const char* subcommand : {"enabled", "inputs", "explain", "run"}) {
        const NyxuiResult result = Run({subcommand, "Edit.Move"});
        // Standard error alone is checked here. Edit.Move has no Procedures in these rules, so the
        // outcome of run is left open.
        EXPECT_THAT(result.err, Not(HasSubstr("warning"))) << subcommand;
    }
    // Command names are matched with their letter case, unlike the changes given to affected,
    // where shape.PIN.MODE finds Pin.Mode.
    EXPECT_THAT(Run({"enabled", "edit.move"}).err, HasSubstr("warning: no command \"edit.move\""));
}

// The engine calls an unregistered command enabled, so the misspelt "Edit.Mvoe": "enabled" would
// pass if only the state were compared. The test subcommand has to report the missing registration
// as a failure instead.
TEST_F(NyxuiRecheck, TestFailsACaseThatNamesAnUnregisteredCommand)
{
    const std::string cases = Write("cases.json", R"({"cases": [
        {"name": "typos", "expect": {"Edit.Mvoe": "enabled", "Free": "enabled"}, "runs": [{"command": "Nope"}]}]})");
    const NyxuiResult text = Run({"test", cases});
    EXPECT_EQ(text.exitCode, 1) << text.err;
    EXPECT_THAT(text.out, HasSubstr("FAIL typos (selection: none): Edit.Mvoe: expected enabled, got no such command "
                                    "(not registered)\n"));
    EXPECT_THAT(text.out, HasSubstr("FAIL typos (selection: none): run Nope: expected success, got no such command "
                                    "(not registered)\n"));
    // Two expect entries and one run make three checks; Free is the one that passes.
    EXPECT_THAT(text.out, HasSubstr("3 check(s) in 1 case(s): 1 passed, 2 failed\n"));
    const NyxuiResult json = Run({"test", cases, "--json"});
    EXPECT_EQ(json.exitCode, 1);
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    EXPECT_EQ(line["failed"].GetInt(), 2);

    // A check may expect a name to be unregistered, and fails when it is registered.
    const std::string absent = Write("absent.json", R"({"cases": [
        {"name": "absent", "expect": {"Nope": "unregistered", "Free": "unregistered"},
         "runs": [{"command": "Nope", "registered": false, "status": "0x83250001"}, {"command": "Free", "registered": false}]}]})");
    const NyxuiResult expected = Run({"test", absent});
    EXPECT_EQ(expected.exitCode, 1) << expected.err;
    // Nope meets both its expectations and Free fails both, which gives the 2 passed and 2 failed
    // of the summary below.
    EXPECT_THAT(expected.out, HasSubstr("FAIL absent (selection: none): Free: expected unregistered, got a registered command\n"));
    // The run entry for Free gives no status, so success is expected by default and appears beside
    // "unregistered".
    EXPECT_THAT(expected.out, HasSubstr("FAIL absent (selection: none): run Free: expected unregistered, success, got a "
                                        "registered command\n"));
    EXPECT_THAT(expected.out, HasSubstr("4 check(s) in 1 case(s): 2 passed, 2 failed\n"));
}

TEST_F(NyxuiRecheck, GraphJsonGivesRelationsOriginsAndReversedItems)
{
    // No argument names this file; it is found by its place under UICfg/EnableBlock and gets the
    // origin "application". Its block leaves out Relation, which the graph shows as "none".
    Write("UICfg/EnableBlock/app.json", R"({"Enable": {"Locked": {"EnableItems": [
        {"ConditionType": "enable", "Class": "Editable", "Reverse": true}]}}})");
    const NyxuiResult graph = Run({"graph", "--json"});
    ASSERT_EQ(graph.exitCode, 0) << graph.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(graph.out, line));
    std::vector<std::string> nodes, reversed;
    // Flattens a node to "name origin relation", with "-" for a JSON null. Commands have a null
    // relation, blocks a text.
    for (const rapidjson::Value& node : line["nodes"].GetArray())
        nodes.push_back(MemberText(node, "name") + " " + (node["origin"].IsNull() ? "-" : MemberText(node, "origin")) + " " +
                        (node["relation"].IsNull() ? "-" : MemberText(node, "relation")));
    for (const rapidjson::Value& edge : line["edges"].GetArray())
        if (edge["reversed"].GetBool()) reversed.push_back(MemberText(edge, "from") + ">" + MemberText(edge, "to"));
    // ElementsAre also fixes the order: commands by name first, then blocks by name.
    EXPECT_THAT(nodes, ::testing::ElementsAre("Edit.Delete command file -", "Edit.Move command file -", "Free command file -",
                                              "Paste command file -", "Editable command file and", "Locked application none",
                                              "Movable command file and", "Pastable command file or"));
    // Movable refers to Editable too, but without Reverse, so that edge must stay out of this
    // list. Edge ends carry the "block:" prefix that node names lack.
    EXPECT_THAT(reversed, ::testing::ElementsAre("block:Locked>block:Editable"));
}

TEST_F(NyxuiRecheck, GlobalOptionsMayFollowTheSubcommand)
{
    const NyxuiResult before = Run({"--json", "list"});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    const NyxuiResult after = Run({"list", "--json"});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    // The two outputs are compared with each other, so the content of the list can change without
    // touching this test.
    EXPECT_EQ(after.out, before.out);
    // Any global option, between or after a subcommand's own arguments.
    const std::string selection = Write("sel.json", R"({"elements": [{"Shape": {"Locked": "true"}}]})");
    // Calls Nyxui directly because Run would put --commands in front, and here it has to come
    // last. Editable wants Locked to be "false" and the selection says "true", hence "disabled",
    // which still exits with 0.
    const NyxuiResult enabled = Nyxui({"enabled", "Edit.Delete", "--selection", selection, "--commands", m_commands});
    EXPECT_EQ(enabled.exitCode, 0) << enabled.err;
    EXPECT_EQ(enabled.out, "disabled\n");
    // What neither nyxui nor the subcommand knows is still a usage error.
    const NyxuiResult unknown = Run({"list", "--bogus"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_THAT(unknown.err, HasSubstr("--bogus"));
}

TEST_F(NyxuiRecheck, SubcommandHelpShowsItsOwnOptionsAndFilesOnly)
{
    struct Case {
        const char* subcommand;
        std::vector<const char*> shown;
        std::vector<const char*> notShown;
    };
    // affected and graph read no input file of their own, so their help must leave out the whole
    // "Files:" section, not just single entries.
    const std::vector<Case> cases = {
        {"enabled", {"--selection", "selection file"}, {"cases file", "body file", "Exit codes:"}},
        {"exec", {"--body", "body file", "input file"}, {"selection file", "data file"}},
        {"test", {"CASES", "cases file"}, {"selection file", "body file"}},
        {"affected", {"--parent", "--elements", "--parent-data", "CLASS[.PROPERTY]"}, {"Files:"}},
        {"graph", {"--svg"}, {"Files:"}},
    };
    for (const Case& c : cases) {
        // Help is asked for without the fixture's command file, so it has to work with no
        // configuration given.
        const NyxuiResult help = CNyxuiProcess::Run({c.subcommand, "--help"});
        EXPECT_EQ(help.exitCode, 0) << c.subcommand;
        EXPECT_THAT(help.out, HasSubstr("before or after the subcommand")) << c.subcommand;
        for (const char* text : c.shown) EXPECT_THAT(help.out, HasSubstr(text)) << c.subcommand;
        for (const char* text : c.notShown) EXPECT_THAT(help.out, Not(HasSubstr(text))) << c.subcommand;
    }
}

}  // namespace
