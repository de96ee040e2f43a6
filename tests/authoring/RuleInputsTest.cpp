// Rule inputs and the rule graph over a registry filled from real files: nested blocks,
// parent data, blocks declared by no file, and cycles.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "authoring/RuleGraph.h"
#include "authoring/RuleInputs.h"
#include "tests/authoring/AuthoringTestSupport.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Four commands cover four cases: "Edit" leads into nested blocks, "Loop" into two blocks that
// name each other, "Free" names no block, and "Lost" names one that is declared nowhere. "Layer"
// points back to "Editable" and repeats its Shape.Locked test with another value, so the cycle and
// the duplicate are met in one walk. No command leads to "C", so only the graph shows it. Item
// positions matter, because the edge numbers expected below count all items of a block.
constexpr char kRules[] = R"({
  "Commands": {"Edit": {"Enable": "Editable"}, "Loop": {"Enable": "A"}, "Free": {}, "Lost": {"Enable": "Gone"}},
  "Enable": {
    "Editable": {"Relation": "and", "EnableItems": [
      {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Locked", "Operator": "=", "Value": "false"},
      {"ConditionType": "enable", "Class": "Layer"},
      {"ConditionType": "enable", "Class": "Nowhere"},
      {"ConditionType": "multiselect"}]},
    "Layer": {"EnableItems": [
      {"ConditionType": "attributevalue", "UseParentObject": true, "Class": "Layer", "Property": "Locked",
       "Operator": "!=", "Value": "true"},
      {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Locked", "Operator": "=", "Value": "x"},
      {"ConditionType": "enable", "Class": "Editable"}]},
    "A": {"EnableItems": [{"ConditionType": "enable", "Class": "B"}]},
    "B": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "K\"ey", "Property": "P"},
                          {"ConditionType": "enable", "Class": "A"}]},
    "C": {"EnableItems": [{"ConditionType": "enable", "Class": "A"}, {"ConditionType": "enable", "Class": "C"}]}
  }})";

class RuleQueries : public AuthoringTest {
protected:
    // The base fixture is set up before the rule file is written. A fatal assertion in SetUp makes
    // GoogleTest skip the test body, so the tests can use Registry() without a check of their own.
    void SetUp() override
    {
        AuthoringTest::SetUp();
        m_engine = MakeEngine({Write("cmd.json", kRules)});
        ASSERT_NE(m_engine->GetRegistry(), nullptr);
    }
    // The reference is good only while m_engine lives, and it relies on the null check in SetUp.
    const CNYXUICommands& Registry() const { return *m_engine->GetRegistry(); }
    std::unique_ptr<CNYXUICommandEngine> m_engine;
};

// Renders an input as "Class.Property", with " (parent)" added when it is read from the parent
// object, so a whole list compares in one line. Wide characters are narrowed one by one, which
// keeps the text intact only for ASCII names such as those used here.
std::vector<std::string> Texts(const std::vector<CRuleInput>& inputs)
{
    std::vector<std::string> texts;
    for (const CRuleInput& input : inputs)
        texts.push_back(std::string(input.className.begin(), input.className.end()) + "." +
                        std::string(input.property.begin(), input.property.end()) + (input.fromParent ? " (parent)" : ""));
    return texts;
}

TEST_F(RuleQueries, InputsFollowNestedBlocksOnceAndMarkParentData)
{
    const CRuleInputSet inputs = CRuleInputs::Of(Registry(), L"Edit");
    EXPECT_TRUE(inputs.commandFound);
    EXPECT_TRUE(inputs.blockFound);
    EXPECT_TRUE(inputs.dependsOnSelection);
    // Shape.Locked is tested in "Editable" against "false" and again in "Layer" against "x", yet
    // it is listed once: the compared value does not make a new input. The multiselect item adds
    // no entry.
    EXPECT_THAT(Texts(inputs.inputs), ElementsAre("Shape.Locked", "Layer.Locked (parent)"));
    // "Layer" names "Editable" again, but a block already visited is neither entered nor listed a
    // second time.
    EXPECT_THAT(inputs.blocks, ElementsAre(L"Editable", L"Layer"));
    EXPECT_THAT(inputs.missingBlocks, ElementsAre(L"Nowhere"));
}

