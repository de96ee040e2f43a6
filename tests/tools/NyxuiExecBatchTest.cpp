// nyxui exec and batch: one procedure body on JSON input and output, and over the data sets
// of a data file, through the real executor and the example's native procedure library.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/NyxuiFixture.h"

namespace {

using ::testing::HasSubstr;

// The name is pasted between the quotes as it is, so it must hold no quote or backslash:
// NativeBody("ShapeBounds") ends in "ProcedureName": "ShapeBounds"}.
std::string NativeBody(const char* procedure)
{
    return std::string(R"({"BodyType": "C++DLL", "BodyName": "NYXDrawProcs", "ProcedureName": ")") + procedure +
           "\"}";
}

class NyxuiExec : public NyxuiTest {
protected:
    // A null input leaves --input out altogether, which is a different case from a file that holds
    // {}. Each call writes to the same file names, so a test must not count on an earlier
    // body.json or input.json still being there.
    NyxuiResult Exec(const std::string& body, const char* input, bool json) const
    {
        std::vector<std::string> args;
        // --json is a global option, so it goes in front of the subcommand name; the options of
        // exec follow after it.
        if (json) args.push_back("--json");
        args.insert(args.end(), {"exec", "--body", Write("body.json", body)});
        if (input) args.insert(args.end(), {"--input", Write("input.json", input)});
        return Nyxui(args);
    }
    NyxuiResult Batch(const std::string& body, const char* data, bool json) const
    {
        std::vector<std::string> args;
        if (json) args.push_back("--json");
        args.insert(args.end(), {"batch", "--body", Write("body.json", body), "--data", Write("data.json", data)});
        return Nyxui(args);
    }
};

// The rectangles span 10 to 40 and 50 to 60 in X, and 20 to 60 and 0 to 10 in Y. Their common
// bounds are therefore X 10, Y 0, Width 60 - 10 = 50 and Height 60 - 0 = 60, the numbers the tests
// below expect.
constexpr char kShapes[] = R"({"Shapes": [
    {"Geometry": {"X": 10, "Y": 20, "Width": 30, "Height": 40}},
    {"Geometry": {"X": 50, "Y": 0, "Width": 10, "Height": 10}}]})";

TEST_F(NyxuiExec, NativeBodyWritesTheOutputObject)
{
    const NyxuiResult json = Exec(NativeBody("ShapeBounds"), kShapes, true);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    rapidjson::Document line;
    // This has to be an ASSERT: the lines below index the document with [], and RapidJSON asserts
    // inside the library when a member is missing, which would end the whole test program instead
    // of failing one test.
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    // status, output, input, and the error records the run filed (none here).
    EXPECT_EQ(line.MemberCount(), 4u);
    EXPECT_EQ(MemberText(line, "status"), "0x00000000");
    ASSERT_TRUE(line["errors"].IsArray());
    EXPECT_EQ(line["errors"].Size(), 0u);
    const rapidjson::Value& output = line["output"];
    ASSERT_TRUE(output.IsObject()) << json.out;
    EXPECT_EQ(output["Count"].GetInt(), 2);
    EXPECT_EQ(output["Bounds"]["X"].GetInt(), 10);
    EXPECT_EQ(output["Bounds"]["Width"].GetInt(), 50);
    EXPECT_EQ(output["Bounds"]["Height"].GetInt(), 60);
    EXPECT_EQ(line["input"]["Shapes"].Size(), 2u);

    // The text form is compared as a whole, so the order of the members and the lack of spaces
    // count too. It is also the place where Y, the 0 from the second rectangle, is checked.
    const NyxuiResult text = Exec(NativeBody("ShapeBounds"), kShapes, false);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "status: 0x00000000 (success)\n"
                        "output: {\"Count\":2,\"Bounds\":{\"X\":10,\"Y\":0,\"Width\":50,\"Height\":60}}\n");
}

TEST_F(NyxuiExec, FailureStatusExitsWithOneAndLeavesNoOutput)
{
    struct Case {
        std::string body;
        const char* input;
        const char* status;
    };
    // No Shapes at all and an empty Shapes array give the same status, while an unknown procedure
    // name has a code of its own.
    const std::vector<Case> cases = {
        {NativeBody("ShapeBounds"), nullptr, "0x80070057"},  // the input is {} without a file
        {NativeBody("ShapeBounds"), R"({"Shapes": []})", "0x80070057"},
        {NativeBody("NoSuchProcedure"), "{}", "0x83040715"},
    };
    for (const Case& c : cases) {
        const NyxuiResult json = Exec(c.body, c.input, true);
        // The exit code is 1 whatever the failure was; the status that tells the cases apart is
        // found in the output alone.
        EXPECT_EQ(json.exitCode, 1) << c.body << json.err;
        rapidjson::Document line;
        ASSERT_TRUE(ParseJsonLine(json.out, line));
        EXPECT_EQ(MemberText(line, "status"), c.status);
        // On failure the member is still there, as null, so a reader of the JSON can index
        // "output" without looking for it first.
        EXPECT_TRUE(line["output"].IsNull());
        // This holds for the first case too, where no input file was given.
        EXPECT_TRUE(line["input"].IsObject());
    }
    const NyxuiResult text = Exec(NativeBody("ShapeBounds"), nullptr, false);
    EXPECT_EQ(text.out, "status: 0x80070057 (failure)\noutput: (none)\n");
}

