// CEnableExplainer: an observer that logs the steps of each element's evaluation, and the
// trees built from those logs, one per distinct log; the block lines that locate them.
//
// Invariant: an element's steps are compared with the log of the element before as they come,
// and written only once they differ; a log that differs is compared whole with the other logs
// of the check. An equal log (same blocks, items, findings and results, in the same order)
// takes the tree of the log it equals, and each distinct log is built into a tree once the
// check has ended, by the same steps that build the tree of a selection of one element
// directly as the check reports them (one element has one log, so nothing is logged). What
// blocks say is copied once per check when first reported, and what items say kept as the
// engine's views into the registry's documents (which outlive the check), keyed by the
// engine's records of the check (which live until it returns), so a log refers only to the
// observer's copies. Trees are written into those of the caller's record that nobody else
// holds, every field of them.
#include "authoring/EnableExplainer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "authoring/JsonLocator.h"
#include "host/NYXException.h"
#include "platform/AsciiCase.h"
#include "platform/TextConvert.h"

namespace {

using Rule = CNYXUICommandEnableItemBlock::Rule;

// ---- lines -------------------------------------------------------------------------------

// The lines of one file's enable blocks: each block's name and each of its items, placed by
// the JSON locator. Sections are those whose name is "Enable" in any ASCII letter case; of two
// blocks of one name the first is kept, and of a block's "EnableItems" members the first that
// holds items, as member lookup finds them. A text that does not parse places nothing.
class CBlockLines {
public:
    explicit CBlockLines(const std::wstring& path);

    // The 1-based line of block `name` (with `item`, of that item); 0 when unknown.
    std::size_t Line(const std::wstring& name, const std::size_t* item) const
    {
        const auto found = m_blocks.find(name);
        if (found == m_blocks.end()) return 0;
        if (!item) return found->second.line;
        return *item < found->second.items.size() ? found->second.items[*item] : 0;
    }

private:
    struct Block {
        std::size_t line = 0;
        std::vector<std::size_t> items;
    };
    std::map<std::wstring, Block, std::less<>> m_blocks;
};

CBlockLines::CBlockLines(const std::wstring& path)
{
    std::ifstream file(WideToUtf8(path), std::ios::binary);
    if (!file) return;
    const CJsonLocator locator(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    const std::string& text = locator.Text();
    const std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.data() + start, text.size() - start);
    if (document.HasParseError() || !document.IsObject()) return;

    // The offset at which each line after the first starts.
    std::vector<std::size_t> lineStarts;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) lineStarts.push_back(at + 1);
    const auto lineOf = [&lineStarts](std::uint64_t pointer, const CJsonLocator& places) -> std::size_t {
        std::size_t offset = 0;
        if (!places.FindOffset(pointer, offset)) return 0;
        return static_cast<std::size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin()) + 1;
    };
    const auto nameOf = [](const rapidjson::Value& name) { return std::string_view(name.GetString(), name.GetStringLength()); };

    const std::uint64_t root = CJsonLocator::HashToken(0, std::string_view(), true);
    for (const auto& section : document.GetObject()) {
        if (!NyxIsAsciiWord(nameOf(section.name), "enable") || !section.value.IsObject()) continue;
        const std::uint64_t sectionPointer = CJsonLocator::HashToken(root, nameOf(section.name));
        for (const auto& declaration : section.value.GetObject()) {
            const auto placed = m_blocks.emplace(Utf8ToWide(std::string(nameOf(declaration.name))), Block());
            if (!placed.second) continue;
            Block& block = placed.first->second;
            const std::uint64_t blockPointer = CJsonLocator::HashToken(sectionPointer, nameOf(declaration.name));
            block.line = lineOf(blockPointer, locator);
            if (!declaration.value.IsObject()) continue;
            for (const auto& member : declaration.value.GetObject()) {
                if (!block.items.empty()) break;
                if (!NyxIsAsciiWord(nameOf(member.name), "enableitems") || !member.value.IsArray()) continue;
                const std::uint64_t itemsPointer = CJsonLocator::HashToken(blockPointer, nameOf(member.name));
                for (rapidjson::SizeType i = 0; i < member.value.Size(); ++i)
                    block.items.push_back(lineOf(CJsonLocator::HashIndex(itemsPointer, i), locator));
            }
        }
    }
}

// The block lines kept across calls, for every thread: one entry per registry document of a
// file. The document is held weakly, so an entry never outlives it as a match: a file that the
// registry reads again is another document and is read again; entries of documents that are
// gone are dropped when a file is read.
class CKeptBlockLines {
public:
    static std::shared_ptr<const CBlockLines> Of(const std::wstring& file, const std::weak_ptr<const JsonDocument>& document)
    {
        static CKeptBlockLines kept;
        return kept.Find(file, document);
    }

private:
    struct Entry {
        std::wstring file;
        std::weak_ptr<const JsonDocument> document;
        std::shared_ptr<const CBlockLines> lines;
    };

    static bool Same(const std::weak_ptr<const JsonDocument>& left, const std::weak_ptr<const JsonDocument>& right)
    {
        return !left.owner_before(right) && !right.owner_before(left);
    }

