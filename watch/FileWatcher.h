// CFileWatcher: watches files and folders through inotify and reports, once they have
// settled, the files whose content changed, appeared or went away.
//
// Invariant: the watcher has no thread. Its descriptor (Descriptor()) becomes readable when
// there are events to read or a settle time has run out; Dispatch() then reads them on the
// caller's thread and returns what has settled. One watcher is used from one thread at a time.
//
// What is watched: the parent folders of the paths, never the files, so that a file replaced
// by a rename, rewritten in place, removed and made again, or reached through a link that is
// pointed elsewhere is all seen; every link on a path has its own folder watched too, so a
// folder swapped by one link change is seen, and a path that does not exist yet is watched at
// its nearest existing folder and followed as it appears. A folder target also watches itself
// and every subfolder of its listing (CFolderListing). A file's picture is its fingerprint
// (CContentFingerprint); a change is reported once no event for it has come for the settle
// time, and only when the bytes differ from the last picture (a file written back to what it
// was, or only touched, is not reported). An overflow of the kernel's event queue makes every
// target be listed and read again, its bytes compared; those reads raise no events the
// watcher listens to, so they report nothing themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/StatusCodes.h"
#include "platform/UniqueFd.h"
#include "watch/ContentFingerprint.h"
#include "watch/FileChange.h"

struct SFileWatcherSettings {
    // How long a file must stay without events before its change is reported.
    std::chrono::milliseconds settleTime{100};
};

class CFileWatcher {
public:
    using Clock = std::chrono::steady_clock;

    // Makes a watcher: S_OK, or the status of the failing system call (the limit of inotify
    // instances or of descriptors reached); `watcher` is left empty on failure.
    static HRESULT Create(const SFileWatcherSettings& settings, std::unique_ptr<CFileWatcher>& watcher);
    ~CFileWatcher();
    CFileWatcher(const CFileWatcher&) = delete;
    CFileWatcher& operator=(const CFileWatcher&) = delete;

    // Watches the file at `path` (a relative path is taken against the current folder now).
    // The file need not exist. Its current content is the picture later changes are measured
    // against; nothing is reported for it. E_INVALIDARG for an empty path or one holding a
    // NUL, or the status of a watch that cannot be armed (the limit of watches reached).
    HRESULT AddFile(const std::wstring& path, WatchTargetId& id);
    // Watches the files that the folder at `path` lists, with its subfolders (the listing of
    // enable-block discovery); the folder need not exist. Each listed file is reported on its
    // own, as SFileChange tells. Errors as AddFile.
    HRESULT AddFolder(const std::wstring& path, WatchTargetId& id);
    // Stops watching a target; its pending changes are dropped. False for an unknown id.
    bool Remove(WatchTargetId id);

    // The descriptor for the host's loop: readable (POLLIN / EPOLLIN) when Dispatch has work.
    // Owned by the watcher; valid for its life.
    int Descriptor() const noexcept { return m_epoll.Get(); }
    // Reads the pending events without blocking and returns the changes that have settled, in
    // the order the targets were added and, within a folder, in its listing's order.
    std::vector<SFileChange> Dispatch();
    // Waits up to `timeout` for changes to settle and returns them (Dispatch in a loop); empty
    // when none settled in time.
    std::vector<SFileChange> WaitAndDispatch(std::chrono::milliseconds timeout);
    // Whether some event has not settled yet (a later Dispatch will look at it).
    bool HasPending() const noexcept;

    // The watcher's picture of a target: the files it holds, in listing order, with their
    // paths as SFileChange gives them. Empty for an unknown id or a target without files.
    std::vector<std::pair<std::wstring, CContentFingerprint>> KnownFiles(WatchTargetId id) const;
    // A number that changes whenever the files of some target may have come or gone (a file
    // appeared or went away, a folder was listed again, a target was added or removed), so
    // that a caller can keep what it made of KnownFiles until it changes.
    std::uint64_t KnownFilesVersion() const noexcept { return m_knownFilesVersion; }

    // For tests: throws away the events the kernel holds, as a queue overflow loses them, and
    // then handles the overflow as if the kernel had reported one.
    void SimulateOverflow();

private:
    struct STarget;
    struct SWatch {
        int references = 0;
        // Removed by the kernel (the folder went away); never removed again.
        bool gone = false;
    };

    // Per watch, the targets that use it: all of them, by the names that matter to each there
    // (its path's entries, the entries of its listed links), and those listing the folder.
    struct SWatchUsers {
        std::set<WatchTargetId> all;
        std::map<std::string, std::set<WatchTargetId>> byName;
        std::set<WatchTargetId> listing;
    };

    explicit CFileWatcher(const SFileWatcherSettings& settings);
    // Adds the target's uses of its watches to m_watchUsers, or takes them out.
    void IndexUsers(const STarget& target, bool add);
    HRESULT Add(const std::wstring& path, bool folder, WatchTargetId& id);
    void ReadEvents();
    void HandleEvent(int wd, std::uint32_t mask, const std::string& name, Clock::time_point now);
    void HandleOverflow(Clock::time_point now);
    void Settle(STarget& target, Clock::time_point now, std::vector<SFileChange>& changes);
    HRESULT Rescan(STarget& target, std::vector<SFileChange>& changes);
    void RescanFile(STarget& target, const std::string& relativePath, std::vector<SFileChange>& changes);
    // Reports the file when its content differs; `content` (the bytes of `after`, may be
    // null) goes with the change.
    void Compare(const STarget& target, const std::string& relativePath, const CContentFingerprint* before,
                 const CContentFingerprint* after, std::vector<SFileChange>& changes,
                 std::shared_ptr<const std::string> content = nullptr) const;
    // Adds (or finds) the watch of `folder`: 0 or the errno of the failure.
    int Arm(const std::string& folder, int& wd);
    void Release(int wd);
    void ArmTimer();
    std::wstring ReportedPath(const STarget& target, const std::string& relativePath) const;

    SFileWatcherSettings m_settings;
    CUniqueFd m_inotify;
    CUniqueFd m_timer;
    CUniqueFd m_epoll;
    std::map<WatchTargetId, std::unique_ptr<STarget>> m_targets;
    // The targets with an event or a listing pending (every one that has either is here).
    std::set<WatchTargetId> m_busy;
    std::map<int, SWatch> m_watches;
    // An event is handed only to the targets it can concern, not to every target.
    std::unordered_map<int, SWatchUsers> m_watchUsers;
    WatchTargetId m_nextId = 1;
    std::vector<char> m_eventBuffer;
    std::string m_readContent;  // the bytes of the file read last
    std::uint64_t m_knownFilesVersion = 0;
};
