// nyxui run: RunCommand through the real engine and executor with the example's native
// procedure library, the related data of the elements afterwards, failure statuses and
// exceptions that escape from RunCommand.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/NyxuiFixture.h"

namespace {

using ::testing::HasSubstr;

// Runs commands through nyxui run and checks what is left afterwards: exit code, status, result
// text, error records and the data of the selected elements. The fixture writes the command set
// below, and its Run builds the argument list, with an optional selection file and JSON output.
// JSON answers are parsed and checked by member, text answers by fragments. Exit code 0 goes with
// a success status, 1 with a failure status and 3 with an exception that leaves RunCommand. Each
// command in the set leads to one such outcome, so its steps and parameters are tied to the
// numbers in the tests.
constexpr char kCommands[] = R"({
  "Commands": {
    "Move": {"Procedures": [
      {"BodyType": "C++DLL", "BodyName": "NYXDrawProcs", "ProcedureName": "MoveShapes",
       "Parameter": {"DX": 5, "DY": -2}}]},
    "MoveGroupMove": {"Procedures": [
      {"BodyType": "C++DLL", "BodyName": "NYXDrawProcs", "ProcedureName": "MoveShapes", "Parameter": {"DX": 1}},
      {"BodyType": "C++DLL", "BodyName": "NYXDrawProcs", "ProcedureName": "GroupShapes"},
      {"BodyType": "C++DLL", "BodyName": "NYXDrawProcs", "ProcedureName": "MoveShapes", "Parameter": {"DX": 100}}]},
    "Tidy": {"Procedures": [
      {"BodyType": "C++DLL", "BodyName": "NYXDrawProcs", "ProcedureName": "StopIfEmpty"},
      {"BodyType": "C++DLL", "BodyName": "NYXDrawProcs", "ProcedureName": "MoveShapes", "Parameter": {"DX": 1}}]},
    "Missing": {"Procedures": [
      {"BodyType": "C++DLL", "BodyName": "NYXDrawProcs", "ProcedureName": "NoSuchProcedure"}]},
    "Nothing": {"Procedures": []},
    "Ghost": {"Procedures": [
      {"BodyType": "COM", "BodyName": "NYXDraw.NoSuchClass", "ProcedureName": "Align"}]},
    "Malformed": {"Procedures": "MoveShapes"}
  }
})";

// The null between the shapes checks that an empty place survives the run: it is not counted as a
// shape, yet it keeps its position, so the ellipse stays at index 2.
constexpr char kTwoShapes[] = R"({
  "parent": {"Layer": {"Name": "Sketch"}},
  "elements": [
    {"Shape": {"Id": "r1", "Type": "Rectangle"}, "Geometry": {"X": 10, "Y": 20, "Width": 5, "Height": 5}},
    null,
    {"Shape": {"Id": "e1", "Type": "Ellipse"}, "Geometry": {"X": 30, "Y": 40, "Width": 5, "Height": 5}}
  ]
})";

class NyxuiRun : public NyxuiTest {
protected:
    void SetUp() override
    {
        NyxuiTest::SetUp();
        m_commands = Write("commands.json", kCommands);
    }
    // Builds --commands FILE, the extra global options, --json if asked for, then run and the
    // command. A null selection leaves out --selection altogether, which is how the tests run a
    // command with nothing selected.
    NyxuiResult Run(const std::string& command, const char* selection, bool json,
                    std::vector<std::string> global = {}) const
    {
        std::vector<std::string> args{"--commands", m_commands};
        args.insert(args.end(), global.begin(), global.end());
        if (json) args.push_back("--json");
        args.insert(args.end(), {"run", command});
        // The selection is written under the same file name on each call, so a result should be
        // read before the next Run is prepared.
        if (selection) args.insert(args.end(), {"--selection", Write("selection.json", selection)});
        return Nyxui(args);
    }
    // GetDouble also accepts a number stored as an integer, so 15 and 15.0 compare alike. The
    // element must be an object with Geometry; a null element must not be passed in.
    static double Coordinate(const rapidjson::Value& element, const char* name)
    {
        return element["Geometry"][name].GetDouble();
    }
    std::string m_commands;
};