    std::shared_ptr<const CBlockLines> Find(const std::wstring& file, const std::weak_ptr<const JsonDocument>& document)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (const Entry& entry : m_entries)
                if (Same(entry.document, document) && !entry.document.expired() && entry.file == file) return entry.lines;
        }
        // Read outside the lock: another thread may read the same file meanwhile, and the
        // first entry found wins.
        auto lines = std::make_shared<const CBlockLines>(file);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [](const Entry& entry) { return entry.document.expired(); }),
                        m_entries.end());
        for (const Entry& entry : m_entries)
            if (Same(entry.document, document) && entry.file == file) return entry.lines;
        m_entries.push_back({file, document, lines});
        return lines;
    }

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// The block lines of the files one request reads: a file with a live document from the kept
// lines, any other read once for the request.
class CFileLocators {
public:
    std::size_t Line(const std::wstring& file, const std::weak_ptr<const JsonDocument>& document,
                     const std::wstring& block, const std::size_t* item = nullptr)
    {
        if (file.empty()) return 0;
        const bool keep = !document.expired();
        for (const Known& known : m_known)
            if (known.kept == keep && known.file == file) return known.lines->Line(block, item);
        m_known.push_back({file, keep, keep ? CKeptBlockLines::Of(file, document) : std::make_shared<const CBlockLines>(file)});
        return m_known.back().lines->Line(block, item);
    }

private:
    struct Known {
        std::wstring file;
        bool kept = false;
        std::shared_ptr<const CBlockLines> lines;
    };
    std::vector<Known> m_known;
};

void LocateBlock(CExplainedBlock& block, CFileLocators& locators)
{
    block.line = locators.Line(block.file, block.document, block.name);
    for (CExplainedItem& item : block.items) {
        item.line = locators.Line(block.file, block.document, block.name, &item.index);
        if (item.nested) LocateBlock(*item.nested, locators);
    }
}

// ---- the tree ----------------------------------------------------------------------------

// One step of an element's evaluation, as the observer was told it. Steps are whole words
// without padding, so that two logs are compared (and hashed) word by word.
struct CStep {
    enum Kind : std::uint8_t { BlockBegin, ElementData, Item, BlockEnd };
    // BlockBegin: the block as described (a CCopySource<CExplainedBlock> without steps);
    // Item: what the item says (a CCopySource<Rule>: its texts are views into the registry's
    // documents, which outlive the check), or null. Both are the observer's, one per block and
    // item of the check, so that a log can be built after the check is gone.
    void* subject = nullptr;
    // BlockBegin: the depth; Item: the position in its block (an array's size is 32 bits);
    // BlockEnd: the status.
    std::uint32_t value = 0;
    std::uint32_t textBegin = 0;   // Item: the found value, from the start of the log's text
    std::uint32_t textLength = 0;
    Kind kind = BlockBegin;
    // ElementData: hasRelatedData, dataSetAlive, hasParentData. Item: fromParent, usedDefault,
    // outcome, reversedOutcome, runningResult, decided. BlockEnd: result.
    std::uint8_t flags = 0;
    std::uint8_t data = 0;    // Item: CEnableItemReport::DataLookup
    std::uint8_t effect = 0;  // Item: CEnableItemReport::Effect
};
constexpr std::size_t kStepWords = sizeof(CStep) / sizeof(std::uint64_t);
static_assert(sizeof(CStep) == 24 && sizeof(CStep) % sizeof(std::uint64_t) == 0 &&
                  std::has_unique_object_representations_v<CStep>,
              "a step is whole words without padding");

// What a block or an item says, copied into each tree that shows it; the last tree may take
// its texts (see GiveText).
template <class T>
struct CCopySource {
    T value;
    std::size_t uses = 0;  // by the trees still to be built
};

// Whether two texts are the same. The texts of an explanation are short: compared whole,
// without a branch or a call per unit.
bool SameText(const std::wstring& left, const std::wstring& right) noexcept
{
    if (left.size() != right.size()) return false;
    std::uint32_t differ = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        differ |= static_cast<std::uint32_t>(left[i]) ^ static_cast<std::uint32_t>(right[i]);
    return differ == 0;
}

// Gives `from` to `to`: copied into `to`'s room when it fits there or `from` is still to be
// given to another tree; handed over (swapped) when it is given for the last time and `to`
// would have to take new memory anyway.
void GiveText(std::wstring& to, std::wstring& from, bool last)
{
    if (SameText(to, from)) return;
    if (last && to.capacity() < from.size()) {
        to.swap(from);
    } else {
        to.assign(from);
    }
}

// Makes `to` name the document of `from`, unless it does already (which a record asked again
// mostly does): the counts of a document are shared between threads, and each change of one
// is costly.
template <class Pointer>
void ShareDocument(std::weak_ptr<const JsonDocument>& to, const Pointer& from)
{
    if (to.owner_before(from) || from.owner_before(to)) to = from;
}

// Writes `from` into `to`, which a record asked again mostly holds already: then nothing
// is written.
void CopyText(std::wstring& to, const std::wstring& from)
{
    if (!SameText(to, from)) to.assign(from);
}

// Writes what `info` tells of its block (its name, file and document) into the three fields
// of a record, each left as it is when it holds that already.
void CopyBlockSource(const CEnableBlockInfo& info, std::wstring& name, std::wstring& file,
                     std::weak_ptr<const JsonDocument>& document)
{
    CopyText(name, info.name);
    CopyText(file, info.filePath);
    if (info.block) {
        ShareDocument(document, info.block->Share());
    } else {
        document.reset();
    }
}

// Writes what `info` tells of its block into a tree's block: its source and its relation.
void CopyBlockDescription(const CEnableBlockInfo& info, CExplainedBlock& block)
{
    CopyBlockSource(info, block.name, block.file, block.document);
    block.relation = info.relation;
}

// Writes the wide form of `utf8` into `to`, leaving it as it is when it holds that already
// (an ASCII text equal unit by unit; any other text is converted).
void ConvertText(std::wstring& to, std::string_view utf8)
{
    if (to.size() == utf8.size()) {
        std::uint32_t differ = 0;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const auto unit = static_cast<unsigned char>(utf8[i]);
            differ |= (static_cast<std::uint32_t>(to[i]) ^ unit) | (unit & 0x80u);
        }
        if (differ == 0) return;
    }
    Utf8ToWide(utf8, to);
}

