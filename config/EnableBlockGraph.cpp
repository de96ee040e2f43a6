// CEnableBlockGraph: built by a builder that reads each registered block's items once, then
// finds the strongly connected components with an iterative Tarjan search, which also marks
// the edges that close a cycle on the search's path.
//
// Invariant: an item is a nesting edge exactly when its condition reads as "enable" by the
// reading of the item's own accessors, the rule the evaluation applies; the index counts
// every element of "EnableItems", objects or not.
#include "config/EnableBlockGraph.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "config/JsonHelpers.h"
#include "config/NYXUICommands.h"
#include "host/JsonObject.h"
#include "platform/TextConvert.h"

namespace {

// The name of the member of `object` that the library's lookup finds for `name`, as written;
// `name` itself when there is none.
std::string_view MemberName(const JsonValue& object, const char* name)
{
    if (!object.IsObject()) return name;
    const auto member = CJsonObject::FindMemberIterator(const_cast<JsonValue&>(object), name);
    if (member == object.MemberEnd()) return name;
    return std::string_view(member->name.GetString(), member->name.GetStringLength());
}

}  // namespace

class CEnableBlockGraph::CBuilder {
public:
    CBuilder(const CNYXUICommands& registry, CEnableBlockGraph& graph) : m_registry(registry), m_graph(graph) {}

    void AddBlocks()
    {
        for (std::wstring& name : m_registry.GetEnableBlockNames()) {
            CNYXUICommandEnableBlock* block = nullptr;
            m_registry.GetEnbaleItemObject(name, block);
            Node node;
            node.name = std::move(name);
            node.block = block;
            if (block) node.file = FileOf(*block);
            m_graph.m_vecNodes.push_back(std::move(node));
        }
        m_graph.m_uBlockCount = m_graph.m_vecNodes.size();
        for (std::size_t node = 0; node < m_graph.m_uBlockCount; ++node) AddItems(node);
    }

    void AddCommands()
    {
        m_registry.ForEachCommand([this](const std::wstring& name, const CNYXUICommandBody& body) {
            Command command;
            command.name = name;
            command.file = FileOf(body);
            if (body.ExistEnableItem()) command.target = Target(body.GetEnableItemName());
            m_graph.m_vecCommands.push_back(std::move(command));
        });
    }

    // Appends the missing nodes in name order and points the edges and commands at them.
    void AddMissing()
    {
        std::vector<std::size_t> finalIndex(m_missing.size());
        for (auto& entry : m_missing) {
            finalIndex[entry.second] = m_graph.m_vecNodes.size();
            Node node;
            node.kind = ENodeKind::Missing;
            node.name = entry.first;
            m_graph.m_vecNodes.push_back(std::move(node));
        }
        const std::size_t blocks = m_graph.m_uBlockCount;
        const auto place = [&](std::size_t& target) {
            if (target != npos && target >= blocks) target = finalIndex[target - blocks];
        };
        for (Edge& edge : m_graph.m_vecEdges) place(edge.to);
        for (Command& command : m_graph.m_vecCommands) place(command.target);
    }

private:
    // The block's "enable" items as edges, with the pointer of each in the block's file.
    void AddItems(std::size_t index)
    {
        Node& node = m_graph.m_vecNodes[index];
        node.firstEdge = node.endEdge = m_graph.m_vecEdges.size();
        const CNYXUICommandEnableBlock* block = node.block;
        if (!block || !block->GetValue() || !block->GetValue()->IsObject()) return;
        const JsonValue& value = *block->GetValue();
        const auto items = CJsonObject::FindMemberIterator(const_cast<JsonValue&>(value), "EnableItems");
        if (items == value.MemberEnd() || !items->value.IsArray()) return;

        std::string base;
        AppendPointerToken(base, block->GetDocument() ? MemberName(*block->GetDocument(), "Enable") : "Enable");
        AppendPointerToken(base, WideToUtf8(node.name));
        AppendPointerToken(base, std::string_view(items->name.GetString(), items->name.GetStringLength()));
        std::size_t position = 0;
        for (const JsonValue& element : items->value.GetArray()) {
            const std::size_t item = position++;
            // The reading of CNYXUICommandEnableItemBlock::GetEnableItemCondition and
            // GetClassNameW, without an object around the item.
            const auto condition = CJsonObject::StringView(CJsonObject::FindMemberUtf8(element, "ConditionType"));
            if (CNYXUICommandEnableItemBlock::ConditionOf(condition.second) !=
                CNYXUICommandEnableItemBlock::ConditionEnable)
                continue;
            Utf8ToWide(CJsonObject::StringView(CJsonObject::FindMemberUtf8(element, "Class")).second, m_name);
            Edge edge;
            edge.from = index;
            edge.to = Target(m_name);
            edge.item = item;
            edge.pointer = base;
            AppendPointerToken(edge.pointer, std::to_string(item));
            m_graph.m_vecEdges.push_back(std::move(edge));
        }
        node.endEdge = m_graph.m_vecEdges.size();
    }

