// CNYXUICommandEngine: construction with enable-block discovery, command files, running
// commands and enable evaluation.
//
// Invariant: every registry access goes through GetCommand(), so no operation works on a
// missing registry; GetAllEnableBlock alone never creates one. Objects the registry hands out
// in lists (procedure bodies, enable items) are owned here and freed on every path, including
// exceptions, which pass through to the host unchanged.
#include "engine/NYXUICommandEngine.h"

#include <algorithm>
#include <cstdint>

#include "config/AutoClean.h"
#include "config/JsonHelpers.h"
#include "execution/NYXUIProcedureExecutor.h"
#include "host/CommandParamCache.h"
#include "host/FileHelper.h"
#include "host/StringHelper.h"
#include "host/SystemPathHelper.h"
#include "module/CallFailureLog.h"
#include "module/ModuleEntry.h"
#include "platform/StatusCodes.h"

namespace {

using EnableItemList = std::list<CNYXUICommandEnableItemBlock*>;

// Keeps one block on the evaluation path for the length of its evaluation.
class CEvaluationPathGuard {
public:
    CEvaluationPathGuard(std::list<const CNYXUICommandEnableBlock*>& path, const CNYXUICommandEnableBlock* block)
        : m_path(path)
    {
        m_path.push_back(block);
    }
    ~CEvaluationPathGuard() { m_path.pop_back(); }
    CEvaluationPathGuard(const CEvaluationPathGuard&) = delete;
    CEvaluationPathGuard& operator=(const CEvaluationPathGuard&) = delete;

private:
    std::list<const CNYXUICommandEnableBlock*>& m_path;
};

// Orders two texts code unit by code unit by unsigned value; a prefix sorts first. wchar_t is
// signed here, so std::wstring's own comparison would not order every unit by unsigned value.
int CompareTexts(const std::wstring& left, const std::wstring& right)
{
    const size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        const auto l = static_cast<std::uint32_t>(left[i]);
        const auto r = static_cast<std::uint32_t>(right[i]);
        if (l != r) return l < r ? -1 : 1;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

// Applies an item's operator to the property text (left) and the item's value (right). False
// when the operator text is none of the six, which must match exactly.
bool ApplyOperator(const std::wstring& op, const std::wstring& left, const std::wstring& right, bool& outcome)
{
    const int order = CompareTexts(left, right);
    if (op == L"=") outcome = order == 0;
    else if (op == L"!=") outcome = order != 0;
    else if (op == L">") outcome = order > 0;
    else if (op == L"<") outcome = order < 0;
    else if (op == L">=") outcome = order >= 0;
    else if (op == L"<=") outcome = order <= 0;
    else return false;
    return true;
}

enum class ItemEffect {
    Outcome,    // the item set the outcome
    NoOutcome,  // the item keeps the outcome the item before it left
    Dropped,    // the item takes no part in the combination
};

// An "attributevalue" item: compares a property of a class object in the chosen data set.
// `data` may be empty (the element's data set no longer exists), which reads as missing data.
ItemEffect CompareAttribute(const CNYXUICommandEnableItemBlock& item, const std::shared_ptr<CUIJsonDataSet>& data,
                            const std::shared_ptr<CUIJsonDataSet>& parentData, bool& outcome)
{
    const std::wstring className = item.GetClassNameW();
    const std::wstring propertyName = item.GetPropertyName();
    const std::wstring value = item.GetValue();
    CUIJsonDataSet* dataSet = item.IsUseParentObject() && parentData ? parentData.get() : data.get();

    CJsonObject* classObject = nullptr;
    CPtrAutoClean<CJsonObject> classGuard(&classObject);
    bool found = false;
    std::wstring property;
    if (dataSet) {
        std::pair<bool, CJsonObject*> lookup = GetPropertyObjectValue(*dataSet, className);
        classObject = lookup.second;
        if (lookup.first && classObject) {
            std::pair<bool, std::wstring> text = classObject->GetPropertyStringValue(propertyName);
            found = text.first;
            property = std::move(text.second);
        }
    }
    if (!found) {
        bool defaultResult = false;
        if (!item.HasDefaultResult(defaultResult)) return ItemEffect::Dropped;
        outcome = defaultResult;
        return ItemEffect::Outcome;
    }
    return ApplyOperator(item.GetOperator(), property, value, outcome) ? ItemEffect::Outcome : ItemEffect::NoOutcome;
}

}  // namespace

CNYXUICommandEngine::CNYXUICommandEngine()
{
    // Discovery failures are logged where they happen; the engine works with what loaded.
    (void)InitEnableBlock();
}

CNYXUICommandEngine::CNYXUICommandEngine(const CNYXUICommandEngine& other) : m_pCommands(other.m_pCommands) {}

CNYXUICommandEngine& CNYXUICommandEngine::operator=(const CNYXUICommandEngine& other)
{
    m_pCommands = other.m_pCommands;
    return *this;
}

CNYXUICommandEngine::~CNYXUICommandEngine() { m_pCommands.reset(); }

CNYXUICommands* CNYXUICommandEngine::GetCommand()
{
    if (!m_pCommands) m_pCommands = std::make_shared<CNYXUICommands>();
    return m_pCommands.get();
}

HRESULT CNYXUICommandEngine::AddCommandFile(const CString& path)
{
    // The file tag the registry makes is not kept: files are never removed through the engine.
    std::wstring fileTag;
    const HRESULT hr = GetCommand()->MergeCommandFile(path, fileTag);
    if (SUCCEEDED(hr)) return S_OK;
    NYX_LOG_CALL_FAILURE(L"GetCommand()->MergeCommandFile", hr);
    return hr;
}

HRESULT CNYXUICommandEngine::RunCommand(const CString& name, IQvNYXUIElement* element, IQvCmdParameter* pParameter)
{
    if (name.IsEmpty()) return S_OK;

    std::list<CProcedureBody*> bodies;
    CListAutoClean<CProcedureBody> bodiesGuard(&bodies);
    HRESULT hr = GetCommand()->GetExecutionProcedureBodies(CStringHelper::CString2WString(name), bodies);
    // An unknown name leaves the list empty and ends below like a command without procedures.
    if (FAILED(hr) && hr != NYX_E_COMMAND_NOT_FOUND) return hr;
    if (bodies.empty()) return NYX_E_NO_PROCEDURES;

    CNYXUIProcedureExecutor executor;
    for (CProcedureBody* body : bodies) {
        CCommandParamCache cache(body);
        hr = executor.Execute(body, element, pParameter);
        if (FAILED(hr)) {
            NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::RunCommand failed at executor.Execute hr=<0x%x>.\n",
                                    hr);
            return hr;
        }
        if (pParameter) {
            LONG executionResult = 0;
            hr = pParameter->get_executionResult(&executionResult);
            if (FAILED(hr)) {
                NYXGetModuleLog().Print(
                    1, L"---- CNYXUICommandEngine::RunCommand failed at pParameter->get_executionResult hr=<0x%x>.\n",
                    hr);
                return hr;
            }
            if (executionResult == NYX_EXECUTION_RESULT_STOP) return S_OK;
        }
    }
    return S_OK;
}

