// nyxui's command line: help, version, usage errors and input files it cannot use (exit
// code 2, with a message that names the file and the reason).
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/NyxuiFixture.h"

namespace {

using ::testing::HasSubstr;

// Runs nyxui with help, version and wrong or unusable arguments, and checks the exit code and the
// wording a user depends on. Help and version must succeed; usage errors and input files that
// cannot be used must exit with 2, print nothing on standard output and name the culprit on
// standard error. Command files are the exception: one that cannot be merged draws a warning with
// its status, and the run goes on. Messages are matched by fragments, so their layout can change
// as long as the names and reasons stay.
TEST(NyxuiHelp, DescribesEverySubcommandAndOption)
{
    const NyxuiResult help = CNyxuiProcess::Run({"--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    for (const char* text : {"enabled", "run", "exec", "batch", "list", "--commands", "--app-config",
                             "--system-config", "--app-name", "--family", "--plugins", "--classes", "--lang",
                             "--log", "--json", "--help", "--version", "Exit codes", "NYX_APP_CONFIG_PATH"})
        EXPECT_THAT(help.out, HasSubstr(text));

    // Pairs an argument list with texts its help must contain; the subcommand comes first because
    // args[0] labels a failure.
    const std::vector<std::pair<std::vector<std::string>, std::vector<const char*>>> subcommands = {
        {{"enabled", "--help"}, {"NAME", "--selection"}},
        {{"run", "--help"}, {"NAME", "--selection"}},
        {{"exec", "--help"}, {"--body", "--input"}},
        {{"batch", "--help"}, {"--body", "--data"}},
    };
    for (const auto& [args, texts] : subcommands) {
        const NyxuiResult result = CNyxuiProcess::Run(args);
        EXPECT_EQ(result.exitCode, 0) << args[0];
        for (const char* text : texts) EXPECT_THAT(result.out, HasSubstr(text)) << args[0];
    }
}

// Compares the complete output, so an extra line or a changed prefix fails here. The version comes
// from the build's macro and needs no edit at a new release.
TEST(NyxuiHelp, VersionIsTheProjectVersion)
{
    const NyxuiResult version = CNyxuiProcess::Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("nyxui ") + NYX_PROJECT_VERSION + "\n");
}

