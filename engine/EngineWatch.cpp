// CEngineWatch: arming the watch, turning the watcher's settled changes into one reload of the
// registry, and the report of what it applied and what to check again.
#include "engine/EngineWatch.h"

#include <algorithm>
#include <map>

#include "config/RecheckIndex.h"

HRESULT CEngineWatch::Start(const std::shared_ptr<CNYXUICommands>& registry,
                            const std::vector<std::wstring>& blockFolders, std::chrono::milliseconds settleTime,
                            std::unique_ptr<CEngineWatch>& watch, CWatchReport& initial)
{
    std::unique_ptr<CEngineWatch> made(new CEngineWatch());
    made->m_registry = registry;
    SFileWatcherSettings settings;
    settings.settleTime = settleTime;
    HRESULT hr = CFileWatcher::Create(settings, made->m_watcher);
    if (FAILED(hr)) return hr;
    // The watches are armed before anything is read, so that no change after the reads is
    // missed.
    for (const std::wstring& folder : blockFolders) {
        WatchTargetId id = 0;
        hr = made->m_watcher->AddFolder(folder, id);
        if (FAILED(hr)) return hr;
        made->m_vecFolders.push_back(id);
    }
    for (const std::wstring& path : registry->GetCommandFiles()) {
        WatchTargetId id = 0;
        hr = made->m_watcher->AddFile(path, id);
        if (FAILED(hr)) return hr;
        made->m_vecCommandFiles.push_back(path);
    }
    CRegistryChange change;
    registry->StartLive(made->BlockFiles(), change);
    made->m_bLive = true;
    CEngineWatch* self = made.get();
    registry->SetMergeListener(self, [self](const std::wstring& path) { self->WatchCommandFile(path); });
    initial = CWatchReport();
    for (CRegistryFileResult& file : change.files)
        initial.files.push_back({std::move(file.path), EFileChangeKind::Modified, file.status, std::move(file.reason)});
    initial.warnings = registry->GetLoadWarnings();
    watch = std::move(made);
    return S_OK;
}

CEngineWatch::~CEngineWatch()
{
    if (!m_bLive) return;
    m_registry->SetMergeListener(this, nullptr);
    m_registry->StopLive();
}

void CEngineWatch::WatchCommandFile(const std::wstring& path)
{
    if (std::find(m_vecCommandFiles.begin(), m_vecCommandFiles.end(), path) != m_vecCommandFiles.end()) return;
    WatchTargetId id = 0;
    // A watch that cannot be armed (the limit of watches reached) leaves the file as merged,
    // unwatched; the merge itself succeeded.
    if (FAILED(m_watcher->AddFile(path, id))) return;
    m_vecCommandFiles.push_back(path);
}

const std::vector<std::wstring>& CEngineWatch::BlockFiles()
{
    const std::uint64_t version = m_watcher->KnownFilesVersion();
    if (m_bBlockFilesMade && version == m_uBlockFilesVersion) return m_vecBlockFiles;
    std::vector<std::wstring> files;
    for (const WatchTargetId folder : m_vecFolders)
        for (auto& file : m_watcher->KnownFiles(folder)) files.push_back(std::move(file.first));
    m_vecBlockFiles.swap(files);
    m_uBlockFilesVersion = version;
    m_bBlockFilesMade = true;
    return m_vecBlockFiles;
}

CWatchReport CEngineWatch::Apply(const std::vector<SFileChange>& changes)
{
    CWatchReport report;
    report.generation = m_uGeneration;
    if (changes.empty()) {
        report.warnings = m_registry->GetLoadWarnings();
        return report;
    }
    std::map<std::wstring, EFileChangeKind> kinds;
    std::vector<std::wstring> paths;
    std::vector<std::shared_ptr<const std::string>> contents;
    for (const SFileChange& change : changes) {
        kinds[change.path] = change.kind;
        paths.push_back(change.path);
        contents.push_back(change.content);
    }
    const std::vector<std::wstring>& blockFiles = BlockFiles();
    CRegistryChange change;
    // The registry parses the bytes the watcher read to tell the change, not the files again.
    m_registry->Reload(blockFiles, paths, contents, change);

    bool applied = false;
    for (CRegistryFileResult& file : change.files) {
        CWatchFileReport entry;
        const auto kind = kinds.find(file.path);
        if (kind != kinds.end())
            entry.change = kind->second;
        else  // a block file listed or no longer listed without an event of its own
            entry.change = std::find(blockFiles.begin(), blockFiles.end(), file.path) != blockFiles.end()
                               ? EFileChangeKind::Created
                               : EFileChangeKind::Deleted;
        entry.path = std::move(file.path);
        entry.status = file.status;
        entry.reason = std::move(file.reason);
        if (SUCCEEDED(entry.status)) applied = true;
        report.files.push_back(std::move(entry));
    }
    if (applied) report.generation = ++m_uGeneration;
    report.commands = std::move(change.commands);
    report.blocks = std::move(change.blocks);
    // A command whose definition changed, and every command whose block reaches a block that
    // changed: the index of the registry after the change finds the latter through the blocks
    // that stayed as they were.
    report.recheck = report.commands;
    if (!report.blocks.empty()) {
        const std::vector<std::wstring> reached = CRecheckIndex::Of(*m_registry).AffectedByBlocks(report.blocks);
        report.recheck.insert(report.recheck.end(), reached.begin(), reached.end());
        std::sort(report.recheck.begin(), report.recheck.end());
        report.recheck.erase(std::unique(report.recheck.begin(), report.recheck.end()), report.recheck.end());
    }
    report.warnings = m_registry->GetLoadWarnings();
    return report;
}
