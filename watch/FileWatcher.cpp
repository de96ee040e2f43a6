// CFileWatcher: inotify on the folders that decide each target, a timer for the settle
// deadlines, both behind one epoll descriptor; targets are listed and read again when their
// events have settled.
//
// Invariant: every watch descriptor a target uses is counted once for it in m_watches, and a
// descriptor no target uses is removed from the kernel's set at once; so the watches held
// are always those of the current resolution and listing of the targets.
#include "watch/FileWatcher.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "platform/ErrnoStatus.h"
#include "platform/TextConvert.h"
#include "watch/FolderListing.h"
#include "watch/ResolvedPath.h"

namespace {

// Everything that changes a folder's entries or a file's bytes or status. Opening, reading and
// closing without writing (IN_OPEN, IN_ACCESS, IN_CLOSE_NOWRITE) are left out, so the
// watcher's own reads raise nothing it hears.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                     IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                     IN_DONT_FOLLOW;
// Events that tell the watched folder itself went away, moved or stopped being watched.
constexpr std::uint32_t kSelfMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// Times a rescan resolves and arms again when the path changes under it, before it waits for
// the events of that change instead.
constexpr int kRescanAttempts = 3;
// The wait before a target whose watches cannot be armed is tried again.
constexpr std::chrono::milliseconds kRetryAfterFailure{1000};
constexpr std::size_t kEventBufferSize = 64 * 1024;

// The path of a resolution's entry: its folder and its name.
std::string JoinedPath(const CResolvedPath::Entry& entry)
{
    return entry.first.back() == '/' ? entry.first + entry.second : entry.first + "/" + entry.second;
}

// The bytes read of a file, when they were kept.
std::shared_ptr<const std::string> ContentOf(const std::map<std::string, std::shared_ptr<const std::string>>& contents,
                                             const std::string& relativePath)
{
    const auto found = contents.find(relativePath);
    return found == contents.end() ? nullptr : found->second;
}

}  // namespace

struct CFileWatcher::STarget {
    WatchTargetId id = 0;
    bool folder = false;
    // The path as added, and as an absolute UTF-8 path.
    std::wstring path;
    std::string absolutePath;
    CResolvedPath resolved;
    // The folders of the resolution's entries (by watch) and the names that matter in each.
    std::map<int, std::set<std::string>> entryNames;
    // Folder targets: the folder and its listed subfolders (by watch), as paths below it.
    std::map<int, std::string> listedFolders;
    // Folder targets: listed files that are links, and the folders their resolution passes
    // (by watch), with the names there that decide each of them.
    std::set<std::string> linkedFiles;
    std::map<int, std::map<std::string, std::set<std::string>>> linkEntries;
    // File targets whose path leads to a file with no link at its own name: the watch of the
    // folder holding it, where an event on that name (the file written, replaced, removed)
    // needs only the file read again, not the path resolved again; -1 otherwise.
    int fileWatch = -1;
    // The picture: each file by its path below the folder ("" for a file target).
    std::map<std::string, CContentFingerprint, CFolderListing::SOrder> files;
    // A listing (and resolution) is due at rescanDeadline.
    bool rescanPending = false;
    Clock::time_point rescanDeadline;
    // Read every file's bytes at the next rescan, whatever its status says (after an overflow).
    bool rehashAll = false;
    // Files with events, by path below the folder, and when each settles.
    std::map<std::string, Clock::time_point, CFolderListing::SOrder> pendingFiles;
    // Its watches are in the watcher's index of their users (only while it is a target).
    bool indexed = false;

    bool HasWork() const noexcept { return rescanPending || !pendingFiles.empty(); }
    std::set<int> Watches() const
    {
        std::set<int> watches;
        for (const auto& entry : entryNames) watches.insert(entry.first);
        for (const auto& entry : listedFolders) watches.insert(entry.first);
        for (const auto& entry : linkEntries) watches.insert(entry.first);
        return watches;
    }
};