// In these cases the error is found on the command line itself, before any command is answered, so
// standard output must stay empty.
TEST(NyxuiUsage, ErrorsExitWithTwoAndNameTheProblem)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The first case passes no arguments at all, which is why failures are labelled with the
    // message and not with args[0]. Both a number and a word are refused for --lang, and "list run
    // X" shows that a second subcommand is not accepted.
    const std::vector<Case> cases = {
        {{}, "subcommand"},
        {{"--bogus", "list"}, "--bogus"},
        {{"--lang", "1234", "list"}, "--lang"},
        {{"--lang", "english", "list"}, "--lang"},
        {{"--commands"}, "--commands"},
        {{"run"}, "NAME"},
        {{"enabled", "A", "B"}, "B"},
        {{"exec"}, "--body"},
        {{"batch", "--body", "body.json"}, "--data"},
        {{"list", "extra"}, "extra"},
        {{"list", "--werror"}, "--werror"},  // an option of another subcommand
        {{"list", "run", "X"}, "run"},
    };
    for (const Case& c : cases) {
        const NyxuiResult result = CNyxuiProcess::Run(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_EQ(result.out, "") << c.message;
    }
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class NyxuiInputFiles : public NyxuiTest {};

TEST_F(NyxuiInputFiles, FilesNyxuiCannotUseExitWithTwoNamingFileAndReason)
{
    // A usable body, so that the exec and batch cases that pass it fail because of their other
    // file.
    const std::string body = Write("body.json", R"({"BodyType": "C++DLL", "BodyName": "NYXDrawProcs",
                                                    "ProcedureName": "ShapeBounds"})");
    // Only a path; the file is not created.
    const std::string missing = m_dir.file("missing.json");
    const std::string folder = m_dir.mkdir("folder.json");
    const std::string syntax = Write("syntax.json", "{\"elements\": [}");
    // The byte 0xFF cannot occur in UTF-8, so this file fails on its encoding although its JSON
    // structure is complete.
    const std::string encoding = Write("encoding.json", "{\"elements\": [{\"Shape\": \"\xff\"}]}");
    // Valid JSON of the wrong kind: the array is refused where an object is needed, the object
    // where an array is needed.
    const std::string array = Write("array.json", "[]");
    const std::string object = Write("object.json", "{}");
    const std::string elementsObject = Write("elements-object.json", R"({"elements": {}})");
    // The 7 is the second entry and is reported as "element 2", counted from 1; the data sets of
    // batch are counted the same way.
    const std::string elementNumber = Write("element-number.json", R"({"elements": [{}, 7]})");
    const std::string parentText = Write("parent-text.json", R"({"parent": "layer", "elements": []})");
    const std::string dataNumber = Write("data-number.json", R"([{}, 3])");

    struct Case {
        std::vector<std::string> args;
        // All of these fragments must appear in standard error, in any order.
        std::vector<std::string> message;
    };
    // Where two files are passed, the message has to name the faulty one. With --body syntax and
    // --data array, the empty array is acceptable data, so the body is to blame.
    const std::vector<Case> cases = {
        {{"enabled", "X", "--selection", missing}, {"selection file", missing, "No such file or directory"}},
        {{"run", "X", "--selection", folder}, {"selection file", folder, "folder"}},
        {{"enabled", "X", "--selection", syntax}, {"selection file", syntax, "not valid JSON", "line 1, column 15"}},
        {{"enabled", "X", "--selection", encoding}, {"selection file", encoding, "UTF-8"}},
        {{"run", "X", "--selection", array}, {"selection file", array, "must hold a JSON object"}},
        {{"run", "X", "--selection", elementsObject}, {elementsObject, "\"elements\" must be an array"}},
        {{"enabled", "X", "--selection", elementNumber}, {elementNumber, "element 2", "object or null"}},
        {{"enabled", "X", "--selection", parentText}, {parentText, "\"parent\" must be an object or null"}},
        {{"exec", "--body", missing}, {"body file", missing, "No such file or directory"}},
        {{"exec", "--body", array}, {"body file", array, "must hold a JSON object"}},
        {{"exec", "--body", body, "--input", missing}, {"input file", missing}},
        {{"exec", "--body", body, "--input", array}, {"input file", array, "must hold a JSON object"}},
        {{"batch", "--body", syntax, "--data", array}, {"body file", syntax, "not valid JSON"}},
        {{"batch", "--body", body, "--data", object}, {"data file", object, "must hold a JSON array"}},
        {{"batch", "--body", body, "--data", dataNumber}, {"data file", dataNumber, "data set 2"}},
        {{"--classes", missing, "list"}, {"class registration file", missing, "No such file or directory"}},
        {{"--log", m_dir.file("no/such/folder/log.txt"), "list"}, {"log file", "No such file or directory"}},
    };
    for (const Case& c : cases) {
        const NyxuiResult result = Nyxui(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.message[0] << " " << result.err;
        EXPECT_EQ(result.out, "") << c.message[0];
        EXPECT_THAT(result.err, HasSubstr("nyxui: "));
        for (const std::string& text : c.message) EXPECT_THAT(result.err, HasSubstr(text));
    }
}

// Neither file can be merged, so no command is registered and "Any" gets the answer for an unknown
// name: enabled, with exit code 0.
TEST_F(NyxuiInputFiles, CommandFilesAreTheLibrarysBusinessNotAUsageError)
{
    // A command file that the engine cannot merge shows as its status, and the run goes on.
    const std::string missing = m_dir.file("missing-commands.json");
    // The text ends after 13 characters, before the value, so the parser reports column 14, just
    // past the end.
    const std::string broken = Write("broken-commands.json", "{\"Commands\": ");
    // --commands is given twice, and the first failure must not keep the second file from being
    // tried; each gets its own warning and status.
    const NyxuiResult result = Nyxui({"--commands", missing, "--commands", broken, "enabled", "Any"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "enabled\n");
    EXPECT_THAT(result.err, HasSubstr("'" + missing + "' was not merged: AddCommandFile returned 0x83040857"));
    EXPECT_THAT(result.err, HasSubstr("'" + broken + "' was not merged: AddCommandFile returned 0x85040011: " +
                                      broken + ": line 1, column 14: "));
}

}  // namespace