// The copies of one kind (blocks or items) made in one explanation, keyed by the engine's
// record they were copied from. Their room is kept from one explanation to the next, copies
// and texts alike, so that an explanation of a few blocks and items takes no memory for them:
// a copy keeps its place (steps point to it), the few keys are searched in turn, and many are
// looked up by hash. A copy handed out again holds the texts of an earlier explanation, which
// the caller overwrites (every field that the trees take from it).
template <class Key, class T>
class CCopies {
public:
    // The copy of `key`, and whether it was made now (its value then still to be filled).
    std::pair<CCopySource<T>*, bool> Place(const Key* key)
    {
        if (m_index.empty()) {
            for (const auto& known : m_keys)
                if (known.first == key) return {known.second, false};
        } else if (const auto found = m_index.find(key); found != m_index.end()) {
            return {found->second, false};
        }
        CCopySource<T>* copy = m_used < m_copies.size() ? &m_copies[m_used] : &m_copies.emplace_back();
        ++m_used;
        copy->uses = 0;
        m_keys.emplace_back(key, copy);
        if (!m_index.empty()) {
            m_index.emplace(key, copy);
        } else if (m_keys.size() > kSearchedKeys) {
            for (const auto& known : m_keys) m_index.emplace(known.first, known.second);
        }
        return {copy, true};
    }

    // Forgets every copy, keeping the copies and their room for an explanation of ordinary
    // size.
    void Clear(std::size_t keptEntries)
    {
        const bool large = m_copies.size() > keptEntries;
        m_used = 0;
        m_keys.clear();
        // An empty table is not cleared again: clearing writes every bucket.
        if (!m_index.empty()) m_index.clear();
        if (!large) return;
        std::deque<CCopySource<T>>().swap(m_copies);
        std::vector<std::pair<const Key*, CCopySource<T>*>>().swap(m_keys);
        std::unordered_map<const Key*, CCopySource<T>*>().swap(m_index);
    }

private:
    static constexpr std::size_t kSearchedKeys = 16;
    std::deque<CCopySource<T>> m_copies;
    std::size_t m_used = 0;  // the copies of this explanation: the first m_used
    std::vector<std::pair<const Key*, CCopySource<T>*>> m_keys;
    std::unordered_map<const Key*, CCopySource<T>*> m_index;  // once there are many keys
};

using CTree = std::shared_ptr<CExplainedBlock>;

// Keeps `tree` among the trees to be written again, with the trees its items name, when
// nobody else holds it; otherwise only lets it go.
void KeepSpare(CTree&& tree, std::vector<CTree>& spare)
{
    if (!tree) return;
    if (tree.use_count() != 1) {
        tree.reset();
        return;
    }
    for (CExplainedItem& item : tree->items) KeepSpare(std::move(item.nested), spare);
    spare.push_back(std::move(tree));
}

// Builds one element's tree, step by step: from a log after the check (Build), or from the
// engine's reports as the check runs (Start, then one call per report, then End). The stack
// holds the blocks being evaluated, innermost last, with how many of its items each holds so
// far; a nested block ends before the item that named it is reported, so it waits in
// m_pendingNested until that item takes it. Trees are written into the spare trees first
// (their texts and items keep their room), and made new once there is none; every field is
// written either way.
class CTreeBuilder {
public:
    CTreeBuilder(std::vector<CTree>& stack, std::vector<std::size_t>& itemCounts, std::vector<CTree>& spare)
        : m_stack(stack), m_itemCounts(itemCounts), m_spare(spare)
    {
    }

    // `text` is the log's text, where the found values of its steps begin.
    CTree Build(const CStep* steps, std::size_t count, const char* text)
    {
        Start();
        for (std::size_t i = 0; i < count; ++i) {
            const CStep& step = steps[i];
            switch (step.kind) {
            case CStep::BlockBegin: {
                auto& source = *static_cast<CCopySource<CExplainedBlock>*>(step.subject);
                const bool last = --source.uses == 0;
                CExplainedBlock& block = BlockBegin(step.value);
                GiveText(block.name, source.value.name, last);
                GiveText(block.file, source.value.file, last);
                ShareDocument(block.document, source.value.document);
                block.relation = source.value.relation;
                break;
            }
            case CStep::ElementData: ElementData(step.flags); break;
            case CStep::Item: {
                const auto* said = static_cast<const CCopySource<Rule>*>(step.subject);
                Item(said ? &said->value : nullptr, step.value, step.data,
                     std::string_view(text + step.textBegin, step.textLength), step.flags, step.effect);
                break;
            }
            case CStep::BlockEnd: BlockEnd(step.flags, step.value); break;
            }
        }
        return End();
    }

    void Start()
    {
        m_root.reset();
        m_stack.clear();
        m_itemCounts.clear();
        m_pendingNested.reset();
    }

    // The tree built since Start. Blocks that an exception left open keep the items they
    // reached.
    CTree End()
    {
        for (std::size_t i = 0; i < m_stack.size(); ++i) m_stack[i]->items.resize(m_itemCounts[i]);
        if (!m_root && !m_stack.empty()) m_root = std::move(m_stack.front());
        m_stack.clear();
        m_itemCounts.clear();
        m_pendingNested.reset();
        return std::move(m_root);
    }

