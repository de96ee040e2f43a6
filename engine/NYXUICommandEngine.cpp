// CNYXUICommandEngine: construction with enable-block discovery, command files, running
// commands, and enable checks (each one a CEnableEvaluation of its own).
//
// Invariant: every registry access goes through GetCommand(), so no operation works on a
// missing registry; GetAllEnableBlock alone never creates one. Procedure bodies the registry
// hands out are owned here and freed on every path, including exceptions, which pass
// through to the host unchanged.
#include "engine/NYXUICommandEngine.h"

#include "config/AutoClean.h"
#include "engine/EnableEvaluation.h"
#include "execution/NYXUIProcedureExecutor.h"
#include "host/CommandParamCache.h"
#include "host/FileHelper.h"
#include "host/StringHelper.h"
#include "host/SystemPathHelper.h"
#include "module/CallFailureLog.h"
#include "module/ModuleEntry.h"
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

// ---- enable refresh and reasons --------------------------------------------------------------

CEnableRefresh CNYXUICommandEngine::RefreshEnable(const std::vector<std::wstring>& names,
                                                  CComPtr<IQvNYXUIElement> parent,
                                                  const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements,
                                                  bool withReasons)
{
    CEnableRefresh refresh;
    refresh.commands.resize(names.size());
    CEnableEvaluation evaluation(*GetCommand(), nullptr);
    evaluation.ShareEvaluations(elements.size());
    for (std::size_t index = 0; index < names.size(); ++index)
        evaluation.CheckShared(names[index], parent, elements, withReasons, refresh.commands[index]);
    refresh.blockEvaluations = evaluation.BlockEvaluations();
    return refresh;
}

CEnableRefresh CNYXUICommandEngine::RefreshEnable(const std::vector<std::string_view>& utf8Names,
                                                  CComPtr<IQvNYXUIElement> parent,
                                                  const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements,
                                                  bool withReasons)
{
    // Each name is converted once, for the answer; the registry is asked with its UTF-8 bytes.
    CEnableRefresh refresh;
    refresh.commands.resize(utf8Names.size());
    CEnableEvaluation evaluation(*GetCommand(), nullptr);
    evaluation.ShareEvaluations(elements.size());
    std::wstring name;
    for (std::size_t index = 0; index < utf8Names.size(); ++index) {
        Utf8ToWide(utf8Names[index], name);
        evaluation.CheckShared(name, parent, elements, withReasons, refresh.commands[index], &utf8Names[index]);
    }
    refresh.blockEvaluations = evaluation.BlockEvaluations();
    return refresh;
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
    reason = CEnableReason();
    if (name.IsEmpty()) return S_OK;
    CCommandEnableState state;
    CEnableEvaluation evaluation(*GetCommand(), nullptr);
    evaluation.ShareEvaluations(elements.size());
    evaluation.CheckShared(name.str(), parent, elements, true, state);
    if (state.answer == EnableAnswer::Enabled) result = 1;
    if (state.answer == EnableAnswer::Disabled) result = 0;
    if (state.reason) reason = *state.reason;
    return S_OK;
}