HRESULT CFileWatcher::Create(const SFileWatcherSettings& settings, std::unique_ptr<CFileWatcher>& watcher)
{
    watcher.reset();
    std::unique_ptr<CFileWatcher> made(new CFileWatcher(settings));
    made->m_inotify.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!made->m_inotify.IsValid()) return NyxStatusFromErrno(errno);
    made->m_timer.Reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!made->m_timer.IsValid()) return NyxStatusFromErrno(errno);
    made->m_epoll.Reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!made->m_epoll.IsValid()) return NyxStatusFromErrno(errno);
    for (const int fd : {made->m_inotify.Get(), made->m_timer.Get()}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(made->m_epoll.Get(), EPOLL_CTL_ADD, fd, &event) != 0) return NyxStatusFromErrno(errno);
    }
    watcher = std::move(made);
    return S_OK;
}

CFileWatcher::CFileWatcher(const SFileWatcherSettings& settings) : m_settings(settings)
{
    if (m_settings.settleTime.count() < 0) m_settings.settleTime = std::chrono::milliseconds(0);
}

CFileWatcher::~CFileWatcher() = default;

HRESULT CFileWatcher::AddFile(const std::wstring& path, WatchTargetId& id) { return Add(path, false, id); }

HRESULT CFileWatcher::AddFolder(const std::wstring& path, WatchTargetId& id) { return Add(path, true, id); }

HRESULT CFileWatcher::Add(const std::wstring& path, bool folder, WatchTargetId& id)
{
    id = 0;
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return E_INVALIDARG;
    auto target = std::make_unique<STarget>();
    target->id = m_nextId;
    target->folder = folder;
    target->path = path;
    target->absolutePath = CResolvedPath::MakeAbsolute(WideToUtf8(path));
    // The first picture is the baseline: what it finds is not reported.
    std::vector<SFileChange> baseline;
    const HRESULT hr = Rescan(*target, baseline);
    if (FAILED(hr)) {
        for (const int wd : target->Watches()) Release(wd);
        return hr;
    }
    if (hr == S_FALSE) {
        target->rescanPending = true;
        target->rescanDeadline = Clock::now() + m_settings.settleTime;
    }
    id = m_nextId++;
    if (target->HasWork()) m_busy.insert(id);
    IndexUsers(*target, true);
    target->indexed = true;
    m_targets.emplace(id, std::move(target));
    ++m_knownFilesVersion;
    ReadEvents();
    ArmTimer();
    return S_OK;
}

bool CFileWatcher::Remove(WatchTargetId id)
{
    const auto found = m_targets.find(id);
    if (found == m_targets.end()) return false;
    for (const int wd : found->second->Watches()) Release(wd);
    IndexUsers(*found->second, false);
    m_targets.erase(found);
    ++m_knownFilesVersion;
    m_busy.erase(id);
    ReadEvents();
    ArmTimer();
    return true;
}

int CFileWatcher::Arm(const std::string& folder, int& wd)
{
    wd = ::inotify_add_watch(m_inotify.Get(), folder.c_str(), kWatchMask);
    if (wd < 0) return errno;
    // The same folder (inode) gives the same descriptor: one entry, counted per target.
    SWatch& watch = m_watches[wd];
    watch.gone = false;
    return 0;
}

void CFileWatcher::Release(int wd)
{
    const auto found = m_watches.find(wd);
    if (found == m_watches.end()) return;
    if (--found->second.references > 0) return;
    if (!found->second.gone) (void)::inotify_rm_watch(m_inotify.Get(), wd);
    m_watches.erase(found);
}

std::wstring CFileWatcher::ReportedPath(const STarget& target, const std::string& relativePath) const
{
    if (!target.folder) return target.path;
    std::wstring path = target.path;
    if (path.back() != L'/') path += L'/';
    path += Utf8ToWide(relativePath);
    return path;
}