    // A block at `depth` begins; the caller writes its name, file, document and relation.
    CExplainedBlock& BlockBegin(std::uint32_t depth)
    {
        CTree block = NewBlock();
        block->line = 0;
        block->depth = depth;
        block->hasRelatedData = false;
        block->dataSetAlive = false;
        block->hasParentData = false;
        block->result = false;
        block->status = S_OK;
        m_stack.push_back(std::move(block));
        m_itemCounts.push_back(0);
        return *m_stack.back();
    }

    // The flags as CStep::ElementData holds them.
    void ElementData(std::uint8_t flags)
    {
        if (m_stack.empty()) return;
        m_stack.back()->hasRelatedData = (flags & 1) != 0;
        m_stack.back()->dataSetAlive = (flags & 2) != 0;
        m_stack.back()->hasParentData = (flags & 4) != 0;
    }

    // An item with what `rule` says (null: nothing), as CStep::Item holds it; `found` is read
    // for DataFound only.
    void Item(const Rule* rule, std::uint32_t index, std::uint8_t data, std::string_view found, std::uint8_t flags,
              std::uint8_t effect)
    {
        if (m_stack.empty()) return;
        CExplainedItem& item = NextItem(rule);
        item.index = index;
        item.data = static_cast<CEnableItemReport::DataLookup>(data);
        if (item.data == CEnableItemReport::DataFound)
            ConvertText(item.foundValue, found);
        else
            item.foundValue.clear();
        item.fromParent = (flags & 1) != 0;
        item.usedDefault = (flags & 2) != 0;
        item.effect = static_cast<CEnableItemReport::Effect>(effect);
        item.outcome = (flags & 4) != 0;
        item.reversedOutcome = (flags & 8) != 0;
        item.runningResult = (flags & 16) != 0;
        item.decided = (flags & 32) != 0;
        if (item.condition == CNYXUICommandEnableItemBlock::ConditionEnable) item.nested = std::move(m_pendingNested);
        m_pendingNested.reset();
    }

    // The innermost block ends with the result flag and status as CStep::BlockEnd holds them.
    void BlockEnd(std::uint8_t flags, std::uint32_t status)
    {
        if (m_stack.empty()) return;
        CTree block = std::move(m_stack.back());
        block->items.resize(m_itemCounts.back());
        m_stack.pop_back();
        m_itemCounts.pop_back();
        block->result = (flags & 1) != 0;
        block->status = static_cast<HRESULT>(status);
        // The first block of the log is the root of its tree.
        if (m_stack.empty()) {
            if (!m_root) m_root = std::move(block);
            return;
        }
        // A nested evaluation that failed reports no item: keep it in the tree anyway.
        if (FAILED(block->status)) {
            CExplainedItem& item = NextItem(nullptr);
            item.foundValue.clear();
            item.index = m_itemCounts.back() - 1;
            item.condition = CNYXUICommandEnableItemBlock::ConditionEnable;
            item.className = block->name;
            item.nested = std::move(block);
            m_pendingNested.reset();
        } else {
            m_pendingNested = std::move(block);
        }
    }

private:
    CTree NewBlock()
    {
        if (m_spare.empty()) return std::make_shared<CExplainedBlock>();
        CTree block = std::move(m_spare.back());
        m_spare.pop_back();
        return block;
    }

    // The next item of the innermost block, with what `rule` says (an item that says
    // nothing: null), its texts converted into the item's own; every field is written but
    // `foundValue`, which the caller writes.
    CExplainedItem& NextItem(const Rule* rule)
    {
        std::vector<CExplainedItem>& items = m_stack.back()->items;
        std::size_t& count = m_itemCounts.back();
        CExplainedItem& item = count < items.size() ? items[count] : items.emplace_back();
        ++count;
        static const Rule kSaysNothing;
        const Rule& said = rule ? *rule : kSaysNothing;
        item.condition = said.condition;
        ConvertText(item.conditionText, said.conditionText);
        ConvertText(item.className, said.className);
        ConvertText(item.property, said.propertyName);
        ConvertText(item.operatorText, said.operatorText);
        item.knownOperator = rule && said.op != CNYXUICommandEnableItemBlock::OperatorNone;
        ConvertText(item.value, said.value);
        item.reverse = said.reverse;
        item.hasDefault = said.hasDefaultResult;
        item.defaultResult = said.defaultResult;
        item.useParentObject = said.useParentObject;
        item.data = CEnableItemReport::DataNotRead;
        item.fromParent = false;
        item.usedDefault = false;
        item.effect = CEnableItemReport::EffectOutcome;
        item.outcome = false;
        item.reversedOutcome = false;
        item.runningResult = false;
        item.decided = false;
        item.nested.reset();
        item.line = 0;
        return item;
    }

    CTree m_root;
    std::vector<CTree>& m_stack;
    std::vector<std::size_t>& m_itemCounts;
    std::vector<CTree>& m_spare;
    CTree m_pendingNested;
};

// One distinct log kept in the scratch's steps and text, and the tree built from it.
struct Kept {
    std::size_t stepsBegin = 0;
    std::size_t stepCount = 0;
    std::size_t textBegin = 0;
    std::size_t textLength = 0;
    std::uint64_t hash = 0;  // HashOf, once logs are looked up by hash
    std::shared_ptr<CExplainedBlock> tree;  // until the last element of the log takes it
    std::size_t taker = 0;                  // that element
};

// Elements (by position in the explanation) that took the same log, from `first` to the next
// run.
struct Run {
    std::size_t first = 0;
    std::size_t log = 0;
};

