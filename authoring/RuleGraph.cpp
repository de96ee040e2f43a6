// CRuleGraph: the block graph (config/EnableBlockGraph.h) with text ids: nodes in registry
// order (commands, then blocks, then missing blocks by name), edges in configuration order
// (the commands' first), cycles from the block graph's strongly connected components.
//
// Invariant: an edge is a cycle edge exactly when its ends lie in one strongly connected
// component that has more than one block or a block that nests itself; relations and
// "Reverse" are read as the evaluation reads them.
#include "authoring/RuleGraph.h"

#include "config/EnableBlockGraph.h"
#include "config/EnableItemRule.h"
#include "config/NYXUICommandEnableBlock.h"
#include "config/NYXUICommandEnableItemBlock.h"
#include "engine/NYXUICommandEngine.h"
#include "host/JsonObject.h"
#include "host/StringHelper.h"

namespace {

// The origins of files by the enable-block folders that discovery lists.
class COrigins {
public:
    COrigins() : m_folders(CNYXUICommandEngine::GetEnableBlockFolders()) {}

    CRuleGraphNode::Origin Of(const std::wstring& file) const
    {
        if (file.empty()) return CRuleGraphNode::NoFile;
        // The application folder first, as discovery lists it.
        for (std::size_t folder = 0; folder < m_folders.size(); ++folder)
            if (IsBelow(file, m_folders[folder]))
                return folder == 0 ? CRuleGraphNode::ApplicationBlocks : CRuleGraphNode::SystemBlocks;
        return CRuleGraphNode::CommandFile;
    }

private:
    static bool IsBelow(const std::wstring& file, const std::wstring& folder)
    {
        if (folder.empty() || file.size() <= folder.size() || file.compare(0, folder.size(), folder) != 0) return false;
        return folder.back() == L'/' || file[folder.size()] == L'/';
    }

    std::vector<std::wstring> m_folders;
};

CRuleGraphNode::Relation RelationOf(const CNYXUICommandEnableBlock* block)
{
    if (!block) return CRuleGraphNode::RelationNone;
    switch (block->GetSubBlockRelation()) {
    case CNYXUICommandEnableBlock::RelationAnd: return CRuleGraphNode::RelationAnd;
    case CNYXUICommandEnableBlock::RelationOr: return CRuleGraphNode::RelationOr;
    case CNYXUICommandEnableBlock::RelationNone: break;
    }
    return CRuleGraphNode::RelationNone;
}

// Whether item `item` of `block`'s "EnableItems" has "Reverse", read as the evaluation reads it.
bool IsReversed(const CNYXUICommandEnableBlock* block, std::size_t item)
{
    if (!block || !block->GetValue() || !block->GetValue()->IsObject()) return false;
    JsonValue& value = *block->GetValue();
    const auto items = CJsonObject::FindMemberIterator(value, "EnableItems");
    if (items == value.MemberEnd() || !items->value.IsArray() || item >= items->value.Size()) return false;
    return NyxReadEnableItemRule(items->value[static_cast<rapidjson::SizeType>(item)]).reverse;
}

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
void AddCommands(const CEnableBlockGraph& blocks, const COrigins& origins, std::vector<CRuleGraphNode>& nodes,
                 std::vector<CRuleGraphEdge>& edges)
{
    for (const CEnableBlockGraph::Command& command : blocks.GetCommands()) {
        const std::wstring& file = blocks.GetFile(command.file);
        nodes.push_back({CRuleGraphNode::Command, CommandId(command.name), command.name, file, origins.Of(file),
                         CRuleGraphNode::NotABlock});
        if (command.target == CEnableBlockGraph::npos) continue;
        CRuleGraphEdge edge;
        edge.from = CommandId(command.name);
        edge.to = NodeId(blocks, command.target);
        edge.dangling = IsMissing(blocks, command.target);
        edges.push_back(std::move(edge));
    }
}

// Every registered block, and an edge for each of its "enable" items.
void AddBlocks(const CEnableBlockGraph& blocks, const COrigins& origins, std::vector<CRuleGraphNode>& nodes,
               std::vector<CRuleGraphEdge>& edges)
{
    for (std::size_t index = 0; index < blocks.GetBlockCount(); ++index) {
        const CEnableBlockGraph::Node& block = blocks.GetNodes()[index];
        const std::wstring& file = blocks.GetFile(block.file);
        nodes.push_back({CRuleGraphNode::Block, BlockId(block.name), block.name, file, origins.Of(file),
                         RelationOf(block.block)});
        for (std::size_t at = block.firstEdge; at < block.endEdge; ++at) {
            const CEnableBlockGraph::Edge& nested = blocks.GetEdges()[at];
            CRuleGraphEdge edge;
            edge.from = BlockId(block.name);
            edge.to = NodeId(blocks, nested.to);
            edge.item = static_cast<int>(nested.item);
            edge.dangling = IsMissing(blocks, nested.to);
            edge.cycle = nested.cycle;
            edge.reversed = IsReversed(block.block, nested.item);
            edges.push_back(std::move(edge));
        }
    }
}

// The blocks that are named but declared by no file, by name.
void AddMissingBlocks(const CEnableBlockGraph& blocks, std::vector<CRuleGraphNode>& nodes)
{
    for (std::size_t index = blocks.GetBlockCount(); index < blocks.GetNodes().size(); ++index) {
        const std::wstring& name = blocks.GetNodes()[index].name;
        nodes.push_back({CRuleGraphNode::Missing, MissingId(name), name, L"", CRuleGraphNode::NoFile,
                         CRuleGraphNode::NotABlock});
    }
}

}  // namespace

