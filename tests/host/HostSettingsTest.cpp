// CHostSettings and CSystemPathHelper: defaults, the environment, explicit settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/HostSettings.h"
#include "host/SystemPathHelper.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/StatusCodes.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks that a host setting resolves in a fixed order: a value set through CHostSettings comes
// first, then the environment variable, then a default. The settings and the environment are
// process-wide state, so the fixture clears both before a test starts. The tests then add
// ScopedEnv guards or setter calls and read the result back through the getters, through the
// platform's own lookups, and through CSystemPathHelper.
const char* const kVariables[] = {"NYX_APP_CONFIG_PATH", "NYX_SYSTEM_CONFIG_PATH", "NYX_APP_NAME",
                                  "NYX_FAMILY",          "NYX_PUBLIC_DOCUMENTS",   "NYX_PLUGIN_PATH",
                                  "NYX_CLASSES",         "NYX_LANG",               "NYX_LOG",
                                  "NYX_LOG_LEVEL"};

// Every host variable unset and every explicit setting forgotten, for the test's length.
class HostSettingsTest : public ::testing::Test {
protected:
    HostSettingsTest()
    {
        // The guards sit behind unique_ptr, so the growing vector moves pointers and never the
        // guards themselves. A null value stands for "unset", which differs from the empty string
        // tested further down.
        for (const char* name : kVariables) m_env.emplace_back(new nyxtest::ScopedEnv(name, nullptr));
        CHostSettings::Reset();
    }
    // The destructor body runs before m_env is destroyed, so explicit settings are dropped first
    // and the guards end after that.
    ~HostSettingsTest() override { CHostSettings::Reset(); }

private:
    std::vector<std::unique_ptr<nyxtest::ScopedEnv>> m_env;
};

// Builds the string from the returned length, not from a terminator. A failed call returns 0 and
// gives an empty string, which the caller asserts against.
std::wstring Executable()
{
    wchar_t path[4096] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    return std::wstring(path, length);
}

}  // namespace

TEST_F(HostSettingsTest, DefaultsWithoutEnvironment)
{
    const std::wstring exe = Executable();
    // For "/b/host_tests" the last slash is at index 2, so the expected folder below is the first
    // 3 characters, "/b/".
    ASSERT_FALSE(exe.empty());
    // The folder ends with "/", so that discovery's "../../UICfg/EnableBlock" makes a path.
    EXPECT_EQ(CHostSettings::GetApplicationConfigPath(), exe.substr(0, exe.rfind(L'/') + 1));
    EXPECT_EQ(CHostSettings::GetSystemConfigPath(), L"/etc/nyx");
    EXPECT_EQ(CHostSettings::GetApplicationName(), L"host_tests");
    EXPECT_FALSE(CHostSettings::IsFamilyApplication());
    EXPECT_TRUE(CHostSettings::GetPluginPaths().empty());
    EXPECT_TRUE(CHostSettings::GetClassRegistrationFiles().empty());
    EXPECT_EQ(CHostSettings::GetLogFile(), L"");
    EXPECT_EQ(CHostSettings::GetLogLevel(), 3);
    // The default language depends on the machine, so it is compared with the platform's answer
    // and not with a constant.
    EXPECT_EQ(CHostSettings::GetLanguage(), NyxGetUILanguage());
    wchar_t common[MAX_PATH] = {};
    // Asserted, because the buffer means something only after a successful call.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_DOCUMENTS, FALSE));
    EXPECT_EQ(CHostSettings::GetPublicDocumentsPath(), common);
}

