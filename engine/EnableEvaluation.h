// CEnableEvaluation: one enable check, from the command name to the answer, over the
// selected elements and through nested blocks.
//
// Invariant: lives for one CheckEnable call, or for the refreshes of one refresh plan while
// the registry's generation stays the same (see RefreshPlan); between those it keeps its
// block records, what they read of the items (valid while the generation is), the room of
// their kept evaluations and the reason of an enabled block (which names only the block and
// its file), never an answer of one refresh for the next. Two kinds of room are
// its thread's and reused from one evaluation to the next: the observer's block views
// (leased, given back at its end) and the blocks' sources (CSourceFileCache, current only
// for the registry state they were found in). Each block and each item that the evaluation
// reaches is read once, at the moment it is first reached, into records owned by this
// object; texts stay UTF-8 views into the registry's documents, which a check does not
// change. Unreached items are never read, so short-circuiting, log lines and the point where
// a malformed block raises are those of a fresh read per element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/NYXUICommands.h"
#include "engine/EnableRefresh.h"
#include "engine/IEnableObserver.h"
#include "host/HostInterfaces.h"
#include "platform/ComPtr.h"

class CEnableEvaluation {
public:
    using ElementList = std::list<CAdapt<CComPtr<IQvNYXUIElement>>>;

    // Deepest chain of distinct nested blocks that one evaluation follows.
    static constexpr std::size_t kMaxEnableNesting = 256;
    // Most nested-block evaluations made for one selected element: blocks that name the same
    // block several times on every level would otherwise take exponential time.
    static constexpr unsigned kMaxNestedEvaluations = 10000;

    // `observer` may be null; it is told every step (see IEnableObserver).
    CEnableEvaluation(CNYXUICommands& registry, IEnableObserver* observer) noexcept;
    ~CEnableEvaluation();
    CEnableEvaluation(const CEnableEvaluation&) = delete;
    CEnableEvaluation& operator=(const CEnableEvaluation&) = delete;

    // Whether command `name` is enabled for every one of `elements`: `result` becomes 1 or 0,
    // or stays as the caller set it (see CNYXUICommandEngine::CheckEnable). Always 0.
    HRESULT Check(const std::wstring& name, const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements,
                  int& result);

    // Shared checks: from here on, the checks of this object (Refresh, for the same
    // parent and the same `elementCount` elements every time, and without an observer)
    // share the evaluation of a block for one element between commands and nested
    // references. A shared evaluation is used only where a check of its own would have
    // given the same answer: it must have succeeded, and taking it again must stay within
    // the nesting limits (no block it entered is on the current path, the path plus its
    // depth stays within kMaxEnableNesting, the element's budget covers its nested
    // evaluations, which are charged as if they ran again). Anything else is evaluated
    // again, with the log lines of a check of its own.
    void ShareEvaluations(std::size_t elementCount);
    // The refresh of `plan` for `parent` and `elements` into `refresh`: for each command
    // CheckEnable's answer (see CCommandEnableState) with the log lines of CheckEnable, in
    // command order; an exception of a block (CNYXException) becomes that command's status
    // instead of leaving. With `withReasons`, each state's reason says why.
    // `refresh.commands` is kept as far as it is the plan's: names already right stay as they
    // are. The plan is resolved against `registry` when it was resolved for another
    // generation of it (or never), with a new evaluation object of its own; otherwise its
    // object is used again, with the records of the blocks the earlier refreshes reached
    // (what they read of the items stays valid while the generation does) and nothing else
    // of them.
    static void RefreshPlan(CNYXUICommands& registry, CEnableRefreshPlan& plan, const CComPtr<IQvNYXUIElement>& parent,
                            const ElementList& elements, bool withReasons, CEnableRefresh& refresh);
    // The same refresh of `plan`, made once: resolved and evaluated by an object of its
    // own, the names moved into the answers.
    static CEnableRefresh RefreshOnce(CNYXUICommands& registry, CEnableRefreshPlan plan,
                                      const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements,
                                      bool withReasons);
    // CheckEnable with its one-line reason written into `reason` (which the caller has
    // reset), from the same pass: `result` as CheckEnable sets it, an exception of a block
    // being the reason instead of leaving. One such check per object.
    void CheckWithReason(const std::wstring& name, const CComPtr<IQvNYXUIElement>& parent,
                         const ElementList& elements, int& result, CEnableReason& reason);
    // The block evaluations made by Refresh so far (shared ones not counted again).
    std::size_t BlockEvaluations() const noexcept { return m_nBlockEvaluations; }

private:
    struct ItemRecord;
    struct BlockRecord;
    struct DataReference;
    struct LevelData;
    class NestedEvaluationBudget;
    class PathStep;
    struct ItemFinding;
    struct SharedEntry;
    struct Decision;

