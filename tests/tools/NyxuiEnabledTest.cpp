// nyxui enabled: CheckEnable on the selection of a selection file, through the real engine,
// with its text and JSON answers, and exceptions that escape from CheckEnable.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/NyxuiFixture.h"

namespace {

using ::testing::HasSubstr;

// Checks the answers of nyxui enabled against one fixed rule set, from single commands up to --all
// and --why. SetUp writes the rules below before each test; a test then adds a selection, runs the
// process and compares its text and JSON forms. A command ends up enabled, disabled or unchanged,
// the last meaning that the check set no answer, and those exit with 0. A block without
// "EnableItems" makes the check raise instead, which exits with 3, and wrong arguments exit with
// 2.
constexpr char kCommands[] = R"({
  "Commands": {
    "Edit": {"Enable": "Editable"},
    "Texts": {"Enable": "TextOnly"},
    "Free": {},
    "Empty": {"Enable": "NoItems"},
    "Dangling": {"Enable": "Nowhere"},
    "Broken": {"Enable": "WithoutItems"},
    "Loop": {"Enable": "Loop"}
  },
  "Enable": {
    "Editable": {"Relation": "and", "EnableItems": [
      {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Locked", "Operator": "=",
       "Value": "false", "DefaultResult": true},
      {"ConditionType": "attributevalue", "UseParentObject": true, "Class": "Layer", "Property": "Locked",
       "Operator": "!=", "Value": "true", "DefaultResult": true}
    ]},
    "TextOnly": {"Relation": "or", "EnableItems": [
      {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Type", "Operator": "=", "Value": "Text"}
    ]},
    "NoItems": {"Relation": "and", "EnableItems": []},
    "WithoutItems": {"Relation": "and"},
    "Loop": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "Loop"}]}
  }
})";

class NyxuiEnabled : public NyxuiTest {
protected:
    void SetUp() override
    {
        // The base class has to be set up first, since Write relies on the fixture it prepares.
        NyxuiTest::SetUp();
        m_commands = Write("commands.json", kCommands);
    }
    // Runs enabled for `command`, with a selection file of `selection` unless it is empty.
    NyxuiResult Enabled(const std::string& command, const std::string& selection, bool json)
    {
        std::vector<std::string> args{"--commands", m_commands};
        if (json) args.push_back("--json");
        args.insert(args.end(), {"enabled", command});
        // An empty selection leaves the option out altogether, which is a different input from a
        // file with an empty "elements" array; the table below covers both.
        if (!selection.empty()) args.insert(args.end(), {"--selection", Write("selection.json", selection)});
        return Nyxui(args);
    }
    std::string m_commands;
};

