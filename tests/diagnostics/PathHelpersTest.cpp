// The path rules of stack information: module names of trace lines, the stop list, and the
// dump file path with its folders.
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "diagnostics/DumpFile.h"
#include "diagnostics/StackCapture.h"
#include "diagnostics/StackInfo.h"
#include "platform/FileSystem.h"
#include "platform/TextConvert.h"
#include "tests/support/TestSupport.h"

namespace {

// Calls the naming and path functions directly in the test process, without a probe. Module names
// and stop frames are checked against tables of inputs and expected results; the stop list has
// entries only after InitSymbolEngine. The DumpFilePath fixture points the common documents folder
// at a temporary one, so that MakeDumpFilePath creates its folders there. Cases that expect
// folders to be created must first make the Log folder themselves.
TEST(ModuleName, DropsDirectoryAndExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", "libc"},
        {"/work/build/lib/libNYXUICommand.so", "libNYXUICommand"},
        {"/work/build/lib/libNYXUICommand.so.1.0.0", "libNYXUICommand"},
        {"/opt/plugins/libnyxcoreservice.so", "libnyxcoreservice"},
        {"/lib64/ld-linux-x86-64.so.2", "ld-linux-x86-64"},
        {"/opt/lib/libsoap.something.so.3", "libsoap.something"},  // ".so" inside a name is kept
        {"/tmp/x/host", "host"},
        {"/tmp/x/host.bin", "host"},
        {"diagnostics_tests", "diagnostics_tests"},
        {"[vdso: 42]", "[vdso: 42]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ModuleNameFromPath(c.first), c.second) << c.first;
}

TEST(StopList, MatchesTheCoreServiceResponderInAnyCaseWithOrWithoutLibPrefix)
{
    CStackCapture capture;
    ASSERT_TRUE(capture.InitSymbolEngine());
    ASSERT_EQ(capture.m_setStopFrames.size(), 1u);
    // Stored in lower case and without "lib"; the matching has to bring a frame's names to that
    // form.
    EXPECT_EQ(*capture.m_setStopFrames.begin(), std::make_pair(std::string("nyxcoreservice"), std::string("nyxrespond")));

    // At most one "lib" is dropped: "liblibnyxcoreservice" becomes "libnyxcoreservice" and does
    // not match. Names are compared whole, so a trailing "2" is enough to miss.
    const struct {
        const char* module;
        const char* function;
        bool stops;
    } cases[] = {
        {"nyxcoreservice", "nyxrespond", true},
        {"NYXCoreService", "NyxRespond", true},
        {"libnyxcoreservice", "nyxrespond", true},
        {"LIBNYXCORESERVICE", "NYXRESPOND", true},
        {"libnyxcoreservice", "nyxrespond2", false},
        {"nyxcoreservice2", "nyxrespond", false},
        {"lib", "nyxrespond", false},
        {"liblibnyxcoreservice", "nyxrespond", false},
        {"", "nyxrespond", false},  // a frame without module information never stops the walk
        {"nyxcoreservice", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capture.IsStopFrame(c.module, c.function), c.stops) << c.module << "!" << c.function;
}

TEST(StopList, IsEmptyWithoutSymbolEngine)
{
    CStackCapture capture;
    EXPECT_TRUE(capture.m_setStopFrames.empty());
    EXPECT_FALSE(capture.IsStopFrame("nyxcoreservice", "nyxrespond"));
}

// A public documents folder inside a temporary folder, with the parent of the dump folder.
class DumpFilePath : public ::testing::Test {
protected:
    // Public/Documents has to exist because the dump path passes through it with "..", which the
    // file system resolves only through an existing folder.
    void SetUp() override
    {
        m_folder.mkdir("Public/Documents");
        NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, Utf8ToWide(m_folder.file("Public/Documents")));
    }
    // The folder setting lives outside the fixture, so it is replaced here, before m_folder is
    // destroyed.
    void TearDown() override { NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, L""); }

    // Keeps "/../" in the text, because the path is compared as a string and MakeDumpFilePath does
    // not shorten it.
    std::string DumpFolder() const { return m_folder.file("Public/Documents") + "/../Norv/NORV NYX/1.0/Log/Dump"; }

    nyxtest::TempDir m_folder;
};

TEST_F(DumpFilePath, IsBuiltAsItStandsAndCreatesBothFolders)
{
    m_folder.mkdir("Public/Norv/NORV NYX/1.0/Log");
    const std::string path = WideToUtf8(MakeDumpFilePath(L"my.app"));

    // The application folder keeps the full "my.app", whereas a module name in a trace would lose
    // its extension.
    const std::string folder = DumpFolder() + "/my.app/";
    ASSERT_EQ(path.compare(0, folder.size(), folder), 0) << path;
    const std::regex name("Throw-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{2}-"
                          "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.dmp");
    EXPECT_TRUE(std::regex_match(path.substr(folder.size()), name)) << path;
    EXPECT_TRUE(std::filesystem::is_directory(DumpFolder()));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(path));  // only the name is made here
}

TEST_F(DumpFilePath, TwoPathsInTheSameSecondDifferInTheUuid)
{
    m_folder.mkdir("Public/Norv/NORV NYX/1.0/Log");
    const std::wstring first = MakeDumpFilePath(L"host");
    const std::wstring second = MakeDumpFilePath(L"host");
    EXPECT_NE(first, second);
    // Every field of the name has a fixed width, so two paths for the same application have equal
    // length.
    EXPECT_EQ(first.size(), second.size());
}

TEST_F(DumpFilePath, MissingLogFolderCreatesNothingAndStillGivesThePath)
{
    // Only the last two folders are ever made, so without Log nothing can be created. The returned
    // path does not reveal that; a caller finds out when it opens the file.
    const std::string path = WideToUtf8(MakeDumpFilePath(L"host"));
    const std::string folder = DumpFolder() + "/host/";
    EXPECT_EQ(path.compare(0, folder.size(), folder), 0) << path;
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("Public/Norv")));
}

TEST_F(DumpFilePath, ExistingFoldersAreKept)
{
    m_folder.mkdir("Public/Norv/NORV NYX/1.0/Log/Dump/host");
    // This file would be gone if the folder were emptied or made anew.
    m_folder.write("Public/Norv/NORV NYX/1.0/Log/Dump/host/earlier.dmp", "x");
    MakeDumpFilePath(L"host");
    EXPECT_TRUE(std::filesystem::exists(m_folder.file("Public/Norv/NORV NYX/1.0/Log/Dump/host/earlier.dmp")));
}

}  // namespace