void CFileWatcher::Compare(const STarget& target, const std::string& relativePath, const CContentFingerprint* before,
                           const CContentFingerprint* after, std::vector<SFileChange>& changes,
                           std::shared_ptr<const std::string> content) const
{
    if (before == nullptr && after == nullptr) return;
    EFileChangeKind kind = EFileChangeKind::Modified;
    if (before == nullptr) {
        kind = EFileChangeKind::Created;
    } else if (after == nullptr) {
        kind = EFileChangeKind::Deleted;
    } else if (before->SameContent(*after)) {
        return;
    }
    changes.push_back({target.id, ReportedPath(target, relativePath), kind, after ? std::move(content) : nullptr});
}

HRESULT CFileWatcher::Rescan(STarget& target, std::vector<SFileChange>& changes)
{
    std::map<int, std::set<std::string>> entryNames;
    std::map<int, std::string> listedFolders;
    std::set<std::string> linkedFiles;
    std::map<int, std::map<std::string, std::set<std::string>>> linkEntries;
    std::vector<CFolderListing::SListedFile> listed;
    CResolvedPath resolved;
    int fileWatch = -1;
    HRESULT failure = S_OK;
    bool settled = false;
    for (int attempt = 0; attempt < kRescanAttempts && !settled && SUCCEEDED(failure); ++attempt) {
        entryNames.clear();
        listedFolders.clear();
        linkedFiles.clear();
        linkEntries.clear();
        listed.clear();
        bool raced = false;
        // The watches go on before anything is read, so that a change after the read raises
        // an event, and one before it is in what the read finds.
        resolved = CResolvedPath::Resolve(target.absolutePath);
        fileWatch = -1;
        for (const CResolvedPath::Entry& entry : resolved.Entries()) {
            int wd = -1;
            const int error = Arm(entry.first, wd);
            if (error == 0) {
                entryNames[wd].insert(entry.second);
                if (&entry == &resolved.Entries().back() && !target.folder && resolved.Exists() &&
                    resolved.Target() == JoinedPath(entry))
                    fileWatch = wd;
            } else if (error == ENOENT || error == ENOTDIR) {
                raced = true;  // the folder went away meanwhile
            } else {
                failure = NyxStatusFromErrno(error);
            }
        }
        if (target.folder && resolved.Exists() && SUCCEEDED(failure)) {
            (void)CFolderListing::List(
                resolved.Target(),
                [&](const std::string& folder, const std::string& relativeFolder) {
                    int wd = -1;
                    const int error = Arm(folder, wd);
                    if (error == 0) {
                        listedFolders[wd] = relativeFolder;
                    } else if (error == ENOENT || error == ENOTDIR) {
                        raced = true;
                    } else if (error != EACCES) {
                        // A folder that cannot be read lists nothing and needs no watch; any
                        // other failure (the limit of watches) leaves the target unwatched.
                        failure = NyxStatusFromErrno(error);
                    }
                },
                listed);
            // A listed link to a file elsewhere changes with that file: the folders of its
            // resolution are watched for it too (those inside the listing already are).
            for (const CFolderListing::SListedFile& file : listed) {
                const std::string path = resolved.Target() + "/" + file.relativePath;
                struct stat linkStatus {};
                if (::lstat(path.c_str(), &linkStatus) != 0 || !S_ISLNK(linkStatus.st_mode)) continue;
                linkedFiles.insert(file.relativePath);
                const CResolvedPath linked = CResolvedPath::Resolve(path);
                for (std::size_t at = 1; at < linked.Entries().size() && SUCCEEDED(failure); ++at) {
                    const CResolvedPath::Entry& entry = linked.Entries()[at];
                    int wd = -1;
                    const int error = Arm(entry.first, wd);
                    if (error == 0) {
                        linkEntries[wd][entry.second].insert(file.relativePath);
                    } else if (error != ENOENT && error != ENOTDIR && error != EACCES) {
                        failure = NyxStatusFromErrno(error);
                    }
                }
            }
        }
        settled = !raced && CResolvedPath::Resolve(target.absolutePath) == resolved;
    }

    // Count the new watches for the target, then let go of the old ones (in this order, so
    // that a folder kept is never removed in between).
    const std::set<int> before = target.Watches();
    if (target.indexed) IndexUsers(target, false);
    target.entryNames = std::move(entryNames);
    target.listedFolders = std::move(listedFolders);
    target.linkedFiles = std::move(linkedFiles);
    target.linkEntries = std::move(linkEntries);
    if (target.indexed) IndexUsers(target, true);
    target.resolved = resolved;
    target.fileWatch = fileWatch;
    const std::set<int> after = target.Watches();
    for (const int wd : after)
        if (before.count(wd) == 0) ++m_watches[wd].references;
    for (const int wd : before)
        if (after.count(wd) == 0) Release(wd);
    // Descriptors armed in an attempt that was then given up hold no reference.
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->second.references == 0) {
            if (!it->second.gone) (void)::inotify_rm_watch(m_inotify.Get(), it->first);
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
    if (FAILED(failure)) return failure;

    // The new picture. A file with an event that has not settled keeps its old picture (or
    // stays out) until it settles.
    const Clock::time_point now = Clock::now();
    std::map<std::string, CContentFingerprint, CFolderListing::SOrder> files;
    // The bytes of the files read whose content differs from the old picture, for their changes.
    std::map<std::string, std::shared_ptr<const std::string>> contents;
    const auto take = [&](const std::string& relativePath, const std::string& path) {
        CContentFingerprint fingerprint;
        if (CContentFingerprint::Take(path, m_readContent, fingerprint) != CContentFingerprint::EPresence::File) return;
        const auto old = target.files.find(relativePath);
        if (fingerprint.Readable() && (old == target.files.end() || !old->second.SameContent(fingerprint)))
            contents.emplace(relativePath, std::make_shared<const std::string>(std::move(m_readContent)));
        files.emplace(relativePath, fingerprint);
    };
    if (!target.folder) {
        if (resolved.Exists()) take(std::string(), resolved.Target());
    } else {
        for (const CFolderListing::SListedFile& file : listed) {
            const auto pending = target.pendingFiles.find(file.relativePath);
            const auto old = target.files.find(file.relativePath);
            if (pending != target.pendingFiles.end() && pending->second > now) {
                if (old != target.files.end()) files.emplace(old->first, old->second);
                continue;
            }
            if (old != target.files.end() && !target.rehashAll && pending == target.pendingFiles.end() &&
                old->second.SameIdentity(file.status)) {
                files.emplace(old->first, old->second);
                continue;
            }
            take(file.relativePath, resolved.Target() + "/" + file.relativePath);
        }
        // Files gone from the listing while their events have not settled stay as they were.
        for (const auto& old : target.files) {
            const auto pending = target.pendingFiles.find(old.first);
            if (pending != target.pendingFiles.end() && pending->second > now) files.emplace(old.first, old.second);
        }
    }
    for (auto it = target.pendingFiles.begin(); it != target.pendingFiles.end();)
        it = it->second <= now ? target.pendingFiles.erase(it) : std::next(it);

    // Both pictures in listing order, merged.
    auto oldIt = target.files.begin();
    auto newIt = files.begin();
    const CFolderListing::SOrder order;
    while (oldIt != target.files.end() || newIt != files.end()) {
        if (newIt == files.end() || (oldIt != target.files.end() && order(oldIt->first, newIt->first))) {
            Compare(target, oldIt->first, &oldIt->second, nullptr, changes);
            ++oldIt;
        } else if (oldIt == target.files.end() || order(newIt->first, oldIt->first)) {
            Compare(target, newIt->first, nullptr, &newIt->second, changes, ContentOf(contents, newIt->first));
            ++newIt;
        } else {
            Compare(target, newIt->first, &oldIt->second, &newIt->second, changes, ContentOf(contents, newIt->first));
            ++oldIt;
            ++newIt;
        }
    }
    target.files = std::move(files);
    ++m_knownFilesVersion;
    target.rehashAll = false;
    return settled ? S_OK : S_FALSE;
}