TEST_F(NyxuiEnabled, AnswersFollowTheSelection)
{
    const std::string unlocked = R"({"Shape": {"Type": "Rectangle", "Locked": "false"}})";
    const std::string locked = R"({"Shape": {"Type": "Rectangle", "Locked": "true"}})";
    const std::string textShape = R"({"Shape": {"Type": "Text", "Locked": "false"}})";
    const std::string lockedLayer = R"({"Layer": {"Locked": "true"}})";
    struct Case {
        const char* command;
        std::string selection;  // empty: no selection file
        const char* word;
    };
    // "Edit" needs every element to pass both items of its "and" block. With a locked parent layer
    // and an unlocked shape, the first item holds, but "true" != "true" is false, so the answer is
    // disabled. An element with only Layer data has no Shape.Locked, so that item falls back to
    // its DefaultResult of true and the Layer item decides.
    const std::vector<Case> cases = {
        {"Edit", "", "enabled"},  // no elements: every element passes
        {"Edit", R"({"elements": []})", "enabled"},
        {"Edit", "{\"elements\": [" + unlocked + "]}", "enabled"},
        {"Edit", "{\"elements\": [" + locked + "]}", "disabled"},
        {"Edit", "{\"elements\": [" + unlocked + ", " + locked + "]}", "disabled"},
        {"Edit", "{\"parent\": " + lockedLayer + ", \"elements\": [" + unlocked + "]}", "disabled"},
        {"Edit", "{\"parent\": null, \"elements\": [" + unlocked + "]}", "enabled"},
        // Without a parent the item reads the element's own data.
        {"Edit", R"({"elements": [{"Layer": {"Locked": "true"}}]})", "disabled"},
        {"Edit", R"({"elements": [null]})", "enabled"},  // no data passes an "and" block
        {"Texts", R"({"elements": [null]})", "disabled"},  // ...and fails an "or" block
        {"Texts", "{\"elements\": [" + textShape + "]}", "enabled"},
        {"Texts", "{\"elements\": [" + unlocked + "]}", "disabled"},
        {"Free", "{\"elements\": [" + locked + "]}", "enabled"},
        {"Dangling", "{\"elements\": [" + locked + "]}", "enabled"},
        {"NotRegistered", "", "enabled"},
        {"Empty", "{\"elements\": [" + locked + "]}", "unchanged"},
        {"Loop", "{\"elements\": [" + unlocked + "]}", "unchanged"},  // a cycle fails the check
        {"", "", "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " on " + c.selection);
        const NyxuiResult text = Enabled(c.command, c.selection, false);
        EXPECT_EQ(text.exitCode, 0) << text.err;
        EXPECT_EQ(text.out, std::string(c.word) + "\n");

        const NyxuiResult json = Enabled(c.command, c.selection, true);
        EXPECT_EQ(json.exitCode, 0) << json.err;
        rapidjson::Document line;
        ASSERT_TRUE(ParseJsonLine(json.out, line));
        // Exactly command, status and result: a normal answer carries no "exception" or "stack".
        // The status is zero in every row, even for the cycle, where only the null result shows
        // that nothing was decided.
        EXPECT_EQ(line.MemberCount(), 3u);
        EXPECT_EQ(MemberText(line, "command"), c.command);
        EXPECT_EQ(MemberText(line, "status"), "0x00000000");
        ASSERT_TRUE(line.HasMember("result"));
        const rapidjson::Value& result = line["result"];
        // An unset answer is JSON null, otherwise 1 or 0. The fallback to -1 matches neither, so a
        // result of another type fails the comparison instead of tripping RapidJSON's type
        // assertion in GetInt.
        if (std::string(c.word) == "unchanged")
            EXPECT_TRUE(result.IsNull());
        else
            EXPECT_EQ(result.IsInt() ? result.GetInt() : -1, std::string(c.word) == "enabled" ? 1 : 0);
    }
}

TEST_F(NyxuiEnabled, ExceptionOutOfCheckEnableExitsWithThree)
{
    const std::string selection = R"({"elements": [{"Shape": {"Locked": "false"}}]})";
    const NyxuiResult json = Enabled("Broken", selection, true);
    EXPECT_EQ(json.exitCode, 3) << json.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    // The four members are those checked below, so "result" is absent when the check raised.
    EXPECT_EQ(line.MemberCount(), 4u);
    EXPECT_EQ(MemberText(line, "command"), "Broken");
    EXPECT_EQ(MemberText(line, "status"), "0x85040001");
    EXPECT_EQ(MemberText(line, "exception"), "json member [EnableItems] not exist!");
    ASSERT_TRUE(line.HasMember("stack"));
    EXPECT_TRUE(line["stack"].IsNull());

    // In text form the report goes to stderr, while the JSON form above arrives on stdout.
    const NyxuiResult text = Enabled("Broken", selection, false);
    EXPECT_EQ(text.exitCode, 3);
    EXPECT_THAT(text.err, HasSubstr("CheckEnable"));
    EXPECT_THAT(text.err, HasSubstr("0x85040001"));
    EXPECT_THAT(text.err, HasSubstr("json member [EnableItems] not exist!"));
    EXPECT_THAT(text.err, HasSubstr("stack information: (none)"));
}

}  // namespace