    // Each command's block and the distinct blocks among them into `plan`.
    void Resolve(CEnableRefreshPlan& plan);
    // The refresh of RefreshPlan with this object, resolved for `plan`; with `takeNames`, the
    // plan's names are moved into the answers (the plan is not used again).
    void Refresh(CEnableRefreshPlan& plan, const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements,
                 bool withReasons, CEnableRefresh& refresh, bool takeNames = false);
    // Forgets what the refresh before kept (the answers, shared evaluations and reasons of
    // the records, the count of evaluations), keeping the records and what they read, and
    // shares the evaluations of the next one over `elementCount` elements.
    void ForgetRefresh(std::size_t elementCount);
    // The answer of a command that names `block` (its "Enable" text `enableName`) into
    // `state`, with the reason (when `withReason`) shared between the commands of one block.
    // `failedAhead`, when it is a failure, is the status of this command's evaluation made
    // ahead of it (see EvaluateElementMajor), which logged its lines already.
    void Decide(CNYXUICommandEnableBlock& block, std::string_view enableName, const CComPtr<IQvNYXUIElement>& parent,
                const ElementList& elements, bool withReason, CCommandEnableState& state, HRESULT failedAhead);
    // Which distinct blocks of `plan` can be evaluated element by element, beside the other
    // blocks of a refresh, with the answers and log lines of a check of its own: none of the
    // blocks each reaches can raise or break a nesting limit, and its lookups cannot fail.
    void FindElementMajorBlocks(CEnableRefreshPlan& plan) const;
    // The blocks of `tops` (records of the commands' own blocks, in command order), each over
    // the selection until an element fails it, element by element: every block still
    // undecided on an element is evaluated while that element's data is at hand. Each
    // record's answer (topAnswer, topElement) is set; a failing evaluation (which logs) leaves
    // the answer unset and its status in `failures` (beside `tops`).
    // `unnamed` (beside `tops`) tells the records whose blocks no reachable block names (see
    // CEnableRefreshPlan::m_elementMajor): their evaluation for an element is kept only where it is
    // read again, when it disables the block or when the block's evaluation fails later.
    void EvaluateElementMajor(const std::vector<BlockRecord*>& tops, const std::vector<signed char>& unnamed,
                              const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements,
                              std::vector<HRESULT>& failures);
    // The room of the records, made on first use.
    std::pmr::memory_resource& Room();
    // The record of `block` when it was reached, or null.
    BlockRecord* Kept(const CNYXUICommandEnableBlock& block) const noexcept;
    // The place of `block` in the record index (which has room): that of its record, or the
    // free place where its record goes.
    std::size_t IndexPlace(const CNYXUICommandEnableBlock* block) const noexcept;
    // How an evaluation runs: a check of its own without an observer, one that tells the
    // observer every step, or a shared check (see ShareEvaluations), which has none.
    enum class Mode { Plain, Observed, Shared };
    // The record of nested block `block` (registered as `name`), made at first reach, which
    // reads its items array and may raise.
    BlockRecord& Reach(const CNYXUICommandEnableBlock& block, const std::wstring& name);
    // Item `index` of `block`, read at first reach (by ReadItem); items 0 to index-1 were
    // reached before it.
    ItemRecord& ItemAt(BlockRecord& block, std::size_t index);
    [[gnu::noinline]] ItemRecord& ReadItem(BlockRecord& block, std::size_t index);
    // The observer's view of a block, registered as `name` (wide, or UTF-8 as a
    // std::string_view), in `block.info`; only when there is an observer. The view is leased
    // from the thread's (see m_nInfoMark). Kept out of the code of checks without one.
    template <class Name>
    [[gnu::noinline]] void Describe(BlockRecord& block, const Name& name);