    // The block node of `name`, or a provisional index past the blocks for a missing name.
    std::size_t Target(const std::wstring& name)
    {
        const std::size_t block = m_graph.FindBlock(name);
        if (block != npos) return block;
        const auto found = m_missing.emplace(name, m_missing.size()).first;
        return m_graph.m_uBlockCount + found->second;
    }

    // The file of an entry. The entries of one document are the declarations of one read of
    // one file, registered under one tag, so the registry is asked once per document.
    std::size_t FileOf(const CJsonObject& entry)
    {
        const auto known = m_documentFiles.find(entry.GetDocument());
        if (known != m_documentFiles.end()) return known->second;
        const std::size_t file = FileIndex(m_registry.GetSourceFile(entry));
        m_documentFiles.emplace(entry.GetDocument(), file);
        return file;
    }

    std::size_t FileIndex(const std::wstring& file)
    {
        if (file.empty()) return npos;
        const auto found = m_files.emplace(file, m_graph.m_vecFiles.size());
        if (found.second) m_graph.m_vecFiles.push_back(file);
        return found.first->second;
    }

    const CNYXUICommands& m_registry;
    CEnableBlockGraph& m_graph;
    std::map<std::wstring, std::size_t> m_missing;  // name -> provisional index, in first-met order
    std::map<std::wstring, std::size_t> m_files;
    std::map<const JsonDocument*, std::size_t> m_documentFiles;
    std::wstring m_name;  // the name an item nests, reused from item to item
};

namespace {

// Tarjan's strongly connected components over the block-to-block edges, with an explicit
// stack of frames in place of recursion. A frame is a block being searched and its next edge.
class CComponentSearch {
public:
    CComponentSearch(std::vector<CEnableBlockGraph::Node>& nodes, const std::vector<CEnableBlockGraph::Edge>& edges,
                     std::size_t blockCount)
        : m_nodes(nodes), m_edges(edges), m_blockCount(blockCount)
    {
    }

    // Sets each block's component; the results below are then complete.
    void Run()
    {
        m_order.assign(m_blockCount, CEnableBlockGraph::npos);
        m_low.assign(m_blockCount, 0);
        m_onStack.assign(m_blockCount, 0);
        m_onPath.assign(m_blockCount, 0);
        treeEdges.assign(m_nodes.size(), CEnableBlockGraph::npos);
        for (std::size_t root = 0; root < m_blockCount; ++root)
            if (m_order[root] == CEnableBlockGraph::npos) Search(root);
    }

    std::vector<std::size_t> closingEdges;
    std::vector<std::size_t> treeEdges;
    std::vector<std::vector<std::size_t>> cycles;
    std::vector<char> cyclic;  // per component: whether it is a cycle

private:
    struct Frame {
        std::size_t node;
        std::size_t nextEdge;
    };

    void Enter(std::size_t node)
    {
        m_order[node] = m_low[node] = m_counter++;
        m_stack.push_back(node);
        m_onStack[node] = m_onPath[node] = 1;
        m_frames.push_back({node, m_nodes[node].firstEdge});
    }

    void Search(std::size_t root)
    {
        Enter(root);
        while (!m_frames.empty()) {
            const std::size_t node = m_frames.back().node;
            if (m_frames.back().nextEdge < m_nodes[node].endEdge) {
                const std::size_t edge = m_frames.back().nextEdge++;
                const std::size_t to = m_edges[edge].to;
                if (to >= m_blockCount) continue;  // a missing block nests nothing
                if (m_order[to] == CEnableBlockGraph::npos) {
                    treeEdges[to] = edge;
                    Enter(to);
                    continue;
                }
                if (m_onPath[to]) closingEdges.push_back(edge);
                if (m_onStack[to]) m_low[node] = std::min(m_low[node], m_order[to]);
                continue;
            }
            m_frames.pop_back();
            m_onPath[node] = 0;
            if (!m_frames.empty()) m_low[m_frames.back().node] = std::min(m_low[m_frames.back().node], m_low[node]);
            if (m_low[node] == m_order[node]) CloseComponent(node);
        }
    }

