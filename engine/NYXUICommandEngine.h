// CNYXUICommandEngine: the host's entry object. Loads the enable blocks of the configuration
// folders on construction, merges command files, runs commands and answers whether a command
// is enabled for the selected UI elements.
//
// Invariant: one registry, created on first use and shared by copies of the engine; the last
// engine to go deletes it. One engine is used from one thread at a time. A watch (StartWatch)
// belongs to the engine that started it: a copy of the engine does not watch, and the engine
// stops watching when it is given another registry or goes.
#pragma once

#include "platform/Export.h"

#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/NYXUICommands.h"
#include "config/RecheckIndex.h"
#include "engine/EnableReason.h"
#include "engine/EnableRefresh.h"
#include "engine/IEnableObserver.h"
#include "engine/WatchReport.h"
#include "host/ErrorReport.h"
#include "host/HostInterfaces.h"
#include "host/SelectedElements.h"
#include "platform/CString.h"
#include "platform/ComPtr.h"

class CEngineWatch;

class NYX_API CNYXUICommandEngine {
public:
    // Runs enable-block discovery: every file of the application enable-block folder, then of
    // the system one, is loaded into the registry. A failure shows only in the log and in the
    // blocks that were not loaded.
    CNYXUICommandEngine();
    // Both share the registry of `other` (none, when `other` has none yet); discovery does not
    // run again. The copy does not watch.
    CNYXUICommandEngine(const CNYXUICommandEngine& other);
    // Drops this engine's share of its registry (deleting it when this was the last engine on
    // it) and shares the registry of `other`; a watch of this engine stops unless the registry
    // is the same.
    CNYXUICommandEngine& operator=(const CNYXUICommandEngine& other);
    // Deletes the registry, with every body and block in it, when no other engine shares it.
    virtual ~CNYXUICommandEngine();

    // Merges one command file into the registry. 0 on success (a positive registry result is
    // not passed on); otherwise the registry's status (NYX_E_FILE_NOT_EXIST, a JSON reader
    // code, ...) after a call-failure line at level 3.
    HRESULT AddCommandFile(const CString& path);
    // The check below without a parent element.
    HRESULT CheckEnable(const CString& name, const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements,
                        int& result);
    // Whether command `name` is enabled for every one of `elements` (`parent` may be null):
    // `result` becomes 1 or 0. Always returns 0. `result` is left as the caller set it for an
    // empty name, a block without items, and a failed evaluation (logged at level 1: a host
    // call that failed, or nested blocks that form a cycle or nest too deep). A command that
    // is not registered or names no registered block is enabled. A block whose "EnableItems"
    // is missing or no array raises CNYXException (0x85040001 / 0x85040002) to the caller.
    HRESULT CheckEnable(const CString& name, CComPtr<IQvNYXUIElement> parent,
                        const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result);
    // The same check, telling `observer` every step of it (see IEnableObserver); the answer
    // and the log are those of the check without an observer.
    HRESULT CheckEnable(const CString& name, CComPtr<IQvNYXUIElement> parent,
                        const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result,
                        IEnableObserver& observer);
    // Runs the execution procedure bodies of command `name` in order with `element` (may be
    // null) and `pParameter` (may be null: the execution result is then never read). 0 for an
    // empty name, when every body ran, or when a body left the execution result at 3 (later
    // bodies do not run); NYX_E_NO_PROCEDURES when the command is not registered or has no
    // procedures; otherwise the first failure's status, unchanged. Exceptions of the registry
    // (0x85040002 for a "Procedures" that is no array), the executor or the host pass through.
    HRESULT RunCommand(const CString& name, IQvNYXUIElement* element, IQvCmdParameter* pParameter);
    // Every registered enable block in ascending name order; empty (and no registry is made)
    // when the engine has no registry. The blocks stay owned by the registry.
    std::list<CNYXUICommandEnableBlock*> GetAllEnableBlock();

    // Read-only access for tools; null until the registry exists.
    const CNYXUICommands* GetRegistry() const noexcept { return m_pCommands.get(); }
    // The re-check index over the registered commands as they are now (empty while there is no
    // registry): which commands to check again after a data change. Built afresh on each call;
    // keep it until the registry changes.
    CRecheckIndex GetRecheckIndex() const
    {
        return m_pCommands ? CRecheckIndex::Of(*m_pCommands) : CRecheckIndex();
    }
    // The application and the system enable-block folder, in the order discovery lists them,
    // as discovery computes them from the host settings at the time of the call.
    static std::vector<std::wstring> GetEnableBlockFolders();