    // Evaluates `block` for each element in turn until one fails; `result` is left untouched
    // when `elements` is empty.
    template <Mode kMode>
    HRESULT IsEnabled(BlockRecord& block, const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements,
                      bool& result);
    // Evaluates `block` for the element being evaluated (m_pElementNow, may be null) against
    // its related data, which it asks the element (and the parent) for; `outer` is the data
    // of the enclosing level when `block` is nested, null otherwise. In shared checks,
    // `kKeepAll` false neither takes a kept evaluation nor keeps one that enables the block
    // (for a command's own block that no block names, evaluated once per element).
    template <Mode kMode, bool kKeepAll = true>
    HRESULT IsEnabled(BlockRecord& block, const LevelData* outer, bool& result);
    // Checks without an observer, for a block that forwards (its only item is an "enable" item
    // whose block was reached before): IsEnabled's evaluation of `block`, made for a chain of
    // such blocks in one loop down the chain and back up (up to kForwardingLevels of them at a
    // time) instead of one call of the item loop per level, with the same steps in the same
    // order (each level asks the element for its data, the nesting limits are tested, the
    // decisions are written, a failure is logged on each level, an exception leaves the path
    // as it found it).
    HRESULT EvaluateForwarders(BlockRecord& block, const LevelData* outer, bool& result);
    static constexpr std::size_t kForwardingLevels = 8;
    // The items of `block` for one element with the data sets of `level` (either may be null),
    // in order until the running result `result` is decided: each item's step, then its
    // combination, then its report.
    // `decision` records how the evaluation ended.
    template <Mode kMode>
    HRESULT EvaluateItems(BlockRecord& block, const LevelData& level, bool& result, Decision& decision);
    // The step of `item`'s kind: sets `outcome` when the item produces one of its own, and
    // `finding` to how the item took part.
    template <Mode kMode>
    HRESULT EvaluateItem(ItemRecord& item, const LevelData& level, bool& outcome, ItemFinding& finding);
    // An "enable" item: the block it names, evaluated for the same element, gives the outcome;
    // an unregistered block gives none. A failure is logged and returned.
    template <Mode kMode>
    HRESULT EvaluateNested(ItemRecord& item, const LevelData& level, bool& outcome, CEnableItemReport::Effect& effect);
    // The way into the block of "enable" item `item` that is not taken on every element: the
    // first time (the block is looked up by the item's "Class" bytes and its record reached)
    // and whenever a nesting limit may break (tested, logged and returned, see
    // CheckNestingLimits). S_FALSE when no block is registered under the name, S_OK when the
    // item's record may be entered.
    template <Mode kMode>
    [[gnu::noinline]] HRESULT EnterNested(ItemRecord& item);
    // An "attributevalue" item: the property of the element's (or the parent's) data set
    // compared with the item's value; missing data gives the default result or drops the item.
    static void EvaluateAttribute(const CNYXUICommandEnableItemBlock::Rule& rule, const LevelData& level,
                                  bool& outcome, ItemFinding& finding) noexcept;
    // A "multiselect" item: true for every element.
    static CEnableItemReport::Effect EvaluateMultiSelect(bool& outcome) noexcept;
    // Tells the observer what item `index` of `block` did: `outcome` before "Reverse",
    // `reversedOutcome` after it, the running result and whether it decided the block. Kept
    // out of the item loop, which recurses once per nesting level.
    [[gnu::noinline]] void ReportItem(const BlockRecord& block, std::size_t index, const ItemFinding& finding,
                                      bool outcome, bool reversedOutcome, bool runningResult, bool decided) const;
    // Whether entering nested block `child` (named `name`) stays within the limits: no cycle,
    // no deeper than kMaxEnableNesting, no more than kMaxNestedEvaluations per element. A
    // failure is logged and returned.
    HRESULT CheckNestingLimits(const CNYXUICommandEnableBlock* child, const ItemRecord& item);
    // The limits of CheckNestingLimits.
    enum class NestingLimit { Cycle, Depth, Count };
    // Logs the line of a broken limit for `item`'s block and returns its status.
    [[gnu::cold]] HRESULT ReportBrokenLimit(NestingLimit broken, const ItemRecord& item);