std::list<CNYXUICommandEnableBlock*> CNYXUICommandEngine::GetAllEnableBlock()
{
    std::list<CNYXUICommandEnableBlock*> blocks;
    if (!m_pCommands) return blocks;
    for (const auto& entry : m_pCommands->GetAllEnableBlock()) blocks.push_back(entry.second);
    return blocks;
}

// ---- enable-block discovery ------------------------------------------------------------------

HRESULT CNYXUICommandEngine::GetApplicationUICfgPath(CString& path)
{
    // The host's settings always answer (S_OK): a setting that is not set reads as empty text,
    // and a name that is not a family application's as 0.
    (void)CSystemPathHelper::GetApplicationConfigPath(CString(), path);
    CString applicationName;
    (void)CSystemPathHelper::GetApplicationName(applicationName);
    int isNyxApplication = 0;
    (void)CSystemPathHelper::IsNYXApplication(applicationName, isNyxApplication);
    // Appended as they stand: a family application has a folder of its own below the common
    // one, any other uses the common folder, written without a leading separator.
    if (isNyxApplication != 0) {
        path += L"/../../UICfg/EnableBlock/";
        path += applicationName;
    } else {
        path += L"../../UICfg/EnableBlock";
    }
    return S_OK;
}

HRESULT CNYXUICommandEngine::InitEnableBlock()
{
    // The application folder first: the registry keeps the first block of a name, so its
    // blocks win over same-named ones of the system folder.
    CString folder;
    // The path is always composed (S_OK); a folder that does not exist lists no files below.
    (void)GetApplicationUICfgPath(folder);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            folder.Empty();
            (void)CSystemPathHelper::GetSystemConfigPath(folder);  // always S_OK, like the others
            folder += L"/UICfg/EnableBlock";
        }
        std::list<CString> files;
        HRESULT hr = CFileHelper::GetFilesOfDir(folder, true, files);
        if (FAILED(hr)) {
            NYX_LOG_CALL_FAILURE(L"CFileHelper::GetFilesOfDir failed<path=" + folder.str() + L">", hr);
            return hr;
        }
        for (const CString& file : files) {
            hr = GetCommand()->LoadEnableBlock(file, std::wstring());
            if (FAILED(hr)) {
                NYX_LOG_CALL_FAILURE(L"GetCommand()->LoadEnableBlock:" + file.str(), hr);
                return hr;
            }
        }
    }
    return S_OK;
}