TEST_F(RuleQueries, InputsOfCommandsThatReadNothing)
{
    const CRuleInputSet free = CRuleInputs::Of(Registry(), L"Free");
    EXPECT_TRUE(free.commandFound);
    EXPECT_FALSE(free.dependsOnSelection);
    EXPECT_TRUE(free.inputs.empty());
    const CRuleInputSet lost = CRuleInputs::Of(Registry(), L"Lost");
    // The name the command asks for is kept even though no such block exists, so a caller can
    // report it.
    EXPECT_EQ(lost.block, L"Gone");
    EXPECT_FALSE(lost.blockFound);
    EXPECT_FALSE(lost.dependsOnSelection);
    // Command names are matched with their letter case: "Edit" exists, "edit" does not.
    EXPECT_FALSE(CRuleInputs::Of(Registry(), L"edit").commandFound);
    // A cycle ends the walk.
    EXPECT_THAT(Texts(CRuleInputs::Of(Registry(), L"Loop").inputs), ElementsAre("K\"ey.P"));
}

TEST_F(RuleQueries, InputsComeInTheOrderTheEvaluationMeetsThem)
{
    // A nested block is read where its item stands, before the items after it.
    UseFolder("order");
    // The walk is depth first: Outer enters Inner, which gives I.First, then Deepest gives D.P and
    // O.After, and its reference back to Outer ends there. Only then does Inner go on to I.Last.
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({Write("cmd.json", R"({
  "Commands": {"A": {"Enable": "Outer"}},
  "Enable": {
    "Outer": {"EnableItems": [{"ConditionType": "enable", "Class": "Inner"},
                              {"ConditionType": "attributevalue", "Class": "O", "Property": "After"},
                              {"ConditionType": "enable", "Class": "Gone"},
                              {"ConditionType": "enable", "Class": "Empty"},
                              {"ConditionType": "enable", "Class": "Gone"}]},
    "Inner": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "I", "Property": "First"},
                              {"ConditionType": "enable", "Class": "Deepest"},
                              {"ConditionType": "attributevalue", "Class": "I", "Property": "Last"}]},
    "Deepest": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "D", "Property": "P"},
                                {"ConditionType": "attributevalue", "Class": "O", "Property": "After"},
                                {"ConditionType": "enable", "Class": "Outer"}]},
    "Empty": {}}})")});
    const CRuleInputSet inputs = CRuleInputs::Of(*engine->GetRegistry(), L"A");
    // O.After holds the place where Deepest first reads it; Outer's own item for it comes later
    // and adds nothing.
    EXPECT_THAT(Texts(inputs.inputs), ElementsAre("I.First", "D.P", "O.After", "I.Last"));
    // Blocks are listed in the order they are entered. "Empty" has no items at all but is
    // declared, so it belongs here and not among the missing ones.
    EXPECT_THAT(inputs.blocks, ElementsAre(L"Outer", L"Inner", L"Deepest", L"Empty"));
    // Outer refers to "Gone" twice, and it is reported once.
    EXPECT_THAT(inputs.missingBlocks, ElementsAre(L"Gone"));
}

TEST_F(RuleQueries, GraphMarksDanglingReferencesAndOnlyTheEdgesOfCycles)
{
    const CRuleGraph graph = CRuleGraph::Of(Registry());
    std::vector<std::wstring> ids;
    for (const CRuleGraphNode& node : graph.GetNodes()) ids.push_back(node.id);
    // Nodes come as commands, then declared blocks, then missing ones, sorted by name within each
    // group.
    EXPECT_THAT(ids, ElementsAre(L"command:Edit", L"command:Free", L"command:Loop", L"command:Lost", L"block:A",
                                 L"block:B", L"block:C", L"block:Editable", L"block:Layer", L"missing:Gone",
                                 L"missing:Nowhere"));
    std::vector<std::string> edges;
    // An edge from a command has no item behind it and carries a negative index, so the "#" part
    // is left out for it.
    for (const CRuleGraphEdge& edge : graph.GetEdges())
        edges.push_back(std::string(edge.from.begin(), edge.from.end()) + ">" + std::string(edge.to.begin(), edge.to.end()) +
                        (edge.item >= 0 ? "#" + std::to_string(edge.item) : "") + (edge.dangling ? " dangling" : "") +
                        (edge.cycle ? " cycle" : ""));
    // An edge counts as part of a cycle only if its target leads back to its source. "C" to "A" is
    // therefore unmarked, although "A" lies on a cycle, while "C" to itself is marked. "Loop" to
    // "A" is unmarked for the same reason.
    EXPECT_THAT(edges, ElementsAre("command:Edit>block:Editable", "command:Loop>block:A",
                                   "command:Lost>missing:Gone dangling", "block:A>block:B#0 cycle", "block:B>block:A#1 cycle",
                                   "block:C>block:A#0", "block:C>block:C#1 cycle", "block:Editable>block:Layer#1 cycle",
                                   "block:Editable>missing:Nowhere#2 dangling", "block:Layer>block:Editable#2 cycle"));
    const std::string dot = graph.ToDot();
    EXPECT_THAT(dot, HasSubstr("\"block:A\" -> \"block:B\" [label=\"0\", color=red, penwidth=2];\n"));
    EXPECT_THAT(dot, HasSubstr("\"missing:Gone\" [label=\"Gone\", shape=ellipse, style=dashed, color=red"));
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // of the text.
    EXPECT_EQ(dot.rfind("digraph nyxui {\n", 0), 0u);
}

