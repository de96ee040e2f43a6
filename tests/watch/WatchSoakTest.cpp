// The file watcher under many edits of every kind: its picture ends equal to the files on
// disk, and its descriptors and inotify watches stay as many as they were.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "tests/watch/WatchTestSupport.h"

namespace nyxtest {
namespace {

namespace fs = std::filesystem;

// Edits a tree of command files, block folders (one reached through a link) and linked
// files in every way the editors and tools of the save tests do, with system calls.
class Editor {
public:
    Editor(const TempDir& dir, unsigned seed) : m_dir(dir), m_random(seed) {}

    // The tree every test starts from (and that Restore returns to).
    void Build()
    {
        for (const char* file : {"cfg/f0.json", "cfg/f1.json", "real/l.json", "real/m.json", "blocks/b0.json",
                                 "blocks/sub/s0.json", "releases/v1/x0.json", "releases/v2/x0.json"})
            m_dir.write(file, "{}");
        Relink("../real/l.json", "cfg/link.json");
        Relink("releases/v1", "current");
    }
    // Puts the tree's folders and links back as Build made them (the files may differ).
    void Restore()
    {
        for (const char* folder : {"cfg", "real", "blocks/sub", "releases/v1", "releases/v2"}) m_dir.mkdir(folder);
        Relink("../real/l.json", "cfg/link.json");
        Relink("releases/v1", "current");
    }

    void EditOnce()
    {
        static const char* const kFiles[] = {"cfg/f0.json", "cfg/f1.json", "cfg/f2.json", "real/l.json",
                                             "real/m.json", "blocks/b0.json", "blocks/b1.json", "blocks/b2.json",
                                             "blocks/sub/s0.json", "blocks/sub/s1.json", "releases/v1/x0.json",
                                             "releases/v1/x1.json", "releases/v2/x0.json", "releases/v2/x1.json"};
        const std::string file = kFiles[Pick(std::size(kFiles))];
        const std::string path = m_dir.file(file);
        switch (Pick(10)) {
        case 0:
        case 1:  // truncate and write in place
            WriteAt(path, Content());
            break;
        case 2:  // a temporary file renamed over
            WriteAt(path + ".tmp~", Content());
            std::rename((path + ".tmp~").c_str(), path.c_str());
            break;
        case 3:
            ::unlink(path.c_str());
            break;
        case 4:
            Relink(Pick(2) ? "../real/l.json" : "../real/m.json", "cfg/link.json");
            break;
        case 5:
            Relink(Pick(2) ? "releases/v1" : "releases/v2", "current");
            break;
        case 6: {  // a subfolder removed (made again by a later write)
            std::error_code ignored;
            fs::remove_all(m_dir.file("blocks/sub"), ignored);
            break;
        }
        case 7:  // touched only
            ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
            break;
        case 8: {  // an editor's swap file, made and removed
            const std::string swap = m_dir.file("cfg/.f0.json.swp");
            WriteAt(swap, "swap");
            ::unlink(swap.c_str());
            break;
        }
        default:  // the same bytes written again
            WriteAt(path, "{}");
            break;
        }
    }

private:
    std::size_t Pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(m_random); }
    // Short contents, often of the same size, so that the bytes must tell versions apart.
    std::string Content() { return "{\"v\":" + std::to_string(Pick(100)) + "}"; }
    void WriteAt(const std::string& path, const std::string& content)
    {
        std::error_code ignored;
        fs::create_directories(fs::path(path).parent_path(), ignored);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(fd);
    }
    // Points the link `at` to `target` in one rename, as ln -sfn does.
    void Relink(const std::string& target, const std::string& at)
    {
        const std::string temporary = m_dir.file(at + ".new-link");
        ::unlink(temporary.c_str());
        ASSERT_EQ(::symlink(target.c_str(), temporary.c_str()), 0);
        ASSERT_EQ(std::rename(temporary.c_str(), m_dir.file(at).c_str()), 0);
    }

    const TempDir& m_dir;
    std::mt19937 m_random;
};

class WatchSoakTest : public WatchTest {
protected:
    void WatchTree()
    {
        for (const char* file : {"cfg/f0.json", "cfg/f1.json", "cfg/f2.json", "cfg/link.json"}) WatchFile(file);
        WatchFolder("blocks");
        WatchFolder("current");
    }
};

TEST_F(WatchSoakTest, PictureEqualsTheDiskAfterThousandsOfRandomEdits)
{
    Editor editor(m_dir, 20240611u);
    editor.Build();
    WatchTree();
    for (int edit = 1; edit <= 2000; ++edit) {
        editor.EditOnce();
        if (edit % 50 == 0) (void)m_watcher->Dispatch();
    }
    (void)CollectUntilFence();
    ExpectPictureMatchesDisk();
    ExpectChanges(CollectUntilFence(), {}, m_dir);
    ExpectIdle();
}

TEST_F(WatchSoakTest, DescriptorsAndWatchesStayFlatOverManyEdits)
{
    Editor editor(m_dir, 7u);
    editor.Build();
    WatchTree();
    (void)CollectUntilFence();
    const int descriptors = CountDescriptors();
    const int watches = CountInotifyWatches();
    ASSERT_GT(watches, 0);
    for (int round = 0; round < 10; ++round) {
        for (int edit = 0; edit < 100; ++edit) editor.EditOnce();
        // Folders removed and made again, links swapped and back.
        editor.Restore();
        (void)CollectUntilFence();
        EXPECT_EQ(CountDescriptors(), descriptors) << "after round " << round;
        EXPECT_EQ(CountInotifyWatches(), watches) << "after round " << round;
    }
    ExpectPictureMatchesDisk();
}

}  // namespace
}  // namespace nyxtest
