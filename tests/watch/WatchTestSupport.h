// The file watcher tests' fixture: a temporary folder, a watcher over it, a fence file that
// tells when everything done before it has been reported, and one check per kind of outcome.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"
#include "watch/FileWatcher.h"

namespace nyxtest {

// A change as the tests write it: the path below the temporary folder and the kind.
using ExpectedChange = std::pair<std::string, EFileChangeKind>;

class WatchTest : public ::testing::Test {
protected:
    // The generous wait for reports; never a bound on how fast they come.
    static constexpr std::chrono::seconds kPatience{10};

    void SetUp() override;
    // Watches `relative` (below the temporary folder) as a file or as a folder.
    WatchTargetId WatchFile(const std::string& relative);
    WatchTargetId WatchFolder(const std::string& relative);
    // Runs `script` with sh in the temporary folder; fails the test when it fails.
    void Shell(const std::string& script) const;
    // Writes the fence file and collects every change reported until the fence's own change
    // comes (which settles last, after everything done before it); the fence is left out.
    std::vector<SFileChange> CollectUntilFence();

    // The checks: exactly these changes were reported (in any order, each once)...
    static void ExpectChanges(const std::vector<SFileChange>& reported, std::vector<ExpectedChange> expected,
                              const TempDir& dir);
    // ...the watcher's picture of every target equals the files on disk, as discovery's own
    // listing (CFileHelper::GetFilesOfDir) gives them, in its order, with their bytes...
    void ExpectPictureMatchesDisk();
    // ...and nothing is left to do: no pending event, the descriptor not readable.
    void ExpectIdle();

    TempDir m_dir;
    std::unique_ptr<CFileWatcher> m_watcher;
    std::vector<std::pair<WatchTargetId, bool>> m_targets;  // (target, is a folder)
    std::vector<std::string> m_targetPaths;
    WatchTargetId m_fence = 0;
    int m_fenceCount = 0;
};

// The number of descriptors the process holds, and of inotify watches over all its inotify
// descriptors (the "inotify wd:" lines of their fdinfo).
int CountDescriptors();
int CountInotifyWatches();

}  // namespace nyxtest
