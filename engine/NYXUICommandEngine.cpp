// CNYXUICommandEngine: construction with enable-block discovery, command files, running
// commands, and enable checks (each one a CEnableEvaluation of its own).
//
// Invariant: every registry access goes through GetCommand(), so no operation works on a
// missing registry; GetAllEnableBlock alone never creates one. Procedure bodies the registry
// hands out are owned here and freed on every path, including exceptions, which pass
// through to the host unchanged.
#include "engine/NYXUICommandEngine.h"

#include <new>

#include "config/AutoClean.h"
#include "engine/EnableEvaluation.h"
#include "engine/EngineWatch.h"
#include "execution/NYXUIProcedureExecutor.h"
#include "host/CommandParamCache.h"
#include "host/FileHelper.h"
#include "host/NYXException.h"
#include "host/StringHelper.h"
#include "host/SystemPathHelper.h"
#include "module/CallFailureLog.h"
#include "module/ModuleEntry.h"
#include "platform/Bstr.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

CNYXUICommandEngine::CNYXUICommandEngine()
{
    // Discovery failures are logged where they happen; the engine works with what loaded.
    (void)InitEnableBlock();
}

CNYXUICommandEngine::CNYXUICommandEngine(const CNYXUICommandEngine& other) : m_pCommands(other.m_pCommands) {}

CNYXUICommandEngine& CNYXUICommandEngine::operator=(const CNYXUICommandEngine& other)
{
    if (m_pCommands != other.m_pCommands) StopWatch();
    m_pCommands = other.m_pCommands;
    return *this;
}

CNYXUICommandEngine::~CNYXUICommandEngine()
{
    StopWatch();
    m_pCommands.reset();
}

// ---- live reload -----------------------------------------------------------------------------

HRESULT CNYXUICommandEngine::StartWatch(CWatchReport& initial, std::chrono::milliseconds settleTime)
{
    StopWatch();
    GetCommand();
    return CEngineWatch::Start(m_pCommands, GetEnableBlockFolders(), settleTime, m_pWatch, initial);
}

HRESULT CNYXUICommandEngine::StartWatch(std::chrono::milliseconds settleTime)
{
    CWatchReport initial;
    return StartWatch(initial, settleTime);
}

void CNYXUICommandEngine::StopWatch() noexcept { m_pWatch.reset(); }

int CNYXUICommandEngine::GetWatchDescriptor() const noexcept { return m_pWatch ? m_pWatch->Descriptor() : -1; }

CWatchReport CNYXUICommandEngine::DispatchWatch() { return m_pWatch ? m_pWatch->Dispatch() : CWatchReport(); }

CWatchReport CNYXUICommandEngine::WaitAndDispatchWatch(std::chrono::milliseconds timeout)
{
    return m_pWatch ? m_pWatch->WaitAndDispatch(timeout) : CWatchReport();
}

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
    HRESULT hr = GetCommand()->GetExecutionProcedureBodies(name.str(), bodies);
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

namespace {

// The system enable-block folder: the system configuration path + "/UICfg/EnableBlock".
CString SystemUICfgPath()
{
    CString folder;
    (void)CSystemPathHelper::GetSystemConfigPath(folder);  // always S_OK, like the others
    folder += L"/UICfg/EnableBlock";
    return folder;
}

}  // namespace

std::vector<std::wstring> CNYXUICommandEngine::GetEnableBlockFolders()
{
    CString application;
    (void)GetApplicationUICfgPath(application);
    return {application.str(), SystemUICfgPath().str()};
}

HRESULT CNYXUICommandEngine::InitEnableBlock()
{
    // The application folder first: the registry keeps the first block of a name, so its
    // blocks win over same-named ones of the system folder.
    CString folder;
    // The path is always composed (S_OK); a folder that does not exist lists no files below.
    (void)GetApplicationUICfgPath(folder);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) folder = SystemUICfgPath();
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
    CEnableEvaluation evaluation(*GetCommand(), nullptr);
    return evaluation.Check(name.str(), parent, elements, result);
}

HRESULT CNYXUICommandEngine::CheckEnable(const CString& name, CComPtr<IQvNYXUIElement> parent,
                                         const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result,
                                         IEnableObserver& observer)
{
    if (name.IsEmpty()) {
        observer.OnCheckEnd(false, result);
        return S_OK;
    }
    CEnableEvaluation evaluation(*GetCommand(), &observer);
    return evaluation.Check(name.str(), parent, elements, result);
}

// ---- menus, runs in one call, UTF-8 entry points -----------------------------------------------

namespace {

// The wide form of a UTF-8 name or path; false when the bytes are not well-formed UTF-8.
bool WideFromUtf8(std::string_view utf8, CString& wide)
{
    std::wstring text;
    if (!Utf8ToWideStrict(std::string(utf8), text)) return false;
    wide = CString(std::move(text));
    return true;
}

}  // namespace

std::vector<CNYXUICommandEngine::CommandEntry> CNYXUICommandEngine::GetCommandsInDeclarationOrder() const
{
    std::vector<CommandEntry> entries;
    if (!m_pCommands) return entries;
    m_pCommands->ForEachCommandInDeclarationOrder([&entries](std::string_view utf8Name, const CNYXUICommandBody& body) {
        CommandEntry entry;
        entry.utf8Name.assign(utf8Name);
        Utf8ToWide(utf8Name, entry.name);
        entry.enableBlock = body.GetEnableItemName();
        try {
            std::list<CProcedureBody*> custom = body.GetCustomBodies();
            CListAutoClean<CProcedureBody> customGuard(&custom);
            entry.customData.reserve(custom.size());
            for (CProcedureBody*& item : custom) {
                entry.customData.emplace_back(item);
                item = nullptr;
            }
        } catch (const CNYXException& error) {
            // A "CustomData" that is no array: the menu still gets the command.
            entry.customData.clear();
            entry.customDataStatus = error.GetCode();
        }
        entries.push_back(std::move(entry));
    });
    return entries;
}