    // Pops the component whose first block is `head`; keeps it when it is a cycle.
    void CloseComponent(std::size_t head)
    {
        std::vector<std::size_t> members;
        for (;;) {
            const std::size_t member = m_stack.back();
            m_stack.pop_back();
            m_onStack[member] = 0;
            m_nodes[member].component = m_components;
            members.push_back(member);
            if (member == head) break;
        }
        ++m_components;
        bool cycle = members.size() > 1;
        for (std::size_t edge = m_nodes[head].firstEdge; !cycle && edge < m_nodes[head].endEdge; ++edge)
            cycle = m_edges[edge].to == head;
        cyclic.push_back(cycle ? 1 : 0);
        if (!cycle) return;
        std::sort(members.begin(), members.end());
        cycles.push_back(std::move(members));
    }

    std::vector<CEnableBlockGraph::Node>& m_nodes;
    const std::vector<CEnableBlockGraph::Edge>& m_edges;
    const std::size_t m_blockCount;
    std::vector<std::size_t> m_order;  // the search's visiting number of each block; npos before
    std::vector<std::size_t> m_low;
    std::vector<char> m_onStack;  // on the component stack
    std::vector<char> m_onPath;   // on the search's current path
    std::vector<std::size_t> m_stack;
    std::vector<Frame> m_frames;
    std::size_t m_counter = 0;
    std::size_t m_components = 0;
};

}  // namespace

CEnableBlockGraph CEnableBlockGraph::Of(const CNYXUICommands& registry) { return Build(registry, true); }

CEnableBlockGraph CEnableBlockGraph::OfBlocks(const CNYXUICommands& registry) { return Build(registry, false); }

CEnableBlockGraph CEnableBlockGraph::Build(const CNYXUICommands& registry, bool withCommands)
{
    CEnableBlockGraph graph;
    CBuilder builder(registry, graph);
    builder.AddBlocks();
    if (withCommands) builder.AddCommands();
    builder.AddMissing();
    CComponentSearch search(graph.m_vecNodes, graph.m_vecEdges, graph.m_uBlockCount);
    search.Run();
    graph.m_vecClosingEdges = std::move(search.closingEdges);
    graph.m_vecTreeEdges = std::move(search.treeEdges);
    graph.m_vecCycles = std::move(search.cycles);
    for (Edge& edge : graph.m_vecEdges) {
        if (edge.to >= graph.m_uBlockCount) continue;
        const std::size_t component = graph.m_vecNodes[edge.from].component;
        edge.cycle = component == graph.m_vecNodes[edge.to].component && search.cyclic[component];
    }
    return graph;
}

const std::wstring& CEnableBlockGraph::GetFile(std::size_t file) const noexcept
{
    static const std::wstring kNone;
    return file < m_vecFiles.size() ? m_vecFiles[file] : kNone;
}

std::size_t CEnableBlockGraph::FindBlock(const std::wstring& name) const noexcept
{
    // The registry hands its names out in the order std::wstring gives them.
    const auto end = m_vecNodes.begin() + static_cast<std::ptrdiff_t>(m_uBlockCount);
    const auto found = std::lower_bound(m_vecNodes.begin(), end, name,
                                        [](const Node& node, const std::wstring& sought) { return node.name < sought; });
    if (found == end || found->name != name) return npos;
    return static_cast<std::size_t>(found - m_vecNodes.begin());
}

std::size_t CEnableBlockGraph::FindNode(const std::wstring& name) const noexcept
{
    const std::size_t block = FindBlock(name);
    if (block != npos) return block;
    const auto begin = m_vecNodes.begin() + static_cast<std::ptrdiff_t>(m_uBlockCount);
    const auto found = std::lower_bound(begin, m_vecNodes.end(), name,
                                        [](const Node& node, const std::wstring& sought) { return node.name < sought; });
    if (found == m_vecNodes.end() || found->name != name) return npos;
    return static_cast<std::size_t>(found - m_vecNodes.begin());
}

std::vector<std::size_t> CEnableBlockGraph::CyclePath(std::size_t edge) const
{
    std::vector<std::size_t> path;
    if (edge >= m_vecEdges.size()) return path;
    const std::size_t target = m_vecEdges[edge].to;
    // The target was on the search's path when the edge was met, so it is an ancestor of the
    // source in the search's tree.
    for (std::size_t node = m_vecEdges[edge].from;; node = m_vecEdges[m_vecTreeEdges[node]].from) {
        path.push_back(node);
        if (node == target || m_vecTreeEdges[node] == npos) break;
    }
    std::reverse(path.begin(), path.end());
    return path;
}