void CFileWatcher::RescanFile(STarget& target, const std::string& relativePath, std::vector<SFileChange>& changes)
{
    // A link (before or now) may point elsewhere: the whole target is resolved and listed
    // again, which also watches where the link leads now.
    const std::string path = target.folder ? target.resolved.Target() + "/" + relativePath : target.resolved.Target();
    CContentFingerprint fingerprint;
    CContentFingerprint::EPresence presence = CContentFingerprint::EPresence::Absent;
    if (target.linkedFiles.count(relativePath) > 0) {
        presence = CContentFingerprint::EPresence::Link;
    } else if (target.resolved.Exists()) {
        // The open itself tells a link at the file's own name, without a status taken first.
        presence = CContentFingerprint::TakeUnlessLink(path, m_readContent, fingerprint);
    } else {
        struct stat linkStatus {};
        if (::lstat(path.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode))
            presence = CContentFingerprint::EPresence::Link;
    }
    if (presence == CContentFingerprint::EPresence::Link) {
        target.rescanPending = true;
        target.rescanDeadline = Clock::time_point::min();
        return;
    }
    const bool present = presence == CContentFingerprint::EPresence::File;
    const auto old = target.files.find(relativePath);
    std::shared_ptr<const std::string> content;
    if (present && fingerprint.Readable() && (old == target.files.end() || !old->second.SameContent(fingerprint)))
        content = std::make_shared<const std::string>(std::move(m_readContent));
    Compare(target, relativePath, old == target.files.end() ? nullptr : &old->second, present ? &fingerprint : nullptr,
            changes, std::move(content));
    if (present) {
        if (old == target.files.end()) ++m_knownFilesVersion;
        target.files[relativePath] = fingerprint;
    } else if (old != target.files.end()) {
        target.files.erase(old);
        ++m_knownFilesVersion;
    }
}