TEST_F(RuleQueries, GraphShowsRelationsReversedItemsAndTheOriginOfEachFile)
{
    UseFolder("origins");
    // The two items differ only in "Reverse", so two edges join the same pair of blocks and only
    // the first is negated.
    Write("UICfg/EnableBlock/app.json", R"({"Enable": {"App": {"Relation": "AND", "EnableItems": [
        {"ConditionType": "enable", "Class": "Sys", "Reverse": true}, {"ConditionType": "enable", "Class": "Sys"}]}}})");
    // "either" is no known relation, so "Sys" is expected to come out with none, just like "Own",
    // which states no relation.
    Write("sys/UICfg/EnableBlock/sys.json", R"({"Enable": {"Sys": {"Relation": "either", "EnableItems": []},
        "Other": {"Relation": "or", "EnableItems": []}}})");
    const std::unique_ptr<CNYXUICommandEngine> engine =
        MakeEngine({Write("cmd.json", R"({"Commands": {"Go": {"Enable": "App"}}, "Enable": {"Own": {}}})")});
    const CRuleGraph graph = CRuleGraph::Of(*engine->GetRegistry());
    std::vector<std::string> nodes;
    for (const CRuleGraphNode& node : graph.GetNodes())
        nodes.push_back(std::string(node.name.begin(), node.name.end()) + " " + CRuleGraph::OriginWord(node.origin) + " " +
                        CRuleGraph::RelationWord(node.relation));
    // Blocks are sorted by name across all origins, not grouped by file. A command has no
    // relation, which leaves its last word empty, and "AND" is reported in lower case.
    EXPECT_THAT(nodes, ElementsAre("Go command file ", "App application and", "Other system or", "Own command file none",
                                   "Sys system none"));
    // Edge 0 runs from "Go" to "App"; edges 1 and 2 are App's items 0 and 1. The size check must
    // stop the test before the indexing below.
    ASSERT_EQ(graph.GetEdges().size(), 3u);
    EXPECT_TRUE(graph.GetEdges()[1].reversed);
    EXPECT_FALSE(graph.GetEdges()[2].reversed);

    const std::string dot = graph.ToDot();
    // A reversed item reads as a negation; the plain one beside it as before.
    EXPECT_THAT(dot, HasSubstr("\"block:App\" -> \"block:Sys\" [label=\"not 0\", arrowhead=odot];\n"));
    // The closing bracket right after the label proves that the plain edge carries no arrowhead
    // attribute.
    EXPECT_THAT(dot, HasSubstr("\"block:App\" -> \"block:Sys\" [label=\"1\"];\n"));
    // The doubled backslash puts a literal \n into the DOT text, which Graphviz turns into a line
    // break within the label.
    EXPECT_THAT(dot, HasSubstr("\"block:App\" [label=\"App\\nall of (and)\", shape=ellipse, style=filled, "
                               "fillcolor=\"#dbe9ff\", tooltip=\"application: "));
    // A block without a known relation is labelled "any of", so the drawing tells it apart from a
    // block that states "or".
    EXPECT_THAT(dot, HasSubstr("\"block:Sys\" [label=\"Sys\\nany of (no relation)\", shape=ellipse, style=filled, "
                               "fillcolor=\"#e4e4e4\", tooltip=\"system: "));
    EXPECT_THAT(dot, HasSubstr("\"legend:command file\" [label=\"command file\""));
}

}  // namespace