TEST_F(NyxuiExec, OtherBodiesRunOnTheInputAsRelatedData)
{
    // A body that is not native goes through the command path on an element whose related
    // data is the input; its "Parameter" stays bound there, its keep-flag is removed again.
    const std::string body = R"({"BodyType": "Sketch", "BodyName": "None", "ProcedureName": "None",
                                 "Parameter": {"Grid": 5}})";
    const NyxuiResult json = Exec(body, R"({"Shape": {"Id": "r1"}})", true);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    EXPECT_EQ(MemberText(line, "status"), "0x00000000");
    // A run through the command path succeeds without an output object; its effect shows in the
    // input that is reported back.
    EXPECT_TRUE(line["output"].IsNull());
    const rapidjson::Value& input = line["input"];
    EXPECT_EQ(MemberText(input["Shape"], "Id"), "r1");
    // The body's "Parameter" arrives under the key "ExtParameter", next to the Shape that was
    // there before. The ASSERT guards the indexing on the next line.
    ASSERT_TRUE(input.HasMember("ExtParameter")) << json.out;
    EXPECT_EQ(input["ExtParameter"]["Grid"].GetInt(), 5);
    EXPECT_FALSE(input.HasMember("IgnoreDeleteParameter"));
}

TEST_F(NyxuiExec, BatchRunsTheNativeBatchProcedureOverTheDataSets)
{
    // Three cases in two sets: a short colour whose digits are doubled (#ABC becomes #aabbcc), a
    // long one that is only put in lower case (#0B3C5D becomes #0b3c5d), and a set without Style,
    // which must come back as it was.
    const char* data = R"([{"Style": {"Fill": "#ABC", "Stroke": "#0B3C5D"}}, {"Shape": {"Id": "t1"}}])";
    const NyxuiResult json = Batch(NativeBody("NormalizeColours"), data, true);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    EXPECT_EQ(MemberText(line, "status"), "0x00000000");
    const rapidjson::Value& sets = line["dataSets"];
    ASSERT_EQ(sets.Size(), 2u);
    EXPECT_EQ(MemberText(sets[0]["Style"], "Fill"), "#aabbcc");
    EXPECT_EQ(MemberText(sets[0]["Style"], "Stroke"), "#0b3c5d");
    EXPECT_EQ(MemberText(sets[1]["Shape"], "Id"), "t1");

    const NyxuiResult text = Batch(NativeBody("NormalizeColours"), data, false);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_THAT(text.out, HasSubstr("status: 0x00000000 (success)\n"));
    // The text form counts data sets from 1, so this is sets[0] of the JSON form. The expected
    // text stops after Fill and leaves Stroke to the checks above.
    EXPECT_THAT(text.out, HasSubstr("data set 1: {\"Style\":{\"Fill\":\"#aabbcc\""));
}

TEST_F(NyxuiExec, BatchFailureExitsWithOneAndOtherBodiesRunNothing)
{
    // The first set can be normalized and the second cannot, so the run has both a finished set
    // and a failing one.
    const char* data = R"([{"Style": {"Fill": "#ABC"}}, {"Style": {"Fill": "red"}}])";
    const NyxuiResult failed = Batch(NativeBody("NormalizeColours"), data, true);
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(failed.out, line));
    EXPECT_EQ(MemberText(line, "status"), "0x80070057");
    // The first set is reported with its new colour although the run as a whole failed: a failure
    // does not undo it.
    EXPECT_EQ(MemberText(line["dataSets"][0]["Style"], "Fill"), "#aabbcc");

    // With this body the run reports success, yet Fill stays #ABC. Exit code and status alone do
    // not show whether a procedure ran, which is why the data is compared as well.
    const std::string automation = R"({"BodyType": "COM", "BodyName": "NYXDraw.Shapes", "ProcedureName": "Any"})";
    const NyxuiResult other = Batch(automation, data, true);
    EXPECT_EQ(other.exitCode, 0) << other.err;
    // Parsing again into the same document replaces its content, so no reference into the first
    // result may be used from here on.
    ASSERT_TRUE(ParseJsonLine(other.out, line));
    EXPECT_EQ(MemberText(line, "status"), "0x00000000");
    EXPECT_EQ(MemberText(line["dataSets"][0]["Style"], "Fill"), "#ABC");
}

}  // namespace
