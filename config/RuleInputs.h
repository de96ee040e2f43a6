// CRuleInputs: what a command's enablement can read from the selection: the classes and
// properties of its attribute items, through every nested block, so that a host re-checks a
// command only when one of them changes in a selected element's (or the parent's) data.
//
// Invariant: computed from the registry as it is at the call, without evaluating anything;
// every block is visited once, so nested blocks in a cycle end the walk, and the walk keeps
// its own stack, so any depth of nesting is walked.
#pragma once

#include "platform/Export.h"

#include <string>
#include <vector>

class CNYXUICommands;

// One property that an attribute item reads.
struct CRuleInput {
    std::wstring className;  // the object in the related data ("Class"; matched without regard to ASCII case)
    std::wstring property;   // its member ("Property"; the same)
    // "UseParentObject": read from the parent element's data when the check has a parent with
    // data, otherwise from the element's own.
    bool fromParent = false;
};

struct CRuleInputSet {
    bool commandFound = false;       // the command is registered
    std::wstring block;              // the command's enable block ("" without one)
    bool blockFound = false;         // that block is registered (else the command is always enabled)
    std::vector<CRuleInput> inputs;  // in the order first met, each once
    std::vector<std::wstring> blocks;         // the registered blocks the walk reached, the command's first
    std::vector<std::wstring> missingBlocks;  // names of nested blocks that no file declares
    // Whether the answer depends on the selection at all: false when the command has no
    // registered block. Beside the inputs, the answer also depends on which elements are
    // selected and on whether each has related data.
    bool dependsOnSelection = false;
};

class NYX_API CRuleInputs {
public:
    // The inputs of command `command` in `registry`.
    static CRuleInputSet Of(const CNYXUICommands& registry, const std::wstring& command);
};
