// The file watcher over the ways tools and editors really save, the overflow path, folders
// that do not exist yet and the host's descriptor.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/TextConvert.h"
#include "tests/watch/WatchTestSupport.h"

namespace nyxtest {
namespace {

constexpr auto M = EFileChangeKind::Modified;
constexpr auto C = EFileChangeKind::Created;
constexpr auto D = EFileChangeKind::Deleted;

// One way of changing watched files: the tree before, the target, what is done, and what
// must be reported.
struct SaveCase {
    const char* name;
    const char* setup;
    const char* target;
    bool folder;
    const char* action;
    std::vector<ExpectedChange> expected;
    bool needsVim = false;
};

constexpr const char* kConfig = "mkdir cfg && printf '{\"a\":1}' > cfg/cmd.json";
constexpr const char* kBlocks =
    "mkdir -p blocks/sub && printf A > blocks/a.json && printf B > blocks/b.json && printf S > blocks/sub/s.json";
constexpr const char* kLinkedFile =
    "mkdir cfg real && printf L > real/l.json && printf M > real/m.json && ln -s ../real/l.json cfg/cmd.json";
// Two releases of a block folder, the first one current through a link.
constexpr const char* kReleasedBlocks =
    "mkdir -p releases/v1 releases/v2 && printf 1 > releases/v1/a.json && printf 1 > releases/v1/b.json && "
    "printf 2 > releases/v2/a.json && printf 1 > releases/v2/b.json && printf 3 > releases/v2/c.json && "
    "ln -s releases/v1 blocks";
// A block that is a link to a file outside the folder.
constexpr const char* kLinkedBlock =
    "mkdir -p blocks real && printf X > real/x.json && printf Y > real/y.json && ln -s ../real/x.json blocks/alias.json";
// vim as an editor run by a script: no user settings, the edit, then write and quit.
#define NYX_VIM "\"$(command -v vim || command -v vim.tiny)\" -es -N -u NONE -i NONE "

const SaveCase kSaveCases[] = {
    // A command file, watched by path.
    {"SedInPlace", kConfig, "cfg/cmd.json", false, "sed -i 's/1/2/' cfg/cmd.json", {{"cfg/cmd.json", M}}},
    {"TempFileRenamedOver", kConfig, "cfg/cmd.json", false,
     "printf '{\"a\":3}' > cfg/.cmd.json.tmp && mv cfg/.cmd.json.tmp cfg/cmd.json", {{"cfg/cmd.json", M}}},
    {"CopiedOver", kConfig, "cfg/cmd.json", false, "printf '{\"a\":4}' > other.json && cp other.json cfg/cmd.json",
     {{"cfg/cmd.json", M}}},
    {"TruncatedAndWritten", kConfig, "cfg/cmd.json", false, "printf '{\"b\":5}' > cfg/cmd.json", {{"cfg/cmd.json", M}}},
    {"BurstOfWritesReportedOnce", kConfig, "cfg/cmd.json", false,
     "for i in 1 2 3 4 5 6 7 8 9; do printf \"{\\\"a\\\":$i$i}\" > cfg/cmd.json; done", {{"cfg/cmd.json", M}}},
    {"Removed", kConfig, "cfg/cmd.json", false, "rm cfg/cmd.json", {{"cfg/cmd.json", D}}},
    {"Created", "mkdir cfg", "cfg/cmd.json", false, "printf x > cfg/cmd.json", {{"cfg/cmd.json", C}}},
    {"FolderRemovedAndMadeAgain", kConfig, "cfg/cmd.json", false,
     "rm -rf cfg && mkdir cfg && printf '{\"a\":6}' > cfg/cmd.json", {{"cfg/cmd.json", M}}},
    {"FolderMadeAgainWithTheSameBytes", kConfig, "cfg/cmd.json", false,
     "rm -rf cfg && mkdir cfg && printf '{\"a\":1}' > cfg/cmd.json", {}},
    {"LinkSwitchedToAnotherFile", kLinkedFile, "cfg/cmd.json", false, "ln -sfn ../real/m.json cfg/cmd.json",
     {{"cfg/cmd.json", M}}},
    {"LinkTargetEdited", kLinkedFile, "cfg/cmd.json", false, "printf L2 > real/l.json", {{"cfg/cmd.json", M}}},
    {"FolderOfTheFileSwappedByALink",
     "mkdir -p releases/v1 releases/v2 && printf 1 > releases/v1/cmd.json && printf 2 > releases/v2/cmd.json && "
     "ln -s releases/v1 current",
     "current/cmd.json", false, "ln -sfn releases/v2 current", {{"current/cmd.json", M}}},
    {"EditorTemporariesBesideTheFile", kConfig, "cfg/cmd.json", false,
     "printf s > cfg/.cmd.json.swp && printf b > cfg/cmd.json~ && printf p > cfg/4913 && rm cfg/4913 && "
     "printf t > cfg/cmd.json.tmp",
     {}},
    {"OnlyTouched", kConfig, "cfg/cmd.json", false, "touch -d 2001-01-01 cfg/cmd.json && touch cfg/cmd.json", {}},
    {"RevertedToTheSameBytes", kConfig, "cfg/cmd.json", false,
     "printf X > cfg/cmd.json && printf '{\"a\":1}' > cfg/cmd.json", {}},
    {"FileInAFolderThatDoesNotExistYet", "true", "later/deep/cmd.json", false,
     "mkdir -p later/deep && printf 1 > later/deep/cmd.json", {{"later/deep/cmd.json", C}}},
    {"VimSavesInPlace", kConfig, "cfg/cmd.json", false,
     NYX_VIM "-c 'set backupcopy=yes' -c '%s/1/2/' -c wq cfg/cmd.json", {{"cfg/cmd.json", M}}, true},
    {"VimSavesByRename", kConfig, "cfg/cmd.json", false,
     NYX_VIM "-c 'set backupcopy=no writebackup' -c '%s/1/2/' -c wq cfg/cmd.json", {{"cfg/cmd.json", M}}, true},

    // An enable-block folder, watched with its subfolders.
    {"BlockCreated", kBlocks, "blocks", true, "printf N > blocks/n.json", {{"blocks/n.json", C}}},
    {"BlockSedInPlace", kBlocks, "blocks", true, "sed -i 's/A/A2/' blocks/a.json", {{"blocks/a.json", M}}},
    {"BlockTempFileRenamedOver", kBlocks, "blocks", true, "printf B2 > blocks/.b.tmp && mv blocks/.b.tmp blocks/b.json",
     {{"blocks/b.json", M}}},
    {"BlockCopiedOver", kBlocks, "blocks", true, "printf C > c.json && cp c.json blocks/sub/s.json",
     {{"blocks/sub/s.json", M}}},
    {"BlockRemoved", kBlocks, "blocks", true, "rm blocks/b.json", {{"blocks/b.json", D}}},
    {"SubfolderMadeWithFiles", kBlocks, "blocks", true,
     "mkdir -p blocks/new/deeper && printf 1 > blocks/new/deeper/x.json && printf 2 > blocks/new/y.json",
     {{"blocks/new/deeper/x.json", C}, {"blocks/new/y.json", C}}},
    {"SubfolderRemoved", kBlocks, "blocks", true, "rm -rf blocks/sub", {{"blocks/sub/s.json", D}}},
    {"BlockFolderRemovedAndMadeAgain", kBlocks, "blocks", true,
     "rm -rf blocks && mkdir blocks && printf A > blocks/a.json && printf C > blocks/c.json",
     {{"blocks/b.json", D}, {"blocks/sub/s.json", D}, {"blocks/c.json", C}}},
    {"BlockFolderSwappedByALink", kReleasedBlocks, "blocks", true, "ln -sfn releases/v2 blocks",
     {{"blocks/a.json", M}, {"blocks/c.json", C}}},
    {"BlockFolderThatDoesNotExistYet", "true", "later/blocks", true,
     "mkdir -p later/blocks/sub && printf 1 > later/blocks/a.json && printf 2 > later/blocks/sub/b.json",
     {{"later/blocks/a.json", C}, {"later/blocks/sub/b.json", C}}},
    // Discovery loads every file it lists, editors' swap and backup files too: they count.
    {"EditorFilesInABlockFolderAreListed", kBlocks, "blocks", true,
     "printf s > blocks/.a.json.swp && printf b > blocks/a.json~", {{"blocks/.a.json.swp", C}, {"blocks/a.json~", C}}},
    {"EditorProbeFileMadeAndRemoved", kBlocks, "blocks", true, "printf p > blocks/4913 && rm blocks/4913", {}},
    // What discovery does not list: FIFOs, links to folders, dangling links, names that are
    // not UTF-8. A link to a file is listed.
    {"EntriesDiscoveryDoesNotList", kBlocks, "blocks", true,
     "mkfifo blocks/pipe && ln -s sub blocks/linked && ln -s missing blocks/dangling && "
     "printf x > \"blocks/$(printf 'bad\\377')\" && ln -s a.json blocks/alias.json",
     {{"blocks/alias.json", C}}},
    {"LinkedBlockTargetEdited", kLinkedBlock, "blocks", true, "printf X2 > real/x.json", {{"blocks/alias.json", M}}},
    {"VimSavesABlock", kBlocks, "blocks", true,
     NYX_VIM "-c 'set backupcopy=no writebackup' -c '%s/A/A3/' -c wq blocks/a.json", {{"blocks/a.json", M}}, true},
};

// Failures name the case rather than dump its bytes.
void PrintTo(const SaveCase& save, std::ostream* out) { *out << save.name; }

class SaveWayTest : public WatchTest, public ::testing::WithParamInterface<SaveCase> {};

bool HaveVim() { return std::system("command -v vim >/dev/null || command -v vim.tiny >/dev/null") == 0; }

TEST_P(SaveWayTest, ReportsExactlyWhatChanged)
{
    const SaveCase& save = GetParam();
    if (save.needsVim && !HaveVim()) GTEST_SKIP() << "vim is not installed";
    Shell(save.setup);
    if (save.folder) {
        WatchFolder(save.target);
    } else {
        WatchFile(save.target);
    }
    ExpectPictureMatchesDisk();
    Shell(save.action);
    ExpectChanges(CollectUntilFence(), save.expected, m_dir);
    ExpectPictureMatchesDisk();
    // Nothing more comes of it: the watcher's own reads raise nothing.
    ExpectChanges(CollectUntilFence(), {}, m_dir);
    ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveWayTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.name); });

