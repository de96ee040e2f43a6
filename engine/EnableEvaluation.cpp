// CEnableEvaluation: the enable check's algorithm over per-call records of the blocks and
// items it reaches, with an optional observer.
//
// Invariant: records are filled at first reach and only read afterwards; the registry and its
// documents are not changed while a check runs, so a record's views stay valid. Every failure
// is logged where it happens and once more on each evaluation level it passes through. In
// shared checks a record also keeps its block's successful evaluations per element, which
// stand in for evaluating it again only where the nesting limits would let a check of its
// own come to the same answer.
#include "engine/EnableEvaluation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "config/EnableItemRule.h"
#include "engine/SourceFileCache.h"
#include "host/NYXException.h"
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

// How a block's evaluation for one element ended, as far as a reason needs it.
struct CEnableEvaluation::Decision {
    enum Kind : std::uint8_t {
        NullElement = 0,  // the element is null: the relation's starting value
        NoData = 1,       // the element has no related data: the relation's starting value
        Decided = 2,      // item `item` decided the running result
        Exhausted = 3,    // every item was taken; `item` is the last counted one (or kNoItem)
    };
    static constexpr std::uint32_t kNoItem = UINT32_MAX;
    Kind kind = NullElement;
    std::uint32_t item = kNoItem;
};

// A block's evaluation for one element, kept for shared checks: its answer, how it ended,
// and what it took of the nesting limits (the longest path below the block, counted from
// it, and the nested evaluations it made).
struct CEnableEvaluation::SharedEntry {
    bool known = false;
    bool result = false;
    Decision::Kind kind = Decision::NullElement;
    std::uint16_t depth = 0;
    std::uint16_t spent = 0;
    std::uint32_t item = Decision::kNoItem;
};
static_assert(CEnableEvaluation::kMaxNestedEvaluations <= UINT16_MAX && CEnableEvaluation::kMaxEnableNesting <= UINT16_MAX,
              "a shared entry holds the nesting limits' figures");

struct CEnableEvaluation::ItemRecord {
    Rule rule;
    // For an "enable" item: whether the registry was asked for the block it names, and that
    // block (null when none is registered).
    bool childResolved = false;
    const CNYXUICommandEnableBlock* child = nullptr;
    // That block's record, once reached.
    BlockRecord* childRecord = nullptr;
};

struct CEnableEvaluation::BlockRecord {
    // Records are made in place in room that is never destroyed as such.
    static_assert(std::is_trivially_destructible<ItemRecord>::value, "an item record must not need destroying");

    // Most blocks have a few items: their records need no allocation of their own.
    static constexpr std::size_t kInlineItems = 4;

    // Reads the block's items array (which may raise) and its relation; the room for more
    // than kInlineItems item records comes from `room` (or the heap when there is none).
    BlockRecord(const CNYXUICommandEnableBlock& enableBlock, std::pmr::memory_resource* room)
        : block(&enableBlock), items(&NyxReadEnableItemArray(*enableBlock.GetValue())), count(items->Size())
    {
        relation = NyxReadBlockRelation(*enableBlock.GetValue());
        if (count > kInlineItems) {
            if (!room) room = std::pmr::new_delete_resource();
            records = static_cast<ItemRecord*>(room->allocate(count * sizeof(ItemRecord), alignof(ItemRecord)));
            heapRoom = room;
        }
    }
    BlockRecord(const BlockRecord&) = delete;
    BlockRecord& operator=(const BlockRecord&) = delete;
    ~BlockRecord()
    {
        if (!heapRoom) return;
        heapRoom->deallocate(records, count * sizeof(ItemRecord), alignof(ItemRecord));
    }

    const CNYXUICommandEnableBlock* block;
    const JsonValue* items;
    std::size_t count;
    EnableBlockRelation relation = CNYXUICommandEnableBlock::RelationNone;
    // Item i's record is made when the evaluation first reaches it; until then its room is
    // left as it is, which costs nothing for items never reached. The item loop reaches item
    // i only after items 0 to i-1 in the same pass, so the items read are always the first
    // `read` ones.
    std::size_t read = 0;
    ItemRecord* records = inlineRecords;
    // Where `records` came from when it is not the inline room.
    std::pmr::memory_resource* heapRoom = nullptr;
    // The record reached before this one (the records of a check form a list, newest first).
    BlockRecord* previous = nullptr;
    // The observer's view of the block, leased by Describe for the evaluation's lifetime;
    // null without an observer.
    CEnableBlockInfo* info = nullptr;
    // Whether the block is being evaluated, here or further out, and while it is, the block
    // outside it on the path (see PathStep).
    bool onPath = false;
    // Whether the block forwards: its only item, read, is an "enable" item (see
    // EvaluateForwarders); then that item's "Reverse", and the outcome that decides the block
    // (false for "and", true otherwise). Beside onPath, in room the record has anyway.
    bool forwards = false;
    bool forwardReversed = false;
    bool forwardDecidesOn = false;
    BlockRecord* pathOuter = nullptr;
    // Checks that are not shared: how the block's latest evaluation ended, which on the
    // deciding path is the one that decided (the item that decides a block is the last one
    // evaluated, and a nested block it names was evaluated just before).
    Decision last;

    // Shared checks only. The record's number among the records of this check; the blocks
    // entered below this one in any evaluation so far (a set of record numbers, which only
    // grows, so it holds every block that a kept evaluation entered); the kept evaluation
    // for each selected element; and, as the command's own block, its answer (-1 while
    // none) and the element that decided it.
    unsigned ordinal = 0;
    std::vector<std::uint64_t> below;
    SharedEntry* shared = nullptr;  // in the check's room, one per selected element
    // The room `shared` takes, kept from one refresh to the next, and how many entries it has.
    SharedEntry* sharedRoom = nullptr;
    std::size_t sharedCapacity = 0;
    int topAnswer = -1;
    std::size_t topElement = 0;
    // The reason of that answer, once one was asked for; and the reason of an enabled answer,
    // kept from one refresh to the next (it names only the block and its file).
    std::shared_ptr<const CEnableReason> topReason;
    std::shared_ptr<const CEnableReason> enabledReason;

    bool HasBelow(unsigned number) const noexcept
    {
        const std::size_t word = number / 64;
        return word < below.size() && (below[word] >> (number % 64) & 1u) != 0;
    }

    // The room of the first kInlineItems item records, last: the fields above, which every
    // evaluation reads, share the record's first cache lines.
    union {
        ItemRecord inlineRecords[kInlineItems];
    };
};

// An element's related data for one block evaluation. The element is asked for it on every
// level; a nested level that gets the same weak reference as its enclosing level, still
// sharing the data set that level holds a strong reference to, uses that reference instead of
// taking one more: the set stays alive all the same, and the atomic count of the data set is
// left alone on the way down and back.
struct CEnableEvaluation::DataReference {
    // Only what a reference that is never acquired is read for is set: no source and no data
    // (most nested levels take no strong reference of their own, so nothing needs destroying
    // on the way back).
    DataReference() noexcept : source(nullptr), strong(nullptr), data(nullptr) {}
    // A reference whose views are left unset until Acquire sets them, for a level that reads
    // none of them before (see EvaluateForwarders).
    enum class Unset { kUntilAcquired };
    explicit DataReference(Unset) noexcept {}
    ~DataReference()
    {
        if (m_bOwns) Owned().~shared_ptr();
    }
    DataReference(const DataReference&) = delete;
    DataReference& operator=(const DataReference&) = delete;

    // Asks `element` for its related data (as NyxLockRelatedData does); `outer` is the same
    // element's reference on the enclosing level, if any. `attached` tells whether the element
    // has related data at all. Called at most once per reference; every view is set after it.
    [[gnu::always_inline]] HRESULT Acquire(IQvNYXUIElement* element, const DataReference* outer, bool& attached)
    {
        attached = false;
        std::weak_ptr<CUIJsonDataSet>* related = nullptr;
        const HRESULT hr = element->get_relateddata_ptr(&related);
        if (FAILED(hr) || !related) {
            Clear();
            return hr;
        }
        attached = true;
        source = related;
        if (outer && outer->source == related && SameOwner(*related, *outer->strong)) {
            strong = outer->strong;
            data = outer->data;
        } else {
            // lock() raises the use count only when it is not zero: a data set that is gone
            // gives an empty reference instead of a dangling one.
            strong = new (m_owned) std::shared_ptr<CUIJsonDataSet>(related->lock());
            m_bOwns = true;
            data = strong->get();
        }
        return hr;
    }
    CUIJsonDataSet* get() const noexcept { return data; }
    // The views of a reference that refers to nothing.
    void Clear() noexcept
    {
        source = nullptr;
        strong = nullptr;
        data = nullptr;
    }

