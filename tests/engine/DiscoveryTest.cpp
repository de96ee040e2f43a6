// Enable-block discovery on real folder trees below a temporary configuration root.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/NYXUICommandEngine.h"
#include "host/HostSettings.h"
#include "module/ModuleEntry.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds small trees of enable-block files under the fixture's temporary root, constructs an
// engine and checks which blocks it holds and what it logged. BlockFile stamps a block with its
// origin, so Blocks can show which of several files supplied it, and Lines turns captured log
// lines into UTF-8 for the matchers. Folder files and host settings must be in place before the
// engine is constructed, and a LogCapture must be opened before that too, or the lines written by
// discovery could be missed.
class DiscoveryTest : public EngineTest {
protected:
    // An enable-block file text declaring each of `names`; each block records its own name
    // and `origin` in "Origin" as name + "@" + origin.
    static std::string BlockFile(const std::vector<std::string>& names, const std::string& origin)
    {
        // BlockFile({"A"}, "app") yields {"Enable": {"A": {"Origin": "A@app", "EnableItems":
        // []}}}. Names and origin are pasted in unescaped, so they must not contain quotes or
        // backslashes.
        std::string json = "{\"Enable\": {";
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) json += ",";
            json += "\"" + names[i] + "\": {\"Origin\": \"" + names[i] + "@" + origin + "\", \"EnableItems\": []}";
        }
        return json + "}}";
    }

    // The "Origin" texts of the engine's enable blocks, in the engine's order.
    static std::vector<std::string> Blocks(CNYXUICommandEngine& engine)
    {
        std::vector<std::string> result;
        for (CNYXUICommandEnableBlock* block : engine.GetAllEnableBlock())
            result.push_back(WideToUtf8(block->GetPropertyStringValue(L"Origin").second));
        return result;
    }

    // Converting to UTF-8 lets the expectations join log text with the std::string paths that
    // m_root gives.
    static std::vector<std::string> Lines(const nyxtest::LogCapture& log, int level)
    {
        std::vector<std::string> lines;
        for (const std::wstring& line : log.at(level)) lines.push_back(WideToUtf8(line));
        return lines;
    }
};

