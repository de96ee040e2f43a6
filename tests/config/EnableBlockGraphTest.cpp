// Tests of CEnableBlockGraph over registries filled from real files: edges with their item
// index and pointer, missing blocks, commands, cycles (self-loops, two at once, shared
// blocks) and nesting far deeper and wider than a recursive search could take.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/EnableBlockGraph.h"
#include "config/NYXUICommands.h"
#include "platform/TextConvert.h"
#include "tests/support/TestSupport.h"

namespace {

using ::testing::ElementsAre;
using Graph = CEnableBlockGraph;

class EnableBlockGraphTest : public ::testing::Test {
protected:
    // Merges `json` as a command file named `name`; returns its path.
    std::wstring Merge(const std::string& name, const std::string& json)
    {
        const std::wstring path = m_dir.wwrite(name, json);
        std::wstring tag;
        EXPECT_EQ(m_registry.MergeCommandFile(CString(path), tag), S_OK);
        return path;
    }

    // The node's name with "?" before a missing one.
    static std::string Name(const Graph& graph, std::size_t node)
    {
        const Graph::Node& target = graph.GetNodes()[node];
        return (target.kind == Graph::ENodeKind::Missing ? "?" : "") + WideToUtf8(target.name);
    }
    // Each edge as "from>to#item pointer", with " cycle" on a cycle edge.
    static std::vector<std::string> Edges(const Graph& graph)
    {
        std::vector<std::string> edges;
        for (const Graph::Edge& edge : graph.GetEdges())
            edges.push_back(Name(graph, edge.from) + ">" + Name(graph, edge.to) + "#" + std::to_string(edge.item) + " " +
                            edge.pointer + (edge.cycle ? " cycle" : ""));
        return edges;
    }
    static std::vector<std::string> Names(const Graph& graph, const std::vector<std::size_t>& nodes)
    {
        std::vector<std::string> names;
        for (const std::size_t node : nodes) names.push_back(Name(graph, node));
        return names;
    }
    // Each closing edge as the cycle it closes, "A>B>A".
    static std::vector<std::string> ClosedCycles(const Graph& graph)
    {
        std::vector<std::string> cycles;
        for (const std::size_t edge : graph.GetClosingEdges()) {
            std::string text;
            for (const std::size_t node : graph.CyclePath(edge)) text += Name(graph, node) + ">";
            cycles.push_back(text + Name(graph, graph.GetEdges()[edge].to));
        }
        return cycles;
    }

