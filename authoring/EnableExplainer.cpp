// CEnableExplainer: an IEnableObserver that records the tree of one check.
//
// Invariant: the observer's stack holds the blocks being evaluated for the current element,
// innermost last; a nested block ends before the item that named it is reported, so it waits
// in m_pendingNested until that item takes it.
#include "authoring/EnableExplainer.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include <rapidjson/reader.h>

#include "host/NYXException.h"
#include "platform/AsciiCase.h"
#include "platform/TextConvert.h"

namespace {

// The lines of one file's enable blocks: each block's name and each of its items, read in one
// pass over the text. A text that does not parse keeps the lines read before the fault; of
// two members of one name, the first is kept, as member lookup finds it.
class CBlockLines {
public:
    explicit CBlockLines(const std::wstring& path);

    // The 1-based line of block `name` (with `item`, of that item); 0 when unknown.
    std::size_t Line(const std::wstring& name, const std::size_t* item) const
    {
        const auto found = m_blocks.find(WideToUtf8(name));
        if (found == m_blocks.end()) return 0;
        if (!item) return found->second.line;
        return *item < found->second.items.size() ? found->second.items[*item] : 0;
    }

private:
    struct Block {
        std::size_t line = 0;
        std::vector<std::size_t> items;
    };
    // A reader's stream over the text that counts the lines it has passed.
    class CLineStream {
    public:
        using Ch = char;
        explicit CLineStream(const std::string& text) : m_text(text) {}
        Ch Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
        Ch Take()
        {
            if (m_pos >= m_text.size()) return '\0';
            const Ch c = m_text[m_pos++];
            if (c == '\n') ++m_line;
            return c;
        }
        std::size_t Tell() const { return m_pos; }
        Ch* PutBegin() { return nullptr; }
        void Put(Ch) {}
        void Flush() {}
        std::size_t PutEnd(Ch*) { return 0; }
        std::size_t Line() const { return m_line; }

    private:
        const std::string& m_text;
        std::size_t m_pos = 0;
        std::size_t m_line = 1;
    };
    // Follows the nesting: depth 1 is the root object, 2 the "Enable" object, 3 a block, 4
    // its "EnableItems" array, whose elements start at depth 5.
    class CHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CHandler> {
    public:
        CHandler(const CLineStream& stream, std::map<std::string, Block>& blocks) : m_stream(stream), m_blocks(blocks) {}
        bool Default()
        {
            Value();
            return true;
        }
        bool StartObject() { return Open(); }
        bool StartArray() { return Open(); }
        bool EndObject(rapidjson::SizeType) { return Close(); }
        bool EndArray(rapidjson::SizeType) { return Close(); }
        bool Key(const char* name, rapidjson::SizeType length, bool)
        {
            m_key = std::string(name, length);
            if (m_depth == 1) m_inEnable = NyxIsAsciiWord(std::string_view(name, length), "enable");
            if (m_depth == 2 && m_inEnable) {
                m_block = m_blocks.emplace(m_key, Block()).second ? &m_blocks[m_key] : nullptr;
                if (m_block) m_block->line = m_stream.Line();
            }
            if (m_depth == 3) m_inItems = m_block && NyxIsAsciiWord(std::string_view(name, length), "enableitems") && m_block->items.empty();
            return true;
        }

    private:
        void Value()
        {
            if (m_depth == 4 && m_inItems) m_block->items.push_back(m_stream.Line());
        }
        bool Open()
        {
            Value();
            ++m_depth;
            return true;
        }
        bool Close()
        {
            if (m_depth == 4) m_inItems = false;
            if (m_depth == 3) m_block = nullptr;
            --m_depth;
            return true;
        }

        const CLineStream& m_stream;
        std::map<std::string, Block>& m_blocks;
        std::string m_key;
        unsigned m_depth = 0;
        bool m_inEnable = false;
        bool m_inItems = false;
        Block* m_block = nullptr;
    };

