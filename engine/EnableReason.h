// CEnableReason: why one enable check answered as it did, in one line: the deciding element,
// block and item, what the item found and what it needs, and the block's file.
//
// Invariant: a plain record filled by the engine in the pass that answers the check (see
// CNYXUICommandEngine::CheckEnable with a reason, and RefreshEnable); it agrees with the
// answer CheckEnable gives. A record handed to CheckEnable again is overwritten whole: it
// reads exactly as a new record given the same check would. Line numbers are not known to
// the engine: `line` stays 0 unless a caller that reads the file fills it
// (CEnableExplainer::LocateReason).
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <string>
#include <vector>

#include "config/NYXUICommandEnableBlock.h"
#include "engine/IEnableObserver.h"
#include "platform/WinTypes.h"

// The three answers of an enable check.
enum class EnableAnswer {
    Enabled = 0,    // CheckEnable sets the result to 1
    Disabled = 1,   // CheckEnable sets the result to 0
    Undecided = 2,  // CheckEnable leaves the result as the caller set it, or raises
};

class NYX_API CEnableReason {
public:
    // What decided the answer.
    enum Cause {
        CauseAllPassed = 0,     // enabled: every selected element passed (or none is selected)
        CauseNoBlock = 1,       // enabled: the command names no registered enable block
        CauseItem = 2,          // disabled: the item decided its block for the element
        CauseNoItemHolds = 3,   // disabled: an "or" block (or one without relation) where no
                                // counted item holds; the item fields name the last counted
                                // item when there is one (`hasItem`)
        CauseNoRelatedData = 4, // disabled: the element has no related data, which fails a
                                // block that is not "and"
        CauseNullElement = 5,   // disabled: a null element, which fails a block that is not "and"
        CauseEmptyName = 6,     // undecided: the command name is empty
        CauseLookupFailed = 7,  // undecided: the registry's block lookup failed (`status`)
        CauseNoItems = 8,       // undecided: the command's block has an empty "EnableItems"
        CauseFailed = 9,        // undecided: the evaluation failed (`status`: a host call, a
                                // nested-block cycle or limit)
        CauseRaised = 10,       // undecided: a block raised (`status` is the exception's code,
                                // `message` its text, `block` and `file` the raising block)
    };

    EnableAnswer answer = EnableAnswer::Undecided;
    Cause cause = CauseEmptyName;
    HRESULT status = S_OK;

    // The deciding element (0-based, in the host's order), for a disabled answer.
    bool hasElement = false;
    std::size_t element = 0;
    // The deciding block: the innermost block of the deciding path (the command's own block,
    // or the nested block it reached), its file (lexically normalised, empty when unknown)
    // and, when known, the 1-based line of the deciding item (or of the block).
    std::wstring block;
    std::wstring file;
    std::size_t line = 0;
    // The blocks from the command's own block down to, but not including, `block`; and how
    // many of the "enable" items on that path are reversed.
    std::vector<std::wstring> via;
    unsigned reversedNesting = 0;

    // The deciding item, when there is one.
    bool hasItem = false;
    std::size_t item = 0;  // 0-based position in `block`'s "EnableItems"
    EnableItemCondition condition = CNYXUICommandEnableItemBlock::ConditionNone;
    std::wstring className;     // "Class"
    std::wstring property;      // "Property"
    std::wstring operatorText;  // "Operator" as written
    std::wstring value;         // "Value"
    bool reverse = false;
    bool fromParent = false;    // the parent's data set was read
    CEnableItemReport::DataLookup data = CEnableItemReport::DataNotRead;
    std::wstring found;         // the property text, for DataFound
    bool usedDefault = false;   // the outcome is the item's "DefaultResult"
    CEnableItemReport::Effect effect = CEnableItemReport::EffectOutcome;
    bool outcome = false;       // the item's outcome before its "Reverse"

    std::wstring message;  // the exception's text, for CauseRaised

    // The reason as one line, for example
    //   disabled: element 2 (Shape) "Locked" is "true", needs "false" [Common.Editable, blocks.json:14]
    // (elements counted from 1, the file by its name, ":line" only when known).
    std::wstring Text() const;

    // Every field back to a new record's value, keeping the room its texts and lists hold, so
    // that a record asked again and again (a host's tooltip) takes no memory once it has
    // held the longest answer.
    void Clear() noexcept;
};