    nyxtest::TempDir m_dir;
    CNYXUICommands m_registry;
};

TEST_F(EnableBlockGraphTest, EdgesCarryTheItemIndexAndItsPointerAsTheFileSpellsIt)
{
    const std::wstring file = Merge("cmd.json", R"({"Commands": {"Go": {"Enable": "A"}, "Lost": {"Enable": "Gone"},
                                                                 "Free": {}, "Odd": {"Enable": 7}},
        "enable": {
          "A": {"enableItems": [{"ConditionType": "multiselect"}, 5, {"ConditionType": "ENABLE", "Class": "b/~"},
                                {"ConditionType": "enable", "Class": "Nowhere"},
                                {"ConditionType": "attributevalue", "Class": "b/~"}]},
          "b/~": {"EnableItems": []},
          "NoItems": {},
          "NotArray": {"EnableItems": {"ConditionType": "enable", "Class": "A"}}}})");
    const Graph graph = Graph::Of(m_registry);

    ASSERT_EQ(graph.GetBlockCount(), 4u);
    EXPECT_THAT(Names(graph, {0, 1, 2, 3, 4, 5, 6}),
                ElementsAre("A", "NoItems", "NotArray", "b/~", "?", "?Gone", "?Nowhere"));
    EXPECT_THAT(Edges(graph), ElementsAre("A>b/~#2 /enable/A/enableItems/2", "A>?Nowhere#3 /enable/A/enableItems/3"));
    const Graph::Node& a = graph.GetNodes()[0];
    EXPECT_EQ(a.firstEdge, 0u);
    EXPECT_EQ(a.endEdge, 2u);
    EXPECT_NE(a.block, nullptr);
    EXPECT_EQ(graph.GetFile(a.file), file);
    EXPECT_EQ(graph.GetNodes()[6].block, nullptr);
    EXPECT_EQ(graph.GetFile(graph.GetNodes()[6].file), L"");

    // Commands in name order, each with the node its "Enable" names; a non-string names "".
    std::vector<std::string> commands;
    for (const Graph::Command& command : graph.GetCommands())
        commands.push_back(WideToUtf8(command.name) + ">" +
                           (command.target == Graph::npos ? std::string("none") : Name(graph, command.target)));
    EXPECT_THAT(commands, ElementsAre("Free>none", "Go>A", "Lost>?Gone", "Odd>?"));
    EXPECT_EQ(graph.GetFile(graph.GetCommands()[0].file), file);

    EXPECT_EQ(graph.FindBlock(L"b/~"), 3u);
    EXPECT_EQ(graph.FindBlock(L"a"), Graph::npos);  // exact, as the registry's lookup
    EXPECT_EQ(graph.FindBlock(L"Gone"), Graph::npos);
    EXPECT_EQ(graph.FindNode(L"Gone"), 5u);
    EXPECT_EQ(graph.FindNode(L"Unnamed"), Graph::npos);
    EXPECT_TRUE(graph.GetCycles().empty());
    EXPECT_TRUE(graph.GetClosingEdges().empty());

    // Without the commands, only the names that items give are missing nodes.
    const Graph blocks = Graph::OfBlocks(m_registry);
    EXPECT_TRUE(blocks.GetCommands().empty());
    EXPECT_THAT(Names(blocks, {4}), ElementsAre("?Nowhere"));
    EXPECT_EQ(blocks.GetNodes().size(), 5u);
}

TEST_F(EnableBlockGraphTest, FindsSelfLoopsAndCyclesThatShareBlocksOnce)
{
    // A and B nest each other twice over; C nests itself and reaches A; D, E and F form two
    // cycles through E; G only leads into them; cycles across two files.
    Merge("a.json", R"({"Enable": {
      "A": {"EnableItems": [{"ConditionType": "enable", "Class": "B"}, {"ConditionType": "enable", "Class": "C"}]},
      "B": {"EnableItems": [{"ConditionType": "enable", "Class": "A"}, {"ConditionType": "enable", "Class": "A"}]},
      "C": {"EnableItems": [{"ConditionType": "enable", "Class": "B"}, {"ConditionType": "enable", "Class": "C"}]},
      "D": {"EnableItems": [{"ConditionType": "enable", "Class": "E"}]},
      "E": {"EnableItems": [{"ConditionType": "enable", "Class": "D"}, {"ConditionType": "enable", "Class": "F"},
                            {"ConditionType": "enable", "Class": "Gone"}]},
      "F": {"EnableItems": [{"ConditionType": "enable", "Class": "E"}, {"ConditionType": "enable", "Class": "D"}]}}})");
    Merge("b.json", R"({"Enable": {
      "G": {"EnableItems": [{"ConditionType": "enable", "Class": "D"}, {"ConditionType": "enable", "Class": "H"}]},
      "H": {"EnableItems": [{"ConditionType": "enable", "Class": "H"}]},
      "I": {"EnableItems": [{"ConditionType": "enable", "Class": "J"}]},
      "J": {"EnableItems": [{"ConditionType": "enable", "Class": "I"}]}}})");
    const Graph graph = Graph::OfBlocks(m_registry);

    std::vector<std::vector<std::string>> cycles;
    for (const std::vector<std::size_t>& cycle : graph.GetCycles()) cycles.push_back(Names(graph, cycle));
    EXPECT_THAT(cycles, ElementsAre(ElementsAre("A", "B", "C"), ElementsAre("D", "E", "F"), ElementsAre("H"),
                                    ElementsAre("I", "J")));
    EXPECT_THAT(ClosedCycles(graph), ElementsAre("A>B>A", "A>B>A", "C>C", "D>E>D", "E>F>E", "D>E>F>D", "H>H", "I>J>I"));
    EXPECT_THAT(Edges(graph), ElementsAre(
        "A>B#0 /Enable/A/EnableItems/0 cycle", "A>C#1 /Enable/A/EnableItems/1 cycle",
        "B>A#0 /Enable/B/EnableItems/0 cycle", "B>A#1 /Enable/B/EnableItems/1 cycle",
        "C>B#0 /Enable/C/EnableItems/0 cycle", "C>C#1 /Enable/C/EnableItems/1 cycle",
        "D>E#0 /Enable/D/EnableItems/0 cycle",
        "E>D#0 /Enable/E/EnableItems/0 cycle", "E>F#1 /Enable/E/EnableItems/1 cycle",
        "E>?Gone#2 /Enable/E/EnableItems/2",
        "F>E#0 /Enable/F/EnableItems/0 cycle", "F>D#1 /Enable/F/EnableItems/1 cycle",
        "G>D#0 /Enable/G/EnableItems/0", "G>H#1 /Enable/G/EnableItems/1",
        "H>H#0 /Enable/H/EnableItems/0 cycle",
        "I>J#0 /Enable/I/EnableItems/0 cycle", "J>I#0 /Enable/J/EnableItems/0 cycle"));
    // One component per block outside a cycle, one per cycle.
    const auto component = [&](const wchar_t* name) { return graph.GetNodes()[graph.FindBlock(name)].component; };
    EXPECT_EQ(component(L"A"), component(L"C"));
    EXPECT_NE(component(L"A"), component(L"D"));
    EXPECT_NE(component(L"G"), component(L"D"));
    EXPECT_EQ(graph.GetNodes()[graph.FindNode(L"Gone")].component, Graph::npos);
}

