// CEnableEvaluation: the enable check's algorithm over per-call records of the blocks and
// items it reaches, with an optional observer.
//
// Invariant: records are filled at first reach and only read afterwards; the registry and its
// documents are not changed while a check runs, so a record's views stay valid. Every failure
// is logged where it happens and once more on each evaluation level it passes through.
#include "engine/EnableEvaluation.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <string_view>

#include "config/EnableItemRule.h"
#include "host/SelectedElements.h"
#include "module/ModuleEntry.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

using Rule = CNYXUICommandEnableItemBlock::Rule;

// What one item did for the current element: how it took part and, for an attribute item,
// what it found in the data set (the observer's report is made of it).
struct CEnableEvaluation::ItemFinding {
    CEnableItemReport::Effect effect = CEnableItemReport::EffectNoOutcome;
    CEnableItemReport::DataLookup lookup = CEnableItemReport::DataNotRead;
    std::string_view property;  // the property text, for DataFound
    bool fromParent = false;    // the parent's data set was read
    bool usedDefault = false;   // the outcome is the item's default result
};

struct CEnableEvaluation::ItemRecord {
    Rule rule;
    // For an "enable" item: whether the registry was asked for the block it names, and that
    // block (null when none is registered).
    bool childResolved = false;
    const CNYXUICommandEnableBlock* child = nullptr;
    // That block's record, once reached.
    BlockRecord* childRecord = nullptr;
    const JsonValue* value = nullptr;
    const BlockRecord* owner = nullptr;
};

struct CEnableEvaluation::BlockRecord {
    // Records are made in place in room that is never destroyed as such.
    static_assert(std::is_trivially_destructible<ItemRecord>::value, "an item record must not need destroying");

    // Most blocks have a few items: their records need no allocation of their own.
    static constexpr std::size_t kInlineItems = 4;

    // Reads the block's items array (which may raise) and its relation.
    explicit BlockRecord(const CNYXUICommandEnableBlock& enableBlock)
        : block(&enableBlock), items(&enableBlock.GetEnableItemArray()), count(items->Size())
    {
        relation = enableBlock.GetSubBlockRelation();
        if (count > kInlineItems) {
            heapRecords = std::make_unique<ItemRecord[]>(count);
            heapRead = std::make_unique<bool[]>(count);
            records = heapRecords.get();
            read = heapRead.get();
        }
    }
    BlockRecord(const BlockRecord&) = delete;
    BlockRecord& operator=(const BlockRecord&) = delete;
    ~BlockRecord() {}

    const CNYXUICommandEnableBlock* block;
    const JsonValue* items;
    std::size_t count;
    EnableBlockRelation relation = CNYXUICommandEnableBlock::RelationNone;
    // Item i's record is made when the evaluation first reaches it (read[i] then turns true);
    // until then its room is left as it is, which costs nothing for items never reached.
    bool inlineRead[kInlineItems] = {};
    union {
        ItemRecord inlineRecords[kInlineItems];
    };
    std::unique_ptr<ItemRecord[]> heapRecords;
    std::unique_ptr<bool[]> heapRead;
    ItemRecord* records = inlineRecords;
    bool* read = inlineRead;
    // The observer's view of the block; made only when there is an observer.
    std::unique_ptr<CEnableBlockInfo> info;
    // Whether the block is being evaluated, here or further out (see PathStep).
    bool onPath = false;
};

// An element's related data for one block evaluation. The element is asked for it on every
// level; a nested level that gets the same weak reference as its enclosing level, still
// sharing the data set that level holds a strong reference to, uses that reference instead of
// taking one more: the set stays alive all the same, and the atomic count of the data set is
// left alone on the way down and back.
struct CEnableEvaluation::DataReference {
    DataReference() = default;
    DataReference(const DataReference&) = delete;
    DataReference& operator=(const DataReference&) = delete;

