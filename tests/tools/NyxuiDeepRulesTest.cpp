// nyxui on rules nested far beyond the engine's limit: a chain of 30,000 blocks that closes
// into a cycle and a block that nests 100,000 others. Every subcommand answers and exits
// normally; none dies of a signal (which the process helper reports as exit code -1).
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/NyxuiFixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kChainLength = 30000;
#ifdef NYX_TEST_FAN_WIDTH
constexpr int kFanWidth = NYX_TEST_FAN_WIDTH;
#else
constexpr int kFanWidth = 100000;
#endif

// An item that reads "S.P<i>".
std::string ReadItem(int i)
{
    return R"({"ConditionType": "attributevalue", "Class": "S", "Property": "P)" + std::to_string(i) +
           R"(", "Operator": "=", "Value": "x"})";
}

std::string NestItem(const std::string& block) { return R"({"ConditionType": "enable", "Class": ")" + block + "\"}"; }

// Command "Deep" checks "C0"; block "C<i>" reads "S.P<i>" and nests "C<i+1>", the last one "C0".
// The blocks are "or" blocks, so an item that reads false hands the check on to the next block.
std::string ChainFile()
{
    std::string text = R"({"Commands": {"Deep": {"Enable": "C0"}}, "Enable": {)";
    for (int i = 0; i < kChainLength; ++i) {
        const std::string next = "C" + std::to_string(i + 1 < kChainLength ? i + 1 : 0);
        text += (i ? ",\n" : "\n") + std::string("\"C") + std::to_string(i) + R"(": {"EnableItems": [)" +
                ReadItem(i) + ", " + NestItem(next) + "]}";
    }
    return text + "}}";
}

// Command "Wide" checks "Fan", which nests "F0" to "F<kFanWidth-1>" (each reading "S.P<i>")
// and then the undeclared "Gone".
std::string FanFile()
{
    std::string fan = R"("Fan": {"EnableItems": [)";
    std::string leaves;
    for (int i = 0; i < kFanWidth; ++i) {
        fan += NestItem("F" + std::to_string(i)) + ",\n";
        leaves += ",\n\"F" + std::to_string(i) + R"(": {"EnableItems": [)" + ReadItem(i) + "]}";
    }
    fan += NestItem("Gone") + "]}";
    return R"({"Commands": {"Wide": {"Enable": "Fan"}}, "Enable": {)" + fan + leaves + "}}";
}

struct DeepRules {
    const char* name;
    std::string (*file)();
    const char* command;
    std::size_t blocks;     // registered
    std::size_t missing;    // undeclared blocks named
    std::size_t inputs;
    bool cycle;             // every nesting edge lies on one cycle
    const char* finding;    // the lint code it must produce
    std::string pointer;    // where
};

const DeepRules kDeepRules[] = {
    {"chain", ChainFile, "Deep", kChainLength, 0, kChainLength, true, "enable-cycle",
     "/Enable/C29999/EnableItems/1"},
    {"fan", FanFile, "Wide", kFanWidth + 1, 1, kFanWidth, false, "dangling-reference",
     "/Enable/Fan/EnableItems/" + std::to_string(kFanWidth) + "/Class"},
};

// The shape's name, for the test names.
void PrintTo(const DeepRules& rules, std::ostream* out) { *out << rules.name; }

class NyxuiDeepRules : public NyxuiTest, public ::testing::WithParamInterface<DeepRules> {
protected:
    void SetUp() override
    {
        NyxuiTest::SetUp();
        m_commands = Write("commands.json", GetParam().file());
        m_selection = Write("selection.json", R"({"elements": [{"S": {"P0": "y"}}]})");
    }
    NyxuiResult Run(std::vector<std::string> args, bool json)
    {
        args.insert(args.begin(), {"--commands", m_commands});
        if (json) args.insert(args.begin() + 2, "--json");
        return Nyxui(args);
    }
    std::string m_commands;
    std::string m_selection;
};