void CFileWatcher::IndexUsers(const STarget& target, bool add)
{
    const auto index = [&](int wd) -> SWatchUsers& {
        SWatchUsers& users = m_watchUsers[wd];
        if (add) users.all.insert(target.id);
        else users.all.erase(target.id);
        return users;
    };
    const auto indexName = [&](SWatchUsers& users, const std::string& name) {
        if (add) {
            users.byName[name].insert(target.id);
            return;
        }
        const auto found = users.byName.find(name);
        if (found == users.byName.end()) return;
        found->second.erase(target.id);
        if (found->second.empty()) users.byName.erase(found);
    };
    for (const auto& entry : target.entryNames) {
        SWatchUsers& users = index(entry.first);
        for (const std::string& name : entry.second) indexName(users, name);
    }
    for (const auto& entry : target.listedFolders) {
        SWatchUsers& users = index(entry.first);
        if (add) users.listing.insert(target.id);
        else users.listing.erase(target.id);
    }
    for (const auto& entry : target.linkEntries) {
        SWatchUsers& users = index(entry.first);
        for (const auto& name : entry.second) indexName(users, name.first);
    }
    if (add) return;
    for (const int wd : target.Watches()) {
        const auto found = m_watchUsers.find(wd);
        if (found != m_watchUsers.end() && found->second.all.empty()) m_watchUsers.erase(found);
    }
}