    // Asks `element` for its related data (as NyxLockRelatedData does); `outer` is the same
    // element's reference on the enclosing level, if any. `attached` tells whether the element
    // has related data at all.
    [[gnu::always_inline]] HRESULT Acquire(IQvNYXUIElement* element, const DataReference* outer, bool& attached)
    {
        attached = false;
        std::weak_ptr<CUIJsonDataSet>* related = nullptr;
        const HRESULT hr = element->get_relateddata_ptr(&related);
        if (FAILED(hr) || !related) return hr;
        attached = true;
        source = related;
        if (outer && outer->source == related && SameOwner(*related, *outer->strong)) {
            strong = outer->strong;
        } else {
            // lock() raises the use count only when it is not zero: a data set that is gone
            // gives an empty reference instead of a dangling one.
            owned = related->lock();
        }
        return hr;
    }
    CUIJsonDataSet* get() const noexcept { return strong->get(); }

    // Whether the weak and the strong reference share one control block (or both have none).
    static bool SameOwner(const std::weak_ptr<CUIJsonDataSet>& weak, const std::shared_ptr<CUIJsonDataSet>& held)
    {
        return !weak.owner_before(held) && !held.owner_before(weak);
    }

    std::weak_ptr<CUIJsonDataSet>* source = nullptr;  // what the element gave, once asked
    std::shared_ptr<CUIJsonDataSet> owned;           // a strong reference taken on this level
    const std::shared_ptr<CUIJsonDataSet>* strong = &owned;  // the strong reference in use
};

// The data sets of one element and of the parent on one evaluation level.
struct CEnableEvaluation::LevelData {
    DataReference data;
    DataReference parentData;
};

// Keeps one block on the evaluation path for the length of its evaluation. The path is a
// chain of these steps on the stack, the innermost first; each block's record also knows
// whether it is on the path, which answers the cycle test once an item has reached its block.
class CEnableEvaluation::PathStep {
public:
    PathStep(CEnableEvaluation& evaluation, BlockRecord& record) noexcept
        : m_pEvaluation(&evaluation), m_pRecord(&record), m_pOuter(evaluation.m_pPath),
          m_nLength(m_pOuter ? m_pOuter->m_nLength + 1 : 1)
    {
        m_pEvaluation->m_pPath = this;
        m_pRecord->onPath = true;
    }
    ~PathStep()
    {
        m_pRecord->onPath = false;
        m_pEvaluation->m_pPath = m_pOuter;
    }
    PathStep(const PathStep&) = delete;
    PathStep& operator=(const PathStep&) = delete;

    // Whether `block` is this step's block or one of the steps outside it.
    bool Contains(const CNYXUICommandEnableBlock* block) const noexcept
    {
        for (const PathStep* step = this; step; step = step->m_pOuter)
            if (step->m_pRecord->block == block) return true;
        return false;
    }
    // The number of blocks on the path up to and including this one.
    std::size_t Length() const noexcept { return m_nLength; }

private:
    CEnableEvaluation* m_pEvaluation;
    BlockRecord* m_pRecord;
    const PathStep* m_pOuter;
    std::size_t m_nLength;
};

// The nested-evaluation budget of one selected element, installed for the length of that
// element's evaluation (the enclosing budget, if any, comes back afterwards).
class CEnableEvaluation::NestedEvaluationBudget {
public:
    explicit NestedEvaluationBudget(NestedEvaluationBudget*& slot) noexcept : m_ppSlot(&slot), m_pPrevious(slot)
    {
        *m_ppSlot = this;
    }
    ~NestedEvaluationBudget() { *m_ppSlot = m_pPrevious; }
    NestedEvaluationBudget(const NestedEvaluationBudget&) = delete;
    NestedEvaluationBudget& operator=(const NestedEvaluationBudget&) = delete;

    // Counts one nested evaluation; false once the element has made more than the limit.
    bool Spend() noexcept { return ++m_nSpent <= kMaxNestedEvaluations; }

private:
    NestedEvaluationBudget** m_ppSlot;
    NestedEvaluationBudget* m_pPrevious;
    unsigned m_nSpent = 0;
};

