// The drawing example as shipped: its configuration loads cleanly, its enable blocks answer
// as the tour says, and scripts/demo.sh runs the tour.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/NyxuiFixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks the shipped drawing example from the outside, by running the nyxui program and the demo
// script and judging exit codes and output. RunOnExamples supplies the options common to the nyxui
// runs, and each test adds its own subcommand. JSON output is parsed before its members are
// compared, while plain output is matched as text. The expected values mirror the example's files,
// so a change to those files may need a change here.
std::string Example(const std::string& relative) { return std::string(NYX_SOURCE_DIR) + "/examples/" + relative; }

// Puts the common options first and the caller's arguments last, so a test can add further options
// such as --json or --classes in front of its subcommand.
NyxuiResult RunOnExamples(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"--app-config", Example("NYXDraw/Config"), "--system-config", Example("System"),
                                    "--app-name", "NYXDraw", "--family",
                                    "--plugins", std::string(NYX_BINARY_DIR) + "/examples/plugins",
                                    "--commands", Example("NYXDraw/Config/DrawCommands.json")};
    all.insert(all.end(), args.begin(), args.end());
    return CNyxuiProcess::Run(all);
}

TEST(Examples, ConfigurationLoadsWithoutWarningsAndEveryEnableNameIsDeclared)
{
    const NyxuiResult result = RunOnExamples({"--json", "list"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    rapidjson::Document list;
    // ASSERT rather than EXPECT, because the lines below index into the document and rapidjson
    // asserts on members that do not exist.
    ASSERT_TRUE(ParseJsonLine(result.out, list));
    EXPECT_EQ(list["warnings"].Size(), 0u) << result.out;
    std::vector<std::string> blocks;
    for (const rapidjson::Value& block : list["enableBlocks"].GetArray()) blocks.push_back(block.GetString());
    const rapidjson::Value& commands = list["commands"];
    // A lower bound, so commands can be added to the example without touching this test.
    EXPECT_GE(commands.Size(), 12u);
    for (const rapidjson::Value& command : commands.GetArray()) {
        SCOPED_TRACE(MemberText(command, "name"));
        EXPECT_GE(command["procedures"].GetInt(), 1);
        // Only an `enable` given as a string is looked up among the block names; GetString on
        // another type would trip a rapidjson assertion.
        if (command["enable"].IsString()) {
            EXPECT_THAT(blocks, ::testing::Contains(std::string(command["enable"].GetString())));
        }
    }
}

TEST(Examples, EnableBlocksAnswerAsTheTourSays)
{
    struct Case {
        const char* command;
        const char* selection;
        const char* word;
    };
    // Shape.Group and Shape.Ungroup are tried on the same two selections and must give opposite
    // answers. Several other commands also appear with both words, so a rule that always gave one
    // answer would fail.
    const std::vector<Case> cases = {
        {"Shape.Group", "two-shapes", "enabled"},
        {"Shape.Group", "grouped", "disabled"},
        {"Shape.Ungroup", "grouped", "enabled"},
        {"Shape.Ungroup", "two-shapes", "disabled"},
        {"Shape.MoveRight", "two-shapes", "enabled"},
        {"Shape.MoveRight", "locked-layer", "disabled"},
        {"Shape.MoveRight", "locked-shape", "disabled"},
        {"Shape.Unlock", "locked-shape", "enabled"},
        {"Shape.Lock", "locked-shape", "disabled"},
        {"Text.Bold", "two-shapes", "disabled"},
        {"Text.Bold", "title-text", "enabled"},
        {"Shape.FillRed", "two-shapes", "enabled"},
        {"Shape.FillRed", "mixed", "disabled"},
        {"Shape.SendBackward", "locked-layer", "disabled"},
        {"Selection.Inspect", "mixed", "disabled"},  // an "or" block fails an element without data
        {"Selection.Inspect", "two-shapes", "enabled"},
        {"Selection.Describe", "mixed", "enabled"},
    };
    for (const Case& c : cases) {
        const NyxuiResult result =
            RunOnExamples({"enabled", c.command, "--selection", Example(std::string("selections/") + c.selection + ".json")});
        // A "disabled" answer is still a successful run, so the exit code is 0 for both words and
        // only the output tells them apart.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Compares the whole output, newline included, so any extra line on stdout fails the case.
        // EXPECT lets the remaining cases run.
        EXPECT_EQ(result.out, std::string(c.word) + "\n") << c.command << " on " << c.selection;
    }
}

#ifdef NYX_EXAMPLE_CLASSES
TEST(Examples, AutomationCommandsRunThroughTheRegisteredServer)
{
    const NyxuiResult result = RunOnExamples({"--classes", NYX_EXAMPLE_CLASSES, "--json", "run", "Shape.AlignTop",
                                              "--selection", Example("selections/two-shapes.json")});
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(result.out, line));
    EXPECT_EQ(MemberText(line, "resultText"), "aligned 2 shape(s) to the top");
    // The result text alone would not show that the shapes changed, so both must also come back
    // with Y at 30. GetDouble accepts a number written as an integer too.
    EXPECT_EQ(line["elements"][0]["Geometry"]["Y"].GetDouble(), 30);
    EXPECT_EQ(line["elements"][1]["Geometry"]["Y"].GetDouble(), 30);

    // Without the registration the class name cannot be resolved.
    const NyxuiResult unregistered = RunOnExamples({"--json", "run", "Shape.AlignTop"});
    // A failed run still has to print a JSON line on stdout, whose `status` is compared as text
    // below.
    EXPECT_EQ(unregistered.exitCode, 1);
    ASSERT_TRUE(ParseJsonLine(unregistered.out, line));
    EXPECT_EQ(MemberText(line, "status"), "0x83070249");
}
#endif

TEST(Examples, TheTourRuns)
{
    const NyxuiResult tour =
        CNyxuiProcess::RunProgram({"/bin/bash", std::string(NYX_SOURCE_DIR) + "/scripts/demo.sh", NYX_BINARY_DIR});
    EXPECT_EQ(tour.exitCode, 0) << tour.err;
    // Each text may occur anywhere in the output; their order is not checked. "(exit code 1)" is
    // expected although the tour itself must exit with 0.
    for (const char* text : {"commands (", "enabled\n", "disabled\n", "moved 2 shape(s) by (10, 0)",
                             "\"X\":50", "grouped r1, e1 as group-r1", "execution result: 3", "(exit code 1)",
                             "\"Bounds\":{\"X\":40,\"Y\":30,\"Width\":350,\"Height\":260}", "#3366cc"})
        EXPECT_THAT(tour.out, HasSubstr(text));
    // Catches messages with this prefix on stderr that leave the script's exit code at 0.
    EXPECT_THAT(tour.err, Not(HasSubstr("nyxui: ")));
}

TEST(Examples, RuleTestsLintAndSchemasPass)
{
    const NyxuiResult cases = RunOnExamples({"test", Example("CASES.json")});
    EXPECT_EQ(cases.exitCode, 0) << cases.out << cases.err;
    // The leading space matters: without it, "10 failed" would match as well.
    EXPECT_THAT(cases.out, HasSubstr(" 0 failed\n"));
#ifdef NYX_EXAMPLE_CLASSES
    // Run only in builds that define NYX_EXAMPLE_CLASSES, since the class registration passed here
    // comes from that macro.
    const NyxuiResult lint = RunOnExamples({"--classes", NYX_EXAMPLE_CLASSES, "lint", "--werror"});
    EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
#endif
}

}  // namespace