// What the observer of one explanation works in.
struct CExplainScratch {
    // The copies that steps point to, keyed by the engine's records of the check.
    CCopies<CEnableBlockInfo, CExplainedBlock> blocks;
    CCopies<Rule, Rule> rules;
    std::vector<CStep> steps;  // the kept logs, then the open element's
    std::string text;          // their found values
    std::vector<Kept> kept;
    std::unordered_multimap<std::uint64_t, std::size_t> byHash;  // from kIndexedLogs kept logs on
    std::vector<Run> runs;
    // The trees of the caller's record that may be written again (see KeepSpare), and the
    // tree builder's stack.
    std::vector<CTree> spare;
    std::vector<CTree> stack;
    std::vector<std::size_t> itemCounts;
    // The command's name as CheckEnable is asked it.
    CString command;
    bool inUse = false;

    // Empties everything, keeping the memory of an explanation of ordinary size.
    void Clear()
    {
        constexpr std::size_t kKeptSteps = 4096;
        constexpr std::size_t kKeptEntries = 1024;
        blocks.Clear(kKeptEntries);
        rules.Clear(kKeptEntries);
        steps.clear();
        text.clear();
        kept.clear();
        if (!byHash.empty()) byHash.clear();
        runs.clear();
        spare.clear();
        stack.clear();
        itemCounts.clear();
        if (steps.capacity() > kKeptSteps) std::vector<CStep>().swap(steps);
        if (text.capacity() > kKeptSteps * sizeof(CStep)) std::string().swap(text);
        if (kept.capacity() > kKeptEntries) std::vector<Kept>().swap(kept);
        if (runs.capacity() > kKeptEntries) std::vector<Run>().swap(runs);
        if (byHash.bucket_count() > kKeptEntries) decltype(byHash)().swap(byHash);
        if (spare.capacity() > kKeptEntries) std::vector<CTree>().swap(spare);
    }
};

// The scratch of one explanation: the thread's own, whose memory is reused from one
// explanation to the next, or, while that is in use (an explanation asked for within another,
// from a host callback), one of its own.
class CScratchLease {
public:
    CScratchLease()
    {
        CExplainScratch& threads = ThreadScratch();
        if (!threads.inUse) {
            m_scratch = &threads;
        } else {
            m_own = std::make_unique<CExplainScratch>();
            m_scratch = m_own.get();
        }
        m_scratch->inUse = true;
    }
    ~CScratchLease()
    {
        m_scratch->Clear();
        m_scratch->inUse = false;
    }
    CScratchLease(const CScratchLease&) = delete;
    CScratchLease& operator=(const CScratchLease&) = delete;

    CExplainScratch& Get() const noexcept { return *m_scratch; }

private:
    static CExplainScratch& ThreadScratch()
    {
        thread_local CExplainScratch scratch;
        return scratch;
    }

    std::unique_ptr<CExplainScratch> m_own;
    CExplainScratch* m_scratch = nullptr;
};

// Logs each element's steps and gives the element the tree of its log: the tree of an equal
// log seen before in the check, or a new one. The trees are built when the check has ended
// (Finish), so that what a block or an item says is copied only into the trees that show it;
// the tree of a selection of one element is built as the check reports it.
class CExplainingObserver : public IEnableObserver {
public:
    CExplainingObserver(CEnableExplanation& explanation, CExplainScratch& scratch)
        : m_explanation(explanation), m_blocks(scratch.blocks), m_rules(scratch.rules), m_steps(scratch.steps),
          m_text(scratch.text), m_kept(scratch.kept), m_byHash(scratch.byHash), m_runs(scratch.runs),
          m_scratch(scratch), m_builder(scratch.stack, scratch.itemCounts, scratch.spare)
    {
    }
    virtual ~CExplainingObserver() = default;

    void OnCheckBegin(const std::wstring&, const CEnableBlockInfo& block, std::size_t elementCount) override
    {
        m_explanation.hasBlock = true;
        CopyBlockSource(block, m_explanation.block, m_explanation.blockFile, m_explanation.blockDocument);
        m_explanation.elementCount = elementCount;
        // Every element may be evaluated; a large selection grows the lists as it goes.
        const std::size_t expected = std::min<std::size_t>(elementCount, 16384);
        m_explanation.elements.reserve(expected);
        // One element has one path: its tree is built as the check reports it, with nothing
        // logged or copied for later.
        m_direct = elementCount == 1;
        if (!m_direct) m_steps.reserve(32);
    }

    void OnElementBegin(std::size_t index, IQvNYXUIElement*) override
    {
        m_explanation.elements.emplace_back().index = index;
        m_open = true;
        if (m_direct) {
            m_builder.Start();
            return;
        }
        // The element's log starts after the logs kept so far; while its steps are those of
        // the log the element before took, they are only compared with it.
        m_stepsBegin = m_steps.size();
        m_textBegin = m_text.size();
        m_following = m_last < m_kept.size();
        if (m_following) {
            const Kept& followed = m_kept[m_last];
            m_cursor = followed.stepsBegin;
            m_followedEnd = followed.stepsBegin + followed.stepCount;
            m_followedText = followed.textBegin;
            m_textFollowed = 0;
        }
    }

    void OnBlockBegin(const CEnableBlockInfo& block, unsigned depth) override
    {
        if (m_direct) {
            if (!m_open) return;
            CopyBlockDescription(block, m_builder.BlockBegin(depth));
            return;
        }
        Take(CStep::BlockBegin, 0, depth, Described(block));
    }

    void OnElementData(bool hasRelatedData, bool dataSetAlive, bool hasParentData) override
    {
        const auto flags =
            static_cast<std::uint8_t>((hasRelatedData ? 1 : 0) | (dataSetAlive ? 2 : 0) | (hasParentData ? 4 : 0));
        if (m_direct) {
            if (m_open) m_builder.ElementData(flags);
            return;
        }
        Take(CStep::ElementData, flags, 0, nullptr);
    }

