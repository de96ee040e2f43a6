// CEnableExplainer: why a command is enabled or disabled for a selection, as a tree: per
// selected element, each block and item the evaluation looked at, what it read and what it
// gave, down through nested blocks, and the element that decided.
//
// Invariant: the explanation is recorded by an observer on the engine's own CheckEnable, so
// it shows the decision the engine takes, step by step, and its answer is CheckEnable's.
// Elements whose evaluations took the same steps with the same findings share one tree (the
// same CExplainedBlock), so that a large selection costs one tree per distinct path. Files
// are named by their lexically normalised paths (as the engine reports them); line numbers,
// which cost a read of each file, are filled only on request (Locate), and the lines of a
// file are kept for the registry's document of it that was evaluated.
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EnableReason.h"
#include "engine/IEnableObserver.h"
#include "engine/NYXUICommandEngine.h"

struct CExplainedBlock;

// One item as the evaluation took it for one element.
struct CExplainedItem {
    std::size_t index = 0;
    EnableItemCondition condition = CNYXUICommandEnableItemBlock::ConditionNone;
    std::wstring conditionText;  // "ConditionType" as written ("" when absent)
    std::wstring className;      // "Class"
    std::wstring property;       // "Property"
    std::wstring operatorText;   // "Operator" as written
    bool knownOperator = false;  // one of the six
    std::wstring value;          // "Value"
    bool reverse = false;
    bool hasDefault = false;
    bool defaultResult = false;
    bool useParentObject = false;

    CEnableItemReport::DataLookup data = CEnableItemReport::DataNotRead;
    std::wstring foundValue;     // the property's text, for DataFound
    bool fromParent = false;     // the parent's data was read
    bool usedDefault = false;
    CEnableItemReport::Effect effect = CEnableItemReport::EffectOutcome;
    bool outcome = false;          // before "Reverse" (the repeated value when read as none)
    bool reversedOutcome = false;  // after "Reverse"
    bool runningResult = false;    // the block's running result after it
    bool decided = false;          // it ended the block's evaluation
    std::shared_ptr<CExplainedBlock> nested;  // the block an "enable" item evaluated
    std::size_t line = 0;  // 1-based line of the item in its block's file; 0 unknown (Locate)
};

// One evaluation of a block for one element.
struct CExplainedBlock {
    std::wstring name;
    std::wstring file;  // the file that registered it ("" when unknown)
    // The registry's document of `file` that the block was evaluated in; Locate reuses the
    // lines it read for that document (a file read again is another document).
    std::weak_ptr<const JsonDocument> document;
    std::size_t line = 0;  // 1-based line of its declaration in `file`; 0 unknown (Locate)
    EnableBlockRelation relation = CNYXUICommandEnableBlock::RelationNone;
    unsigned depth = 0;
    bool hasRelatedData = false;  // without, no item is read: the block answers by its relation
    bool dataSetAlive = false;
    bool hasParentData = false;
    std::vector<CExplainedItem> items;
    bool result = false;
    HRESULT status = S_OK;  // negative when the evaluation failed
};

struct CExplainedElement {
    std::size_t index = 0;
    std::shared_ptr<CExplainedBlock> block;
    bool result = false;
    HRESULT status = S_OK;
};

struct CEnableExplanation {
    std::wstring command;
    bool hasBlock = false;     // the command names a registered block with items
    std::wstring block;        // its name
    std::wstring blockFile;
    std::weak_ptr<const JsonDocument> blockDocument;  // as CExplainedBlock::document
    std::size_t blockLine = 0;  // 1-based line of its declaration; 0 unknown (Locate)
    std::size_t elementCount = 0;
    // In evaluation order; the last one decided. Elements that took the same path share
    // their block (the pointer is the same).
    std::vector<CExplainedElement> elements;
    std::optional<std::size_t> decidingElement;  // the element that failed the check
    bool answered = false;     // false: the result was left as the caller set it
    int result = -1;           // 1 or 0 when answered
    // An exception left the check (a block whose "EnableItems" is missing or no array).
    bool raised = false;
    HRESULT exceptionCode = S_OK;
    std::wstring exceptionMessage;
    std::wstring exceptionBlock;  // the block whose "EnableItems" raised, and its file
    std::wstring exceptionFile;
    std::size_t exceptionLine = 0;
};

class NYX_API CEnableExplainer {
public:
    // Runs CheckEnable(name, parent, elements, result) on `engine` with an observer and
    // returns what it observed. `result` is set exactly as CheckEnable sets it; an exception
    // of the check is caught and recorded in the explanation (the result is then unchanged).
    static CEnableExplanation Explain(CNYXUICommandEngine& engine, const std::wstring& name,
                                      CComPtr<IQvNYXUIElement> parent,
                                      const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result);
    // The same into `explanation`, which is overwritten whole: it reads exactly as the
    // explanation returned above would. Its texts, lists and trees keep their room for the
    // new answer, so that a host asking again with one record takes little memory; a tree
    // that the caller still shares elsewhere (a copy of an element's `block` or of an item's
    // `nested`) is left as it is and let go, never written into.
    static void Explain(CNYXUICommandEngine& engine, const std::wstring& name, CComPtr<IQvNYXUIElement> parent,
                        const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result,
                        CEnableExplanation& explanation);

    // Fills the line numbers of the blocks and items of `explanation` from their files; places
    // that cannot be found stay 0. A file is read once for each registry document of it: its
    // lines are kept (for every thread) while that document lives, and read again once the
    // registry has read the file again. Blocks without a document read their file per call.
    static void Locate(CEnableExplanation& explanation);
    // Fills `reason.line`: the deciding item's line, or the block's when no item decided
    // (the file is read for the call).
    static void LocateReason(CEnableReason& reason);

    // "enabled", "disabled" or "unchanged".
    static const char* AnswerWord(const CEnableExplanation& explanation) noexcept;
};