    // ---- menus, runs in one call, UTF-8 entry points -------------------------------------
    //
    // One registered command as a menu or toolbar is built from it. Every part is owned by
    // the entry and stays valid after the registry changes.
    struct CommandEntry {
        std::wstring name;
        std::string utf8Name;      // the same name as the file's UTF-8 bytes
        std::wstring enableBlock;  // the "Enable" text; empty when absent or no text
        // One object per element of "CustomData", in array order, each referring to its
        // element inside the command file's document, which it keeps alive (so it stays
        // valid whatever happens to the registry); empty when "CustomData" is absent.
        std::vector<std::unique_ptr<CJsonObject>> customData;
        // 0, or the status of a "CustomData" that cannot be read (0x85040002 when it is no
        // array); customData is then empty.
        HRESULT customDataStatus = S_OK;
    };
    // What one run of a command gave.
    struct RunResult {
        // RunCommand's status; for an exception out of the run, the code of a CNYXException,
        // E_OUTOFMEMORY for an allocation failure, E_FAIL for anything else (logged at level
        // 1); the status of building the parameter when that failed (nothing ran).
        HRESULT status = S_OK;
        LONG executionResult = 0;  // the parameter's execution result after the run
        std::wstring resultText;   // the parameter's result text after the run
        // The error records filed while the command ran, oldest first, taken out of the
        // error service (NyxTakeErrorRecords): the records filed before stay there.
        std::vector<NyxErrorRecordInfo> errorRecords;
    };

    // Every registered command in declaration order (the command files in the order they
    // were merged, each file's commands in the order its "Commands" lists them; a name
    // declared twice is where its first registration put it). Empty, and no registry is
    // made, when the engine has none. Raises nothing but allocation failures.
    std::vector<CommandEntry> GetCommandsInDeclarationOrder() const;

    // Runs command `name` for a selection in one call: a new command parameter for the
    // command whose selection is `elements` and whose parent element is `parent` (may be
    // null; it is also RunCommand's element argument), RunCommand, then the parameter's
    // execution result and result text and the error records of the run. An empty name
    // runs nothing (status 0, as RunCommand).
    RunResult Run(const CString& name, IQvNYXUIElement* parent, const CUIElementList& elements);
    RunResult Run(std::string_view utf8Name, IQvNYXUIElement* parent, const CUIElementList& elements);