    // Whether the weak and the strong reference share one control block (or both have none).
    static bool SameOwner(const std::weak_ptr<CUIJsonDataSet>& weak, const std::shared_ptr<CUIJsonDataSet>& held)
    {
        return !weak.owner_before(held) && !held.owner_before(weak);
    }

    std::weak_ptr<CUIJsonDataSet>* source;  // what the element gave, once asked
    // The strong reference in use, set with `source`: this level's own or an enclosing one's.
    const std::shared_ptr<CUIJsonDataSet>* strong;
    CUIJsonDataSet* data;  // what it refers to

private:
    std::shared_ptr<CUIJsonDataSet>& Owned() noexcept
    {
        return *std::launder(reinterpret_cast<std::shared_ptr<CUIJsonDataSet>*>(m_owned));
    }

    // The strong reference taken on this level, made in place when one is taken.
    alignas(std::shared_ptr<CUIJsonDataSet>) unsigned char m_owned[sizeof(std::shared_ptr<CUIJsonDataSet>)];
    bool m_bOwns = false;
};

// The data sets of one element and of the parent on one evaluation level.
struct CEnableEvaluation::LevelData {
    LevelData() noexcept = default;
    // Both references' views unset until acquired (see DataReference::Unset).
    explicit LevelData(DataReference::Unset unset) noexcept : data(unset), parentData(unset) {}

    DataReference data;
    DataReference parentData;
};

// Keeps one block on the evaluation path for the length of its evaluation. The path is a
// chain through the records of its blocks, the innermost first (a block is on it at most
// once); each record also knows whether it is on the path, which answers the cycle test once
// an item has reached its block.
class CEnableEvaluation::PathStep {
public:
    PathStep(CEnableEvaluation& evaluation, BlockRecord& record) noexcept
        : m_pEvaluation(&evaluation), m_pRecord(&record)
    {
        record.pathOuter = evaluation.m_pPathTop;
        record.onPath = true;
        evaluation.m_pPathTop = &record;
        ++evaluation.m_nPathLength;
    }
    ~PathStep()
    {
        m_pRecord->onPath = false;
        m_pEvaluation->m_pPathTop = m_pRecord->pathOuter;
        --m_pEvaluation->m_nPathLength;
    }
    PathStep(const PathStep&) = delete;
    PathStep& operator=(const PathStep&) = delete;

    // Whether `block` is on the path whose innermost block is `top`.
    static bool Contains(const BlockRecord* top, const CNYXUICommandEnableBlock* block) noexcept
    {
        for (const BlockRecord* step = top; step; step = step->pathOuter)
            if (step->block == block) return true;
        return false;
    }
    // Whether a block on the path whose innermost block is `top` was entered below `record`.
    static bool AnyBelow(const BlockRecord* top, const BlockRecord& record) noexcept
    {
        for (const BlockRecord* step = top; step; step = step->pathOuter)
            if (record.HasBelow(step->ordinal)) return true;
        return false;
    }

private:
    CEnableEvaluation* m_pEvaluation;
    BlockRecord* m_pRecord;
};

// The nested-evaluation budget of one selected element, installed for the length of that
// element's evaluation: the evaluation's count starts at zero, and the enclosing count, if
// any, comes back afterwards. The count itself is a member of the evaluation, which every
// nesting level reaches without an indirection.
class CEnableEvaluation::NestedEvaluationBudget {
public:
    explicit NestedEvaluationBudget(unsigned& spent) noexcept : m_pSpent(&spent), m_nPrevious(spent) { spent = 0; }
    ~NestedEvaluationBudget() { *m_pSpent = m_nPrevious; }
    NestedEvaluationBudget(const NestedEvaluationBudget&) = delete;
    NestedEvaluationBudget& operator=(const NestedEvaluationBudget&) = delete;

private:
    unsigned* m_pSpent;
    unsigned m_nPrevious;
};

namespace {

// Property values and item values are short: below this length they are compared in place
// rather than through a call of memcmp.
constexpr std::size_t kShortText = 16;

// Orders two UTF-8 texts byte by byte as unsigned values, a prefix first: UTF-8 byte order is
// code point order, so this is the order of the texts' code units.
inline int CompareUtf8(std::string_view left, std::string_view right) noexcept
{
    const std::size_t common = std::min(left.size(), right.size());
    if (common <= kShortText) {
        for (std::size_t i = 0; i < common; ++i) {
            const auto a = static_cast<unsigned char>(left[i]);
            const auto b = static_cast<unsigned char>(right[i]);
            if (a != b) return a < b ? -1 : 1;
        }
    } else {
        const int order = std::memcmp(left.data(), right.data(), common);
        if (order != 0) return order < 0 ? -1 : 1;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

// Whether two texts hold the same bytes.
inline bool SameText(std::string_view left, std::string_view right) noexcept
{
    if (left.size() != right.size()) return false;
    if (left.size() > kShortText) return std::memcmp(left.data(), right.data(), left.size()) == 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != right[i]) return false;
    return true;
}

// Applies an item's operator to the property text (left) and the item's value (right). False
// when the operator is none of the six.
inline bool ApplyOperator(CNYXUICommandEnableItemBlock::EnableItemOperator op, std::string_view left, std::string_view right,
                   bool& outcome) noexcept
{
    using Item = CNYXUICommandEnableItemBlock;
    switch (op) {
    case Item::OperatorNone: return false;
    // Equality needs no order: texts of different lengths differ at once.
    case Item::OperatorEqual: outcome = SameText(left, right); return true;
    case Item::OperatorNotEqual: outcome = !SameText(left, right); return true;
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

std::wstring WideText(std::string_view utf8)
{
    std::wstring wide;
    Utf8ToWide(utf8, wide);
    return wide;
}

// A hash of an object's address for a table a power of two in size (objects lie more than 16
// bytes apart: the low bits carry nothing).
inline std::size_t AddressHash(const void* object) noexcept
{
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(object) >> 4) * 0x9E3779B97F4A7C15ull >> 20);
}

}  // namespace

// The observer's views of blocks, kept per thread so that their texts keep their room from
// one observed check to the next. The evaluations of one thread are nested (a host call may
// check again while a check runs): each takes views on top of the stack and gives back its
// own at its end, so a view is the one evaluation's until that ends. A view remembers the
// block and the registry state its source texts were written for, so that the next check
// that describes the same block in the same state finds them written.
class CEnableEvaluation::CBlockInfoStack {
public:
    struct View {
        std::unique_ptr<CEnableBlockInfo> info = std::make_unique<CEnableBlockInfo>();
        std::uint64_t generation = 0;  // 0: its source texts name no block
        const CNYXUICommandEnableBlock* block = nullptr;
    };

    static CBlockInfoStack& OfThread()
    {
        thread_local CBlockInfoStack stack;
        return stack;
    }