TEST_F(HostSettingsTest, EnvironmentIsReadWhenAsked)
{
    // These guards are created after the fixture's Reset and no setter or Reset follows, so a
    // value cached at reset time would fail here. As locals they end before the fixture's own
    // guards, which keeps the nesting in order.
    nyxtest::ScopedEnv app("NYX_APP_CONFIG_PATH", "/opt/app/config");
    nyxtest::ScopedEnv sys("NYX_SYSTEM_CONFIG_PATH", "/opt/sys");
    // The bytes C3 A4 are the UTF-8 form of U+00E4, so this checks that the environment is decoded
    // as UTF-8.
    nyxtest::ScopedEnv name("NYX_APP_NAME", "Designer\xC3\xA4");
    nyxtest::ScopedEnv family("NYX_FAMILY", "1");
    nyxtest::ScopedEnv docs("NYX_PUBLIC_DOCUMENTS", "/srv/public");
    // Splitting at ":" gives "/a", "", "/b/c" and "". The empty pieces are dropped and two paths
    // remain.
    nyxtest::ScopedEnv plugins("NYX_PLUGIN_PATH", "/a::/b/c:");
    nyxtest::ScopedEnv classes("NYX_CLASSES", "/x/one.json:/x/two.json");
    // The variable is read as a decimal number: 2052 is 0x0804, simplified Chinese.
    nyxtest::ScopedEnv lang("NYX_LANG", "2052");
    nyxtest::ScopedEnv log("NYX_LOG", "-");
    nyxtest::ScopedEnv level("NYX_LOG_LEVEL", "1");

    EXPECT_EQ(CHostSettings::GetApplicationConfigPath(), L"/opt/app/config");
    EXPECT_EQ(CHostSettings::GetSystemConfigPath(), L"/opt/sys");
    EXPECT_EQ(CHostSettings::GetApplicationName(), L"Designer\u00e4");
    EXPECT_TRUE(CHostSettings::IsFamilyApplication());
    EXPECT_EQ(CHostSettings::GetPublicDocumentsPath(), L"/srv/public");
    EXPECT_EQ(CHostSettings::GetPluginPaths(), (std::vector<std::wstring>{L"/a", L"/b/c"}));
    EXPECT_EQ(CHostSettings::GetClassRegistrationFiles(), (std::vector<std::wstring>{L"/x/one.json", L"/x/two.json"}));
    EXPECT_EQ(CHostSettings::GetLanguage(), LANG_CHINESE_SIMPLIFIED);
    EXPECT_EQ(CHostSettings::GetLogFile(), L"-");
    EXPECT_EQ(CHostSettings::GetLogLevel(), 1);
}

TEST_F(HostSettingsTest, UnusableEnvironmentValuesFallBackToDefaults)
{
    // The whole text has to be a number in range. "2x" does not count as 2, "-1" is refused for
    // its sign, and the twenty-digit value exceeds 64 bits and gives the default 3, not a clamped
    // level.
    for (const char* text : {"abc", "", "2x", "-1", "99999999999999999999"}) {
        nyxtest::ScopedEnv level("NYX_LOG_LEVEL", text);
        EXPECT_EQ(CHostSettings::GetLogLevel(), 3) << text;
    }
    // "1" turns the flag on in the test above; other text, even the number 2, leaves it off.
    for (const char* text : {"0", "", "no", "2"}) {
        nyxtest::ScopedEnv family("NYX_FAMILY", text);
        EXPECT_FALSE(CHostSettings::IsFamilyApplication()) << text;
    }
    // Nothing but separators gives an empty list, not a list of empty paths.
    nyxtest::ScopedEnv plugins("NYX_PLUGIN_PATH", ":::");
    EXPECT_TRUE(CHostSettings::GetPluginPaths().empty());
}

