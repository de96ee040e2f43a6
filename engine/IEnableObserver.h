// IEnableObserver: an optional listener on one enable check, told every step of the decision
// as CheckEnable takes it (for explanations of why a command is enabled or not).
//
// Invariant: the observer only watches. It is called on the checking thread, in evaluation
// order, and nothing it is handed outlives the callback (copy what you keep); the check takes
// the same path, reads the same data and gives the same answer with or without it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/NYXUICommandEnableBlock.h"
#include "host/HostInterfaces.h"
#include "platform/WinTypes.h"

// One enable block as an evaluation reaches it.
struct CEnableBlockInfo {
    std::wstring name;                                // the registered name
    const CNYXUICommandEnableBlock* block = nullptr;  // owned by the registry
    std::wstring fileTag;                             // the tag it was registered under
    std::wstring filePath;                            // the file of that tag, lexically normalised
                                                      // (no "." or ".." steps); empty when unknown
    EnableBlockRelation relation = CNYXUICommandEnableBlock::RelationNone;
};

// What one item did for one element.
struct CEnableItemReport {
    // What an attribute item found in the data set it read.
    enum DataLookup {
        DataNotRead = 0,          // the item is of another kind
        DataFound = 1,            // the property was found as a string: `foundValue`
        DataNoDataSet = 2,        // the element's data set no longer exists
        DataClassMissing = 3,     // no member of the class name
        DataClassNotObject = 4,   // the class member is no JSON object
        DataPropertyMissing = 5,  // no member of the property name in the class object
        DataPropertyNotString = 6 // the property member holds no string
    };
    // How the item took part.
    enum Effect {
        EffectOutcome = 0,    // it produced an outcome of its own (a comparison, a default, a
                              // nested block's answer, "multiselect")
        EffectNoOutcome = 1,  // read as none (unknown kind or operator, unregistered nested
                              // block): it repeated the outcome the item before it left
        EffectDropped = 2,    // missing data and no default: not reversed, not counted
    };

    std::size_t index = 0;                                    // position in its block
    const CEnableBlockInfo* block = nullptr;                  // the block it belongs to
    const CNYXUICommandEnableItemBlock::Rule* rule = nullptr; // what the item says
    DataLookup data = DataNotRead;
    std::string_view foundValue;  // the property text (UTF-8), for DataFound
    bool fromParent = false;      // the parent's data set was read (UseParentObject)
    bool usedDefault = false;     // the outcome is the item's "DefaultResult"
    Effect effect = EffectOutcome;
    bool outcome = false;         // before "Reverse" (for EffectNoOutcome: the value repeated)
    bool reversedOutcome = false; // after "Reverse"; what the block combined (unless dropped)
    bool runningResult = false;   // the block's running result after combining
    bool decided = false;         // the running result ended the block's evaluation here
};

class IEnableObserver {
public:
    // The command's block was found and has items; the selection is evaluated next.
    // `elementCount` is the number of selected elements.
    virtual void OnCheckBegin(const std::wstring& command, const CEnableBlockInfo& block,
                              std::size_t elementCount) = 0;
    // Selected element `index` (in the host's order) is evaluated next.
    virtual void OnElementBegin(std::size_t index, IQvNYXUIElement* element) = 0;
    // A block is evaluated for the current element: the command's own block at depth 0, a
    // nested one at depth 1 and more. Every later callback until the matching OnBlockEnd
    // belongs to this block; a nested block's Begin/End pair comes before the OnItem of the
    // "enable" item that named it.
    virtual void OnBlockBegin(const CEnableBlockInfo& block, unsigned depth) = 0;
    // The element's data, read at the start of each block evaluation: whether the element
    // has related data (without, no item is read and the block answers with its relation's
    // start value), whether that data set still exists, and whether a parent data set is used.
    virtual void OnElementData(bool hasRelatedData, bool dataSetAlive, bool hasParentData) = 0;
    // One item was evaluated for the current element (see CEnableItemReport).
    virtual void OnItem(const CEnableItemReport& report) = 0;
    // The block's evaluation ended with `result`; `status` is negative when it failed (a host
    // call, a nested-block cycle, a limit), and the answer is then no answer.
    virtual void OnBlockEnd(const CEnableBlockInfo& block, bool result, HRESULT status) = 0;
    // The current element's evaluation ended; a false `result` decides the check.
    virtual void OnElementEnd(std::size_t index, bool result, HRESULT status) = 0;
    // The check's answer, on every return: `answered` false when the result is left as the
    // caller set it (an empty name, a failed block lookup, a block without items, a failed
    // evaluation; `result` is then unused). A command without a registered block ends here
    // with (true, 1) and no OnCheckBegin. Not called when an exception leaves the check.
    virtual void OnCheckEnd(bool answered, int result) = 0;

protected:
    ~IEnableObserver() = default;
};