void SetModificationTime(const std::string& path, const timespec& time)
{
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(WatchTest, OverflowRescanFindsChangesByContentAndRaisesNothingItself)
{
    Shell(kBlocks);
    Shell(kConfig);
    WatchFolder("blocks");
    WatchFile("cfg/cmd.json");
    struct stat before {};
    ASSERT_EQ(::stat(m_dir.file("blocks/b.json").c_str(), &before), 0);
    // Changes whose events are then lost: new bytes; the same size with the old time put back
    // (only the bytes tell); only touched; a file added and one removed.
    m_dir.write("blocks/a.json", "A-new");
    m_dir.write("blocks/b.json", "X");
    SetModificationTime(m_dir.file("blocks/b.json"), before.st_mtim);
    Shell("touch -d 2001-01-01 cfg/cmd.json && printf N > blocks/n.json && rm blocks/sub/s.json");
    m_watcher->SimulateOverflow();
    ExpectChanges(CollectUntilFence(),
                  {{"blocks/a.json", M}, {"blocks/b.json", M}, {"blocks/n.json", C}, {"blocks/sub/s.json", D}}, m_dir);
    ExpectPictureMatchesDisk();
    ExpectChanges(CollectUntilFence(), {}, m_dir);
    ExpectIdle();
}

TEST_F(WatchTest, WhereALinkLeadsNowIsWatchedOnceItIsSwitched)
{
    Shell(kLinkedFile);
    Shell("mkdir -p elsewhere/v1 elsewhere/v2 && printf X > elsewhere/v1/x.json && printf Y > elsewhere/v2/y.json && "
          "mkdir blocks && ln -s ../elsewhere/v1/x.json blocks/alias.json");
    WatchFile("cfg/cmd.json");
    WatchFolder("blocks");
    Shell("ln -sfn ../real/m.json cfg/cmd.json && ln -sfn ../elsewhere/v2/y.json blocks/alias.json");
    ExpectChanges(CollectUntilFence(), {{"cfg/cmd.json", M}, {"blocks/alias.json", M}}, m_dir);
    Shell("printf M2 > real/m.json && printf Y2 > elsewhere/v2/y.json");
    ExpectChanges(CollectUntilFence(), {{"cfg/cmd.json", M}, {"blocks/alias.json", M}}, m_dir);
    // What they led to before no longer matters.
    Shell("printf L2 > real/l.json && printf X2 > elsewhere/v1/x.json");
    ExpectChanges(CollectUntilFence(), {}, m_dir);
    ExpectPictureMatchesDisk();
    ExpectIdle();
}

TEST_F(WatchTest, FileReplacedByALinkIsFollowedWhereTheLinkLeads)
{
    // The watched name held a plain file and now holds a link: the file is read through the
    // link, and what the link leads to is watched from then on.
    Shell("mkdir cfg real && printf '{\"a\":1}' > cfg/cmd.json && printf M > real/m.json");
    WatchFile("cfg/cmd.json");
    Shell("ln -sf ../real/m.json cfg/cmd.json");
    ExpectChanges(CollectUntilFence(), {{"cfg/cmd.json", M}}, m_dir);
    Shell("printf M2 > real/m.json");
    ExpectChanges(CollectUntilFence(), {{"cfg/cmd.json", M}}, m_dir);
    ExpectPictureMatchesDisk();
    ExpectIdle();
}

TEST_F(WatchTest, FolderThatDoesNotExistYetIsFollowedAsItComesAndGoes)
{
    WatchFolder("a/b/blocks");
    WatchFile("a/b/c/cmd.json");
    Shell("mkdir -p a/b/blocks a/b/c");
    ExpectChanges(CollectUntilFence(), {}, m_dir);
    // Written once the folders are there and watched.
    Shell("printf 1 > a/b/blocks/x.json && printf 2 > a/b/c/cmd.json");
    ExpectChanges(CollectUntilFence(), {{"a/b/blocks/x.json", C}, {"a/b/c/cmd.json", C}}, m_dir);
    Shell("rm -rf a");
    ExpectChanges(CollectUntilFence(), {{"a/b/blocks/x.json", D}, {"a/b/c/cmd.json", D}}, m_dir);
    Shell("mkdir -p a/b/blocks a/b/c && printf 3 > a/b/blocks/x.json && printf 4 > a/b/c/cmd.json");
    ExpectChanges(CollectUntilFence(), {{"a/b/blocks/x.json", C}, {"a/b/c/cmd.json", C}}, m_dir);
    ExpectPictureMatchesDisk();
    ExpectIdle();
}

TEST_F(WatchTest, DescriptorWakesTheHostLoopForEventsAndSettling)
{
    Shell(kConfig);
    const WatchTargetId id = WatchFile("cfg/cmd.json");
    ExpectIdle();
    m_dir.write("cfg/cmd.json", "new");
    // A host loop: wait on the descriptor, dispatch, until the change comes.
    std::vector<SFileChange> changes;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (changes.empty() && std::chrono::steady_clock::now() < end) {
        pollfd ready{m_watcher->Descriptor(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())), 1);
        changes = m_watcher->Dispatch();
    }
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].target, id);
    EXPECT_EQ(changes[0].path, m_dir.wfile("cfg/cmd.json"));
    EXPECT_EQ(changes[0].kind, M);
    ExpectIdle();
}