TEST_P(NyxuiDeepRules, LintReportsTheConfigurationsFault)
{
    const DeepRules& rules = GetParam();
    const NyxuiResult lint = Run({"lint"}, true);
    ASSERT_EQ(lint.exitCode, 1) << lint.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(lint.out, line));
    std::vector<std::string> codes;
    const rapidjson::Value* finding = nullptr;
    for (const rapidjson::Value& candidate : line["findings"].GetArray()) {
        codes.push_back(MemberText(candidate, "code"));
        if (codes.back() == rules.finding) finding = &candidate;
    }
    EXPECT_THAT(codes, ::testing::ElementsAre(rules.finding));
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(MemberText(*finding, "pointer"), rules.pointer);
    if (rules.cycle) {
        const std::string message = MemberText(*finding, "message");
        EXPECT_THAT(message, StartsWith("enable blocks nest in a cycle: \"C0\" -> \"C1\" -> \"C2\" -> "));
        EXPECT_THAT(message, HasSubstr("\"C29998\" -> \"C29999\" -> \"C0\"; "));
    }
}

TEST_P(NyxuiDeepRules, InputsFollowEveryNestedBlock)
{
    const DeepRules& rules = GetParam();
    const NyxuiResult inputs = Run({"inputs", rules.command}, true);
    ASSERT_EQ(inputs.exitCode, 0) << inputs.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(inputs.out, line));
    EXPECT_TRUE(line["dependsOnSelection"].GetBool());
    ASSERT_EQ(line["inputs"].Size(), rules.inputs);
    EXPECT_EQ(MemberText(line["inputs"][0], "property"), "P0");
    EXPECT_EQ(MemberText(line["inputs"][line["inputs"].Size() - 1], "property"), "P" + std::to_string(rules.inputs - 1));
    EXPECT_EQ(line["blocks"].Size(), rules.blocks);
    EXPECT_EQ(line["missingBlocks"].Size(), rules.missing);

    const NyxuiResult text = Run({"inputs", rules.command}, false);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("reads (" + std::to_string(rules.inputs) + "):\n"));
}

TEST_P(NyxuiDeepRules, GraphHoldsEveryBlockAndMarksTheCycle)
{
    const DeepRules& rules = GetParam();
    const NyxuiResult graph = Run({"graph"}, true);
    ASSERT_EQ(graph.exitCode, 0) << graph.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(graph.out, line));
    EXPECT_EQ(line["nodes"].Size(), 1 + rules.blocks + rules.missing);
    const rapidjson::Value& edges = line["edges"];
    // The command's edge, then one per nesting item: the chain's blocks nest one each, the
    // fan's block all of them.
    ASSERT_EQ(edges.Size(), 1 + (rules.cycle ? rules.blocks : rules.blocks + rules.missing - 1));
    std::size_t cycleEdges = 0;
    for (const rapidjson::Value& edge : edges.GetArray()) if (edge["cycle"].GetBool()) ++cycleEdges;
    EXPECT_EQ(cycleEdges, rules.cycle ? rules.blocks : std::size_t(0));

    const NyxuiResult dot = Run({"graph"}, false);
    EXPECT_EQ(dot.exitCode, 0) << dot.err;
    EXPECT_THAT(dot.out, StartsWith("digraph nyxui {\n"));
}

TEST_P(NyxuiDeepRules, EnabledAndExplainStopAtTheEnginesLimit)
{
    // The engine ends the check at its nesting limit and leaves the answer unset.
    const DeepRules& rules = GetParam();
    const NyxuiResult enabled = Run({"enabled", rules.command, "--selection", m_selection}, false);
    ASSERT_EQ(enabled.exitCode, 0) << enabled.err;
    EXPECT_EQ(enabled.out, "unchanged\n");

    const NyxuiResult explain = Run({"explain", rules.command, "--selection", m_selection}, false);
    ASSERT_EQ(explain.exitCode, 0) << explain.err;
    // The one-line reason comes first, the tree below it.
    EXPECT_THAT(explain.out, StartsWith("undecided: the evaluation failed (0x83250004)"));
    EXPECT_THAT(explain.out, HasSubstr("]\n" + std::string(rules.command) + ": unchanged\n"));
    const NyxuiResult json = Run({"explain", rules.command, "--selection", m_selection}, true);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(json.out, line));
    EXPECT_EQ(MemberText(line, "answer"), "unchanged");
}

INSTANTIATE_TEST_SUITE_P(Shapes, NyxuiDeepRules, ::testing::ValuesIn(kDeepRules),
                         [](const ::testing::TestParamInfo<DeepRules>& shape) { return std::string(shape.param.name); });

}  // namespace
