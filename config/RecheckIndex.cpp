// CRecheckIndex: the readers of each class and property, gathered from every registered
// block's items in one pass over the block graph, and a search up the nesting edges from the
// blocks that read what changed to the commands whose blocks reach them.
//
// Invariant: an item reads a class and property exactly when the evaluation's reading of it
// (CNYXUICommandEnableItemBlock::ReadRule) makes it an attribute item; the keys are folded
// the way the data lookup matches member names (ASCII letters only).
#include "config/RecheckIndex.h"

#include <algorithm>

#include "config/EnableBlockGraph.h"
#include "config/EnableItemRule.h"
#include "config/NYXUICommandEnableBlock.h"
#include "config/NYXUICommandEnableItemBlock.h"
#include "config/NYXUICommands.h"
#include "host/JsonObject.h"
#include "platform/TextConvert.h"

namespace {

// `text` with the ASCII letters in lower case, the rule of member-name lookup.
std::string Folded(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::string ClassKey(std::string_view className) { return Folded(className); }

std::string PropertyKey(std::string_view className, std::string_view property)
{
    std::string key = Folded(className);
    key += '\0';
    key += Folded(property);
    return key;
}

// The "EnableItems" array of a block as the evaluation finds it, or null when it has none.
const JsonValue* ItemsOf(const CNYXUICommandEnableBlock& block)
{
    const JsonValue* value = block.GetValue();
    if (!value || !value->IsObject()) return nullptr;
    const auto items = CJsonObject::FindMemberIterator(const_cast<JsonValue&>(*value), "EnableItems");
    if (items == value->MemberEnd() || !items->value.IsArray()) return nullptr;
    return &items->value;
}

void AddReader(std::unordered_map<std::string, std::vector<std::size_t>>& readers, std::string key, std::size_t block)
{
    std::vector<std::size_t>& blocks = readers[std::move(key)];
    if (blocks.empty() || blocks.back() != block) blocks.push_back(block);
}

// The blocks found to read a change, and those of them whose nesting blocks are still to be
// marked.
class CMarking {
public:
    explicit CMarking(std::size_t blocks) : m_marked(blocks, 0) {}

    void Mark(std::size_t block)
    {
        if (m_marked[block]) return;
        m_marked[block] = 1;
        m_order.push_back(block);
        m_pending.push_back(block);
    }
    // Marks the blocks that `readers` lists under `key`.
    void MarkReaders(const std::unordered_map<std::string, std::vector<std::size_t>>& readers, const std::string& key)
    {
        const auto found = readers.find(key);
        if (found == readers.end()) return;
        for (const std::size_t block : found->second) Mark(block);
    }
    // Marks every block that reaches a marked one through "enable" items: it reads what the
    // blocks it nests read.
    void MarkNesting(const std::vector<std::vector<std::size_t>>& nestedBy)
    {
        while (!m_pending.empty()) {
            const std::size_t block = m_pending.back();
            m_pending.pop_back();
            for (const std::size_t outer : nestedBy[block]) Mark(outer);
        }
    }
    // The blocks marked, in the order they were.
    const std::vector<std::size_t>& Marked() const { return m_order; }

private:
    std::vector<char> m_marked;  // per block node
    std::vector<std::size_t> m_order;
    std::vector<std::size_t> m_pending;
};

}  // namespace

CRecheckIndex CRecheckIndex::Of(const CNYXUICommands& registry)
{
    const CEnableBlockGraph graph = CEnableBlockGraph::Of(registry);
    const std::size_t blockCount = graph.GetBlockCount();
    CRecheckIndex index;
    index.m_vecNestedBy.resize(blockCount);
    index.m_vecBlockCommands.resize(blockCount);

    for (const CEnableBlockGraph::Edge& edge : graph.GetEdges())
        if (edge.to < blockCount) index.m_vecNestedBy[edge.to].push_back(edge.from);
    const std::size_t nodeCount = graph.GetNodes().size();
    index.m_vecNodeNestedBy.resize(nodeCount);
    index.m_vecNodeCommands.resize(nodeCount);
    for (std::size_t node = 0; node < nodeCount; ++node) index.m_mapNodes.emplace(graph.GetNodes()[node].name, node);
    for (const CEnableBlockGraph::Edge& edge : graph.GetEdges()) index.m_vecNodeNestedBy[edge.to].push_back(edge.from);
    for (const CEnableBlockGraph::Command& command : graph.GetCommands()) {
        if (command.target == CEnableBlockGraph::npos) continue;
        index.m_vecNodeCommands[command.target].push_back(index.m_vecTargetCommands.size());
        index.m_vecTargetCommands.push_back(command.name);
    }

    CNYXUICommandEnableItemBlock::Rule rule;
    for (std::size_t node = 0; node < blockCount; ++node) {
        const CNYXUICommandEnableBlock* block = graph.GetNodes()[node].block;
        const JsonValue* items = block ? ItemsOf(*block) : nullptr;
        if (!items) continue;
        bool readsParent = false;
        for (const JsonValue& item : items->GetArray()) {
            NyxReadEnableItemRule(item, rule);
            // What each kind of item reads beyond the selection itself: only attribute items
            // read data; a nested item reads what its block reads (the nesting edges above).
            bool readsData = false;
            switch (rule.condition) {
            case CNYXUICommandEnableItemBlock::ConditionAttributeValue: readsData = true; break;
            case CNYXUICommandEnableItemBlock::ConditionMultiSelect:
            case CNYXUICommandEnableItemBlock::ConditionEnable:
            case CNYXUICommandEnableItemBlock::ConditionNone: break;
            }
            if (!readsData) continue;
            // Every attribute item may read the element's own data: one with "UseParentObject"
            // does when the check has no parent with data.
            AddReader(index.m_mapPropertyReaders, PropertyKey(rule.className, rule.propertyName), node);
            AddReader(index.m_mapClassReaders, ClassKey(rule.className), node);
            if (!rule.useParentObject) continue;
            AddReader(index.m_mapParentPropertyReaders, PropertyKey(rule.className, rule.propertyName), node);
            AddReader(index.m_mapParentClassReaders, ClassKey(rule.className), node);
            readsParent = true;
        }
        if (readsParent) index.m_vecParentReaders.push_back(node);
    }

    // A command depends on the selection when its block is registered and has items: without
    // a block it is always enabled, with an empty "EnableItems" its answer is never set, and
    // without one the check always raises.
    for (const CEnableBlockGraph::Command& command : graph.GetCommands()) {
        if (command.target >= blockCount) continue;
        const JsonValue* items = ItemsOf(*graph.GetNodes()[command.target].block);
        if (!items || items->Empty()) continue;
        index.m_vecBlockCommands[command.target].push_back(index.m_vecCommands.size());
        index.m_vecCommands.push_back(command.name);
    }
    return index;
}

std::vector<std::wstring> CRecheckIndex::Affected(const std::vector<CDataChange>& changes) const
{
    CMarking marking(m_vecNestedBy.size());
    for (const CDataChange& change : changes) {
        switch (change.kind) {
        case CDataChange::Selection:
            return SelectionDependent();
        case CDataChange::ParentData:
            for (const std::size_t block : m_vecParentReaders) marking.Mark(block);
            break;
        case CDataChange::ElementProperty:
        case CDataChange::ParentProperty: {
            const bool parent = change.kind == CDataChange::ParentProperty;
            const std::string className = WideToUtf8(change.className);
            if (change.property.empty())
                marking.MarkReaders(parent ? m_mapParentClassReaders : m_mapClassReaders, ClassKey(className));
            else
                marking.MarkReaders(parent ? m_mapParentPropertyReaders : m_mapPropertyReaders,
                                    PropertyKey(className, WideToUtf8(change.property)));
            break;
        }
        }
    }
    marking.MarkNesting(m_vecNestedBy);
    // The commands of the marked blocks, in name order: the work follows what was reached,
    // not the size of the registry.
    std::vector<std::size_t> commands;
    for (const std::size_t block : marking.Marked())
        commands.insert(commands.end(), m_vecBlockCommands[block].begin(), m_vecBlockCommands[block].end());
    std::sort(commands.begin(), commands.end());
    std::vector<std::wstring> affected;
    affected.reserve(commands.size());
    for (const std::size_t command : commands) affected.push_back(m_vecCommands[command]);
    return affected;
}

std::vector<std::wstring> CRecheckIndex::SelectionDependent() const { return m_vecCommands; }

std::vector<std::wstring> CRecheckIndex::AffectedByBlocks(const std::vector<std::wstring>& blockNames) const
{
    CMarking marking(m_vecNodeNestedBy.size());
    for (const std::wstring& name : blockNames) {
        const auto found = m_mapNodes.find(name);
        if (found != m_mapNodes.end()) marking.Mark(found->second);
    }
    marking.MarkNesting(m_vecNodeNestedBy);
    std::vector<std::size_t> commands;
    for (const std::size_t node : marking.Marked())
        commands.insert(commands.end(), m_vecNodeCommands[node].begin(), m_vecNodeCommands[node].end());
    std::sort(commands.begin(), commands.end());
    std::vector<std::wstring> affected;
    affected.reserve(commands.size());
    for (const std::size_t command : commands) affected.push_back(m_vecTargetCommands[command]);
    return affected;
}