CRuleGraph CRuleGraph::Of(const CNYXUICommands& registry)
{
    const CEnableBlockGraph blocks = CEnableBlockGraph::Of(registry);
    const COrigins origins;
    CRuleGraph graph;
    AddCommands(blocks, origins, graph.m_vecNodes, graph.m_vecEdges);
    AddBlocks(blocks, origins, graph.m_vecNodes, graph.m_vecEdges);
    AddMissingBlocks(blocks, graph.m_vecNodes);
    return graph;
}

const char* CRuleGraph::OriginWord(CRuleGraphNode::Origin origin) noexcept
{
    switch (origin) {
    case CRuleGraphNode::ApplicationBlocks: return "application";
    case CRuleGraphNode::SystemBlocks: return "system";
    case CRuleGraphNode::CommandFile: return "command file";
    case CRuleGraphNode::NoFile: break;
    }
    return "";
}

const char* CRuleGraph::RelationWord(CRuleGraphNode::Relation relation) noexcept
{
    switch (relation) {
    case CRuleGraphNode::RelationAnd: return "and";
    case CRuleGraphNode::RelationOr: return "or";
    case CRuleGraphNode::RelationNone: return "none";
    case CRuleGraphNode::NotABlock: break;
    }
    return "";
}

namespace {

// The fill colour of a node by the origin of its file; null for none.
const char* OriginColour(CRuleGraphNode::Origin origin)
{
    switch (origin) {
    case CRuleGraphNode::ApplicationBlocks: return "#dbe9ff";
    case CRuleGraphNode::SystemBlocks: return "#e4e4e4";
    case CRuleGraphNode::CommandFile: return "#fff2c2";
    case CRuleGraphNode::NoFile: break;
    }
    return nullptr;
}

// The second line of a block's label: its relation, as it acts.
std::wstring RelationLine(CRuleGraphNode::Relation relation)
{
    if (relation == CRuleGraphNode::RelationAnd) return L"all of (and)";
    if (relation == CRuleGraphNode::RelationOr) return L"any of (or)";
    return L"any of (no relation)";
}

}  // namespace

std::string CRuleGraph::ToDot() const
{
    std::string dot = "digraph nyxui {\n  rankdir=LR;\n  node [fontname=\"sans-serif\"];\n";
    bool present[4] = {false, false, false, false};
    for (const CRuleGraphNode& node : m_vecNodes) {
        const std::wstring label = node.kind == CRuleGraphNode::Block ? node.name + L"\n" + RelationLine(node.relation) : node.name;
        dot += "  " + DotQuoted(node.id) + " [label=" + DotQuoted(label);
        if (node.kind == CRuleGraphNode::Command) dot += ", shape=box";
        else if (node.kind == CRuleGraphNode::Block) dot += ", shape=ellipse";
        else dot += ", shape=ellipse, style=dashed, color=red, xlabel=\"undeclared\"";
        if (const char* colour = OriginColour(node.origin)) {
            present[node.origin] = true;
            dot += std::string(", style=filled, fillcolor=\"") + colour + "\", tooltip=" +
                   DotQuoted(CStringHelper::UTF8ToUnicode(OriginWord(node.origin)) + L": " + node.file);
        }
        dot += "];\n";
    }
    for (const CRuleGraphEdge& edge : m_vecEdges) {
        dot += "  " + DotQuoted(edge.from) + " -> " + DotQuoted(edge.to);
        std::vector<std::string> attributes;
        // A reversed item asks for the nested block to be false: "not", and an open head.
        if (edge.item >= 0)
            attributes.push_back("label=\"" + std::string(edge.reversed ? "not " : "") + std::to_string(edge.item) + "\"");
        if (edge.reversed) attributes.push_back("arrowhead=odot");
        if (edge.dangling) attributes.push_back("color=red, style=dashed");
        if (edge.cycle) attributes.push_back("color=red, penwidth=2");
        if (!attributes.empty()) {
            dot += " [";
            for (std::size_t i = 0; i < attributes.size(); ++i) dot += (i ? ", " : "") + attributes[i];
            dot += "]";
        }
        dot += ";\n";
    }
    // A legend of the origins that the graph holds.
    std::string legend;
    for (const CRuleGraphNode::Origin origin :
         {CRuleGraphNode::ApplicationBlocks, CRuleGraphNode::SystemBlocks, CRuleGraphNode::CommandFile}) {
        if (!present[origin]) continue;
        legend += std::string("    \"legend:") + OriginWord(origin) + "\" [label=\"" + OriginWord(origin) +
                  "\", shape=note, style=filled, fillcolor=\"" + OriginColour(origin) + "\"];\n";
    }
    if (!legend.empty()) dot += "  subgraph cluster_legend {\n    label=\"files\";\n    color=gray;\n" + legend + "  }\n";
    return dot + "}\n";
}