    std::map<std::string, Block> m_blocks;
};

CBlockLines::CBlockLines(const std::wstring& path)
{
    std::ifstream file(WideToUtf8(path), std::ios::binary);
    if (!file) return;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::string text = bytes.str();
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    CLineStream stream(text);
    CHandler handler(stream, m_blocks);
    rapidjson::Reader reader;
    reader.Parse(stream, handler);
}

// The block lines of the files one request reads, each file read once.
class CFileLocators {
public:
    std::size_t Line(const std::wstring& file, const std::wstring& block, const std::size_t* item = nullptr)
    {
        if (file.empty()) return 0;
        auto found = m_files.find(file);
        if (found == m_files.end()) found = m_files.emplace(file, CBlockLines(file)).first;
        return found->second.Line(block, item);
    }

private:
    std::map<std::wstring, CBlockLines> m_files;
};

void LocateBlock(CExplainedBlock& block, CFileLocators& locators)
{
    block.line = locators.Line(block.file, block.name);
    for (CExplainedItem& item : block.items) {
        item.line = locators.Line(block.file, block.name, &item.index);
        if (item.nested) LocateBlock(*item.nested, locators);
    }
}

class CExplainingObserver : public IEnableObserver {
public:
    explicit CExplainingObserver(CEnableExplanation& explanation) : m_explanation(explanation) {}
    virtual ~CExplainingObserver() = default;

    void OnCheckBegin(const std::wstring& command, const CEnableBlockInfo& block, std::size_t elementCount) override
    {
        m_explanation.hasBlock = true;
        m_explanation.block = block.name;
        m_explanation.blockFile = block.filePath;
        m_explanation.elementCount = elementCount;
        // Every element may be evaluated; a large selection grows the list as it goes.
        m_explanation.elements.reserve(std::min<std::size_t>(elementCount, 4096));
        (void)command;
    }

    void OnElementBegin(std::size_t index, IQvNYXUIElement*) override
    {
        CExplainedElement element;
        element.index = index;
        m_explanation.elements.push_back(std::move(element));
        m_stack.clear();
        m_pendingNested.reset();
    }

    void OnBlockBegin(const CEnableBlockInfo& info, unsigned depth) override
    {
        auto block = std::make_shared<CExplainedBlock>();
        block->name = info.name;
        block->file = info.filePath;
        block->relation = info.relation;
        block->depth = depth;
        if (m_stack.empty() && !m_explanation.elements.empty() && !m_explanation.elements.back().block)
            m_explanation.elements.back().block = block;
        m_stack.push_back(block);
    }

    void OnElementData(bool hasRelatedData, bool dataSetAlive, bool hasParentData) override
    {
        if (m_stack.empty()) return;
        m_stack.back()->hasRelatedData = hasRelatedData;
        m_stack.back()->dataSetAlive = dataSetAlive;
        m_stack.back()->hasParentData = hasParentData;
    }

    void OnItem(const CEnableItemReport& report) override
    {
        if (m_stack.empty()) return;
        CExplainedItem item = report.rule ? RuleOf(*report.rule) : CExplainedItem();
        item.index = report.index;
        item.data = report.data;
        if (report.data == CEnableItemReport::DataFound) Utf8ToWide(report.foundValue, item.foundValue);
        item.fromParent = report.fromParent;
        item.usedDefault = report.usedDefault;
        item.effect = report.effect;
        item.outcome = report.outcome;
        item.reversedOutcome = report.reversedOutcome;
        item.runningResult = report.runningResult;
        item.decided = report.decided;
        if (item.condition == CNYXUICommandEnableItemBlock::ConditionEnable) item.nested = std::move(m_pendingNested);
        m_pendingNested.reset();
        m_stack.back()->items.push_back(std::move(item));
    }

    void OnBlockEnd(const CEnableBlockInfo&, bool result, HRESULT status) override
    {
        if (m_stack.empty()) return;
        std::shared_ptr<CExplainedBlock> block = m_stack.back();
        m_stack.pop_back();
        block->result = result;
        block->status = status;
        if (!m_stack.empty()) {
            m_pendingNested = block;
            // A nested evaluation that failed reports no item: keep it in the tree anyway.
            if (FAILED(status)) {
                CExplainedItem item;
                item.index = m_stack.back()->items.size();
                item.condition = CNYXUICommandEnableItemBlock::ConditionEnable;
                item.className = block->name;
                item.nested = block;
                m_stack.back()->items.push_back(std::move(item));
                m_pendingNested.reset();
            }
        }
    }