    // With shared evaluations: whether the shared evaluation of `block` for the current
    // element can stand for evaluating it again here (see ShareEvaluations); when it can,
    // its nested evaluations are charged and `result` set.
    bool TakeShared(BlockRecord& block, bool& result);
    // The part of TakeShared for a block whose evaluation for the current element is kept
    // (as `entry`), out of the evaluations that find none.
    [[gnu::noinline]] bool TakeKnown(const SharedEntry& entry, const BlockRecord& block, bool& result);
    // Keeps the evaluation of `block` for the current element that just succeeded.
    void KeepShared(BlockRecord& block, bool result, const Decision& decision, unsigned spent, std::size_t depth);
    // Keeps, for the first `count` elements, that the evaluation of `block` (a command's own
    // block that no block names, evaluated at the top of the path) passed, where
    // EvaluateElementMajor did not keep it: what a later command's evaluation takes again.
    void KeepPassed(BlockRecord& block, std::size_t count);
    // Adds `child` and every block entered below it to the blocks entered below `block`.
    static void MergeBelow(BlockRecord& block, const BlockRecord& child);
    // The reason of a disabled check whose evaluation ended at `element` of `block`, down
    // the deciding path: `decisionOf(record, element, decision)` gives how the evaluation of
    // a block's record for that element ended, false when it has none.
    template <class DecisionOf>
    void Explain(BlockRecord& block, const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements,
                 std::size_t element, CEnableReason& reason, DecisionOf&& decisionOf);
    // The block that `body`'s "Enable" names (null when either is missing), its text into
    // `enableName`.
    CNYXUICommandEnableBlock* CommandBlock(const CNYXUICommandBody* body, std::string_view& enableName);
    // The name and file of `block` (registered as `name`) in `reason`.
    void NameBlock(const CNYXUICommandEnableBlock& block, const std::wstring& name, CEnableReason& reason);
    // The file of `block`, normalised, in `reason` (CSourceFileCache).
    void NameFile(const CNYXUICommandEnableBlock& block, CEnableReason& reason);

    // The registry the check reads; it is not changed while the check runs.
    CNYXUICommands* m_pCommands;
    IEnableObserver* m_pObserver;
    // The block being evaluated, whose record links to the blocks above it (see PathStep), to
    // detect cycles, and the number of blocks on that path; null and 0 outside an evaluation.
    BlockRecord* m_pPathTop = nullptr;
    std::size_t m_nPathLength = 0;
    // The nested evaluations counted for the element being evaluated (see
    // kMaxNestedEvaluations); its NestedEvaluationBudget scope starts it at zero.
    unsigned m_nSpent = 0;
    // The element being evaluated and the parent of the selection, while a check runs (the
    // same on every nesting level, so they are not handed down).
    IQvNYXUIElement* m_pElementNow = nullptr;
    IQvNYXUIElement* m_pParentNow = nullptr;
    // The room of this call's records, taken from the heap in a few large parts and given
    // back at once at the end of the call; made at the first record (see Room), so that a
    // check of one block without nested ones takes none.
    std::optional<std::pmr::monotonic_buffer_resource> m_room;
    // Every nested block reached in this call: the records, newest first, and an index of
    // them by block (see Reach).
    BlockRecord* m_pRecords = nullptr;
    BlockRecord** m_pIndex = nullptr;
    std::size_t m_nIndexSize = 0;

    // The number of selected elements (for shared checks, see ShareEvaluations), the
    // position of the element being evaluated, the longest path reached in the evaluation
    // under way, the records made so far (their ordinals), the evaluations made, and the
    // nested block that raised last.
    std::size_t m_nElementCount = 0;
    std::size_t m_nElement = 0;
    std::size_t m_nDeepest = 0;
    unsigned m_nRecords = 0;
    std::size_t m_nBlockEvaluations = 0;
    const CNYXUICommandEnableBlock* m_pRaisedBlock = nullptr;
    std::wstring m_strRaisedName;
    // With an observer: the observer's views of blocks that this evaluation leased are those
    // of the thread's stack (null until the first) from m_nInfoMark on, given back when it
    // ends.
    class CBlockInfoStack;
    CBlockInfoStack* m_pInfoViews = nullptr;
    std::size_t m_nInfoMark = 0;
};