// ---- enable evaluation -----------------------------------------------------------------------

HRESULT CNYXUICommandEngine::CheckEnable(const CString& name,
                                         const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result)
{
    return CheckEnable(name, CComPtr<IQvNYXUIElement>(), elements, result);
}

HRESULT CNYXUICommandEngine::CheckEnable(const CString& name, CComPtr<IQvNYXUIElement> parent,
                                         const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result)
{
    if (name.IsEmpty()) return S_OK;

    CNYXUICommandEnableBlock* block = nullptr;
    HRESULT hr = GetCommand()->GetEnableBlock(CStringHelper::CString2WString(name), block);
    if (FAILED(hr)) {
        NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::CheckEnable failed at m_pCommands->GetEnableBlock<hr=0x%x>!\n",
                                hr);
        return S_OK;
    }
    if (!block) {
        result = 1;
        return S_OK;
    }

    EnableItemList items = block->GetEnableItems();
    CListAutoClean<CNYXUICommandEnableItemBlock> itemsGuard(&items);
    if (items.empty()) return S_OK;

    bool enabled = true;
    CEvaluationPathGuard pathGuard(m_listEvaluationPath, block);
    hr = IsEnabled(block->GetSubBlockRelation(), items, parent, elements, enabled);
    if (FAILED(hr)) return S_OK;
    result = enabled ? 1 : 0;
    return S_OK;
}

HRESULT CNYXUICommandEngine::IsEnabled(EnableBlockRelation relation, const EnableItemList& items,
                                       CComPtr<IQvNYXUIElement> parent,
                                       const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, bool& result)
{
    // Whatever the relation, every selected element must pass.
    for (const CAdapt<CComPtr<IQvNYXUIElement>>& element : elements) {
        m_nNestedEvaluations = 0;
        const HRESULT hr = IsEnabled(relation, items, parent, element.m_T, result);
        if (FAILED(hr)) {
            NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::IsEnabled failed at IsEnabled hr=<0x%x>.\n", hr);
            return hr;
        }
        if (!result) break;
    }
    return S_OK;
}

