// nyxui watch run as a process on real files: the first line once the watch is armed, one line
// per dispatch as rule files are saved the way editors save them, a refused edit that keeps
// the last good rules, and a clean end on SIGINT and SIGTERM.
#include <signal.h>
#include <stdio.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/NyxuiFixture.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

constexpr auto kLineTimeout = std::chrono::seconds(20);

constexpr char kCommands[] = R"({"Commands": {"Shape.Move": {"Enable": "Movable"}, "Shape.Free": {}}})";

// Rewrites the file in place (truncated, then written), as some editors and tools save.
void WriteInPlace(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The block file: "Movable" holds when the shape's "Locked" is `locked`.
std::string Blocks(const std::string& locked)
{
    return R"({"Enable": {"Movable": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "Shape",)"
           R"( "Property": "Locked", "Operator": "=", "Value": ")" +
           locked + R"("}]}}})";
}

class NyxuiWatch : public NyxuiTest {
protected:
    void SetUp() override
    {
        NyxuiTest::SetUp();
        m_commands = Write("commands.json", kCommands);
        m_blocks = Write("UICfg/EnableBlock/blocks.json", Blocks("false"));
        m_selection = Write("selection.json", R"({"elements": [{"Shape": {"Locked": "false"}}]})");
    }

    // nyxui watch on the fixture's files, with a short settle time.
    std::unique_ptr<CNyxuiChild> Start(bool json) const
    {
        std::vector<std::string> args = Host();
        args.insert(args.end(), {"--commands", m_commands, "watch", "--selection", m_selection, "--settle", "20"});
        if (json) args.push_back("--json");
        return std::make_unique<CNyxuiChild>(args);
    }

    // Saves `content` over `path` as editors do: written to a temporary file beside it, then
    // renamed over it.
    static void SaveByRename(const std::string& path, const std::string& content)
    {
        const std::string temporary = path + ".tmp~";
        WriteInPlace(temporary, content);
        ASSERT_EQ(::rename(temporary.c_str(), path.c_str()), 0);
    }

    // The next line of `child`, parsed as one JSON object.
    static void NextJson(CNyxuiChild& child, rapidjson::Document& line)
    {
        const std::optional<std::string> text = child.ReadLine(kLineTimeout);
        ASSERT_TRUE(text) << "no line came; standard error: " << child.Err();
        ASSERT_TRUE(ParseJsonLine(*text + "\n", line));
    }

    static std::string State(const rapidjson::Document& line, const char* command)
    {
        return MemberText(line["states"], command);
    }

    std::string m_commands, m_blocks, m_selection;
};

TEST_F(NyxuiWatch, ReportsEachSavedEditWithTheStatesAfterIt)
{
    const std::unique_ptr<CNyxuiChild> child = Start(true);
    rapidjson::Document line;
    ASSERT_NO_FATAL_FAILURE(NextJson(*child, line));
    EXPECT_EQ(line["generation"].GetInt(), 0);
    EXPECT_EQ(line["files"].Size(), 0u);
    EXPECT_EQ(State(line, "Shape.Move"), "enabled");
    EXPECT_EQ(State(line, "Shape.Free"), "enabled");

    // The block now wants a locked shape: Shape.Move is re-checked and disabled.
    SaveByRename(m_blocks, Blocks("true"));
    ASSERT_NO_FATAL_FAILURE(NextJson(*child, line));
    EXPECT_EQ(line["generation"].GetInt(), 1);
    ASSERT_EQ(line["files"].Size(), 1u);
    // The file as discovery lists it: the application folder's path, then the file.
    EXPECT_THAT(MemberText(line["files"][0], "path"), EndsWith("/UICfg/EnableBlock/blocks.json"));
    EXPECT_EQ(MemberText(line["files"][0], "change"), "modified");
    EXPECT_EQ(MemberText(line["files"][0], "status"), "0x00000000");
    ASSERT_EQ(line["blocks"].Size(), 1u);
    EXPECT_STREQ(line["blocks"][0].GetString(), "Movable");
    EXPECT_EQ(line["commands"].Size(), 0u);
    ASSERT_EQ(line["recheck"].Size(), 1u);
    EXPECT_STREQ(line["recheck"][0].GetString(), "Shape.Move");
    EXPECT_EQ(State(line, "Shape.Move"), "disabled");

    // A command file that no longer parses keeps its last good commands and is reported.
    SaveByRename(m_commands, R"({"Commands": {"Shape.Move": {"Enable": "Movable"},}})");
    ASSERT_NO_FATAL_FAILURE(NextJson(*child, line));
    EXPECT_EQ(line["generation"].GetInt(), 1);
    ASSERT_EQ(line["files"].Size(), 1u);
    EXPECT_EQ(MemberText(line["files"][0], "path"), m_commands);
    EXPECT_NE(MemberText(line["files"][0], "status"), "0x00000000");
    EXPECT_NE(MemberText(line["files"][0], "reason"), "<missing>");
    ASSERT_GE(line["warnings"].Size(), 1u);
    EXPECT_THAT(line["warnings"][0].GetString(), HasSubstr("commands.json"));
    EXPECT_EQ(State(line, "Shape.Free"), "enabled");

    // Fixed again: Shape.Free is gone, the refusal with it.
    SaveByRename(m_commands, R"({"Commands": {"Shape.Move": {"Enable": "Movable"}}})");
    ASSERT_NO_FATAL_FAILURE(NextJson(*child, line));
    EXPECT_EQ(line["generation"].GetInt(), 2);
    ASSERT_EQ(line["commands"].Size(), 1u);
    EXPECT_STREQ(line["commands"][0].GetString(), "Shape.Free");
    EXPECT_EQ(line["warnings"].Size(), 0u);
    EXPECT_FALSE(line["states"].HasMember("Shape.Free"));

    EXPECT_EQ(child->Stop(SIGTERM), 0) << child->Err();
}

TEST_F(NyxuiWatch, EndsCleanlyOnEitherSignalWithOneTextLinePerDispatch)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        WriteInPlace(m_blocks, Blocks("false"));
        const std::unique_ptr<CNyxuiChild> child = Start(false);
        const std::optional<std::string> first = child->ReadLine(kLineTimeout);
        ASSERT_TRUE(first) << child->Err();
        EXPECT_THAT(*first, HasSubstr("generation 0: no file changed"));
        EXPECT_THAT(*first, HasSubstr("enabled 2, disabled 0, undecided 0"));

        WriteInPlace(m_blocks, Blocks("true"));  // rewritten in place
        const std::optional<std::string> next = child->ReadLine(kLineTimeout);
        ASSERT_TRUE(next) << child->Err();
        EXPECT_THAT(*next, HasSubstr("generation 1: modified "));
        EXPECT_THAT(*next, HasSubstr("/UICfg/EnableBlock/blocks.json; commands: -;"));
        EXPECT_THAT(*next, HasSubstr("blocks: Movable; recheck: Shape.Move"));
        EXPECT_THAT(*next, HasSubstr("enabled 1, disabled 1, undecided 0"));
        EXPECT_EQ(child->Stop(signal), 0) << child->Err();
    }
}

TEST_F(NyxuiWatch, RefusesASelectionItCannotUse)
{
    const NyxuiResult result = Nyxui({"watch", "--selection", Write("bad.json", "[1,")});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr("bad.json"));
}

}  // namespace
