// CEnableExplainer: an IEnableObserver that records the tree of one check.
//
// Invariant: the observer's stack holds the blocks being evaluated for the current element,
// innermost last; a nested block ends before the item that named it is reported, so it waits
// in m_pendingNested until that item takes it.
#include "authoring/EnableExplainer.h"

#include "host/NYXException.h"
#include "platform/TextConvert.h"

namespace {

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
        CExplainedItem item;
        item.index = report.index;
        if (const CNYXUICommandEnableItemBlock::Rule* rule = report.rule) {
            item.condition = rule->condition;
            Utf8ToWide(rule->conditionText, item.conditionText);
            Utf8ToWide(rule->className, item.className);
            Utf8ToWide(rule->propertyName, item.property);
            Utf8ToWide(rule->operatorText, item.operatorText);
            item.knownOperator = rule->op != CNYXUICommandEnableItemBlock::OperatorNone;
            Utf8ToWide(rule->value, item.value);
            item.reverse = rule->reverse;
            item.hasDefault = rule->hasDefaultResult;
            item.defaultResult = rule->defaultResult;
            item.useParentObject = rule->useParentObject;
        }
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
    }
    return explanation;
}

const char* CEnableExplainer::AnswerWord(const CEnableExplanation& explanation) noexcept
{
    if (!explanation.answered) return "unchanged";
    return explanation.result == 1 ? "enabled" : "disabled";
}
