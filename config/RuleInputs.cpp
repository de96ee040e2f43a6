// CRuleInputs: a walk over the command's block and the blocks its "enable" items name, found
// through the block graph (config/EnableBlockGraph.h), with a stack of its own.
//
// Invariant: a block's items are read through the same accessors the evaluation uses, so a
// kind, class or property is recognised here exactly when the evaluation recognises it.
#include "config/RuleInputs.h"

#include <set>
#include <tuple>
#include <vector>

#include "config/EnableBlockGraph.h"
#include "config/NYXUICommands.h"
#include "host/NYXException.h"

namespace {

class CInputWalk {
public:
    CInputWalk(const CNYXUICommands& registry, CRuleInputSet& result)
        : m_graph(CEnableBlockGraph::OfBlocks(registry)), m_result(result), m_visited(m_graph.GetBlockCount(), false)
    {
    }

    // Reads the block `name` and, depth first in item order, every block it nests: a nested
    // block where its item stands, before the items after it, as the evaluation meets them.
    // The blocks being read are frames on a stack of their own, so the depth of nesting costs
    // memory rather than the thread's stack.
    void Walk(const std::wstring& name)
    {
        Visit(name);
        while (!m_frames.empty()) {
            Frame& frame = m_frames.back();
            if (frame.next == frame.items->Size()) {
                m_frames.pop_back();
                continue;
            }
            JsonValue& element = const_cast<JsonValue&>((*frame.items)[frame.next++]);
            const CNYXUICommandEnableItemBlock current(frame.block->Share(), &element);
            const CNYXUICommandEnableItemBlock* item = &current;
            // Visit may add a frame: `frame` is not used past this point.
            switch (item->GetEnableItemCondition()) {
            case CNYXUICommandEnableItemBlock::ConditionAttributeValue:
                Add({item->GetClassNameW(), item->GetPropertyName(), item->IsUseParentObject()});
                break;
            case CNYXUICommandEnableItemBlock::ConditionEnable:
                Visit(item->GetClassNameW());
                break;
            case CNYXUICommandEnableItemBlock::ConditionMultiSelect:
            case CNYXUICommandEnableItemBlock::ConditionNone:
                break;  // they read no attribute
            }
        }
    }

private:
    // A registered block being read and its next item.
    struct Frame {
        const CNYXUICommandEnableBlock* block;
        const JsonValue* items;  // its "EnableItems" array
        rapidjson::SizeType next;
    };

    // Records the block `name` the first time it is met; a registered one with items is read
    // next, before the rest of the block that names it.
    void Visit(const std::wstring& name)
    {
        const std::size_t node = m_graph.FindBlock(name);
        if (node == CEnableBlockGraph::npos) {
            if (m_missing.insert(name).second) m_result.missingBlocks.push_back(name);
            return;
        }
        if (m_visited[node]) return;
        m_visited[node] = true;
        m_result.blocks.push_back(name);
        const CNYXUICommandEnableBlock* block = m_graph.GetNodes()[node].block;
        const JsonValue* items = nullptr;
        try {
            items = &block->GetEnableItemArray();
        } catch (const CNYXException&) {
            // A block without an "EnableItems" array reads nothing; checking it raises.
            return;
        }
        m_frames.push_back({block, items, 0});
    }

    void Add(const CRuleInput& input)
    {
        if (m_added.insert({input.className, input.property, input.fromParent}).second) m_result.inputs.push_back(input);
    }

    const CEnableBlockGraph m_graph;
    CRuleInputSet& m_result;
    std::vector<bool> m_visited;  // per block node
    std::set<std::wstring> m_missing;
    std::set<std::tuple<std::wstring, std::wstring, bool>> m_added;
    std::vector<Frame> m_frames;
};

}  // namespace

CRuleInputSet CRuleInputs::Of(const CNYXUICommands& registry, const std::wstring& command)
{
    CRuleInputSet result;
    const CNYXUICommandBody* body = registry.FindCommandBody(command);
    if (!body) return result;
    result.commandFound = true;
    if (!body->ExistEnableItem()) return result;
    result.block = body->GetEnableItemName();
    CNYXUICommandEnableBlock* block = nullptr;
    registry.GetEnbaleItemObject(result.block, block);
    result.blockFound = block != nullptr;
    if (!block) return result;
    result.dependsOnSelection = true;
    CInputWalk(registry, result).Walk(result.block);
    return result;
}