namespace {

// The lines of `text`.
std::vector<std::string> Lines(const std::string& text)
{
    // Only text closed by a newline counts as a line: "a\nb\nc" gives "a" and "b". Output that
    // lacks its last newline thus shows up as a wrong count in the size checks below, and empty
    // text gives an empty vector.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

}  // namespace

TEST_F(NyxuiEnabled, AllPrintsEveryCommandAsEnabledNamePrintsIt)
{
    // The second element settles both blocks: the first shape is an unlocked Text and passes Edit
    // and Texts, the second is locked and a Rectangle and fails both.
    const std::string selection =
        Write("all.json", R"({"parent": {"Layer": {"Locked": "false"}}, "elements": [
            {"Shape": {"Type": "Text", "Locked": "false"}}, {"Shape": {"Type": "Rectangle", "Locked": "true"}}]})");
    // The names are in alphabetical order, not in the order of kCommands, and the rows are
    // compared with them by index.
    const std::vector<std::string> names = {"Broken", "Dangling", "Edit", "Empty", "Free", "Loop", "Texts"};
    const NyxuiResult text = Nyxui({"--commands", m_commands, "enabled", "--all", "--selection", selection});
    const NyxuiResult json = Nyxui({"--commands", m_commands, "--json", "enabled", "--all", "--selection", selection});
    // Broken comes first and raises, yet the size checks below demand a row for each of the seven
    // commands, so one failure must not end the listing.
    EXPECT_EQ(text.exitCode, 3) << "a block that raises exits as `enabled NAME` does";
    EXPECT_EQ(json.exitCode, 3);
    const std::vector<std::string> textLines = Lines(text.out);
    const std::vector<std::string> jsonLines = Lines(json.out);
    ASSERT_EQ(textLines.size(), names.size()) << text.out;
    ASSERT_EQ(jsonLines.size(), names.size()) << json.out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const NyxuiResult one = Nyxui({"--commands", m_commands, "--json", "enabled", names[i], "--selection", selection});
        // The rows must match byte for byte, including the exception row of Broken; the newline is
        // added back because Lines strips it.
        EXPECT_EQ(jsonLines[i] + "\n", one.out);
        const NyxuiResult word = Nyxui({"--commands", m_commands, "enabled", names[i], "--selection", selection});
        // Broken alone writes its error to stderr, so its stdout can be empty; --all must then
        // still print "unchanged". Testing for empty first also avoids indexing an empty vector.
        EXPECT_EQ(textLines[i], names[i] + ": " + (word.out.empty() ? "unchanged" : Lines(word.out)[0]));
    }
    EXPECT_THAT(text.err, HasSubstr("json member [EnableItems] not exist!"));

    const NyxuiResult why =
        Nyxui({"--commands", m_commands, "enabled", "--all", "--why", "--selection", selection});
    // The expected text stops after "commands.json:", so the position that follows can move when
    // kCommands is edited.
    EXPECT_THAT(why.out, HasSubstr("Edit: disabled: element 2 (Shape) \"Locked\" is \"true\", needs \"false\" "
                                   "[Editable, commands.json:"));
    EXPECT_THAT(why.out, HasSubstr("Free: enabled: the command names no registered enable block\n"));
    // An "or" block fails only when no item holds, so the reason cites the last item tried, where
    // the "and" block of Edit cites the item that failed.
    EXPECT_THAT(why.out, HasSubstr("Texts: disabled: element 2: no item holds; the last, (Shape) \"Type\" is "
                                   "\"Rectangle\", needs \"Text\" [TextOnly, commands.json:"));
    EXPECT_THAT(why.out, HasSubstr("Loop: undecided: the evaluation failed (0x83250003) [Loop, commands.json:"));
    const NyxuiResult whyJson =
        Nyxui({"--commands", m_commands, "--json", "enabled", "--all", "--why", "--selection", selection});
    rapidjson::Document line;
    // Index 4 is Free in the alphabetical order of names; a new command that sorts before it would
    // shift this index.
    ASSERT_TRUE(ParseJsonLine(Lines(whyJson.out)[4] + "\n", line));
    EXPECT_EQ(MemberText(line, "command"), "Free");
    EXPECT_EQ(MemberText(line, "reason"), "enabled: the command names no registered enable block");

    // The three refused forms are neither a name nor --all, both together, and --why with a single
    // name.
    EXPECT_EQ(Nyxui({"--commands", m_commands, "enabled"}).exitCode, 2) << "NAME or --all";
    EXPECT_EQ(Nyxui({"--commands", m_commands, "enabled", "Edit", "--all"}).exitCode, 2);
    EXPECT_EQ(Nyxui({"--commands", m_commands, "enabled", "Edit", "--why"}).exitCode, 2);
}
