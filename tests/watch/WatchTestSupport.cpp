// The file watcher tests' fixture and checks.
#include "tests/watch/WatchTestSupport.h"

#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <list>

#include "host/FileHelper.h"
#include "platform/TextConvert.h"

namespace nyxtest {

void WatchTest::SetUp()
{
    ASSERT_EQ(CFileWatcher::Create(SFileWatcherSettings{}, m_watcher), S_OK);
    m_dir.mkdir("fence");
    // Only the folder exists so far; CollectUntilFence writes the file. The fence is not entered
    // in m_targets, so ExpectPictureMatchesDisk does not check it.
    ASSERT_EQ(m_watcher->AddFile(m_dir.wfile("fence/fence"), m_fence), S_OK);
}

WatchTargetId WatchTest::WatchFile(const std::string& relative)
{
    WatchTargetId id = 0;
    EXPECT_EQ(m_watcher->AddFile(m_dir.wfile(relative), id), S_OK);
    // m_targets and m_targetPaths are read by the same index, so both must grow together. A failed
    // AddFile is recorded too, since EXPECT_EQ lets the test go on.
    m_targets.emplace_back(id, false);
    m_targetPaths.push_back(m_dir.file(relative));
    return id;
}

WatchTargetId WatchTest::WatchFolder(const std::string& relative)
{
    WatchTargetId id = 0;
    EXPECT_EQ(m_watcher->AddFolder(m_dir.wfile(relative), id), S_OK);
    m_targets.emplace_back(id, true);
    m_targetPaths.push_back(m_dir.file(relative));
    return id;
}

void WatchTest::Shell(const std::string& script) const
{
    // The && keeps the script from running elsewhere if cd fails. The newline before the brace
    // lets it end in a comment or without a semicolon. Its last command decides the exit status.
    const std::string command = "cd '" + m_dir.path() + "' && { " + script + "\n} >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << script;
}

std::vector<SFileChange> WatchTest::CollectUntilFence()
{
    // The growing number gives the fence new bytes every time, so each write is a real change of
    // content.
    m_dir.write("fence/fence", std::to_string(++m_fenceCount));
    std::vector<SFileChange> collected;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        // A flag instead of an immediate return: changes listed after the fence in the same batch
        // are still collected.
        bool fenced = false;
        for (SFileChange& change : m_watcher->WaitAndDispatch(kPatience)) {
            if (change.target == m_fence) {
                fenced = true;
            } else {
                collected.push_back(std::move(change));
            }
        }
        if (fenced) return collected;
    }
    ADD_FAILURE() << "the fence was not reported within " << kPatience.count() << " s";
    return collected;
}

// Both lists are sorted, so order does not count but repetition does: a change reported twice
// fails against one expected. Empty `expected` demands that nothing was reported.
void WatchTest::ExpectChanges(const std::vector<SFileChange>& reported, std::vector<ExpectedChange> expected,
                              const TempDir& dir)
{
    std::vector<ExpectedChange> got;
    for (const SFileChange& change : reported) {
        std::string path = WideToUtf8(change.path);
        const std::string prefix = dir.path() + "/";
        // A path outside the folder stays absolute and so cannot match a relative expectation.
        if (path.compare(0, prefix.size(), prefix) == 0) path.erase(0, prefix.size());
        got.emplace_back(path, change.kind);
    }
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    auto show = [](const std::vector<ExpectedChange>& changes) {
        std::string text;
        for (const ExpectedChange& change : changes)
            text += " " + change.first + ":" + WideToUtf8(FileChangeKindName(change.second));
        return text.empty() ? std::string(" (none)") : text;
    };
    EXPECT_EQ(got, expected) << "reported:" << show(got) << "\nexpected:" << show(expected);
}

// Compares against the disk as it is now, so call it after CollectUntilFence and with no edits in
// between.
void WatchTest::ExpectPictureMatchesDisk()
{
    std::vector<char> buffer;
    for (std::size_t at = 0; at < m_targets.size(); ++at) {
        const auto known = m_watcher->KnownFiles(m_targets[at].first);
        std::vector<std::wstring> onDisk;
        if (m_targets[at].second) {
            std::list<CString> files;
            (void)CFileHelper::GetFilesOfDir(CString(Utf8ToWide(m_targetPaths[at])), true, files);
            for (const CString& file : files) onDisk.push_back(file.str());
        } else {
            CContentFingerprint ignored;
            // Anything but a file at the path leaves onDisk empty, and the watcher must then know
            // no file for this target.
            if (CContentFingerprint::Take(m_targetPaths[at], buffer, ignored) == CContentFingerprint::EPresence::File)
                onDisk.push_back(Utf8ToWide(m_targetPaths[at]));
        }
        std::vector<std::wstring> knownPaths;
        for (const auto& file : known) knownPaths.push_back(file.first);
        // The vectors are compared unsorted, so the order of the listing is checked as well.
        EXPECT_EQ(knownPaths, onDisk) << "the listing of " << m_targetPaths[at];
        for (const auto& file : known) {
            CContentFingerprint now;
            // Stops the whole check when a known file cannot be read, as there would be no bytes
            // to compare.
            ASSERT_EQ(CContentFingerprint::Take(WideToUtf8(file.first), buffer, now), CContentFingerprint::EPresence::File);
            EXPECT_TRUE(now.SameContent(file.second)) << WideToUtf8(file.first) << " differs from the picture";
        }
    }
}

void WatchTest::ExpectIdle()
{
    EXPECT_FALSE(m_watcher->HasPending());
    pollfd ready{m_watcher->Descriptor(), POLLIN, 0};
    // A timeout of 0 makes poll return at once; 0 means not readable, while an error gives -1 and
    // fails too.
    EXPECT_EQ(::poll(&ready, 1, 0), 0) << "the descriptor is readable with nothing to do";
}

// The descriptor opendir uses is counted as well. It adds the same one to each call, so
// differences between two counts hold.
int CountDescriptors()
{
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(folder);
    }
    return count;
}

int CountInotifyWatches()
{
    int watches = 0;
    DIR* folder = ::opendir("/proc/self/fd");
    // -1 keeps a failed listing apart from a process without watches, which gives 0.
    if (folder == nullptr) return -1;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink adds no terminator; the zeroed array and the byte held back supply it.
        if (::readlink(link.c_str(), target, sizeof(target) - 1) <= 0 ||
            std::string(target) != "anon_inode:inotify")
            continue;
        // The kernel prints one "inotify wd:" line per watch, so matching those 11 characters
        // counts them.
        std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
        for (std::string line; std::getline(info, line);)
            if (line.compare(0, 11, "inotify wd:") == 0) ++watches;
    }
    ::closedir(folder);
    return watches;
}

}  // namespace nyxtest