// With DX 5 and DY -2 the rectangle goes from (10, 20) to (15, 18) and the ellipse from X 30 to
// 35. The JSON and the text form are checked on the same command.
TEST_F(NyxuiRun, ProcedureEffectsShowInTheElementsData)
{
    const NyxuiResult json = Run("Move", kTwoShapes, true);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    EXPECT_EQ(MemberText(line, "command"), "Move");
    EXPECT_EQ(MemberText(line, "status"), "0x00000000");
    EXPECT_EQ(line["executionResult"].GetInt(), 0);
    EXPECT_EQ(MemberText(line, "resultText"), "moved 2 shape(s) by (5, -2)");
    const rapidjson::Value& elements = line["elements"];
    ASSERT_TRUE(elements.IsArray());
    // Stops the test here if the size differs, since the lines below index up to 2.
    ASSERT_EQ(elements.Size(), 3u);
    EXPECT_EQ(Coordinate(elements[0], "X"), 15);
    EXPECT_EQ(Coordinate(elements[0], "Y"), 18);
    EXPECT_TRUE(elements[1].IsNull());
    EXPECT_EQ(Coordinate(elements[2], "X"), 35);
    // The bound parameter is removed again after a successful run.
    EXPECT_FALSE(elements[0].HasMember("ExtParameter"));

    const NyxuiResult text = Run("Move", kTwoShapes, false);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("status: 0x00000000"));
    EXPECT_THAT(text.out, HasSubstr("execution result: 0"));
    EXPECT_THAT(text.out, HasSubstr("result text: moved 2 shape(s) by (5, -2)"));
    // Text output counts elements from 1, so JSON index 0 is "element 1". The fragment ends after
    // X and leaves the rest of Geometry open.
    EXPECT_THAT(text.out, HasSubstr("element 1: {\"Shape\":{\"Id\":\"r1\",\"Type\":\"Rectangle\"},\"Geometry\":{\"X\":15,"));
    EXPECT_THAT(text.out, HasSubstr("element 2: null\n"));
}

// The first step moves X from 10 to 11, then GroupShapes refuses a single shape. An X of 11 shows
// two things: the third step, which would give 111, did not run, and the first step was not
// undone.
TEST_F(NyxuiRun, FailingProcedureStopsTheCommandAndExitsWithOne)
{
    const char* oneShape = R"({"elements": [{"Shape": {"Id": "r1"}, "Geometry": {"X": 10, "Y": 0}}]})";
    const NyxuiResult json = Run("MoveGroupMove", oneShape, true);
    EXPECT_EQ(json.exitCode, 1) << json.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    EXPECT_EQ(MemberText(line, "status"), "0x80070057");
    EXPECT_EQ(MemberText(line, "resultText"), "GroupShapes: select at least two shapes");
    // The first body ran, the one after the failure did not.
    EXPECT_EQ(Coordinate(line["elements"][0], "X"), 11);
}

// StopIfEmpty ends the command through its execution result, not through a failure status, so the
// exit code stays 0. With shapes selected the same command goes on to MoveShapes, and X becomes 10
// + 1 = 11.
TEST_F(NyxuiRun, ExecutionResultThreeStopsTheCommandWithSuccess)
{
    const NyxuiResult empty = Run("Tidy", nullptr, true);
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(empty.out, line));
    EXPECT_EQ(MemberText(line, "status"), "0x00000000");
    EXPECT_EQ(line["executionResult"].GetInt(), 3);
    // The text is the one from StopIfEmpty; had the second step run, its own result would stand
    // here.
    EXPECT_EQ(MemberText(line, "resultText"), "nothing selected: the command stops here");
    // No selection gives an empty elements array, not a missing member.
    EXPECT_EQ(line["elements"].Size(), 0u);

    const NyxuiResult selected = Run("Tidy", kTwoShapes, true);
    EXPECT_EQ(selected.exitCode, 0) << selected.err;
    ASSERT_TRUE(ParseJsonLine(selected.out, line));
    EXPECT_EQ(line["executionResult"].GetInt(), 0);
    EXPECT_EQ(Coordinate(line["elements"][0], "X"), 11);
}

// A COM body whose class cannot be found makes the run fail and also files a record with the same
// code. The record's parameter carries the class name, which the status alone does not tell.
TEST_F(NyxuiRun, ErrorRecordsFiledDuringTheRunAreShown)
{
    const NyxuiResult json = Run("Ghost", nullptr, true);
    EXPECT_EQ(json.exitCode, 1) << json.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    EXPECT_EQ(MemberText(line, "status"), "0x83070249");
    const rapidjson::Value& errors = line["errors"];
    ASSERT_TRUE(errors.IsArray());
    ASSERT_EQ(errors.Size(), 1u);
    EXPECT_EQ(MemberText(errors[0], "code"), "0x83070249");
    // The fragment stops at the colon, so the position inside the source file is not tied down.
    EXPECT_THAT(MemberText(errors[0], "location"), HasSubstr("ExecuteCom.cpp:"));
    ASSERT_EQ(errors[0]["parameters"].Size(), 1u);
    EXPECT_STREQ(errors[0]["parameters"][0].GetString(), "NYXDraw.NoSuchClass");

    const NyxuiResult text = Run("Ghost", nullptr, false);
    EXPECT_THAT(text.out, HasSubstr("error record: 0x83070249 at ExecuteCom.cpp:"));
    EXPECT_THAT(text.out, HasSubstr(": NYXDraw.NoSuchClass\n"));
    // A run that files nothing shows no record.
    EXPECT_THAT(Run("Move", kTwoShapes, false).out, ::testing::Not(HasSubstr("error record")));
}