CNYXUICommandEngine::RunResult CNYXUICommandEngine::Run(const CString& name, IQvNYXUIElement* parent,
                                                        const CUIElementList& elements)
{
    RunResult outcome;
    if (name.IsEmpty()) return outcome;
    CComPtr<IQvCmdParameter> parameter;
    HRESULT hr = NyxCreateCmdParameter(name.str(), parameter);
    if (SUCCEEDED(hr)) hr = NyxSetSelectedElements(parameter, elements);
    if (SUCCEEDED(hr) && parent) hr = parameter->put_parentElement(parent);
    if (FAILED(hr)) {
        outcome.status = hr;
        return outcome;
    }
    const LONG firstRecord = NyxGetErrorRecordCount();
    try {
        outcome.status = RunCommand(name, parent, parameter);
    } catch (const CNYXException& error) {
        outcome.status = FAILED(error.GetCode()) ? error.GetCode() : E_FAIL;
        NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::Run command<%s> raised CNYXException<0x%x>: %s.\n",
                                name.GetString(), static_cast<unsigned>(error.GetCode()), error.GetMessage().c_str());
    } catch (const std::bad_alloc&) {
        outcome.status = E_OUTOFMEMORY;
        NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::Run command<%s> ran out of memory.\n", name.GetString());
    } catch (...) {
        outcome.status = E_FAIL;
        NYXGetModuleLog().Print(1, L"---- CNYXUICommandEngine::Run command<%s> raised an unknown exception.\n",
                                name.GetString());
    }
    LONG executionResult = 0;
    if (SUCCEEDED(parameter->get_executionResult(&executionResult))) outcome.executionResult = executionResult;
    CComBSTR text;
    if (SUCCEEDED(parameter->get_resultText(&text))) outcome.resultText = text.ToWString();
    outcome.errorRecords = NyxTakeErrorRecords(firstRecord);
    return outcome;
}

CNYXUICommandEngine::RunResult CNYXUICommandEngine::Run(std::string_view utf8Name, IQvNYXUIElement* parent,
                                                        const CUIElementList& elements)
{
    CString name;
    if (!WideFromUtf8(utf8Name, name)) {
        RunResult refused;
        refused.status = E_INVALIDARG;
        return refused;
    }
    return Run(name, parent, elements);
}

HRESULT CNYXUICommandEngine::AddCommandFile(std::string_view utf8Path)
{
    CString path;
    if (!WideFromUtf8(utf8Path, path)) return E_INVALIDARG;
    return AddCommandFile(path);
}

HRESULT CNYXUICommandEngine::CheckEnable(std::string_view utf8Name, const CUIElementList& elements, int& result)
{
    return CheckEnable(utf8Name, CComPtr<IQvNYXUIElement>(), elements, result);
}

HRESULT CNYXUICommandEngine::CheckEnable(std::string_view utf8Name, CComPtr<IQvNYXUIElement> parent,
                                         const CUIElementList& elements, int& result)
{
    CString name;
    if (!WideFromUtf8(utf8Name, name)) return E_INVALIDARG;
    return CheckEnable(name, parent, elements, result);
}

HRESULT CNYXUICommandEngine::RunCommand(std::string_view utf8Name, IQvNYXUIElement* element,
                                        IQvCmdParameter* pParameter)
{
    CString name;
    if (!WideFromUtf8(utf8Name, name)) return E_INVALIDARG;
    return RunCommand(name, element, pParameter);
}

// ---- enable refresh and reasons --------------------------------------------------------------

void CNYXUICommandEngine::RefreshEnable(CEnableRefreshPlan& plan, CComPtr<IQvNYXUIElement> parent,
                                        const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements,
                                        CEnableRefresh& refresh, bool withReasons)
{
    CEnableEvaluation::RefreshPlan(*GetCommand(), plan, parent, elements, withReasons, refresh);
}

CEnableRefresh CNYXUICommandEngine::RefreshEnable(const std::vector<std::wstring>& names,
                                                  CComPtr<IQvNYXUIElement> parent,
                                                  const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements,
                                                  bool withReasons)
{
    return CEnableEvaluation::RefreshOnce(*GetCommand(), CEnableRefreshPlan(names), parent, elements, withReasons);
}

CEnableRefresh CNYXUICommandEngine::RefreshEnable(const std::vector<std::string_view>& utf8Names,
                                                  CComPtr<IQvNYXUIElement> parent,
                                                  const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements,
                                                  bool withReasons)
{
    return CEnableEvaluation::RefreshOnce(*GetCommand(), CEnableRefreshPlan(utf8Names), parent, elements,
                                          withReasons);
}

CEnableRefresh CNYXUICommandEngine::RefreshAllEnable(CComPtr<IQvNYXUIElement> parent,
                                                     const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements,
                                                     bool withReasons)
{
    return RefreshEnable(GetCommand()->GetCommandNames(), std::move(parent), elements, withReasons);
}

HRESULT CNYXUICommandEngine::CheckEnable(const CString& name, CComPtr<IQvNYXUIElement> parent,
                                         const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result,
                                         CEnableReason& reason)
{
    // The record's texts keep their room: a host that asks again with the same record
    // takes no memory for an answer that fits.
    reason.Clear();
    if (name.IsEmpty()) return S_OK;
    CEnableEvaluation evaluation(*GetCommand(), nullptr);
    evaluation.CheckWithReason(name.str(), parent, elements, result, reason);
    return S_OK;
}