    // AddCommandFile, CheckEnable and RunCommand with a UTF-8 path or command name, converted
    // once to wide text (as Run's UTF-8 form above); the answers and the log are those of the
    // wide calls. Bytes that are not well-formed UTF-8
    // name nothing: E_INVALIDARG, and nothing else happens (`result` keeps its value; Run
    // gives the status E_INVALIDARG).
    HRESULT AddCommandFile(std::string_view utf8Path);
    HRESULT CheckEnable(std::string_view utf8Name, const CUIElementList& elements, int& result);
    HRESULT CheckEnable(std::string_view utf8Name, CComPtr<IQvNYXUIElement> parent, const CUIElementList& elements,
                        int& result);
    HRESULT RunCommand(std::string_view utf8Name, IQvNYXUIElement* element, IQvCmdParameter* pParameter);
    // ---- enable refresh and reasons ------------------------------------------------------
    // The enable state of each of `names` for one selection (`parent` may be null), in the
    // order asked: per command exactly the answer, the status and the log lines of
    // CheckEnable for it alone, except that an exception of a block (CNYXException) becomes
    // that command's status (and reason) and the refresh goes on with the next command.
    // Within the call, a block's evaluation for one element is shared by every command and
    // nested reference that reaches it, wherever a check of its own would give the same
    // answer within the nesting limits; a failing evaluation is not shared, so each command
    // that reaches it logs its lines as its own check would. With `withReasons`, each
    // answer carries its one-line reason (CEnableReason) from the same pass.
    CEnableRefresh RefreshEnable(const std::vector<std::wstring>& names, CComPtr<IQvNYXUIElement> parent,
                                 const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements,
                                 bool withReasons = false);
    // The same with UTF-8 names: each is looked up by its bytes (as the file declares it) and
    // converted once, for the answer's `command`. Bytes that are not well-formed UTF-8 name
    // nothing, as in the other UTF-8 calls: that command's answer is undecided with the status
    // E_INVALIDARG (its reason CEnableReason::CauseLookupFailed), nothing is evaluated or
    // logged for it, and `command` holds the bytes with each malformed sequence as U+FFFD.
    CEnableRefresh RefreshEnable(const std::vector<std::string_view>& utf8Names, CComPtr<IQvNYXUIElement> parent,
                                 const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements,
                                 bool withReasons = false);
    // The refresh for a host that refreshes the same commands again and again (a menu or a
    // toolbar on every selection change): the answers of RefreshEnable for the plan's names
    // (see CEnableRefreshPlan) into `refresh`, which the caller keeps from one refresh to the
    // next: each command's name is written when it is not the plan's already, and only the
    // answers, statuses and reasons change. The plan's commands are looked up at its first
    // refresh and again after the registry changed; in between, a refresh looks none of them
    // (nor the blocks they nest) up again.
    void RefreshEnable(CEnableRefreshPlan& plan, CComPtr<IQvNYXUIElement> parent,
                       const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, CEnableRefresh& refresh,
                       bool withReasons = false);
    // The same for every registered command, in ascending name order.
    CEnableRefresh RefreshAllEnable(CComPtr<IQvNYXUIElement> parent,
                                    const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements,
                                    bool withReasons = false);
    // CheckEnable with its one-line reason in `reason`, recorded in the same pass. `result`
    // and the log are those of CheckEnable; an exception of a block does not leave the call
    // but is the reason (CEnableReason::CauseRaised, the result left as the caller set it).
    HRESULT CheckEnable(const CString& name, CComPtr<IQvNYXUIElement> parent,
                        const std::list<CAdapt<CComPtr<IQvNYXUIElement>>>& elements, int& result,
                        CEnableReason& reason);

    // ---- live reload ----------------------------------------------------------------------
    //
    // Watches both enable-block folders (GetEnableBlockFolders, also one that does not exist
    // yet) and every command file merged into the registry so far or later, by any engine
    // sharing it, and makes the registry the picture of those files (CNYXUICommands::
    // StartLive): every file is read again, and one that discovery or a merge left out because
    // it could not be read or parsed is loaded when it can be now. `initial` (generation 0)
    // lists the files refused. A change is applied once no event for it has come for
    // `settleTime`. S_OK; otherwise the status of the watch that could not be made or armed
    // (the limits of inotify instances, watches or descriptors), and nothing is watched. A
    // watch running already is stopped first.
    HRESULT StartWatch(CWatchReport& initial, std::chrono::milliseconds settleTime = std::chrono::milliseconds(100));
    HRESULT StartWatch(std::chrono::milliseconds settleTime = std::chrono::milliseconds(100));
    // Stops watching; the registry keeps what it holds. Nothing happens when not watching.
    void StopWatch() noexcept;
    // The descriptor for the host's loop: readable (POLLIN / EPOLLIN) when DispatchWatch has
    // work; -1 when not watching. Owned by the watch.
    int GetWatchDescriptor() const noexcept;
    // Applies, without blocking, the changes that have settled, on the caller's thread: after
    // it the registry holds what a new engine would build from the files (see StartWatch),
    // except that a file that cannot be read or parsed keeps its last good content and is
    // reported. Between two dispatches the registry does not change. Not watching: an empty
    // report.
    CWatchReport DispatchWatch();
    // Waits up to `timeout` for changes to settle, then applies them as DispatchWatch does; a
    // report without files when none settled in time.
    CWatchReport WaitAndDispatchWatch(std::chrono::milliseconds timeout);

private:
    // The registry, made empty on first use.
    CNYXUICommands* GetCommand();
    // Loads every file of the application, then the system enable-block folder; 0 or the
    // first failing status.
    [[nodiscard]] HRESULT InitEnableBlock();
    // The application enable-block folder into `path`; always 0.
    [[nodiscard]] static HRESULT GetApplicationUICfgPath(CString& path);

    std::shared_ptr<CNYXUICommands> m_pCommands;
    // The watch this engine started; null when it does not watch.
    std::unique_ptr<CEngineWatch> m_pWatch;
};
