// CRecheckIndex: which commands a host must check again after the data of a selection
// changes: an index of the registry's rule inputs (the classes and properties each enable
// block reads, and what reaches each block through nested blocks) that answers, for a set of
// changes, the commands whose CheckEnable answer may differ.
//
// Invariant: built once from the registry as it is at the call, without evaluating a rule;
// after the registry changes (a merged command file) the host builds it again. It never
// leaves out a command whose answer can change through the given changes: a class and a
// property are matched without regard to ASCII letter case, as the evaluation looks them up,
// and every block that reaches a reading block through "enable" items, cycles included,
// counts as reading it. A command whose answer does not depend on the selection (no
// registered block, a block without items) is never named.
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class CNYXUICommands;

// One change of what a check reads.
struct CDataChange {
    enum Kind {
        // A property of a class in the related data of one or more selected elements: written,
        // removed, or given another type. An empty property: the class object as a whole
        // (added, removed, replaced, or no longer an object).
        ElementProperty,
        // The same in the parent element's related data.
        ParentProperty,
        // The selection itself: elements added or removed, or an element's related data
        // appearing, disappearing or replaced by another data set.
        Selection,
        // The parent: its related data appearing, disappearing or replaced, or another parent
        // (or none) passed to the check.
        ParentData,
    };
    Kind kind = ElementProperty;
    std::wstring className;  // the property kinds only
    std::wstring property;   // the property kinds only; "" for every property of the class

    static CDataChange OfElement(std::wstring className, std::wstring property = std::wstring())
    {
        return {ElementProperty, std::move(className), std::move(property)};
    }
    static CDataChange OfParent(std::wstring className, std::wstring property = std::wstring())
    {
        return {ParentProperty, std::move(className), std::move(property)};
    }
    static CDataChange OfSelection() { return {Selection, std::wstring(), std::wstring()}; }
    static CDataChange OfParentData() { return {ParentData, std::wstring(), std::wstring()}; }
};

class NYX_API CRecheckIndex {
public:
    // The index of `registry`'s commands and blocks.
    static CRecheckIndex Of(const CNYXUICommands& registry);

    // The commands whose answer may change through `changes`, each once, in the registry's
    // name order (that of GetCommandNames()).
    std::vector<std::wstring> Affected(const std::vector<CDataChange>& changes) const;
    // The commands whose answer depends on the selection at all: those a change of the
    // selection names.
    std::vector<std::wstring> SelectionDependent() const;
    // The commands whose block reaches one of the enable blocks `blockNames` (registered or
    // not) through nested "enable" items, their own block included, each once, in name order:
    // after those blocks were added, removed or declared otherwise, the commands whose answer
    // may differ (with any selection), the ones that do not depend on the selection included.
    // A block that changed between two registries reaches the same names in both through the
    // blocks that did not change, so the index of the registry after the change serves.
    std::vector<std::wstring> AffectedByBlocks(const std::vector<std::wstring>& blockNames) const;

private:
    // The blocks (node indexes) that read one class and property, or one class.
    using Readers = std::unordered_map<std::string, std::vector<std::size_t>>;

    std::vector<std::wstring> m_vecCommands;  // the commands that depend on the selection, in name order
    // Per block node, the commands (indexes into m_vecCommands) whose own block it is.
    std::vector<std::vector<std::size_t>> m_vecBlockCommands;
    // Per block node, the blocks that nest it through an "enable" item.
    std::vector<std::vector<std::size_t>> m_vecNestedBy;
    // Keyed by the folded class and property ("class\0property"), or the folded class alone:
    // every attribute item (each may read the element's own data) ...
    Readers m_mapPropertyReaders;
    Readers m_mapClassReaders;
    // ... and the items with "UseParentObject", which may read the parent's data.
    Readers m_mapParentPropertyReaders;
    Readers m_mapParentClassReaders;
    std::vector<std::size_t> m_vecParentReaders;  // the blocks with a "UseParentObject" attribute item
    // Every node of the block graph, missing names included, by name; per node, the nodes
    // that nest it and the commands (indexes into m_vecTargetCommands) whose "Enable" names it.
    std::unordered_map<std::wstring, std::size_t> m_mapNodes;
    std::vector<std::vector<std::size_t>> m_vecNodeNestedBy;
    std::vector<std::vector<std::size_t>> m_vecNodeCommands;
    std::vector<std::wstring> m_vecTargetCommands;  // the commands with an "Enable", in name order
};
