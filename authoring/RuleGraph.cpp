// CRuleGraph: nodes in registry order (commands, then blocks, then missing blocks by name),
// edges in configuration order, cycles from the strongly connected parts of the block graph.
//
// Invariant: an edge is a cycle edge exactly when its ends lie in one strongly connected
// component that has more than one block or a block that nests itself.
#include "authoring/RuleGraph.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "config/AutoClean.h"
#include "config/NYXUICommands.h"
#include "host/NYXException.h"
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

}  // namespace

CRuleGraph CRuleGraph::Of(const CNYXUICommands& registry)
{
    CRuleGraph graph;
    std::set<std::wstring> missing;
    const auto target = [&](const std::wstring& name, bool& dangling) {
        CNYXUICommandEnableBlock* block = nullptr;
        registry.GetEnbaleItemObject(name, block);
        dangling = block == nullptr;
        if (dangling) missing.insert(name);
        return dangling ? MissingId(name) : BlockId(name);
    };

    for (const std::wstring& name : registry.GetCommandNames()) {
        const CNYXUICommandBody* body = registry.FindCommandBody(name);
        graph.m_vecNodes.push_back({CRuleGraphNode::Command, CommandId(name), name, registry.GetSourceFile(*body)});
        if (!body->ExistEnableItem()) continue;
        CRuleGraphEdge edge;
        edge.from = CommandId(name);
        edge.to = target(body->GetEnableItemName(), edge.dangling);
        graph.m_vecEdges.push_back(edge);
    }
    for (const std::wstring& name : registry.GetEnableBlockNames()) {
        CNYXUICommandEnableBlock* block = nullptr;
        registry.GetEnbaleItemObject(name, block);
        graph.m_vecNodes.push_back({CRuleGraphNode::Block, BlockId(name), name, registry.GetSourceFile(*block)});
        std::list<CNYXUICommandEnableItemBlock*> items;
        try {
            items = block->GetEnableItems();
        } catch (const CNYXException&) {
            continue;  // no "EnableItems" array: nothing nested
        }
        CListAutoClean<CNYXUICommandEnableItemBlock> guard(&items);
        int index = 0;
        for (CNYXUICommandEnableItemBlock* item : items) {
            if (item->GetEnableItemCondition() == CNYXUICommandEnableItemBlock::ConditionEnable) {
                CRuleGraphEdge edge;
                edge.from = BlockId(name);
                edge.to = target(item->GetClassNameW(), edge.dangling);
                edge.item = index;
                graph.m_vecEdges.push_back(edge);
            }
            ++index;
        }
    }
    for (const std::wstring& name : missing) graph.m_vecNodes.push_back({CRuleGraphNode::Missing, MissingId(name), name, L""});

    // Tarjan's strongly connected components over the block-to-block edges.
    std::map<std::wstring, std::vector<std::wstring>> next;
    for (const CRuleGraphEdge& edge : graph.m_vecEdges)
        if (edge.item >= 0 && !edge.dangling) next[edge.from].push_back(edge.to);
    std::map<std::wstring, int> index, low, component;
    std::set<std::wstring> onStack;
    std::vector<std::wstring> stack;
    int counter = 0, components = 0;
    std::function<void(const std::wstring&)> connect = [&](const std::wstring& node) {
        index[node] = low[node] = counter++;
        stack.push_back(node);
        onStack.insert(node);
        for (const std::wstring& to : next[node]) {
            if (!index.count(to)) {
                connect(to);
                low[node] = std::min(low[node], low[to]);
            } else if (onStack.count(to)) {
                low[node] = std::min(low[node], index[to]);
            }
        }
        if (low[node] != index[node]) return;
        for (;;) {
            const std::wstring member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            component[member] = components;
            if (member == node) break;
        }
        ++components;
    };
    for (const CRuleGraphNode& node : graph.m_vecNodes)
        if (node.kind == CRuleGraphNode::Block && !index.count(node.id)) connect(node.id);
    std::map<int, int> sizes;
    for (const auto& entry : component) ++sizes[entry.second];
    for (CRuleGraphEdge& edge : graph.m_vecEdges) {
        if (edge.item < 0 || edge.dangling) continue;
        const int from = component[edge.from];
        edge.cycle = from == component[edge.to] && (sizes[from] > 1 || edge.from == edge.to);
    }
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