    std::size_t InUse() const noexcept { return m_nInUse; }
    View& Take()
    {
        if (m_nInUse == m_views.size()) m_views.emplace_back();
        return m_views[m_nInUse++];
    }
    // Gives back every view taken since `mark`; a stack grown beyond an ordinary check is
    // cut back once no evaluation holds views.
    void GiveBack(std::size_t mark) noexcept
    {
        m_nInUse = mark;
        if (mark == 0 && m_views.size() > kKeptViews) m_views.resize(kKeptViews);
    }

private:
    static constexpr std::size_t kKeptViews = 64;
    // Each view in a room of its own, which stays where it is while the stack grows.
    std::vector<View> m_views;
    std::size_t m_nInUse = 0;
};

CEnableEvaluation::CEnableEvaluation(CNYXUICommands& registry, IEnableObserver* observer) noexcept
    : m_pCommands(&registry), m_pObserver(observer)
{
}

CEnableEvaluation::~CEnableEvaluation()
{
    if (m_pInfoViews) m_pInfoViews->GiveBack(m_nInfoMark);
    // The room itself goes with its resource; each record gives back what it holds elsewhere.
    for (BlockRecord* record = m_pRecords; record;) {
        BlockRecord* previous = record->previous;
        record->~BlockRecord();
        record = previous;
    }
}

// ---- records ---------------------------------------------------------------------------------

std::size_t CEnableEvaluation::IndexPlace(const CNYXUICommandEnableBlock* block) const noexcept
{
    // Blocks lie more than 16 bytes apart: the low bits of the address carry nothing.
    const std::size_t mask = m_nIndexSize - 1;
    std::size_t at = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
    while (m_pIndex[at] && m_pIndex[at]->block != block) at = (at + 1) & mask;
    return at;
}

CEnableEvaluation::BlockRecord& CEnableEvaluation::Reach(const CNYXUICommandEnableBlock& block, const std::wstring& name)
{
    // The index is an open-addressed table of the records by block, a power of two in size
    // and never more than half full, in the check's room.
    if (m_nIndexSize != 0) {
        if (BlockRecord* known = m_pIndex[IndexPlace(&block)]) return *known;
    }
    if ((m_nRecords + 1) * 2 > m_nIndexSize) {
        const std::size_t size = m_nIndexSize == 0 ? 16 : m_nIndexSize * 2;
        m_pIndex = static_cast<BlockRecord**>(Room().allocate(size * sizeof(BlockRecord*), alignof(BlockRecord*)));
        m_nIndexSize = size;
        std::fill(m_pIndex, m_pIndex + size, nullptr);
        for (BlockRecord* record = m_pRecords; record; record = record->previous)
            m_pIndex[IndexPlace(record->block)] = record;
    }
    // Made in the room: a block whose items raise leaves nothing behind but unused room.
    void* place = Room().allocate(sizeof(BlockRecord), alignof(BlockRecord));
    BlockRecord* record = new (place) BlockRecord(block, &Room());
    record->previous = m_pRecords;
    m_pRecords = record;
    m_pIndex[IndexPlace(&block)] = record;
    record->ordinal = m_nRecords++;
    if (m_pObserver) Describe(*record, name);
    return *record;
}

std::pmr::memory_resource& CEnableEvaluation::Room()
{
    // A first part for a few records and their index; later parts grow from there.
    if (!m_room) m_room.emplace(std::size_t{8192});
    return *m_room;
}

template <class Name>
void CEnableEvaluation::Describe(BlockRecord& block, const Name& name)
{
    if (!m_pInfoViews) {
        m_pInfoViews = &CBlockInfoStack::OfThread();
        m_nInfoMark = m_pInfoViews->InUse();
    }
    CBlockInfoStack::View& view = m_pInfoViews->Take();
    CEnableBlockInfo& info = *view.info;
    block.info = &info;
    info.block = block.block;
    info.relation = block.relation;
    // A view mostly holds the texts of the same block from the check before; a block is
    // always reached by the name it is registered under.
    const std::uint64_t generation = m_pCommands->GetGeneration();
    if (view.generation == generation && view.block == block.block) return;
    view.generation = 0;  // until every text is written
    if constexpr (std::is_same_v<Name, std::string_view>)
        Utf8ToWide(name, info.name);
    else
        info.name.assign(name);
    const CSourceFileCache::Source& source = CSourceFileCache::Of(*m_pCommands, *block.block);
    info.fileTag.assign(source.fileTag);
    info.filePath.assign(source.normalFile);
    view.generation = generation;
    view.block = block.block;
}

inline CEnableEvaluation::ItemRecord& CEnableEvaluation::ItemAt(BlockRecord& block, std::size_t index)
{
    if (index < block.read) return block.records[index];
    return ReadItem(block, index);
}

CEnableEvaluation::ItemRecord& CEnableEvaluation::ReadItem(BlockRecord& block, std::size_t index)
{
    ItemRecord& item = *new (&block.records[index]) ItemRecord();
    NyxReadEnableItemRule((*block.items)[static_cast<rapidjson::SizeType>(index)], item.rule);
    block.read = index + 1;
    block.forwards = block.count == 1 && item.rule.condition == CNYXUICommandEnableItemBlock::ConditionEnable;
    block.forwardReversed = item.rule.reverse;
    block.forwardDecidesOn = block.relation != CNYXUICommandEnableBlock::RelationAnd;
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
    // With an observer, one lookup of the body gives both the block (as GetEnableBlock finds
    // it) and the name it is registered under.
    std::string_view blockName;
    HRESULT hr = S_OK;
    if (m_pObserver)
        block = CommandBlock(m_pCommands->FindCommandBody(name), blockName);
    else
        hr = m_pCommands->GetEnableBlock(name, block);
    if (FAILED(hr)) {
        NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::CheckEnable failed at m_pCommands->GetEnableBlock<hr=0x%x>!\n",
                                hr);
        return finish(false);
    }
    if (!block) {
        result = 1;
        return finish(true);
    }

    // The command's own block cannot be reached again below itself (that is a cycle), so
    // its record lives here rather than among the nested ones.
    BlockRecord record(*block, nullptr);
    if (m_pObserver) Describe(record, blockName);
    if (record.count == 0) return finish(false);
    if (m_pObserver) m_pObserver->OnCheckBegin(name, *record.info, elements.size());

