// CRuleGraph: the block graph (config/EnableBlockGraph.h) with text ids: nodes in registry
// order (commands, then blocks, then missing blocks by name), edges in configuration order
// (the commands' first), cycles from the block graph's strongly connected components.
//
// Invariant: an edge is a cycle edge exactly when its ends lie in one strongly connected
// component that has more than one block or a block that nests itself.
#include "authoring/RuleGraph.h"

#include "config/EnableBlockGraph.h"
#include "host/StringHelper.h"

namespace {

std::wstring CommandId(const std::wstring& name) { return L"command:" + name; }
std::wstring BlockId(const std::wstring& name) { return L"block:" + name; }
std::wstring MissingId(const std::wstring& name) { return L"missing:" + name; }

// A DOT string literal of a text.
std::string DotQuoted(const std::wstring& text)
{
    std::string quoted = "\"";
    for (const char c : CStringHelper::UnicodeToUTF8(text)) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

// The id of a node of the block graph.
std::wstring NodeId(const CEnableBlockGraph& blocks, std::size_t node)
{
    const CEnableBlockGraph::Node& target = blocks.GetNodes()[node];
    return target.kind == CEnableBlockGraph::ENodeKind::Block ? BlockId(target.name) : MissingId(target.name);
}

bool IsMissing(const CEnableBlockGraph& blocks, std::size_t node)
{
    return blocks.GetNodes()[node].kind == CEnableBlockGraph::ENodeKind::Missing;
}

// Every command, and an edge to the block its "Enable" names when it names one.
void AddCommands(const CEnableBlockGraph& blocks, std::vector<CRuleGraphNode>& nodes, std::vector<CRuleGraphEdge>& edges)
{
    for (const CEnableBlockGraph::Command& command : blocks.GetCommands()) {
        nodes.push_back({CRuleGraphNode::Command, CommandId(command.name), command.name, blocks.GetFile(command.file)});
        if (command.target == CEnableBlockGraph::npos) continue;
        CRuleGraphEdge edge;
        edge.from = CommandId(command.name);
        edge.to = NodeId(blocks, command.target);
        edge.dangling = IsMissing(blocks, command.target);
        edges.push_back(std::move(edge));
    }
}

// Every registered block, and an edge for each of its "enable" items.
void AddBlocks(const CEnableBlockGraph& blocks, std::vector<CRuleGraphNode>& nodes, std::vector<CRuleGraphEdge>& edges)
{
    for (std::size_t index = 0; index < blocks.GetBlockCount(); ++index) {
        const CEnableBlockGraph::Node& block = blocks.GetNodes()[index];
        nodes.push_back({CRuleGraphNode::Block, BlockId(block.name), block.name, blocks.GetFile(block.file)});
        for (std::size_t at = block.firstEdge; at < block.endEdge; ++at) {
            const CEnableBlockGraph::Edge& nested = blocks.GetEdges()[at];
            CRuleGraphEdge edge;
            edge.from = BlockId(block.name);
            edge.to = NodeId(blocks, nested.to);
            edge.item = static_cast<int>(nested.item);
            edge.dangling = IsMissing(blocks, nested.to);
            edge.cycle = nested.cycle;
            edges.push_back(std::move(edge));
        }
    }
}

// The blocks that are named but declared by no file, by name.
void AddMissingBlocks(const CEnableBlockGraph& blocks, std::vector<CRuleGraphNode>& nodes)
{
    for (std::size_t index = blocks.GetBlockCount(); index < blocks.GetNodes().size(); ++index) {
        const std::wstring& name = blocks.GetNodes()[index].name;
        nodes.push_back({CRuleGraphNode::Missing, MissingId(name), name, L""});
    }
}

}  // namespace

CRuleGraph CRuleGraph::Of(const CNYXUICommands& registry)
{
    const CEnableBlockGraph blocks = CEnableBlockGraph::Of(registry);
    CRuleGraph graph;
    AddCommands(blocks, graph.m_vecNodes, graph.m_vecEdges);
    AddBlocks(blocks, graph.m_vecNodes, graph.m_vecEdges);
    AddMissingBlocks(blocks, graph.m_vecNodes);
    return graph;
}

std::string CRuleGraph::ToDot() const
{
    std::string dot = "digraph nyxui {\n  rankdir=LR;\n  node [fontname=\"sans-serif\"];\n";
    for (const CRuleGraphNode& node : m_vecNodes) {
        dot += "  " + DotQuoted(node.id) + " [label=" + DotQuoted(node.name);
        if (node.kind == CRuleGraphNode::Command) dot += ", shape=box";
        else if (node.kind == CRuleGraphNode::Block) dot += ", shape=ellipse";
        else dot += ", shape=ellipse, style=dashed, color=red, xlabel=\"undeclared\"";
        dot += "];\n";
    }
    for (const CRuleGraphEdge& edge : m_vecEdges) {
        dot += "  " + DotQuoted(edge.from) + " -> " + DotQuoted(edge.to);
        std::vector<std::string> attributes;
        if (edge.item >= 0) attributes.push_back("label=\"" + std::to_string(edge.item) + "\"");
        if (edge.dangling) attributes.push_back("color=red, style=dashed");
        if (edge.cycle) attributes.push_back("color=red, penwidth=2");
        if (!attributes.empty()) {
            dot += " [";
            for (std::size_t i = 0; i < attributes.size(); ++i) dot += (i ? ", " : "") + attributes[i];
            dot += "]";
        }
        dot += ";\n";
    }
    return dot + "}\n";
}