void CFileWatcher::HandleEvent(int wd, std::uint32_t mask, const std::string& name, Clock::time_point now)
{
    if ((mask & IN_IGNORED) != 0) {
        const auto found = m_watches.find(wd);
        if (found != m_watches.end()) found->second.gone = true;
    }
    const auto users = m_watchUsers.find(wd);
    if (users == m_watchUsers.end()) return;
    // The targets the event can concern: for an event on the folder itself, every one that
    // watches it; otherwise those for which the name matters there and those that list the
    // folder (an event does nothing to the others).
    std::vector<WatchTargetId> concerned;
    if ((mask & kSelfMask) != 0 || name.empty()) {
        concerned.assign(users->second.all.begin(), users->second.all.end());
    } else {
        const auto named = users->second.byName.find(name);
        if (named != users->second.byName.end()) concerned.assign(named->second.begin(), named->second.end());
        concerned.insert(concerned.end(), users->second.listing.begin(), users->second.listing.end());
        std::sort(concerned.begin(), concerned.end());
        concerned.erase(std::unique(concerned.begin(), concerned.end()), concerned.end());
    }
    const Clock::time_point deadline = now + m_settings.settleTime;
    for (const WatchTargetId id : concerned) {
        const auto entry = m_targets.find(id);
        if (entry == m_targets.end()) continue;
        STarget& target = *entry->second;
        // The folder itself changed (went away, moved, its access changed): resolve again.
        bool rescan = (mask & kSelfMask) != 0 || name.empty();
        const auto names = target.entryNames.find(wd);
        if (!rescan && names != target.entryNames.end() && names->second.count(name) > 0) {
            // The file itself changed, or its name now holds something else (which reading it
            // again finds out): read again once settled. Any other entry of the path: resolve
            // the path again.
            if (wd == target.fileWatch && name == target.resolved.Entries().back().second && (mask & IN_ISDIR) == 0)
                target.pendingFiles[std::string()] = deadline;
            else
                rescan = true;
        }
        const auto listed = target.listedFolders.find(wd);
        if (!rescan && listed != target.listedFolders.end()) {
            if ((mask & IN_ISDIR) != 0) {
                rescan = true;  // a subfolder came, went or moved: list again
            } else if (CFolderListing::ListableName(name)) {
                target.pendingFiles[listed->second.empty() ? name : listed->second + "/" + name] = deadline;
            }
        }
        const auto links = target.linkEntries.find(wd);
        if (!rescan && links != target.linkEntries.end()) {
            const auto linkedBy = links->second.find(name);
            if (linkedBy != links->second.end())
                for (const std::string& relativePath : linkedBy->second) target.pendingFiles[relativePath] = deadline;
        }
        if (rescan) {
            target.rescanPending = true;
            target.rescanDeadline = deadline;
        }
        if (target.HasWork()) m_busy.insert(id);
    }
}

void CFileWatcher::HandleOverflow(Clock::time_point now)
{
    // Events were lost: every target is listed and every file read again, its bytes compared.
    for (auto& entry : m_targets) {
        m_busy.insert(entry.first);
        entry.second->rescanPending = true;
        entry.second->rescanDeadline = now + m_settings.settleTime;
        entry.second->rehashAll = true;
    }
}

void CFileWatcher::ReadEvents()
{
    if (m_eventBuffer.size() < kEventBufferSize) m_eventBuffer.resize(kEventBufferSize);
    for (;;) {
        const ssize_t got = ::read(m_inotify.Get(), m_eventBuffer.data(), m_eventBuffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;  // EAGAIN: nothing more to read
        const Clock::time_point now = Clock::now();
        std::size_t at = 0;
        const auto size = static_cast<std::size_t>(got);
        while (at + sizeof(inotify_event) <= size) {
            inotify_event event{};
            std::memcpy(&event, m_eventBuffer.data() + at, sizeof(event));
            const char* nameStart = m_eventBuffer.data() + at + sizeof(inotify_event);
            const std::size_t nameRoom = std::min<std::size_t>(event.len, size - at - sizeof(inotify_event));
            const std::string name(nameStart, ::strnlen(nameStart, nameRoom));
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                HandleOverflow(now);
            } else {
                HandleEvent(event.wd, event.mask, name, now);
            }
            at += sizeof(inotify_event) + event.len;
        }
    }
}