    void OnItem(const CEnableItemReport& report) override
    {
        if (!m_open) return;
        const auto flags = static_cast<std::uint8_t>((report.fromParent ? 1 : 0) | (report.usedDefault ? 2 : 0) |
                                                     (report.outcome ? 4 : 0) | (report.reversedOutcome ? 8 : 0) |
                                                     (report.runningResult ? 16 : 0) | (report.decided ? 32 : 0));
        if (m_direct) {
            m_builder.Item(report.rule, static_cast<std::uint32_t>(report.index), static_cast<std::uint8_t>(report.data),
                           report.foundValue, flags, static_cast<std::uint8_t>(report.effect));
            return;
        }
        Take(CStep::Item, flags, static_cast<std::uint32_t>(report.index), report.rule ? Said(*report.rule) : nullptr,
             static_cast<std::uint8_t>(report.data), static_cast<std::uint8_t>(report.effect),
             report.data == CEnableItemReport::DataFound ? report.foundValue : std::string_view());
    }

    void OnBlockEnd(const CEnableBlockInfo&, bool result, HRESULT status) override
    {
        if (m_direct) {
            if (m_open) m_builder.BlockEnd(result ? 1 : 0, static_cast<std::uint32_t>(status));
            return;
        }
        Take(CStep::BlockEnd, result ? 1 : 0, static_cast<std::uint32_t>(status), nullptr);
    }

    void OnElementEnd(std::size_t index, bool result, HRESULT status) override
    {
        if (m_explanation.elements.empty()) return;
        CExplainedElement& element = m_explanation.elements.back();
        element.index = index;
        element.result = result;
        element.status = status;
        if (m_direct) {
            if (m_open) element.block = m_builder.End();
            m_open = false;
        } else {
            CloseLog();
        }
        if (SUCCEEDED(status) && !result && !m_explanation.decidingElement) m_explanation.decidingElement = index;
    }

    void OnCheckEnd(bool answered, int result) override
    {
        m_explanation.answered = answered;
        if (answered) m_explanation.result = result;
    }

    // Builds the tree of each distinct log and gives every element its tree; an element that
    // an exception left open gets the tree of the steps it took.
    void Finish()
    {
        if (m_direct) {
            if (m_open && !m_explanation.elements.empty()) m_explanation.elements.back().block = m_builder.End();
            m_open = false;
            return;
        }
        CloseLog();
        CTreeBuilder builder(m_scratch.stack, m_scratch.itemCounts, m_scratch.spare);
        for (Kept& kept : m_kept)
            kept.tree = builder.Build(m_steps.data() + kept.stepsBegin, kept.stepCount, m_text.data() + kept.textBegin);
        // From the last element back: the last element of a log takes its tree, the ones
        // before it a share of that element's.
        for (std::size_t run = m_runs.size(); run-- > 0;) {
            const std::size_t end = run + 1 < m_runs.size() ? m_runs[run + 1].first : m_explanation.elements.size();
            Kept& kept = m_kept[m_runs[run].log];
            for (std::size_t i = end; i-- > m_runs[run].first;) {
                if (kept.tree) {
                    m_explanation.elements[i].block = std::move(kept.tree);
                    kept.taker = i;
                } else {
                    m_explanation.elements[i].block = m_explanation.elements[kept.taker].block;
                }
            }
        }
    }

private:

    static constexpr std::size_t kNoLog = static_cast<std::size_t>(-1);
    // Below this many distinct logs they are searched in turn; from it on, by hash.
    static constexpr std::size_t kIndexedLogs = 8;
    static constexpr std::uint64_t kHashBasis = 14695981039346656037ull;
    static constexpr std::uint64_t kHashPrime = 1099511628211ull;

    // What a block says, copied when the check first reaches it (the engine's description
    // lives only as long as the check).
    CCopySource<CExplainedBlock>* Described(const CEnableBlockInfo& info)
    {
        if (&info == m_lastInfo) return m_lastDescribed;
        const auto placed = m_blocks.Place(&info);
        if (placed.second) CopyBlockDescription(info, placed.first->value);
        m_lastInfo = &info;
        m_lastDescribed = placed.first;
        return m_lastDescribed;
    }

    // What an item says, copied once per item of the check (an item is reported once for
    // every element that reaches it): its texts stay views into the registry's document and
    // are converted into each tree that shows the item.
    CCopySource<Rule>* Said(const Rule& rule)
    {
        if (&rule == m_lastRule) return m_lastSaid;
        const auto placed = m_rules.Place(&rule);
        m_lastRule = &rule;
        m_lastSaid = placed.first;
        if (placed.second) placed.first->value = rule;
        return m_lastSaid;
    }