TEST_F(NyxuiRun, FailureStatusesExitWithOne)
{
    struct Case {
        const char* command;
        const char* status;
    };
    // A name that is absent from the command set and a command with an empty Procedures list give
    // the same status. Missing names a procedure that its library does not have, and gets a
    // different one.
    const std::vector<Case> cases = {
        {"NotRegistered", "0x83250001"},
        {"Nothing", "0x83250001"},
        {"Missing", "0x83040715"},
    };
    for (const Case& c : cases) {
        const NyxuiResult json = Run(c.command, kTwoShapes, true);
        EXPECT_EQ(json.exitCode, 1) << c.command << json.err;
        rapidjson::Document line;
        ASSERT_TRUE(ParseJsonLine(json.out, line));
        EXPECT_EQ(MemberText(line, "status"), c.status) << c.command;
        // Repeated without a selection: status and exit code must not depend on what is selected.
        const NyxuiResult text = Run(c.command, nullptr, false);
        EXPECT_EQ(text.exitCode, 1) << c.command;
        EXPECT_THAT(text.out, HasSubstr(std::string("status: ") + c.status + " (failure)"));
    }
}

TEST_F(NyxuiRun, PluginFoldersAreSearchedInOrder)
{
    // Without the plugin folder the library manager cannot load the library.
    const NyxuiResult without = CNyxuiProcess::Run({"--app-config", AppConfig(), "--system-config", SystemConfig(),
                                                    "--commands", m_commands, "--json", "run", "Move"});
    EXPECT_EQ(without.exitCode, 1);
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(without.out, line));
    // Any failure status will do here; which one the failed load gives is left open.
    EXPECT_NE(MemberText(line, "status"), "0x00000000");

    const std::string empty = m_dir.mkdir("no-plugins-here");
    // The added folder holds no library, yet Move succeeds, so a folder without a match does not
    // end the search.
    const NyxuiResult with = Run("Move", kTwoShapes, true, {"--plugins", empty});
    EXPECT_EQ(with.exitCode, 0) << with.err;
}

// "Procedures" holds a string where an array is needed, and reading it throws. Exit code 3 sets
// this apart from a command that merely returns a failure.
TEST_F(NyxuiRun, ExceptionOutOfRunCommandExitsWithThree)
{
    const NyxuiResult json = Run("Malformed", kTwoShapes, true);
    EXPECT_EQ(json.exitCode, 3) << json.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    // The four members are command, status, exception and stack; this answer has no elements and
    // no errors.
    EXPECT_EQ(line.MemberCount(), 4u);
    EXPECT_EQ(MemberText(line, "command"), "Malformed");
    EXPECT_EQ(MemberText(line, "status"), "0x85040002");
    EXPECT_EQ(MemberText(line, "exception"), "json member [Procedures] is not Array!");
    EXPECT_TRUE(line["stack"].IsNull());

    const NyxuiResult text = Run("Malformed", nullptr, false);
    EXPECT_EQ(text.exitCode, 3);
    // In text form the exception is reported on standard error.
    EXPECT_THAT(text.err, HasSubstr("RunCommand"));
    EXPECT_THAT(text.err, HasSubstr("code: 0x85040002"));
    EXPECT_THAT(text.err, HasSubstr("message: json member [Procedures] is not Array!"));
}

TEST_F(NyxuiRun, ExceptionCarriesTheStackTraceWhenTheSymbolMarkerAsksForIt)
{
    // The marker files lie next to the executable, so the test runs a copy of nyxui in a
    // folder of its own; "lib" beside it keeps the copy's run path to the libraries intact.
    const std::string bin = m_dir.mkdir("host/bin");
    const std::string copy = bin + "/nyxui";
    std::filesystem::copy_file(CNyxuiProcess::Executable(), copy);
    // Replaces the permissions of the copy with read, write and execute for the owner, so that it
    // can be started.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    std::filesystem::create_directory_symlink(std::string(NYX_BINARY_DIR) + "/lib", m_dir.file("host/lib"));
    // An empty file is enough: its name beside the executable is what counts, not its content.
    Write("host/bin/nyxui.pdb", "");

    std::vector<std::string> args = Host();
    args.insert(args.end(), {"--commands", m_commands, "--json", "run", "Malformed"});
    // Calls the process class directly because the copy has to be started instead of the usual
    // executable; Host supplies the options that come before the test's own.
    const NyxuiResult json = CNyxuiProcess::Run(args, {}, copy);
    EXPECT_EQ(json.exitCode, 3) << json.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    EXPECT_EQ(MemberText(line, "status"), "0x85040002");
    ASSERT_TRUE(line["stack"].IsString()) << json.out;
    // The trace differs between builds, so the test asks only that it is not empty.
    EXPECT_NE(std::string(line["stack"].GetString()), "");
}

}  // namespace