TEST_F(DiscoveryTest, EmptyFoldersLoadNothingAndLogNothing)
{
    nyxtest::LogCapture log(NYXGetModuleLog());
    CNYXUICommandEngine engine;
    // Empty folders are not an error: no registry is made and no line is logged, unlike a folder
    // that cannot be listed.
    EXPECT_EQ(engine.GetRegistry(), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DiscoveryTest, OtherApplicationsUseTheCommonFolderThenTheSystemFolder)
{
    // "Shared" is declared in both folders with different origins, so the surviving "Origin" text
    // tells which one won. The file names "Shared" first, yet "AppOnly" is expected ahead of it,
    // so the engine's order is not the order of declaration.
    m_root.write("UICfg/EnableBlock/app.json", BlockFile({"Shared", "AppOnly"}, "app"));
    m_root.write("sys/UICfg/EnableBlock/system.json", BlockFile({"Shared", "SystemOnly"}, "sys"));
    nyxtest::LogCapture log(NYXGetModuleLog());
    CNYXUICommandEngine engine;
    // The application folder's "Shared" wins over the system folder's.
    EXPECT_THAT(Blocks(engine), ::testing::ElementsAre("AppOnly@app", "Shared@app", "SystemOnly@sys"));
    // A name declared twice across the folders is dropped without a line at level 3.
    EXPECT_TRUE(log.at(3).empty());
}

TEST_F(DiscoveryTest, FamilyApplicationsUseAFolderOfTheirOwn)
{
    CHostSettings::SetFamilyApplication(true);
    CHostSettings::SetApplicationName(L"Studio");
    // A family application's configuration path carries no trailing separator here: the
    // folder text adds one of its own.
    CHostSettings::SetApplicationConfigPath(Utf8ToWide(m_root.file("app/bin")));
    // The path app/bin/../../UICfg climbs two levels back to the root, which is why the
    // application files are written directly below it. The block in "Other" must stay out, while
    // the system folder is searched without an application name.
    m_root.write("UICfg/EnableBlock/Studio/studio.json", BlockFile({"StudioBlock"}, "app"));
    m_root.write("UICfg/EnableBlock/Other/other.json", BlockFile({"OtherBlock"}, "other"));
    m_root.write("sys/UICfg/EnableBlock/system.json", BlockFile({"SystemBlock"}, "sys"));
    CNYXUICommandEngine engine;
    EXPECT_THAT(Blocks(engine), ::testing::ElementsAre("StudioBlock@app", "SystemBlock@sys"));
    // The folders discovery listed, as tools ask for them.
    EXPECT_THAT(CNYXUICommandEngine::GetEnableBlockFolders(),
                ::testing::ElementsAre(Utf8ToWide(m_root.file("app/bin/../../UICfg/EnableBlock/Studio")),
                                       Utf8ToWide(m_root.file("sys/UICfg/EnableBlock"))));
    // The application name is still "Studio" here, but without the family flag it no longer
    // becomes part of the folder. The static call follows the settings as they are at that moment,
    // with no new engine needed.
    CHostSettings::SetFamilyApplication(false);
    CHostSettings::SetApplicationConfigPath(Utf8ToWide(AppConfigPath()));
    EXPECT_EQ(CNYXUICommandEngine::GetEnableBlockFolders().front(), Utf8ToWide(AppConfigPath() + "../../UICfg/EnableBlock"));
}

TEST_F(DiscoveryTest, NamesComeFromTheEnvironmentWhenNotSet)
{
    // Names already set would keep the environment from being consulted, so they are cleared
    // first.
    CHostSettings::Reset();
    // The strings are named locals declared ahead of the ScopedEnv objects, so the c_str()
    // pointers stay valid for as long as those objects live.
    const std::string appPath = m_root.file("app/bin");
    const std::string sysPath = m_root.file("sys");
    nyxtest::ScopedEnv app("NYX_APP_CONFIG_PATH", appPath.c_str());
    nyxtest::ScopedEnv system("NYX_SYSTEM_CONFIG_PATH", sysPath.c_str());
    nyxtest::ScopedEnv name("NYX_APP_NAME", "EnvApp");
    nyxtest::ScopedEnv family("NYX_FAMILY", "1");
    m_root.write("UICfg/EnableBlock/EnvApp/env.json", BlockFile({"EnvBlock"}, "env"));
    CNYXUICommandEngine engine;
    EXPECT_THAT(Blocks(engine), ::testing::ElementsAre("EnvBlock@env"));
}

TEST_F(DiscoveryTest, FailingFileStopsDiscoveryWithOneLineNamingIt)
{
    m_root.write("UICfg/EnableBlock/a.json", BlockFile({"A"}, "app"));
    // The JSON breaks off after the name "B". The sound files c.json and s.json come after it, so
    // the absence of their blocks shows that neither the rest of this folder nor the system folder
    // is loaded.
    m_root.write("UICfg/EnableBlock/b.json", "{\"Enable\": {\"B\": ");
    // The file path as the listing gave it: the folder text + "/" + the file name.
    const std::string broken = AppConfigPath() + "../../UICfg/EnableBlock/b.json";
    m_root.write("UICfg/EnableBlock/c.json", BlockFile({"C"}, "app"));
    m_root.write("sys/UICfg/EnableBlock/s.json", BlockFile({"S"}, "sys"));
    nyxtest::LogCapture log(NYXGetModuleLog());
    CNYXUICommandEngine engine;

    EXPECT_THAT(Blocks(engine), ::testing::ElementsAre("A@app"));
    const std::vector<std::string> lines = Lines(log, 3);
    // Fatal on purpose: lines[0] below must exist.
    ASSERT_EQ(lines.size(), 1u);
    // The match ends at "cpp:", leaving the source line number open so that edits to the engine do
    // not break the test.
    EXPECT_THAT(lines[0], StartsWith("---- CNYXUICommandEngine::InitEnableBlock GetCommand()->LoadEnableBlock:" +
                                     broken + "<hr=0x85040011> >>>[NYXUICommandEngine.cpp:"));
    EXPECT_THAT(lines[0], ::testing::EndsWith(" ]\r\n"));
}

TEST_F(DiscoveryTest, FailingSystemFileKeepsTheBlocksLoadedBeforeIt)
{
    m_root.write("UICfg/EnableBlock/a.json", BlockFile({"A"}, "app"));
    m_root.write("sys/UICfg/EnableBlock/1.json", BlockFile({"S1"}, "sys"));
    // The array is never closed, so parsing fails. The system folder's text has no "../.." in it,
    // so the path returned by write can be compared with the logged one directly.
    const std::string broken = m_root.write("sys/UICfg/EnableBlock/2.json", "[1, 2");
    m_root.write("sys/UICfg/EnableBlock/3.json", BlockFile({"S3"}, "sys"));
    nyxtest::LogCapture log(NYXGetModuleLog());
    CNYXUICommandEngine engine;

    // S1 stays although a later file of the same folder failed: blocks already loaded are not
    // rolled back, and S3 is not reached.
    EXPECT_THAT(Blocks(engine), ::testing::ElementsAre("A@app", "S1@sys"));
    const std::vector<std::string> lines = Lines(log, 3);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("GetCommand()->LoadEnableBlock:" + broken + "<hr=0x"));
}