    static std::uint64_t Mix(std::uint64_t hash, const void* bytes, std::size_t size) noexcept
    {
        const auto* at = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ at[i]) * kHashPrime;
        return hash;
    }

    // One step of the open element: while the element follows the log before, the next
    // step of that log when it is the same; otherwise a new step of its own log.
    [[gnu::always_inline]] void Take(CStep::Kind kind, std::uint8_t flags, std::uint32_t value, void* subject,
                                     std::uint8_t data = 0, std::uint8_t effect = 0,
                                     std::string_view found = std::string_view())
    {
        if (!m_open) return;
        if (m_following) {
            if (m_cursor < m_followedEnd) {
                const CStep& next = m_steps[m_cursor];
                if (next.kind == kind && next.flags == flags && next.value == value && next.subject == subject &&
                    next.data == data && next.effect == effect && next.textLength == found.size() &&
                    (found.empty() ||
                     std::memcmp(m_text.data() + m_followedText + next.textBegin, found.data(), found.size()) == 0)) {
                    ++m_cursor;
                    if (!found.empty()) m_textFollowed = next.textBegin + next.textLength;
                    return;
                }
            }
            Diverge();
        }
        CStep& step = m_steps.emplace_back();
        step.kind = kind;
        step.flags = flags;
        step.value = value;
        step.subject = subject;
        step.data = data;
        step.effect = effect;
        if (!found.empty()) {
            step.textBegin = static_cast<std::uint32_t>(m_text.size() - m_textBegin);
            step.textLength = static_cast<std::uint32_t>(found.size());
            m_text.append(found.data(), found.size());
        }
    }

    // The open element leaves the log it followed: the steps it shared with it become the
    // start of its own log.
    void Diverge()
    {
        m_following = false;
        const Kept& followed = m_kept[m_last];
        const std::size_t shared = m_cursor - followed.stepsBegin;
        m_steps.reserve(m_steps.size() + shared);
        for (std::size_t i = 0; i < shared; ++i) m_steps.push_back(m_steps[followed.stepsBegin + i]);
        m_text.reserve(m_text.size() + m_textFollowed);
        m_text.append(m_text.data() + followed.textBegin, m_textFollowed);
    }

    // The hash of a log: its steps, word by word, and its found values.
    std::uint64_t HashOf(std::size_t stepsBegin, std::size_t stepCount, std::size_t textBegin, std::size_t textLength) const noexcept
    {
        std::uint64_t hash = kHashBasis;
        for (std::size_t i = stepsBegin; i < stepsBegin + stepCount; ++i) {
            std::uint64_t words[kStepWords];
            std::memcpy(words, &m_steps[i], sizeof(CStep));
            for (const std::uint64_t word : words) hash = (hash ^ word) * kHashPrime;
        }
        return Mix(hash, m_text.data() + textBegin, textLength);
    }

    // Whether the open element's log is `kept`'s.
    bool SameLog(const Kept& kept, std::size_t stepCount, std::size_t textLength) const noexcept
    {
        if (kept.stepCount != stepCount || kept.textLength != textLength) return false;
        // Logs are short: word by word, without a call.
        for (std::size_t i = 0; i < stepCount; ++i) {
            std::uint64_t left[kStepWords];
            std::uint64_t right[kStepWords];
            std::memcpy(left, &m_steps[kept.stepsBegin + i], sizeof(CStep));
            std::memcpy(right, &m_steps[m_stepsBegin + i], sizeof(CStep));
            for (std::size_t w = 0; w < kStepWords; ++w)
                if (left[w] != right[w]) return false;
        }
        return textLength == 0 || std::memcmp(m_text.data() + kept.textBegin, m_text.data() + m_textBegin, textLength) == 0;
    }

    // The distinct log equal to the open element's, or kNoLog.
    std::size_t FindLog(std::size_t stepCount, std::size_t textLength, std::uint64_t hash) const
    {
        if (m_kept.size() < kIndexedLogs) {
            for (std::size_t i = 0; i < m_kept.size(); ++i)
                if (SameLog(m_kept[i], stepCount, textLength)) return i;
            return kNoLog;
        }
        const auto range = m_byHash.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if (SameLog(m_kept[it->second], stepCount, textLength)) return it->second;
        return kNoLog;
    }

    // Ends the open element's log: an equal log kept before stands for it (and it is dropped),
    // or it is kept as a new one.
    void CloseLog()
    {
        if (!m_open) return;
        m_open = false;
        // Most often the element took the path of the element before to its end.
        if (m_following) {
            if (m_cursor == m_followedEnd) {
                m_following = false;
                Record(m_last);
                return;
            }
            Diverge();
        }
        const std::size_t stepCount = m_steps.size() - m_stepsBegin;
        const std::size_t textLength = m_text.size() - m_textBegin;
        // A few logs are compared in turn, many are looked up by hash.
        const std::uint64_t hash = m_kept.size() + 1 >= kIndexedLogs ? HashOf(m_stepsBegin, stepCount, m_textBegin, textLength) : 0;
        std::size_t log = FindLog(stepCount, textLength, hash);
        if (log != kNoLog) {
            m_steps.resize(m_stepsBegin);
            m_text.resize(m_textBegin);
        } else {
            log = m_kept.size();
            Kept kept;
            kept.stepsBegin = m_stepsBegin;
            kept.stepCount = stepCount;
            kept.textBegin = m_textBegin;
            kept.textLength = textLength;
            kept.hash = hash;
            m_kept.push_back(std::move(kept));
            if (m_kept.size() == kIndexedLogs) {
                for (std::size_t i = 0; i + 1 < m_kept.size(); ++i) {
                    Kept& earlier = m_kept[i];
                    earlier.hash = HashOf(earlier.stepsBegin, earlier.stepCount, earlier.textBegin, earlier.textLength);
                }
                for (std::size_t i = 0; i < m_kept.size(); ++i) m_byHash.emplace(m_kept[i].hash, i);
            } else if (m_kept.size() > kIndexedLogs)
                m_byHash.emplace(hash, log);
            // The tree to be built from it copies what its blocks and items say.
            for (std::size_t i = m_stepsBegin; i < m_steps.size(); ++i) {
                const CStep& step = m_steps[i];
                if (step.kind == CStep::BlockBegin) ++static_cast<CCopySource<CExplainedBlock>*>(step.subject)->uses;
            }
        }
        m_last = log;
        Record(log);
    }

    // The open element (the last of the explanation) took `log`.
    void Record(std::size_t log)
    {
        if (m_runs.empty() || m_runs.back().log != log) m_runs.push_back({m_explanation.elements.size() - 1, log});
    }

    CEnableExplanation& m_explanation;
    // The copies that steps point to, keyed by the engine's records of the check.
    CCopies<CEnableBlockInfo, CExplainedBlock>& m_blocks;
    CCopies<Rule, Rule>& m_rules;
    const CEnableBlockInfo* m_lastInfo = nullptr;
    CCopySource<CExplainedBlock>* m_lastDescribed = nullptr;
    std::vector<CStep>& m_steps;
    std::string& m_text;
    std::vector<Kept>& m_kept;
    std::unordered_multimap<std::uint64_t, std::size_t>& m_byHash;
    std::vector<Run>& m_runs;
    CExplainScratch& m_scratch;
    // Builds the one element's tree while the check runs (m_direct).
    CTreeBuilder m_builder;
    bool m_direct = false;
    std::size_t m_last = 0;
    std::size_t m_stepsBegin = 0;
    std::size_t m_textBegin = 0;
    const Rule* m_lastRule = nullptr;
    CCopySource<Rule>* m_lastSaid = nullptr;
    bool m_open = false;
    // The open element's steps so far are the first ones of m_kept[m_last], up to m_cursor
    // (an index into m_steps), and its found values the first m_textFollowed bytes of that
    // log's text.
    bool m_following = false;
    std::size_t m_cursor = 0;
    std::size_t m_followedEnd = 0;   // the end of m_kept[m_last]'s steps
    std::size_t m_followedText = 0;  // the start of its text
    std::size_t m_textFollowed = 0;
};

}  // namespace