TEST_F(HostSettingsTest, ExplicitSettingsWinUntilReset)
{
    nyxtest::ScopedEnv app("NYX_APP_CONFIG_PATH", "/from/env");
    // Level 2 differs from both the explicit 1 and the default 3, so the value read back shows
    // which source won.
    nyxtest::ScopedEnv level("NYX_LOG_LEVEL", "2");
    CHostSettings::SetApplicationConfigPath(L"/from/api");
    CHostSettings::SetSystemConfigPath(L"/sys/api");
    CHostSettings::SetApplicationName(L"Viewer");
    CHostSettings::SetFamilyApplication(true);
    CHostSettings::SetPluginPaths({L"/p1", L"/p2"});
    CHostSettings::SetClassRegistrationFiles({L"/c.json"});
    CHostSettings::SetLogFile(L"/tmp/log.txt");
    CHostSettings::SetLogLevel(1);
    CHostSettings::SetLanguage(LANG_CHINESE_TRADITIONAL);
    CHostSettings::SetPublicDocumentsPath(L"/public/api");

    EXPECT_EQ(CHostSettings::GetApplicationConfigPath(), L"/from/api");
    EXPECT_EQ(CHostSettings::GetSystemConfigPath(), L"/sys/api");
    EXPECT_EQ(CHostSettings::GetApplicationName(), L"Viewer");
    EXPECT_TRUE(CHostSettings::IsFamilyApplication());
    EXPECT_EQ(CHostSettings::GetPluginPaths(), (std::vector<std::wstring>{L"/p1", L"/p2"}));
    EXPECT_EQ(CHostSettings::GetClassRegistrationFiles(), (std::vector<std::wstring>{L"/c.json"}));
    EXPECT_EQ(CHostSettings::GetLogFile(), L"/tmp/log.txt");
    EXPECT_EQ(CHostSettings::GetLogLevel(), 1);
    // Language and public folder reach the platform's own lookups.
    EXPECT_EQ(CHostSettings::GetLanguage(), LANG_CHINESE_TRADITIONAL);
    EXPECT_EQ(NyxGetUILanguage(), LANG_CHINESE_TRADITIONAL);
    wchar_t common[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_DOCUMENTS, FALSE));
    EXPECT_STREQ(common, L"/public/api");

    // Reset forgets explicit values but leaves the environment alone: the level goes from 1 to 2,
    // not to the default 3.
    CHostSettings::Reset();
    EXPECT_EQ(CHostSettings::GetApplicationConfigPath(), L"/from/env");
    EXPECT_EQ(CHostSettings::GetLogLevel(), 2);
    EXPECT_FALSE(CHostSettings::IsFamilyApplication());
    // The language after a reset depends on the machine, so the check asks just for a usable one.
    EXPECT_NE(NyxGetUILanguage(), 0);
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_DOCUMENTS, FALSE));
    EXPECT_STRNE(common, L"/public/api");
}

TEST_F(HostSettingsTest, SystemPathHelperReportsTheSettings)
{
    CHostSettings::SetApplicationConfigPath(L"/cfg/app");
    CHostSettings::SetSystemConfigPath(L"/cfg/sys");
    CHostSettings::SetApplicationName(L"Designer");

    // One output string serves several calls, so each result must replace the old text: after
    // "/cfg/app/../../UICfg" the next call has to leave exactly "/cfg/sys".
    CString path;
    EXPECT_EQ(CSystemPathHelper::GetApplicationConfigPath(CString(), path), S_OK);
    EXPECT_EQ(path.str(), L"/cfg/app");
    // A sub path is appended as it stands.
    EXPECT_EQ(CSystemPathHelper::GetApplicationConfigPath(CString(L"/../../UICfg"), path), S_OK);
    EXPECT_EQ(path.str(), L"/cfg/app/../../UICfg");
    EXPECT_EQ(CSystemPathHelper::GetSystemConfigPath(path), S_OK);
    EXPECT_EQ(path.str(), L"/cfg/sys");
    CString name;
    EXPECT_EQ(CSystemPathHelper::GetApplicationName(name), S_OK);
    EXPECT_EQ(name.str(), L"Designer");

    // The answer is 1 when the family flag is set and the name equals the configured "Designer"
    // exactly, case included.
    const struct {
        bool family;
        const wchar_t* name;
        int expected;
    } cases[] = {
        {true, L"Designer", 1}, {false, L"Designer", 0}, {true, L"Other", 0}, {true, L"designer", 0}, {true, L"", 0},
    };
    for (const auto& c : cases) {
        CHostSettings::SetFamilyApplication(c.family);
        // Cleared before each call, so an expected 1 must have been written by it. The call
        // returns S_OK for both answers, so callers have to look at the output value.
        int isNyx = 0;
        EXPECT_EQ(CSystemPathHelper::IsNYXApplication(CString(c.name), isNyx), S_OK);
        EXPECT_EQ(isNyx, c.expected) << c.name << " family=" << c.family;
    }
}