    bool enabled = true;
    {
        PathStep step(*this, record);
        hr = m_pObserver ? IsEnabled<Mode::Observed>(record, parent, elements, enabled)
                         : IsEnabled<Mode::Plain>(record, parent, elements, enabled);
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
    const bool cycle = item.childRecord ? item.childRecord->onPath : PathStep::Contains(m_pPathTop, child);
    if (cycle) return ReportBrokenLimit(NestingLimit::Cycle, item);
    if (m_nPathLength >= kMaxEnableNesting) return ReportBrokenLimit(NestingLimit::Depth, item);
    if (++m_nSpent > kMaxNestedEvaluations) return ReportBrokenLimit(NestingLimit::Count, item);
    return S_OK;
}

// One level of nesting costs one call: this evaluation of a block for one element and that
// of an "enable" item (EvaluateNested) are folded into the item loop that reaches them.
template <CEnableEvaluation::Mode kMode, bool kKeepAll>
[[gnu::always_inline]] inline HRESULT CEnableEvaluation::IsEnabled(BlockRecord& block,
                                                                   const LevelData* outer, bool& result)
{
    [[maybe_unused]] std::size_t outerDeepest = 0;
    [[maybe_unused]] unsigned spentBefore = 0;
    // How the evaluation ends is written where it is kept: into the record for checks that
    // are not shared (a copy made on the way back would read, as one word, what the item loop
    // wrote in two parts, which the processor cannot forward and waits for on every level).
    // Each way a successful evaluation ends writes it; a failed one ends the check, which
    // then reads none.
    [[maybe_unused]] Decision sharedDecision;
    Decision& decision = kMode == Mode::Shared ? sharedDecision : block.last;
    if constexpr (kMode == Mode::Plain) {
        if (block.forwards) return EvaluateForwarders(block, outer, result);
    }
    if constexpr (kMode == Mode::Shared) {
        if constexpr (kKeepAll) {
            if (TakeShared(block, result)) return S_OK;
        }
        ++m_nBlockEvaluations;
        outerDeepest = m_nDeepest;
        m_nDeepest = m_nPathLength;
        spentBefore = m_nSpent;
    }
    // The path holds this block and every block above it.
    if constexpr (kMode == Mode::Observed) m_pObserver->OnBlockBegin(*block.info, static_cast<unsigned>(m_nPathLength - 1));
    result = block.relation == CNYXUICommandEnableBlock::RelationAnd;
    HRESULT hr = S_OK;
    IQvNYXUIElement* const element = m_pElementNow;
    if (element) {
        // Strong references keep the data sets alive while this element is evaluated. Either
        // may be empty when the data set no longer exists; attribute items then find no data.
        LevelData level;
        bool attached = false;
        hr = level.data.Acquire(element, outer ? &outer->data : nullptr, attached);
        // Without related data the element answers with the relation's starting value.
        if (SUCCEEDED(hr) && attached) {
            bool parentAttached = false;
            if (m_pParentNow) hr = level.parentData.Acquire(m_pParentNow, outer ? &outer->parentData : nullptr, parentAttached);
            if (SUCCEEDED(hr)) {
                if constexpr (kMode == Mode::Observed)
                    m_pObserver->OnElementData(true, level.data.get() != nullptr, level.parentData.get() != nullptr);
                hr = EvaluateItems<kMode>(block, level, result, decision);
            }
        } else if (SUCCEEDED(hr)) {
            decision = {Decision::NoData, Decision::kNoItem};
            if constexpr (kMode == Mode::Observed) m_pObserver->OnElementData(false, false, false);
        }
    } else {
        decision = {Decision::NullElement, Decision::kNoItem};
    }
    if constexpr (kMode == Mode::Observed) m_pObserver->OnBlockEnd(*block.info, result, hr);
    if constexpr (kMode == Mode::Shared) {
        if (SUCCEEDED(hr) && (kKeepAll || !result))
            KeepShared(block, result, decision, m_nSpent - spentBefore, m_nDeepest - m_nPathLength);
        m_nDeepest = std::max(outerDeepest, m_nDeepest);
    }
    return hr;
}

HRESULT CEnableEvaluation::EvaluateForwarders(BlockRecord& first, const LevelData* outer, bool& result)
{
    // The forwarding blocks waiting for the answer of the block below them, outermost first
    // (`first`, on the path already, then each block entered here), and the data of each one's
    // level, made in place when the level asks for it: level i's data belongs to waiting[i],
    // the data after the last waiting block's to the block evaluated last (when it asked).
    BlockRecord* waiting[kForwardingLevels];
    alignas(LevelData) unsigned char room[kForwardingLevels][sizeof(LevelData)];
    const auto levelAt = [&room](std::size_t at) -> LevelData& {
        return *std::launder(reinterpret_cast<LevelData*>(room[at]));
    };
    std::size_t waitingCount = 0;
    bool lastMade = false;
    // The block being evaluated, the data of the level above it, and its answer once it has one.
    BlockRecord* block = &first;
    const LevelData* above = outer;
    bool answer = false;
    HRESULT hr = S_OK;
    // The same element and parent on every level (see m_pElementNow). The path's length and
    // the element's count of nested evaluations are kept here while the walk goes down and
    // written where the evaluation reads them: the limits' test and the blocks entered below
    // read them on the way down; on the way back they only shrink to what they were at the
    // start of the walk (with the evaluations counted), so the path is written back once.
    IQvNYXUIElement* const element = m_pElementNow;
    IQvNYXUIElement* const parent = m_pParentNow;
    const std::size_t startLength = m_nPathLength;
    std::size_t length = startLength;
    unsigned spent = m_nSpent;
    // Leaves the blocks entered here, innermost first, dropping the levels' data, and hands
    // `back` each waiting block as the walk comes back to it (`back` throws nothing).
    const auto backUp = [&](auto&& back) {
        if (lastMade) levelAt(waitingCount).~LevelData();
        while (waitingCount > 0) {
            block->onPath = false;
            block = waiting[--waitingCount];
            levelAt(waitingCount).~LevelData();
            back(*block);
        }
        m_pPathTop = &first;
        m_nPathLength = startLength;
    };
    try {
        for (;;) {
            if (waitingCount == kForwardingLevels || !block->forwards) {
                m_pPathTop = block;
                m_nPathLength = length;
                hr = IsEnabled<Mode::Plain>(*block, above, answer);
                break;
            }
            // As IsEnabled and EvaluateItems for a block of one "enable" item, step for step;
            // a block that ends on this level answers with its relation's starting value.
            if (!element) {
                answer = block->relation == CNYXUICommandEnableBlock::RelationAnd;
                block->last = {Decision::NullElement, Decision::kNoItem};
                break;
            }
            LevelData& level = *new (room[waitingCount]) LevelData(DataReference::Unset::kUntilAcquired);
            lastMade = true;
            bool attached = false;
            hr = level.data.Acquire(element, above ? &above->data : nullptr, attached);
            if (FAILED(hr)) break;
            if (!attached) {
                answer = block->relation == CNYXUICommandEnableBlock::RelationAnd;
                block->last = {Decision::NoData, Decision::kNoItem};
                break;
            }
            // Without a parent nothing reads the parent's data of a level whose item is an
            // "enable" item (the block below asks no parent either), but the item loop's own.
            if (parent) {
                bool parentAttached = false;
                hr = level.parentData.Acquire(parent, above ? &above->parentData : nullptr, parentAttached);
                if (FAILED(hr)) break;
            }
            BlockRecord* const child = block->records[0].childRecord;
            if (!child || child->onPath || length >= kMaxEnableNesting || spent >= kMaxNestedEvaluations) {
                // The item's block reached for the first time, or a limit that may break: the
                // item as in any block.
                if (!parent) level.parentData.Clear();
                m_pPathTop = block;
                m_nPathLength = length;
                answer = block->relation == CNYXUICommandEnableBlock::RelationAnd;
                hr = EvaluateItems<Mode::Plain>(*block, level, answer, block->last);
                break;
            }
            m_nSpent = ++spent;
            // Onto the path (see PathStep).
            child->pathOuter = block;
            child->onPath = true;
            ++length;
            waiting[waitingCount++] = block;
            lastMade = false;
            above = &level;
            block = child;
        }
    } catch (...) {
        backUp([](BlockRecord&) noexcept {});
        throw;
    }
    // Back up: each waiting block's one item has the answer below as its outcome, reversed
    // or not, and that outcome is the block's answer whatever its relation (the relation's
    // starting value combined with one outcome); a failure is logged on each level it passes.
    backUp([&](BlockRecord& waitingBlock) noexcept {
        if (FAILED(hr)) {
            NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::IsEnabled failed at IsEnabled hr=<0x%x>.\n", hr);
            return;
        }
        answer = answer != waitingBlock.forwardReversed;
        const bool decided = answer == waitingBlock.forwardDecidesOn;
        waitingBlock.last = {decided ? Decision::Decided : Decision::Exhausted, 0};
    });
    result = answer;
    return hr;
}

template <CEnableEvaluation::Mode kMode>
HRESULT CEnableEvaluation::IsEnabled(BlockRecord& block, const CComPtr<IQvNYXUIElement>& parent,
                                     const ElementList& elements, bool& result)
{
    // Whatever the relation, every selected element must pass.
    m_pParentNow = parent;
    std::size_t index = 0;
    const auto end = elements.end();
    // A large selection does not fit in the caches: the element object one step ahead is
    // fetched while this one is evaluated (only memory is touched, the host is not called).
    auto ahead = elements.begin();
    if (ahead != end) ++ahead;
    for (auto it = elements.begin(); it != end; ++it) {
        const CAdapt<CComPtr<IQvNYXUIElement>>& element = *it;
        if (ahead != end) {
            __builtin_prefetch(ahead->m_T.p);
            ++ahead;
        }
        NestedEvaluationBudget budget(m_nSpent);
        if constexpr (kMode == Mode::Observed) m_pObserver->OnElementBegin(index, element.m_T);
        m_nElement = index;
        m_pElementNow = element.m_T;
        const HRESULT hr = IsEnabled<kMode>(block, nullptr, result);
        if constexpr (kMode == Mode::Observed) m_pObserver->OnElementEnd(index, result, hr);
        if (FAILED(hr)) {
            NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::IsEnabled failed at IsEnabled hr=<0x%x>.\n", hr);
            return hr;
        }
        if (!result) break;
        ++index;
    }
    return S_OK;
}

template <CEnableEvaluation::Mode kMode>
HRESULT CEnableEvaluation::EvaluateItems(BlockRecord& block, const LevelData& level, bool& result,
                                         Decision& decision)
{
    const bool isAnd = block.relation == CNYXUICommandEnableBlock::RelationAnd;
    // One outcome for the whole list: an item without an outcome of its own inherits it.
    bool outcome = false;
    std::uint32_t lastCounted = Decision::kNoItem;
    for (std::size_t index = 0; index < block.count; ++index) {
        ItemRecord& item = ItemAt(block, index);
        ItemFinding finding;
        const HRESULT hr = EvaluateItem<kMode>(item, level, outcome, finding);
        if (FAILED(hr)) return hr;
        const bool before = outcome;
        const bool counted = finding.effect != CEnableItemReport::EffectDropped;
        if constexpr (kMode == Mode::Shared) {
            if (item.rule.condition == CNYXUICommandEnableItemBlock::ConditionEnable &&
                finding.effect == CEnableItemReport::EffectOutcome)
                MergeBelow(block, *item.childRecord);
        }
        if (counted) lastCounted = static_cast<std::uint32_t>(index);
        // A dropped item is neither reversed nor counted.
        const bool decided = counted && CombineOutcome(item.rule.reverse, isAnd, outcome, result);
        if constexpr (kMode == Mode::Observed) ReportItem(block, index, finding, before, outcome, result, decided);
        if (decided) {
            decision = {Decision::Decided, static_cast<std::uint32_t>(index)};
            return S_OK;
        }
    }
    decision = {Decision::Exhausted, lastCounted};
    return S_OK;
}

template <CEnableEvaluation::Mode kMode>
[[gnu::always_inline]] inline HRESULT CEnableEvaluation::EvaluateItem(ItemRecord& item,
                                                                      const LevelData& level, bool& outcome,
                                                                      ItemFinding& finding)
{
    switch (item.rule.condition) {
    case CNYXUICommandEnableItemBlock::ConditionEnable:
        return EvaluateNested<kMode>(item, level, outcome, finding.effect);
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

template <CEnableEvaluation::Mode kMode>
[[gnu::always_inline]] inline HRESULT CEnableEvaluation::EvaluateNested(ItemRecord& item,
                                                                        const LevelData& level, bool& outcome,
                                                                        CEnableItemReport::Effect& effect)
{
    // Once the item's block was reached in this call, entering it again needs only the
    // limits' tests, taken together; the first time, and whenever a limit may break, the block
    // is resolved, tested and reached in order by EnterNested.
    effect = CEnableItemReport::EffectNoOutcome;
    BlockRecord* child = item.childRecord;
    if (child && !child->onPath && m_nPathLength < kMaxEnableNesting && m_nSpent < kMaxNestedEvaluations) {
        ++m_nSpent;
    } else {
        const HRESULT entered = EnterNested<kMode>(item);
        if (entered != S_OK) return SUCCEEDED(entered) ? S_OK : entered;
        child = item.childRecord;
    }
    HRESULT hr = S_OK;
    {
        PathStep step(*this, *child);
        hr = IsEnabled<kMode>(*child, &level, outcome);
    }
    if (FAILED(hr)) {
        NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::IsEnabled failed at IsEnabled hr=<0x%x>.\n", hr);
        return hr;
    }
    effect = CEnableItemReport::EffectOutcome;
    return S_OK;
}

template <CEnableEvaluation::Mode kMode>
HRESULT CEnableEvaluation::EnterNested(ItemRecord& item)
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
    if (!item.child) return S_FALSE;

    const HRESULT hr = CheckNestingLimits(item.child, item);
    if (FAILED(hr)) return hr;
    if (!item.childRecord) {
        try {
            item.childRecord = &Reach(*item.child, kMode == Mode::Observed ? WideText(item.rule.className) : std::wstring());
        } catch (...) {
            // Kept for a reason that names the block that raised.
            m_pRaisedBlock = item.child;
            m_strRaisedName = WideText(item.rule.className);
            throw;
        }
    }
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
    report.block = block.info ? &*block.info : nullptr;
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

// ---- shared checks ---------------------------------------------------------------------------

void CEnableEvaluation::ShareEvaluations(std::size_t elementCount)
{
    m_nElementCount = elementCount;
}

inline bool CEnableEvaluation::TakeShared(BlockRecord& block, bool& result)
{
    if (!block.shared) return false;
    const SharedEntry& entry = block.shared[m_nElement];
    if (!entry.known) return false;
    return TakeKnown(entry, block, result);
}

bool CEnableEvaluation::TakeKnown(const SharedEntry& entry, const BlockRecord& block, bool& result)
{
    // Taking it again must stay within every limit that evaluating it again would check.
    const std::size_t length = m_nPathLength;
    if (length + entry.depth > kMaxEnableNesting) return false;
    if (m_nSpent + entry.spent > kMaxNestedEvaluations) return false;
    if (PathStep::AnyBelow(m_pPathTop, block)) return false;
    m_nSpent += entry.spent;
    m_nDeepest = std::max(m_nDeepest, length + entry.depth);
    result = entry.result;
    return true;
}

void CEnableEvaluation::KeepShared(BlockRecord& block, bool result, const Decision& decision, unsigned spent,
                                   std::size_t depth)
{
    if (!block.shared) {
        // The room of an earlier refresh is used again when it is large enough.
        if (block.sharedCapacity < m_nElementCount) {
            block.sharedRoom = static_cast<SharedEntry*>(
                Room().allocate(m_nElementCount * sizeof(SharedEntry), alignof(SharedEntry)));
            block.sharedCapacity = m_nElementCount;
        }
        block.shared = block.sharedRoom;
        std::uninitialized_value_construct_n(block.shared, m_nElementCount);
    }
    SharedEntry& entry = block.shared[m_nElement];
    entry.known = true;
    entry.result = result;
    entry.kind = decision.kind;
    entry.item = decision.item;
    // Both stay within the limits that the evaluation just kept to.
    entry.spent = static_cast<std::uint16_t>(spent);
    entry.depth = static_cast<std::uint16_t>(depth);
}

void CEnableEvaluation::KeepPassed(BlockRecord& block, std::size_t count)
{
    // Nothing below such a block is read from these entries: a block that passed decided no
    // reason, and taking it again at the top of the path stays within every limit (the block
    // is sound), so only that it passed matters.
    const std::size_t element = m_nElement;
    for (m_nElement = 0; m_nElement < count; ++m_nElement)
        KeepShared(block, true, Decision{Decision::Exhausted, Decision::kNoItem}, 0, 0);
    m_nElement = element;
}

void CEnableEvaluation::MergeBelow(BlockRecord& block, const BlockRecord& child)
{
    // A block that enters nothing itself and is already in the set adds nothing.
    if (child.below.empty() && block.HasBelow(child.ordinal)) return;
    const std::size_t words = std::max(child.below.size(), std::size_t{child.ordinal / 64} + 1);
    if (block.below.size() < words) block.below.resize(words, 0);
    for (std::size_t word = 0; word < child.below.size(); ++word) block.below[word] |= child.below[word];
    block.below[child.ordinal / 64] |= std::uint64_t{1} << (child.ordinal % 64);
}

void CEnableEvaluation::NameBlock(const CNYXUICommandEnableBlock& block, const std::wstring& name,
                                  CEnableReason& reason)
{
    reason.block = name;
    NameFile(block, reason);
}

void CEnableEvaluation::NameFile(const CNYXUICommandEnableBlock& block, CEnableReason& reason)
{
    // Into the reason's own text, whose room a reused reason keeps.
    reason.file.assign(CSourceFileCache::Of(*m_pCommands, block).normalFile);
}

CEnableEvaluation::BlockRecord* CEnableEvaluation::Kept(const CNYXUICommandEnableBlock& block) const noexcept
{
    return m_nIndexSize == 0 ? nullptr : m_pIndex[IndexPlace(&block)];
}

void CEnableEvaluation::CheckWithReason(const std::wstring& name, const CComPtr<IQvNYXUIElement>& parent,
                                        const ElementList& elements, int& result, CEnableReason& reason)
{
    // CheckEnable's own path (no evaluation is kept per element), each block's record
    // keeping how its latest evaluation ended, from which the reason is read at the end.
    const auto settle = [&](EnableAnswer answer, CEnableReason::Cause cause, HRESULT status) {
        reason.answer = answer;
        reason.cause = cause;
        reason.status = status;
        if (answer == EnableAnswer::Enabled) result = 1;
        if (answer == EnableAnswer::Disabled) result = 0;
    };
    if (name.empty()) return settle(EnableAnswer::Undecided, CEnableReason::CauseEmptyName, S_OK);
    const CNYXUICommandBody* body = m_pCommands->FindCommandBody(name);
    std::string_view enableName;
    CNYXUICommandEnableBlock* block = CommandBlock(body, enableName);
    if (!block) return settle(EnableAnswer::Enabled, CEnableReason::CauseNoBlock, S_OK);

    // The reason names the command's block unless a nested block raises.
    Utf8ToWide(enableName, reason.block);
    NameFile(*block, reason);
    const auto raised = [&](const CNYXException& exception, const CNYXUICommandEnableBlock& where,
                            const std::wstring& whereName) {
        settle(EnableAnswer::Undecided, CEnableReason::CauseRaised, exception.GetCode());
        reason.message = exception.GetMessage();
        if (&where != block) NameBlock(where, whereName, reason);
    };
    // One try for the record and its evaluation: the record is made on the stack (where
    // CheckEnable makes it), and a raise while it reads its items leaves no raising nested
    // block named, so that the command's block is the one that raised.
    m_pRaisedBlock = nullptr;
    try {
        BlockRecord record(*block, nullptr);
        if (record.count == 0) return settle(EnableAnswer::Undecided, CEnableReason::CauseNoItems, S_OK);
        bool enabled = true;
        HRESULT hr = S_OK;
        {
            PathStep step(*this, record);
            hr = IsEnabled<Mode::Plain>(record, parent, elements, enabled);
        }
        if (FAILED(hr)) return settle(EnableAnswer::Undecided, CEnableReason::CauseFailed, hr);
        if (enabled) return settle(EnableAnswer::Enabled, CEnableReason::CauseAllPassed, S_OK);
        settle(EnableAnswer::Disabled, CEnableReason::CauseItem, S_OK);
        // Reads only what the evaluation read already (no item is read anew): it raises nothing.
        Explain(record, parent, elements, m_nElement, reason,
                [](const BlockRecord& kept, std::size_t, Decision& decision) {
                    decision = kept.last;
                    return true;
                });
    } catch (const CNYXException& exception) {
        if (m_pRaisedBlock) return raised(exception, *m_pRaisedBlock, m_strRaisedName);
        return raised(exception, *block, reason.block);
    }
}

CNYXUICommandEnableBlock* CEnableEvaluation::CommandBlock(const CNYXUICommandBody* body, std::string_view& enableName)
{
    // As the registry's GetEnableBlock: a present "Enable" names a block by its text (empty
    // when it is no string).
    const JsonValue* enable = body && body->GetValue() ? CJsonObject::FindMemberUtf8(*body->GetValue(), "Enable") : nullptr;
    if (!enable) return nullptr;
    enableName = CJsonObject::StringView(enable).second;
    return m_pCommands->FindEnableBlock(enableName);
}

// ---- the refresh -----------------------------------------------------------------------------

void CEnableEvaluation::RefreshPlan(CNYXUICommands& registry, CEnableRefreshPlan& plan,
                                    const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements,
                                    bool withReasons, CEnableRefresh& refresh)
{
    const std::uint64_t generation = registry.GetGeneration();
    if (plan.m_generation != generation || !plan.m_pEvaluation) {
        plan.m_generation = 0;
        plan.m_pEvaluation = std::make_unique<CEnableEvaluation>(registry, nullptr);
        plan.m_pEvaluation->Resolve(plan);
        plan.m_generation = generation;
    }
    CEnableEvaluation& evaluation = *plan.m_pEvaluation;
    evaluation.ForgetRefresh(elements.size());
    try {
        evaluation.Refresh(plan, parent, elements, withReasons, refresh);
    } catch (...) {
        // Out of memory: records left half made are not used again.
        plan.m_pEvaluation.reset();
        plan.m_generation = 0;
        throw;
    }
}

CEnableRefresh CEnableEvaluation::RefreshOnce(CNYXUICommands& registry, CEnableRefreshPlan plan,
                                              const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements,
                                              bool withReasons)
{
    CEnableEvaluation evaluation(registry, nullptr);
    evaluation.Resolve(plan);
    evaluation.ShareEvaluations(elements.size());
    CEnableRefresh refresh;
    evaluation.Refresh(plan, parent, elements, withReasons, refresh, true);
    return refresh;
}

void CEnableEvaluation::ForgetRefresh(std::size_t elementCount)
{
    for (BlockRecord* record = m_pRecords; record; record = record->previous) {
        record->below.clear();
        record->shared = nullptr;
        record->topAnswer = -1;
        record->topElement = 0;
        record->topReason.reset();
        record->last = Decision();
    }
    m_nBlockEvaluations = 0;
    m_pRaisedBlock = nullptr;
    m_nDeepest = 0;
    ShareEvaluations(elementCount);
}

void CEnableEvaluation::Resolve(CEnableRefreshPlan& plan)
{
    using Kind = CEnableRefreshPlan::Kind;
    const std::size_t count = plan.m_names.size();
    plan.m_commands.assign(count, CEnableRefreshPlan::Command());
    plan.m_blocks.clear();
    plan.m_elementMajor.clear();
    // The distinct blocks by address, numbered in the order of their first command: an
    // open-addressed table a power of two in size, at most half full.
    std::size_t size = 16;
    while (size < count * 2) size *= 2;
    std::vector<std::pair<const CNYXUICommandEnableBlock*, std::uint32_t>> numbers(size);
    const auto placeOf = [&numbers, mask = size - 1](const CNYXUICommandEnableBlock* block) {
        std::size_t at = AddressHash(block) & mask;
        while (numbers[at].first && numbers[at].first != block) at = (at + 1) & mask;
        return at;
    };
    for (std::size_t index = 0; index < count; ++index) {
        CEnableRefreshPlan::Command& command = plan.m_commands[index];
        if (!plan.m_utf8Names.empty() && plan.m_malformed[index]) {
            command.kind = Kind::Malformed;
            continue;
        }
        if (plan.m_names[index].empty()) continue;  // Kind::EmptyName
        // A UTF-8 name is looked up as it is; a wide one as CheckEnable looks it up.
        const CNYXUICommandBody* body = plan.m_utf8Names.empty()
                                            ? m_pCommands->FindCommandBody(plan.m_names[index])
                                            : m_pCommands->FindCommandBody(std::string_view(plan.m_utf8Names[index]));
        command.block = CommandBlock(body, command.enableName);
        if (!command.block) {
            command.kind = Kind::NoBlock;
            continue;
        }
        command.kind = Kind::Block;
        auto& number = numbers[placeOf(command.block)];
        if (!number.first) {
            number = {command.block, static_cast<std::uint32_t>(plan.m_blocks.size())};
            plan.m_blocks.push_back(command.block);
        }
        command.distinct = number.second;
    }
    plan.m_elementMajor.assign(plan.m_blocks.size(), CEnableRefreshPlan::ElementMajor::Unknown);
}

void CEnableEvaluation::FindElementMajorBlocks(CEnableRefreshPlan& plan) const
{
    // What a block and the blocks it reaches would take of the nesting limits in any
    // evaluation for one element: the longest chain of blocks from it (itself included) and
    // the most nested evaluations, each "enable" item with a registered block counted with
    // what that block takes; both saturate just above the limits. `sound`: nothing it
    // reaches can raise, fail a lookup or form a cycle.
    struct Shape {
        bool sound = false;
        bool done = false;  // false while the block is being looked at: met again, a cycle
        std::size_t height = 0;
        std::size_t nested = 0;
    };
    // One walk for every distinct block, each block reached looked at once. A block cut off
    // by the depth is taken as not sound from every path, which errs towards evaluating
    // command by command.
    std::unordered_map<const CNYXUICommandEnableBlock*, Shape> shapes;
    // The blocks that an "enable" item of a block looked at names; all of them that the
    // refresh can reach when every distinct block is sound (each block's items were all looked at).
    std::unordered_set<const CNYXUICommandEnableBlock*> named;
    const auto shapeOf = [&](const auto& self, const CNYXUICommandEnableBlock& block, std::size_t depth) -> Shape {
        if (const auto known = shapes.find(&block); known != shapes.end())
            return known->second.done ? known->second : Shape();
        if (depth > kMaxEnableNesting) return Shape();
        shapes.emplace(&block, Shape());
        Shape shape;
        shape.height = 1;
        // The items array as the record reads it (GetEnableItemArray), which raises otherwise.
        const JsonValue* value = block.GetValue();
        const JsonValue* items = value ? CJsonObject::FindMemberUtf8(*value, "EnableItems") : nullptr;
        shape.sound = items && items->IsArray();
        for (rapidjson::SizeType index = 0; shape.sound && index < items->Size(); ++index) {
            const Rule rule = NyxReadEnableItemRule((*items)[index]);
            if (rule.condition != CNYXUICommandEnableItemBlock::ConditionEnable) continue;
            CNYXUICommandEnableBlock* child = nullptr;
            if (FAILED(m_pCommands->GetChildEnableBlock(rule, child))) {
                shape.sound = false;
                break;
            }
            if (!child) continue;
            named.insert(child);
            const Shape below = self(self, *child, depth + 1);
            shape.sound = below.sound;
            shape.height = std::max(shape.height, std::min(below.height + 1, kMaxEnableNesting + 1));
            shape.nested = std::min<std::size_t>(shape.nested + below.nested + 1, kMaxNestedEvaluations + 1);
        }
        shape.done = true;
        shapes[&block] = shape;
        return shape;
    };
    bool allSound = true;
    for (std::size_t distinct = 0; distinct < plan.m_blocks.size(); ++distinct) {
        const Shape shape = shapeOf(shapeOf, *plan.m_blocks[distinct], 1);
        allSound = allSound && shape.sound;
        plan.m_elementMajor[distinct] =
            shape.sound && shape.height <= kMaxEnableNesting && shape.nested <= kMaxNestedEvaluations
                ? CEnableRefreshPlan::ElementMajor::Yes
                : CEnableRefreshPlan::ElementMajor::No;
    }
    // Named by no block: only when every block's items were all looked at.
    for (std::size_t distinct = 0; distinct < plan.m_blocks.size(); ++distinct)
        if (allSound && plan.m_elementMajor[distinct] == CEnableRefreshPlan::ElementMajor::Yes &&
            named.count(plan.m_blocks[distinct]) == 0)
            plan.m_elementMajor[distinct] = CEnableRefreshPlan::ElementMajor::Unnamed;
}

void CEnableEvaluation::EvaluateElementMajor(const std::vector<BlockRecord*>& tops,
                                             const std::vector<signed char>& unnamed,
                                             const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements,
                                             std::vector<HRESULT>& failures)
{
    // The blocks still undecided, in command order (the order of a check of each in turn).
    std::vector<std::size_t> undecided(tops.size());
    for (std::size_t at = 0; at < tops.size(); ++at) undecided[at] = at;
    failures.assign(tops.size(), S_OK);
    m_pParentNow = parent;
    // The element's data (and the parent's) is taken once per element and handed to each
    // block's evaluation as the enclosing level's, whose strong references it then shares
    // (see DataReference); a host that does not answer is left to the evaluation.
    LevelData selectionLevel;
    bool parentAttached = false;
    const bool parentHeld = !parent || SUCCEEDED(selectionLevel.parentData.Acquire(parent, nullptr, parentAttached));
    std::size_t index = 0;
    const auto end = elements.end();
    auto ahead = elements.begin();
    if (ahead != end) ++ahead;
    for (auto it = elements.begin(); it != end && !undecided.empty(); ++it, ++index) {
        if (ahead != end) {
            __builtin_prefetch(ahead->m_T.p);
            ++ahead;
        }
        // Each block's kept evaluations lie in an array of its own, so the entries of one
        // element are far apart: those of the next element are fetched while this one is
        // evaluated.
        if (index + 1 < m_nElementCount)
            for (const std::size_t at : undecided)
                if (const SharedEntry* kept = tops[at]->shared) __builtin_prefetch(kept + index + 1);
        m_nElement = index;
        m_pElementNow = it->m_T;
        LevelData elementLevel;
        bool attached = false;
        const bool held = parentHeld && m_pElementNow &&
                          SUCCEEDED(elementLevel.data.Acquire(m_pElementNow, nullptr, attached)) &&
                          (!parent || SUCCEEDED(elementLevel.parentData.Acquire(parent, &selectionLevel.parentData,
                                                                                parentAttached)));
        bool anyDecided = false;
        for (std::size_t& at : undecided) {
            BlockRecord& record = *tops[at];
            // As the check of the command's block for this element (IsEnabled over the
            // selection): a budget of its own, the block alone on the path.
            NestedEvaluationBudget budget(m_nSpent);
            m_pRaisedBlock = nullptr;
            m_nDeepest = 0;
            bool result = true;
            HRESULT hr = S_OK;
            {
                PathStep step(*this, record);
                // A block no other block names has no kept evaluation for this element yet
                // (it is evaluated once per element, here), and one that enables it is read
                // again only when a later command evaluates the block again after a failure.
                hr = unnamed[at] ? IsEnabled<Mode::Shared, false>(record, held ? &elementLevel : nullptr, result)
                                 : IsEnabled<Mode::Shared>(record, held ? &elementLevel : nullptr, result);
            }
            if (FAILED(hr)) {
                NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::IsEnabled failed at IsEnabled hr=<0x%x>.\n", hr);
                failures[at] = hr;
                if (unnamed[at]) KeepPassed(record, index);
            } else if (!result) {
                record.topAnswer = 0;
                record.topElement = index;
            } else {
                continue;
            }
            at = tops.size();  // decided
            anyDecided = true;
        }
        if (anyDecided)
            undecided.erase(std::remove(undecided.begin(), undecided.end(), tops.size()), undecided.end());
    }
    for (const std::size_t at : undecided) tops[at]->topAnswer = 1;
}

void CEnableEvaluation::Refresh(CEnableRefreshPlan& plan, const CComPtr<IQvNYXUIElement>& parent,
                                const ElementList& elements, bool withReasons, CEnableRefresh& refresh,
                                bool takeNames)
{
    using Kind = CEnableRefreshPlan::Kind;
    const std::size_t count = plan.m_commands.size();
    refresh.commands.resize(count);

    // With more than one element, the blocks that can be evaluated element by element are,
    // while each element's data is at hand (one element: the same as block by block). It is
    // done only where the order of the evaluations cannot show: no block can raise or break a
    // limit, and no element and no parent fails to give its data, so that none logs; a host
    // that fails later all the same has the lines of that failure logged where it happens.
    std::vector<BlockRecord*> tops;
    std::vector<std::uint32_t> aheadOf;  // the distinct block of each of `tops`
    std::vector<signed char> unnamed;    // whether a block names it, for each of `tops`
    std::vector<HRESULT> failures;
    if (elements.size() > 1 && plan.m_blocks.size() > 1) {
        bool hostAnswers = true;
        std::weak_ptr<CUIJsonDataSet>* related = nullptr;
        if (parent && FAILED(parent->get_relateddata_ptr(&related))) hostAnswers = false;
        for (auto it = elements.begin(); hostAnswers && it != elements.end(); ++it)
            if (it->m_T && FAILED(it->m_T->get_relateddata_ptr(&related))) hostAnswers = false;
        if (hostAnswers && plan.m_elementMajor.front() == CEnableRefreshPlan::ElementMajor::Unknown)
            FindElementMajorBlocks(plan);
        for (std::uint32_t distinct = 0; hostAnswers && distinct < plan.m_blocks.size(); ++distinct) {
            if (plan.m_elementMajor[distinct] == CEnableRefreshPlan::ElementMajor::No) continue;
            BlockRecord& record = Reach(*plan.m_blocks[distinct], std::wstring());  // cannot raise: sound
            if (record.count == 0 || record.topAnswer >= 0) continue;
            tops.push_back(&record);
            aheadOf.push_back(distinct);
            unnamed.push_back(plan.m_elementMajor[distinct] == CEnableRefreshPlan::ElementMajor::Unnamed ? 1 : 0);
        }
        if (tops.size() > 1) {
            EvaluateElementMajor(tops, unnamed, parent, elements, failures);
        } else {
            tops.clear();
            aheadOf.clear();
            unnamed.clear();
        }
    }

    // The first command of each distinct block that got an answer: a later command of the
    // block gets the same (a failure or an exception is not shared).
    std::vector<const CCommandEnableState*> answered(plan.m_blocks.size(), nullptr);
    for (std::size_t index = 0; index < count; ++index) {
        const CEnableRefreshPlan::Command& command = plan.m_commands[index];
        CCommandEnableState& state = refresh.commands[index];
        if (takeNames) {
            state.command = std::move(plan.m_names[index]);
        } else if (state.command != plan.m_names[index]) {
            state.command = plan.m_names[index];
        }
        state.raised = false;
        state.exceptionMessage.clear();
        // With reasons, every answer below sets its reason: one that is the reason the state
        // holds already (kept from the refresh before) is not counted again.
        if (!withReasons) state.reason.reset();
        const auto settle = [&](EnableAnswer answer, CEnableReason::Cause cause, HRESULT status) {
            state.answer = answer;
            state.status = status;
            if (!withReasons) return;
            auto reason = std::make_shared<CEnableReason>();
            reason->answer = answer;
            reason->cause = cause;
            reason->status = status;
            state.reason = std::move(reason);
        };
        switch (command.kind) {
        case Kind::EmptyName: settle(EnableAnswer::Undecided, CEnableReason::CauseEmptyName, S_OK); break;
        case Kind::Malformed:
            // Bytes that are not well-formed UTF-8 name nothing, as in the other UTF-8 calls.
            settle(EnableAnswer::Undecided, CEnableReason::CauseLookupFailed, E_INVALIDARG);
            break;
        case Kind::NoBlock: settle(EnableAnswer::Enabled, CEnableReason::CauseNoBlock, S_OK); break;
        case Kind::Block: {
            if (const CCommandEnableState* first = answered[command.distinct]) {
                state.answer = first->answer;
                state.status = S_OK;
                state.reason = first->reason;
                break;
            }
            // A failure of the evaluation made ahead stands for the first command of its block
            // (whose lines it logged); a later one evaluates again, as its own check would.
            HRESULT failedAhead = S_OK;
            for (std::size_t at = 0; at < aheadOf.size(); ++at) {
                if (aheadOf[at] != command.distinct || SUCCEEDED(failures[at])) continue;
                failedAhead = failures[at];
                failures[at] = S_OK;
            }
            Decide(*command.block, command.enableName, parent, elements, withReasons, state, failedAhead);
            if (state.answer != EnableAnswer::Undecided) answered[command.distinct] = &state;
            break;
        }
        }
    }
    refresh.blockEvaluations = m_nBlockEvaluations;
}

void CEnableEvaluation::Decide(CNYXUICommandEnableBlock& commandBlock, std::string_view enableName,
                               const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements, bool withReason,
                               CCommandEnableState& state, HRESULT failedAhead)
{
    // The reason is made only when the command's block has none kept from an earlier command
    // (or, enabled, from an earlier refresh), at the first settle.
    CNYXUICommandEnableBlock* const block = &commandBlock;
    std::wstring blockName;
    std::shared_ptr<CEnableReason> made;
    CEnableReason* reason = nullptr;
    const auto settle = [&](EnableAnswer answer, CEnableReason::Cause cause, HRESULT status) {
        state.answer = answer;
        state.status = status;
        if (!withReason) return;
        if (!reason) {
            made = std::make_shared<CEnableReason>();
            reason = made.get();
            state.reason = made;
            Utf8ToWide(enableName, blockName);
            NameBlock(*block, blockName, *reason);
        }
        reason->answer = answer;
        reason->cause = cause;
        reason->status = status;
    };
    if (withReason) {
        const BlockRecord* kept = Kept(*block);
        if (kept && kept->topReason) {
            // The same block gave its answer for an earlier command, with this reason.
            state.answer = kept->topReason->answer;
            state.status = S_OK;
            state.reason = kept->topReason;
            return;
        }
    }
    const auto raised = [&](const CNYXException& exception, const CNYXUICommandEnableBlock& where,
                            const std::wstring& whereName) {
        settle(EnableAnswer::Undecided, CEnableReason::CauseRaised, exception.GetCode());
        state.raised = true;
        state.exceptionMessage = exception.GetMessage();
        if (reason) {
            reason->message = exception.GetMessage();
            NameBlock(where, whereName, *reason);
        }
    };
    BlockRecord* record = nullptr;
    try {
        record = &Reach(*block, std::wstring());
    } catch (const CNYXException& exception) {
        return raised(exception, *block, blockName);
    }
    if (record->count == 0) return settle(EnableAnswer::Undecided, CEnableReason::CauseNoItems, S_OK);
    if (FAILED(failedAhead)) return settle(EnableAnswer::Undecided, CEnableReason::CauseFailed, failedAhead);

    if (record->topAnswer < 0) {
        bool enabled = true;
        m_pRaisedBlock = nullptr;
        m_nDeepest = 0;
        HRESULT hr = S_OK;
        try {
            PathStep step(*this, *record);
            hr = IsEnabled<Mode::Shared>(*record, parent, elements, enabled);
        } catch (const CNYXException& exception) {
            if (m_pRaisedBlock) return raised(exception, *m_pRaisedBlock, m_strRaisedName);
            return raised(exception, *block, blockName);
        }
        if (FAILED(hr)) return settle(EnableAnswer::Undecided, CEnableReason::CauseFailed, hr);
        record->topAnswer = enabled ? 1 : 0;
        record->topElement = m_nElement;
    }
    if (record->topAnswer == 1) {
        if (withReason && record->enabledReason) {
            // Enabled, the reason names only the block and its file, as in the refresh before
            // (the block's later commands take it from this command's answer, see Refresh).
            state.answer = EnableAnswer::Enabled;
            state.status = S_OK;
            state.reason = record->enabledReason;
            return;
        }
        settle(EnableAnswer::Enabled, CEnableReason::CauseAllPassed, S_OK);
        if (reason) record->enabledReason = made;
    } else {
        settle(EnableAnswer::Disabled, CEnableReason::CauseItem, S_OK);
        if (reason) {
            const std::size_t element = record->topElement;
            Explain(*record, parent, elements, element, *reason,
                    [](const BlockRecord& kept, std::size_t at, Decision& decision) {
                        if (!kept.shared || !kept.shared[at].known) return false;
                        decision = {kept.shared[at].kind, kept.shared[at].item};
                        return true;
                    });
        }
    }
    if (reason) record->topReason = made;
}

template <class DecisionOf>
void CEnableEvaluation::Explain(BlockRecord& top, const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements,
                                std::size_t element, CEnableReason& reason, DecisionOf&& decisionOf)
{
    reason.hasElement = true;
    reason.element = element;
    BlockRecord* block = &top;
    std::wstring name = reason.block;
    // Down the deciding path: each kept evaluation names the item that decided it, and an
    // "enable" item that decided leads to the kept evaluation of the block it names.
    for (;;) {
        Decision entry;
        (void)decisionOf(*block, element, entry);  // known for every block on the deciding path
        if (entry.kind == Decision::NoData || entry.kind == Decision::NullElement) {
            reason.cause = entry.kind == Decision::NoData ? CEnableReason::CauseNoRelatedData
                                                          : CEnableReason::CauseNullElement;
            break;
        }
        reason.cause = entry.kind == Decision::Decided ? CEnableReason::CauseItem : CEnableReason::CauseNoItemHolds;
        if (entry.item == Decision::kNoItem) break;
        const ItemRecord& item = block->records[entry.item];
        const BlockRecord* child = item.childRecord;
        if (entry.kind == Decision::Decided && item.rule.condition == CNYXUICommandEnableItemBlock::ConditionEnable &&
            item.child && child && decisionOf(*child, element, entry)) {
            reason.via.push_back(name);
            if (item.rule.reverse) ++reason.reversedNesting;
            name = WideText(item.rule.className);
            block = item.childRecord;
            continue;
        }
        const Rule& rule = item.rule;
        reason.hasItem = true;
        reason.item = entry.item;
        reason.condition = rule.condition;
        Utf8ToWide(rule.className, reason.className);
        Utf8ToWide(rule.propertyName, reason.property);
        Utf8ToWide(rule.operatorText, reason.operatorText);
        Utf8ToWide(rule.value, reason.value);
        reason.reverse = rule.reverse;
        switch (rule.condition) {
        case CNYXUICommandEnableItemBlock::ConditionAttributeValue: {
            // What the item found, read again from the element's data for this one item.
            auto it = elements.begin();
            std::advance(it, static_cast<std::ptrdiff_t>(element));
            LevelData level;
            bool attached = false;
            if (it->m_T && SUCCEEDED(level.data.Acquire(it->m_T, nullptr, attached)) && attached) {
                bool parentAttached = false;
                if (parent) (void)level.parentData.Acquire(parent, nullptr, parentAttached);
                ItemFinding finding;
                bool outcome = false;
                EvaluateAttribute(rule, level, outcome, finding);
                reason.data = finding.lookup;
                Utf8ToWide(finding.property, reason.found);
                reason.fromParent = finding.fromParent;
                reason.usedDefault = finding.usedDefault;
                reason.effect = finding.effect;
                reason.outcome = outcome;
            }
            break;
        }
        case CNYXUICommandEnableItemBlock::ConditionMultiSelect:
            reason.effect = CEnableItemReport::EffectOutcome;
            reason.outcome = true;
            break;
        case CNYXUICommandEnableItemBlock::ConditionEnable:
        case CNYXUICommandEnableItemBlock::ConditionNone:
            reason.effect = item.child ? CEnableItemReport::EffectOutcome : CEnableItemReport::EffectNoOutcome;
            break;
        }
        break;
    }
    NameBlock(*block->block, name, reason);
}