TEST_F(EnableBlockGraphTest, BuildsChainsAndFansOfAnyLengthWithoutRecursion)
{
    // A chain of 100,000 blocks that closes into one cycle, and a block that nests 100,000
    // blocks that nest nothing: far beyond what a recursive search could take on a thread's
    // stack.
    constexpr int kLength = 100000;
    std::string text = R"({"Enable": {"Fan": {"EnableItems": [)";
    for (int i = 0; i < kLength; ++i)
        text += std::string(i ? "," : "") + R"({"ConditionType": "enable", "Class": "L)" + std::to_string(i) + "\"}";
    text += "]}";
    for (int i = 0; i < kLength; ++i) {
        text += ",\"C" + std::to_string(i) + R"(": {"EnableItems": [{"ConditionType": "enable", "Class": "C)" +
                std::to_string((i + 1) % kLength) + "\"}]}";
        text += ",\"L" + std::to_string(i) + R"(": {"EnableItems": []})";
    }
    Merge("deep.json", text + "}}");
    const Graph graph = Graph::OfBlocks(m_registry);

    ASSERT_EQ(graph.GetBlockCount(), 2u * kLength + 1);
    ASSERT_EQ(graph.GetCycles().size(), 1u);
    EXPECT_EQ(graph.GetCycles()[0].size(), std::size_t(kLength));
    ASSERT_EQ(graph.GetClosingEdges().size(), 1u);
    const std::size_t closing = graph.GetClosingEdges()[0];
    EXPECT_EQ(graph.GetEdges()[closing].pointer, "/Enable/C" + std::to_string(kLength - 1) + "/EnableItems/0");
    const std::vector<std::size_t> path = graph.CyclePath(closing);
    ASSERT_EQ(path.size(), std::size_t(kLength));
    EXPECT_EQ(Name(graph, path.front()), "C0");
    EXPECT_EQ(Name(graph, path.back()), "C" + std::to_string(kLength - 1));
    std::size_t cycleEdges = 0, fanEdges = 0;
    const std::size_t fan = graph.FindBlock(L"Fan");
    for (const Graph::Edge& edge : graph.GetEdges()) {
        if (edge.cycle) ++cycleEdges;
        if (edge.from == fan) ++fanEdges;
    }
    EXPECT_EQ(cycleEdges, std::size_t(kLength));
    EXPECT_EQ(fanEdges, std::size_t(kLength));
}

}  // namespace