    void OnElementEnd(std::size_t index, bool result, HRESULT status) override
    {
        if (m_explanation.elements.empty()) return;
        CExplainedElement& element = m_explanation.elements.back();
        element.index = index;
        element.result = result;
        element.status = status;
        if (SUCCEEDED(status) && !result && !m_explanation.decidingElement) m_explanation.decidingElement = index;
    }

    void OnCheckEnd(bool answered, int result) override
    {
        m_explanation.answered = answered;
        if (answered) m_explanation.result = result;
    }

private:
    // What an item says, as wide texts, converted once per item of the check (an item is
    // reported once for every element that reaches it).
    const CExplainedItem& RuleOf(const CNYXUICommandEnableItemBlock::Rule& rule)
    {
        auto found = m_rules.find(&rule);
        if (found != m_rules.end()) return found->second;
        CExplainedItem item;
        item.condition = rule.condition;
        Utf8ToWide(rule.conditionText, item.conditionText);
        Utf8ToWide(rule.className, item.className);
        Utf8ToWide(rule.propertyName, item.property);
        Utf8ToWide(rule.operatorText, item.operatorText);
        item.knownOperator = rule.op != CNYXUICommandEnableItemBlock::OperatorNone;
        Utf8ToWide(rule.value, item.value);
        item.reverse = rule.reverse;
        item.hasDefault = rule.hasDefaultResult;
        item.defaultResult = rule.defaultResult;
        item.useParentObject = rule.useParentObject;
        return m_rules.emplace(&rule, std::move(item)).first->second;
    }

    std::unordered_map<const CNYXUICommandEnableItemBlock::Rule*, CExplainedItem> m_rules;
    CEnableExplanation& m_explanation;
    std::vector<std::shared_ptr<CExplainedBlock>> m_stack;
    std::shared_ptr<CExplainedBlock> m_pendingNested;
};

}  // namespace

CEnableExplanation CEnableExplainer::Explain(CNYXUICommandEngine& engine, const std::wstring& name,
                                             CComPtr<IQvNYXUIElement> parent,
                                             const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result)
{
    CEnableExplanation explanation;
    explanation.command = name;
    CExplainingObserver observer(explanation);
    try {
        engine.CheckEnable(CString(name), parent, elements, result, observer);
    } catch (const CNYXException& e) {
        explanation.raised = true;
        explanation.exceptionCode = e.GetCode();
        explanation.exceptionMessage = e.GetMessage();
        explanation.answered = false;
        // The observer is not told where the exception arose; the reason of the same check
        // names the block.
        int unused = result;
        CEnableReason reason;
        engine.CheckEnable(CString(name), parent, elements, unused, reason);
        if (reason.cause == CEnableReason::CauseRaised) {
            explanation.exceptionBlock = reason.block;
            explanation.exceptionFile = reason.file;
        }
    }
    return explanation;
}

void CEnableExplainer::Locate(CEnableExplanation& explanation)
{
    CFileLocators locators;
    if (explanation.hasBlock) explanation.blockLine = locators.Line(explanation.blockFile, explanation.block);
    if (explanation.raised) explanation.exceptionLine = locators.Line(explanation.exceptionFile, explanation.exceptionBlock);
    for (CExplainedElement& element : explanation.elements)
        if (element.block) LocateBlock(*element.block, locators);
}

void CEnableExplainer::LocateReason(CEnableReason& reason)
{
    if (reason.file.empty() || reason.block.empty()) return;
    CFileLocators locators;
    reason.line = locators.Line(reason.file, reason.block, reason.hasItem ? &reason.item : nullptr);
}

const char* CEnableExplainer::AnswerWord(const CEnableExplanation& explanation) noexcept
{
    if (!explanation.answered) return "unchanged";
    return explanation.result == 1 ? "enabled" : "disabled";
}