void CFileWatcher::Settle(STarget& target, Clock::time_point now, std::vector<SFileChange>& changes)
{
    if (target.rescanPending) {
        // Files wait for the listing, which takes in those that have settled by then.
        if (target.rescanDeadline > now) return;
        target.rescanPending = false;
        const HRESULT hr = Rescan(target, changes);
        if (hr != S_OK) {
            target.rescanPending = true;
            target.rescanDeadline = now + (FAILED(hr) ? std::max(m_settings.settleTime, kRetryAfterFailure)
                                                      : m_settings.settleTime);
        }
        return;
    }
    for (auto it = target.pendingFiles.begin(); it != target.pendingFiles.end();) {
        if (it->second > now) {
            ++it;
            continue;
        }
        const std::string relativePath = it->first;
        RescanFile(target, relativePath, changes);
        if (target.rescanPending) {
            // Escalated to a listing, which takes in every file that has settled.
            Settle(target, now, changes);
            return;
        }
        it = target.pendingFiles.erase(it);
    }
}

void CFileWatcher::ArmTimer()
{
    bool any = false;
    Clock::time_point earliest = Clock::time_point::max();
    for (const WatchTargetId id : m_busy) {
        const STarget& target = *m_targets.at(id);
        if (target.rescanPending) {
            earliest = std::min(earliest, target.rescanDeadline);
            any = true;
        } else {
            for (const auto& pending : target.pendingFiles) {
                earliest = std::min(earliest, pending.second);
                any = true;
            }
        }
    }
    itimerspec when{};
    if (any) {
        // Relative, at least one nanosecond: a zero time would disarm the timer.
        const Clock::time_point current = Clock::now();
        const Clock::duration wait = earliest > current ? earliest - current : Clock::duration(1);
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        when.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    }
    (void)::timerfd_settime(m_timer.Get(), 0, &when, nullptr);
}

std::vector<SFileChange> CFileWatcher::Dispatch()
{
    ReadEvents();
    std::uint64_t expirations = 0;
    while (::read(m_timer.Get(), &expirations, sizeof(expirations)) < 0 && errno == EINTR) {
    }
    std::vector<SFileChange> changes;
    const Clock::time_point now = Clock::now();
    // Only the targets with work are looked at, in the order they were added.
    for (auto it = m_busy.begin(); it != m_busy.end();) {
        STarget& target = *m_targets.at(*it);
        Settle(target, now, changes);
        it = target.HasWork() ? std::next(it) : m_busy.erase(it);
    }
    // Watches let go of while settling leave an IN_IGNORED each; read them now, so that the
    // descriptor is not left readable with nothing to do.
    ReadEvents();
    ArmTimer();
    return changes;
}

std::vector<SFileChange> CFileWatcher::WaitAndDispatch(std::chrono::milliseconds timeout)
{
    const Clock::time_point end = Clock::now() + timeout;
    for (;;) {
        std::vector<SFileChange> changes = Dispatch();
        if (!changes.empty()) return changes;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return changes;
        pollfd ready{m_epoll.Get(), POLLIN, 0};
        (void)::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
    }
}

bool CFileWatcher::HasPending() const noexcept
{
    for (const auto& entry : m_targets)
        if (entry.second->rescanPending || !entry.second->pendingFiles.empty()) return true;
    return false;
}

std::vector<std::pair<std::wstring, CContentFingerprint>> CFileWatcher::KnownFiles(WatchTargetId id) const
{
    std::vector<std::pair<std::wstring, CContentFingerprint>> known;
    const auto found = m_targets.find(id);
    if (found == m_targets.end()) return known;
    for (const auto& file : found->second->files) known.emplace_back(ReportedPath(*found->second, file.first), file.second);
    return known;
}

void CFileWatcher::SimulateOverflow()
{
    // What the kernel holds is lost, as it is when its queue overflows.
    if (m_eventBuffer.size() < kEventBufferSize) m_eventBuffer.resize(kEventBufferSize);
    while (::read(m_inotify.Get(), m_eventBuffer.data(), m_eventBuffer.size()) > 0 || errno == EINTR) {
    }
    HandleOverflow(Clock::now());
    ArmTimer();
}
