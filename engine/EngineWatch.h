// CEngineWatch: an engine's watch over the files of its registry: the file watcher over both
// enable-block folders and every command file, and the dispatch that reloads the registry.
//
// Invariant: while it exists the registry is live (CNYXUICommands::StartLive) and every
// command file the registry records is watched, also one merged later by any engine sharing
// the registry. It has no thread: the registry changes only inside Dispatch, on the caller's
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/NYXUICommands.h"
#include "engine/WatchReport.h"
#include "platform/StatusCodes.h"
#include "watch/FileWatcher.h"

class CEngineWatch {
public:
    // Watches `blockFolders` and the registry's command files, then makes the registry live
    // over the files the watch sees; `initial` is the report of generation 0. S_OK, or the
    // status of the watcher that could not be made or armed (nothing is left watching then).
    static HRESULT Start(const std::shared_ptr<CNYXUICommands>& registry, const std::vector<std::wstring>& blockFolders,
                         std::chrono::milliseconds settleTime, std::unique_ptr<CEngineWatch>& watch,
                         CWatchReport& initial);
    ~CEngineWatch();
    CEngineWatch(const CEngineWatch&) = delete;
    CEngineWatch& operator=(const CEngineWatch&) = delete;

    int Descriptor() const noexcept { return m_watcher->Descriptor(); }
    CWatchReport Dispatch() { return Apply(m_watcher->Dispatch()); }
    CWatchReport WaitAndDispatch(std::chrono::milliseconds timeout) { return Apply(m_watcher->WaitAndDispatch(timeout)); }
    // For tests: the watcher's overflow path (CFileWatcher::SimulateOverflow).
    void SimulateOverflow() { m_watcher->SimulateOverflow(); }

private:
    CEngineWatch() = default;
    // Reloads the files of `changes` and reports it.
    CWatchReport Apply(const std::vector<SFileChange>& changes);
    // The enable-block files the folders list now, in listing order (made again only when
    // the watcher's files may have come or gone since they were last made).
    const std::vector<std::wstring>& BlockFiles();
    void WatchCommandFile(const std::wstring& path);

    std::shared_ptr<CNYXUICommands> m_registry;
    std::unique_ptr<CFileWatcher> m_watcher;
    std::vector<WatchTargetId> m_vecFolders;
    std::vector<std::wstring> m_vecCommandFiles;  // watched
    std::vector<std::wstring> m_vecBlockFiles;    // BlockFiles as made last
    std::uint64_t m_uBlockFilesVersion = 0;       // the watcher's KnownFilesVersion then
    bool m_bBlockFilesMade = false;
    unsigned long long m_uGeneration = 0;
    bool m_bLive = false;
};