TEST_F(WatchTest, RefusesBadPathsAndUnknownTargets)
{
    WatchTargetId id = 7;
    EXPECT_EQ(m_watcher->AddFile(L"", id), E_INVALIDARG);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(m_watcher->AddFolder(std::wstring(L"a\0b", 3), id), E_INVALIDARG);
    EXPECT_FALSE(m_watcher->Remove(12345));
    EXPECT_TRUE(m_watcher->KnownFiles(12345).empty());
}

// Targets that share a folder (file targets of its files, a folder target over it): an event
// on a file reaches the targets it concerns and no other, and an event on the folder's own
// entry reaches every one of them.
TEST_F(WatchTest, TargetsSharingAFolderHearExactlyTheEventsThatConcernThem)
{
    Shell("mkdir cfg && for i in 0 1 2 3 4 5; do printf \"{\\\"a\\\":$i}\" > cfg/c$i.json; done");
    std::vector<WatchTargetId> files;
    for (int i = 0; i < 6; ++i) files.push_back(WatchFile("cfg/c" + std::to_string(i) + ".json"));
    const WatchTargetId folder = WatchFolder("cfg");
    const auto targetsOf = [](const std::vector<SFileChange>& changes) {
        std::vector<WatchTargetId> targets;
        for (const SFileChange& change : changes) targets.push_back(change.target);
        std::sort(targets.begin(), targets.end());
        return targets;
    };

    Shell("printf '{\"a\":9}' > cfg/c3.json");
    std::vector<SFileChange> changes = CollectUntilFence();
    ExpectChanges(changes, {{"cfg/c3.json", M}, {"cfg/c3.json", M}}, m_dir);
    EXPECT_EQ(targetsOf(changes), (std::vector<WatchTargetId>{files[3], folder}));

    Shell("printf x > cfg/new.json");
    changes = CollectUntilFence();
    ExpectChanges(changes, {{"cfg/new.json", C}}, m_dir);
    EXPECT_EQ(targetsOf(changes), (std::vector<WatchTargetId>{folder}));

    // The folder made again with one file changed and one gone: every target resolves its
    // path again, and only the differences are reported.
    Shell("rm -rf cfg && mkdir cfg && for i in 0 1 2 3 4 5; do printf \"{\\\"a\\\":$i}\" > cfg/c$i.json; done && "
          "printf '{\"a\":9}' > cfg/c3.json && printf '{\"a\":7}' > cfg/c5.json");
    changes = CollectUntilFence();
    ExpectChanges(changes, {{"cfg/c5.json", M}, {"cfg/c5.json", M}, {"cfg/new.json", D}}, m_dir);
    EXPECT_EQ(targetsOf(changes), (std::vector<WatchTargetId>{files[5], folder, folder}));
    ExpectPictureMatchesDisk();
    ExpectIdle();
}

TEST_F(WatchTest, RemovedTargetReportsNothingAndLetsItsWatchesGo)
{
    Shell(kBlocks);
    const int watchesBefore = CountInotifyWatches();
    const WatchTargetId id = WatchFolder("blocks");
    EXPECT_GT(CountInotifyWatches(), watchesBefore);
    Shell("printf changed > blocks/a.json");
    ASSERT_TRUE(m_watcher->Remove(id));
    m_targets.clear();
    m_targetPaths.clear();
    EXPECT_EQ(CountInotifyWatches(), watchesBefore);
    ExpectChanges(CollectUntilFence(), {}, m_dir);
}

}  // namespace
}  // namespace nyxtest
