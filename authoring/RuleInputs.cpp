// CRuleInputs: a walk over the command's block and the blocks its "enable" items name.
//
// Invariant: a block's items are read through the same accessors the evaluation uses, so a
// kind, class or property is recognised here exactly when the evaluation recognises it.
#include "authoring/RuleInputs.h"

#include <algorithm>
#include <set>

#include "config/AutoClean.h"
#include "config/NYXUICommands.h"
#include "host/NYXException.h"

namespace {

class CInputWalk {
public:
    CInputWalk(const CNYXUICommands& registry, CRuleInputSet& result) : m_registry(registry), m_result(result) {}

    void Visit(const std::wstring& name)
    {
        if (!m_visited.insert(name).second) return;
        CNYXUICommandEnableBlock* block = nullptr;
        m_registry.GetEnbaleItemObject(name, block);
        if (!block) {
            m_result.missingBlocks.push_back(name);
            return;
        }
        m_result.blocks.push_back(name);
        std::list<CNYXUICommandEnableItemBlock*> items;
        try {
            items = block->GetEnableItems();
        } catch (const CNYXException&) {
            // A block without an "EnableItems" array reads nothing; checking it raises.
            return;
        }
        CListAutoClean<CNYXUICommandEnableItemBlock> guard(&items);
        for (CNYXUICommandEnableItemBlock* item : items) {
            switch (item->GetEnableItemCondition()) {
            case CNYXUICommandEnableItemBlock::ConditionAttributeValue:
                Add({item->GetClassNameW(), item->GetPropertyName(), item->IsUseParentObject()});
                break;
            case CNYXUICommandEnableItemBlock::ConditionEnable:
                Visit(item->GetClassNameW());
                break;
            default:
                break;
            }
        }
    }

private:
    void Add(const CRuleInput& input)
    {
        const auto same = [&](const CRuleInput& known) {
            return known.className == input.className && known.property == input.property &&
                   known.fromParent == input.fromParent;
        };
        if (std::none_of(m_result.inputs.begin(), m_result.inputs.end(), same)) m_result.inputs.push_back(input);
    }

    const CNYXUICommands& m_registry;
    CRuleInputSet& m_result;
    std::set<std::wstring> m_visited;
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
    CInputWalk(registry, result).Visit(result.block);
    return result;
}