HRESULT CNYXUICommandEngine::IsEnabled(EnableBlockRelation relation, const EnableItemList& items,
                                       CComPtr<IQvNYXUIElement> parent, CComPtr<IQvNYXUIElement> element,
                                       bool& result)
{
    const bool isAnd = relation == CNYXUICommandEnableBlock::RelationAnd;
    result = isAnd;
    if (!element) return S_OK;

    std::weak_ptr<CUIJsonDataSet>* relatedData = nullptr;
    HRESULT hr = element->get_relateddata_ptr(&relatedData);
    if (FAILED(hr)) return hr;
    // Without related data the element answers with the relation's starting value.
    if (!relatedData) return S_OK;
    // Strong references keep the data sets alive while this element is evaluated. Either may
    // be empty when the data set no longer exists; attribute items then find no data.
    const std::shared_ptr<CUIJsonDataSet> data = relatedData->lock();
    std::shared_ptr<CUIJsonDataSet> parentData;
    if (parent) {
        std::weak_ptr<CUIJsonDataSet>* parentRelatedData = nullptr;
        hr = parent->get_relateddata_ptr(&parentRelatedData);
        if (FAILED(hr)) return hr;
        if (parentRelatedData) parentData = parentRelatedData->lock();
    }

    // One outcome for the whole list: an item without an outcome of its own inherits it.
    bool outcome = false;
    for (CNYXUICommandEnableItemBlock* item : items) {
        ItemEffect effect = ItemEffect::NoOutcome;
        switch (item->GetEnableItemCondition()) {
        case CNYXUICommandEnableItemBlock::ConditionEnable: {
            CNYXUICommandEnableBlock* child = nullptr;
            hr = GetCommand()->GetChildEnableBlock(item, child);
            if (FAILED(hr)) {
                NYXGetModuleLog().Print(
                    1, L"---- CNYXUICommandEngine::IsEnabled failed at m_pCommands->GetChildEnableBlock hr=<0x%x>.\n",
                    hr);
                return hr;
            }
            if (!child) break;
            if (std::find(m_listEvaluationPath.begin(), m_listEvaluationPath.end(), child) !=
                m_listEvaluationPath.end()) {
                NYXGetModuleLog().Print(
                    1, L"---- CNYXUICommandEngine::IsEnabled failed at enable block<%s> nested in itself hr=<0x%x>.\n",
                    item->GetClassNameW().c_str(), NYX_E_ENABLE_CYCLE);
                return NYX_E_ENABLE_CYCLE;
            }
            if (m_listEvaluationPath.size() >= kMaxEnableNesting) {
                NYXGetModuleLog().Print(1,
                                        L"---- CNYXUICommandEngine::IsEnabled failed at enable block<%s> nested deeper "
                                        L"than %d levels hr=<0x%x>.\n",
                                        item->GetClassNameW().c_str(), static_cast<int>(kMaxEnableNesting),
                                        NYX_E_ENABLE_TOO_COMPLEX);
                return NYX_E_ENABLE_TOO_COMPLEX;
            }
            if (++m_nNestedEvaluations > kMaxNestedEvaluations) {
                NYXGetModuleLog().Print(1,
                                        L"---- CNYXUICommandEngine::IsEnabled failed at enable block<%s> after %d "
                                        L"nested evaluations hr=<0x%x>.\n",
                                        item->GetClassNameW().c_str(), static_cast<int>(kMaxNestedEvaluations),
                                        NYX_E_ENABLE_TOO_COMPLEX);
                return NYX_E_ENABLE_TOO_COMPLEX;
            }
            CEvaluationPathGuard pathGuard(m_listEvaluationPath, child);
            EnableItemList childItems = child->GetEnableItems();
            CListAutoClean<CNYXUICommandEnableItemBlock> childItemsGuard(&childItems);
            hr = IsEnabled(child->GetSubBlockRelation(), childItems, parent, element, outcome);
            if (FAILED(hr)) {
                NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::IsEnabled failed at IsEnabled hr=<0x%x>.\n", hr);
                return hr;
            }
            effect = ItemEffect::Outcome;
            break;
        }
        case CNYXUICommandEnableItemBlock::ConditionAttributeValue:
            effect = CompareAttribute(*item, data, parentData, outcome);
            break;
        case CNYXUICommandEnableItemBlock::ConditionMultiSelect:
            outcome = true;
            effect = ItemEffect::Outcome;
            break;
        case CNYXUICommandEnableItemBlock::ConditionNone:
            break;
        }
        if (effect == ItemEffect::Dropped) continue;
        // Reversed in place: a later item without an outcome of its own inherits this value.
        if (item->IsReverse()) outcome = !outcome;
        if (isAnd) {
            result = result && outcome;
            if (!result) return S_OK;
        } else {
            result = result || outcome;
            if (result) return S_OK;
        }
    }
    return S_OK;
}