namespace {

// Orders two UTF-8 texts byte by byte as unsigned values, a prefix first: UTF-8 byte order is
// code point order, so this is the order of the texts' code units.
int CompareUtf8(std::string_view left, std::string_view right) noexcept
{
    const std::size_t common = std::min(left.size(), right.size());
    if (common > 0) {
        const int order = std::memcmp(left.data(), right.data(), common);
        if (order != 0) return order < 0 ? -1 : 1;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

// Applies an item's operator to the property text (left) and the item's value (right). False
// when the operator is none of the six.
bool ApplyOperator(CNYXUICommandEnableItemBlock::EnableItemOperator op, std::string_view left, std::string_view right,
                   bool& outcome) noexcept
{
    using Item = CNYXUICommandEnableItemBlock;
    switch (op) {
    case Item::OperatorNone: return false;
    // Equality needs no order: texts of different lengths differ at once.
    case Item::OperatorEqual: outcome = left == right; return true;
    case Item::OperatorNotEqual: outcome = left != right; return true;
    case Item::OperatorGreater: outcome = CompareUtf8(left, right) > 0; return true;
    case Item::OperatorLess: outcome = CompareUtf8(left, right) < 0; return true;
    case Item::OperatorGreaterEqual: outcome = CompareUtf8(left, right) >= 0; return true;
    case Item::OperatorLessEqual: outcome = CompareUtf8(left, right) <= 0; return true;
    }
    return false;  // OperatorOf gives only the operators above
}

// Takes a counted item's outcome into the block's running result: reversed first, in place
// (a later item without an outcome of its own inherits the reversed value), then combined by
// the relation. True when the running result now decides the block.
inline bool CombineOutcome(bool reverse, bool isAnd, bool& outcome, bool& result) noexcept
{
    if (reverse) outcome = !outcome;
    result = isAnd ? (result && outcome) : (result || outcome);
    return isAnd ? !result : result;
}

// Looks the item's property up: the class as an object member of the data set, then the
// property as a string member of it. Records the failed class lookup on the data set, as the
// library's object-member helper does.
CEnableItemReport::DataLookup FindProperty(CUIJsonDataSet* dataSet, const Rule& rule, std::string_view& property)
{
    if (!dataSet) return CEnableItemReport::DataNoDataSet;
    const JsonValue* classObject = CJsonObject::FindMemberUtf8(*dataSet->GetValue(), rule.className);
    if (!classObject) {
        dataSet->SetLastErrorCode(NYX_E_JSON_MEMBER_NOT_EXIST);
        return CEnableItemReport::DataClassMissing;
    }
    if (!classObject->IsObject()) {
        dataSet->SetLastErrorCode(NYX_E_JSON_MEMBER_WRONG_TYPE);
        return CEnableItemReport::DataClassNotObject;
    }
    const JsonValue* member = CJsonObject::FindMemberUtf8(*classObject, rule.propertyName);
    if (!member) return CEnableItemReport::DataPropertyMissing;
    if (!member->IsString()) return CEnableItemReport::DataPropertyNotString;
    property = std::string_view(member->GetString(), member->GetStringLength());
    return CEnableItemReport::DataFound;
}

std::wstring WideText(std::string_view utf8) { return Utf8ToWide(std::string(utf8)); }

}  // namespace

CEnableEvaluation::CEnableEvaluation(CNYXUICommands& registry, IEnableObserver* observer) noexcept
    : m_pCommands(&registry), m_pObserver(observer)
{
}

CEnableEvaluation::~CEnableEvaluation() = default;

// ---- records ---------------------------------------------------------------------------------

CEnableEvaluation::BlockRecord& CEnableEvaluation::Reach(const CNYXUICommandEnableBlock& block, const std::wstring& name)
{
    std::unique_ptr<BlockRecord>& slot = m_mapBlocks[&block];
    if (!slot) {
        try {
            slot = std::make_unique<BlockRecord>(block);
        } catch (...) {
            m_mapBlocks.erase(&block);
            throw;
        }
        if (m_pObserver) Describe(*slot, name);
    }
    return *slot;
}

void CEnableEvaluation::Describe(BlockRecord& block, const std::wstring& name) const
{
    auto info = std::make_unique<CEnableBlockInfo>();
    info->name = name;
    info->block = block.block;
    info->relation = block.relation;
    info->fileTag = block.block->GetPropertyStringValue(L"*DynamicAdd").second;
    info->filePath = m_pCommands->GetSourceFile(*block.block);
    block.info = std::move(info);
}

inline CEnableEvaluation::ItemRecord& CEnableEvaluation::ItemAt(BlockRecord& block, std::size_t index)
{
    if (block.read[index]) return block.records[index];
    return ReadItem(block, index);
}

CEnableEvaluation::ItemRecord& CEnableEvaluation::ReadItem(BlockRecord& block, std::size_t index)
{
    ItemRecord& item = *new (&block.records[index]) ItemRecord();
    item.value = &(*block.items)[static_cast<rapidjson::SizeType>(index)];
    NyxReadEnableItemRule(*item.value, item.rule);
    item.owner = &block;
    block.read[index] = true;
    return item;
}

// ---- the check -------------------------------------------------------------------------------

HRESULT CEnableEvaluation::Check(const std::wstring& name, const CComPtr<IQvNYXUIElement>& parent,
                                 const ElementList& elements, int& result)
{
    const auto finish = [&](bool answered) {
        if (m_pObserver) m_pObserver->OnCheckEnd(answered, result);
        return S_OK;
    };
    if (name.empty()) return finish(false);

    CNYXUICommandEnableBlock* block = nullptr;
    HRESULT hr = m_pCommands->GetEnableBlock(name, block);
    if (FAILED(hr)) {
        NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::CheckEnable failed at m_pCommands->GetEnableBlock<hr=0x%x>!\n",
                                hr);
        return finish(false);
    }
    if (!block) {
        result = 1;
        return finish(true);
    }

    std::wstring blockName;
    if (m_pObserver) {
        if (const CNYXUICommandBody* body = m_pCommands->FindCommandBody(name)) blockName = body->GetEnableItemName();
    }
    // The command's own block cannot be reached again below itself (that is a cycle), so
    // its record lives here rather than among the nested ones.
    BlockRecord record(*block);
    if (m_pObserver) Describe(record, blockName);
    if (record.count == 0) return finish(false);
    if (m_pObserver) m_pObserver->OnCheckBegin(name, *record.info, elements.size());

    bool enabled = true;
    {
        PathStep step(*this, record);
        hr = IsEnabled(record, parent, elements, enabled);
    }
    if (FAILED(hr)) return finish(false);
    result = enabled ? 1 : 0;
    return finish(true);
}

inline HRESULT CEnableEvaluation::CheckNestingLimits(const CNYXUICommandEnableBlock* child, const ItemRecord& item)
{
    // Every block on the path has a record (blocks are reached before they are entered), and
    // an item's block is on the path exactly when its record is: the command's own block,
    // always on the path, is never an item's record, as naming it is a cycle.
    const bool cycle = item.childRecord ? item.childRecord->onPath : m_pPath->Contains(child);
    if (cycle) return ReportBrokenLimit(NestingLimit::Cycle, item);
    if (m_pPath->Length() >= kMaxEnableNesting) return ReportBrokenLimit(NestingLimit::Depth, item);
    if (!m_pBudget || !m_pBudget->Spend()) return ReportBrokenLimit(NestingLimit::Count, item);
    return S_OK;
}

// One level of nesting costs one call: this evaluation of a block for one element and that
// of an "enable" item (EvaluateNested) are folded into the item loop that reaches them.
[[gnu::always_inline]] inline HRESULT CEnableEvaluation::IsEnabled(BlockRecord& block,
                                                                   const CComPtr<IQvNYXUIElement>& parent,
                                                                   const CComPtr<IQvNYXUIElement>& element,
                                                                   const LevelData* outer, bool& result)
{
    // The path holds this block and every block above it.
    if (m_pObserver) m_pObserver->OnBlockBegin(*block.info, static_cast<unsigned>(m_pPath->Length() - 1));
    result = block.relation == CNYXUICommandEnableBlock::RelationAnd;
    HRESULT hr = S_OK;
    if (element) {
        // Strong references keep the data sets alive while this element is evaluated. Either
        // may be empty when the data set no longer exists; attribute items then find no data.
        LevelData level;
        bool attached = false;
        hr = level.data.Acquire(element, outer ? &outer->data : nullptr, attached);
        // Without related data the element answers with the relation's starting value.
        if (SUCCEEDED(hr) && attached) {
            bool parentAttached = false;
            if (parent) hr = level.parentData.Acquire(parent, outer ? &outer->parentData : nullptr, parentAttached);
            if (SUCCEEDED(hr)) {
                if (m_pObserver)
                    m_pObserver->OnElementData(true, level.data.get() != nullptr, level.parentData.get() != nullptr);
                hr = EvaluateItems(block, parent, element, level, result);
            }
        } else if (SUCCEEDED(hr) && m_pObserver) {
            m_pObserver->OnElementData(false, false, false);
        }
    }
    if (m_pObserver) m_pObserver->OnBlockEnd(*block.info, result, hr);
    return hr;
}

HRESULT CEnableEvaluation::IsEnabled(BlockRecord& block, const CComPtr<IQvNYXUIElement>& parent,
                                     const ElementList& elements, bool& result)
{
    // Whatever the relation, every selected element must pass.
    std::size_t index = 0;
    for (const CAdapt<CComPtr<IQvNYXUIElement>>& element : elements) {
        NestedEvaluationBudget budget(m_pBudget);
        if (m_pObserver) m_pObserver->OnElementBegin(index, element.m_T);
        const HRESULT hr = IsEnabled(block, parent, element.m_T, nullptr, result);
        if (m_pObserver) m_pObserver->OnElementEnd(index, result, hr);
        if (FAILED(hr)) {
            NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::IsEnabled failed at IsEnabled hr=<0x%x>.\n", hr);
            return hr;
        }
        if (!result) break;
        ++index;
    }
    return S_OK;
}

HRESULT CEnableEvaluation::EvaluateItems(BlockRecord& block, const CComPtr<IQvNYXUIElement>& parent,
                                         const CComPtr<IQvNYXUIElement>& element, const LevelData& level,
                                         bool& result)
{
    const bool isAnd = block.relation == CNYXUICommandEnableBlock::RelationAnd;
    // One outcome for the whole list: an item without an outcome of its own inherits it.
    bool outcome = false;
    for (std::size_t index = 0; index < block.count; ++index) {
        ItemRecord& item = ItemAt(block, index);
        ItemFinding finding;
        const HRESULT hr = EvaluateItem(item, parent, element, level, outcome, finding);
        if (FAILED(hr)) return hr;
        const bool before = outcome;
        // A dropped item is neither reversed nor counted.
        const bool decided = finding.effect != CEnableItemReport::EffectDropped &&
                             CombineOutcome(item.rule.reverse, isAnd, outcome, result);
        if (m_pObserver) ReportItem(block, index, finding, before, outcome, result, decided);
        if (decided) return S_OK;
    }
    return S_OK;
}

[[gnu::always_inline]] inline HRESULT CEnableEvaluation::EvaluateItem(ItemRecord& item,
                                                                      const CComPtr<IQvNYXUIElement>& parent,
                                                                      const CComPtr<IQvNYXUIElement>& element,
                                                                      const LevelData& level, bool& outcome,
                                                                      ItemFinding& finding)
{
    switch (item.rule.condition) {
    case CNYXUICommandEnableItemBlock::ConditionEnable:
        return EvaluateNested(item, parent, element, level, outcome, finding.effect);
    case CNYXUICommandEnableItemBlock::ConditionAttributeValue:
        EvaluateAttribute(item.rule, level, outcome, finding);
        break;
    case CNYXUICommandEnableItemBlock::ConditionMultiSelect:
        finding.effect = EvaluateMultiSelect(outcome);
        break;
    case CNYXUICommandEnableItemBlock::ConditionNone:
        break;  // no outcome of its own: the finding's effect stays EffectNoOutcome
    }
    return S_OK;
}

[[gnu::always_inline]] inline HRESULT CEnableEvaluation::EvaluateNested(ItemRecord& item,
                                                                        const CComPtr<IQvNYXUIElement>& parent,
                                                                        const CComPtr<IQvNYXUIElement>& element,
                                                                        const LevelData& level, bool& outcome,
                                                                        CEnableItemReport::Effect& effect)
{
    if (!item.childResolved) {
        // The registry's own lookup, by the item's rule as read (the "Class" bytes).
        CNYXUICommandEnableBlock* child = nullptr;
        const HRESULT hr = m_pCommands->GetChildEnableBlock(item.rule, child);
        if (FAILED(hr)) {
            NYXGetModuleLog().Print(
                1, L"---- CNYXUICommandEngine::IsEnabled failed at m_pCommands->GetChildEnableBlock hr=<0x%x>.\n", hr);
            return hr;
        }
        item.child = child;
        item.childResolved = true;
    }
    effect = CEnableItemReport::EffectNoOutcome;
    if (!item.child) return S_OK;

    HRESULT hr = CheckNestingLimits(item.child, item);
    if (FAILED(hr)) return hr;
    if (!item.childRecord) item.childRecord = &Reach(*item.child, m_pObserver ? WideText(item.rule.className) : std::wstring());
    {
        PathStep step(*this, *item.childRecord);
        hr = IsEnabled(*item.childRecord, parent, element, &level, outcome);
    }
    if (FAILED(hr)) {
        NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::IsEnabled failed at IsEnabled hr=<0x%x>.\n", hr);
        return hr;
    }
    effect = CEnableItemReport::EffectOutcome;
    return S_OK;
}

inline void CEnableEvaluation::EvaluateAttribute(const Rule& rule, const LevelData& level, bool& outcome,
                                                 ItemFinding& finding) noexcept
{
    CUIJsonDataSet* const parentData = level.parentData.get();
    CUIJsonDataSet* const dataSet = rule.useParentObject && parentData ? parentData : level.data.get();
    finding.lookup = FindProperty(dataSet, rule, finding.property);
    finding.fromParent = dataSet && dataSet == parentData;
    if (finding.lookup == CEnableItemReport::DataFound) {
        finding.effect = ApplyOperator(rule.op, finding.property, rule.value, outcome)
                             ? CEnableItemReport::EffectOutcome
                             : CEnableItemReport::EffectNoOutcome;
    } else if (rule.hasDefaultResult) {
        // Missing data: the default, or the item is dropped.
        outcome = rule.defaultResult;
        finding.usedDefault = true;
        finding.effect = CEnableItemReport::EffectOutcome;
    } else {
        finding.effect = CEnableItemReport::EffectDropped;
    }
}

inline CEnableItemReport::Effect CEnableEvaluation::EvaluateMultiSelect(bool& outcome) noexcept
{
    outcome = true;
    return CEnableItemReport::EffectOutcome;
}

void CEnableEvaluation::ReportItem(const BlockRecord& block, std::size_t index, const ItemFinding& finding,
                                   bool outcome, bool reversedOutcome, bool runningResult, bool decided) const
{
    CEnableItemReport report;
    report.index = index;
    report.block = block.info.get();
    report.rule = &block.records[index].rule;
    report.data = finding.lookup;
    report.foundValue = finding.property;  // empty unless found
    report.fromParent = finding.fromParent;
    report.usedDefault = finding.usedDefault;
    report.effect = finding.effect;
    report.outcome = outcome;
    report.reversedOutcome = reversedOutcome;
    report.runningResult = runningResult;
    report.decided = decided;
    m_pObserver->OnItem(report);
}

HRESULT CEnableEvaluation::ReportBrokenLimit(NestingLimit broken, const ItemRecord& item)
{
    // One line for every limit: which block, what it broke, and the status.
    std::wstring reason;
    HRESULT status = NYX_E_ENABLE_TOO_COMPLEX;
    switch (broken) {
    case NestingLimit::Cycle:
        reason = L"nested in itself";
        status = NYX_E_ENABLE_CYCLE;
        break;
    case NestingLimit::Depth: reason = L"nested deeper than " + std::to_wstring(kMaxEnableNesting) + L" levels"; break;
    case NestingLimit::Count: reason = L"after " + std::to_wstring(kMaxNestedEvaluations) + L" nested evaluations"; break;
    }
    NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::IsEnabled failed at enable block<%s> %s hr=<0x%x>.\n",
                            WideText(item.rule.className).c_str(), reason.c_str(), status);
    return status;
}