namespace {

// Empties `explanation` for the answer about `name`, keeping the room of its texts and
// lists; its trees that nobody else holds go to `spare`.
void Overwrite(CEnableExplanation& explanation, const std::wstring& name, std::vector<CTree>& spare)
{
    CopyText(explanation.command, name);
    explanation.hasBlock = false;
    explanation.block.clear();
    explanation.blockFile.clear();
    // `blockDocument` is left to the check, which mostly names the same document again.
    explanation.blockLine = 0;
    explanation.elementCount = 0;
    for (CExplainedElement& element : explanation.elements) KeepSpare(std::move(element.block), spare);
    explanation.elements.clear();
    explanation.decidingElement.reset();
    explanation.answered = false;
    explanation.result = -1;
    explanation.raised = false;
    explanation.exceptionCode = S_OK;
    explanation.exceptionMessage.clear();
    explanation.exceptionBlock.clear();
    explanation.exceptionFile.clear();
    explanation.exceptionLine = 0;
}

}  // namespace

CEnableExplanation CEnableExplainer::Explain(CNYXUICommandEngine& engine, const std::wstring& name,
                                             CComPtr<IQvNYXUIElement> parent,
                                             const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result)
{
    CEnableExplanation explanation;
    Explain(engine, name, std::move(parent), elements, result, explanation);
    return explanation;
}

void CEnableExplainer::Explain(CNYXUICommandEngine& engine, const std::wstring& name, CComPtr<IQvNYXUIElement> parent,
                               const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result,
                               CEnableExplanation& explanation)
{
    const CScratchLease scratch;
    CExplainScratch& room = scratch.Get();
    Overwrite(explanation, name, room.spare);
    // The scratch's name mostly holds the name asked before.
    if (!SameText(room.command.str(), name)) room.command = name;
    CExplainingObserver observer(explanation, room);
    try {
        engine.CheckEnable(room.command, parent, elements, result, observer);
        observer.Finish();
    } catch (const CNYXException& e) {
        observer.Finish();
        if (!explanation.hasBlock) explanation.blockDocument.reset();
        explanation.raised = true;
        explanation.exceptionCode = e.GetCode();
        explanation.exceptionMessage = e.GetMessage();
        explanation.answered = false;
        // The observer is not told where the exception arose; the reason of the same check
        // names the block.
        int unused = result;
        CEnableReason reason;
        engine.CheckEnable(room.command, parent, elements, unused, reason);
        if (reason.cause == CEnableReason::CauseRaised) {
            explanation.exceptionBlock = reason.block;
            explanation.exceptionFile = reason.file;
        }
        return;
    }
    if (!explanation.hasBlock) explanation.blockDocument.reset();
}

void CEnableExplainer::Locate(CEnableExplanation& explanation)
{
    CFileLocators locators;
    if (explanation.hasBlock)
        explanation.blockLine = locators.Line(explanation.blockFile, explanation.blockDocument, explanation.block);
    if (explanation.raised)
        explanation.exceptionLine = locators.Line(explanation.exceptionFile, {}, explanation.exceptionBlock);
    // A tree that elements share is located once; they mostly share it with the element
    // before, and most explanations hold one tree.
    const CExplainedBlock* first = nullptr;
    const CExplainedBlock* previous = nullptr;
    std::unordered_set<const CExplainedBlock*> others;
    for (CExplainedElement& element : explanation.elements) {
        const CExplainedBlock* tree = element.block.get();
        if (!tree || tree == previous) continue;
        previous = tree;
        if (!first) first = tree;
        else if (tree == first || !others.insert(tree).second) continue;
        LocateBlock(*element.block, locators);
    }
}

void CEnableExplainer::LocateReason(CEnableReason& reason)
{
    if (reason.file.empty() || reason.block.empty()) return;
    CFileLocators locators;
    reason.line = locators.Line(reason.file, {}, reason.block, reason.hasItem ? &reason.item : nullptr);
}

const char* CEnableExplainer::AnswerWord(const CEnableExplanation& explanation) noexcept
{
    if (!explanation.answered) return "unchanged";
    return explanation.result == 1 ? "enabled" : "disabled";
}