TEST_F(DiscoveryTest, ListingFailureOfTheApplicationFolderLeavesTheSystemFolderUnsearched)
{
    // Removing the folder makes the listing itself fail. The system file is sound, so a null
    // registry shows that it was not read.
    std::filesystem::remove_all(AppBlockFolder());
    m_root.write("sys/UICfg/EnableBlock/s.json", BlockFile({"S"}, "sys"));
    nyxtest::LogCapture log(NYXGetModuleLog());
    CNYXUICommandEngine engine;

    EXPECT_EQ(engine.GetRegistry(), nullptr);
    const std::vector<std::string> lines = Lines(log, 3);
    ASSERT_EQ(lines.size(), 1u);
    // The folder text as discovery built it: configuration path + "../../UICfg/EnableBlock".
    EXPECT_THAT(lines[0], StartsWith("---- CNYXUICommandEngine::InitEnableBlock CFileHelper::GetFilesOfDir failed<path=" +
                                     AppConfigPath() + "../../UICfg/EnableBlock><hr=0x"));
}

TEST_F(DiscoveryTest, ListingFailureOfTheSystemFolderKeepsTheApplicationBlocks)
{
    // The application folder is searched first, so its block is already loaded when listing the
    // system folder fails.
    std::filesystem::remove_all(SystemBlockFolder());
    m_root.write("UICfg/EnableBlock/a.json", BlockFile({"A"}, "app"));
    nyxtest::LogCapture log(NYXGetModuleLog());
    CNYXUICommandEngine engine;

    EXPECT_THAT(Blocks(engine), ::testing::ElementsAre("A@app"));
    const std::vector<std::string> lines = Lines(log, 3);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("CFileHelper::GetFilesOfDir failed<path=" + m_root.file("sys") +
                                    "/UICfg/EnableBlock><hr=0x"));
}

TEST_F(DiscoveryTest, DiscoveredBlocksWinOverCommandFilesAddedLater)
{
    m_root.write("UICfg/EnableBlock/a.json", BlockFile({"Block"}, "app"));
    CNYXUICommandEngine engine;
    // "Block" clashes with the discovered one and "Late" is new. The clash does not fail
    // AddCommandFile: the discovered block is kept and the new one is added.
    const std::wstring path = WriteFile("cmd.json", BlockFile({"Block", "Late"}, "cmd"));
    ASSERT_EQ(engine.AddCommandFile(CString(path)), S_OK);
    EXPECT_THAT(Blocks(engine), ::testing::ElementsAre("Block@app", "Late@cmd"));
}

}  // namespace
