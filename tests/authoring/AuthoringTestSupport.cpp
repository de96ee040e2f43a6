// The authoring tests' fixture.
#include "tests/authoring/AuthoringTestSupport.h"

#include "host/HostSettings.h"
#include "platform/TextConvert.h"

// Gives each test its own configuration tree and points the static host settings at it. UseFolder
// can move a test to a subfolder, which Path and Write then follow through m_base. Enable-block
// files must be written before MakeEngine, since discovery runs as the engine is made.
void AuthoringTest::SetUp() { UseFolder(""); }

void AuthoringTest::UseFolder(const std::string& base)
{
    // The slash is kept with the base: "a" gives "a/app/bin", and an empty base gives "app/bin".
    m_base = base.empty() ? std::string() : base + "/";
    CHostSettings::Reset();
    m_root.mkdir(m_base + "app/bin");
    m_root.mkdir(m_base + "UICfg/EnableBlock");
    m_root.mkdir(m_base + "sys/UICfg/EnableBlock");
    CHostSettings::SetApplicationConfigPath(Utf8ToWide(Path("app/bin/")));
    CHostSettings::SetSystemConfigPath(Utf8ToWide(Path("sys")));
    CHostSettings::SetApplicationName(L"AuthoringTest");
    CHostSettings::SetFamilyApplication(false);
}

void AuthoringTest::TearDown() { CHostSettings::Reset(); }

std::wstring AuthoringTest::Write(const std::string& relative, const std::string& text) const
{
    std::string content = text;
    const std::string plugin = nyxtest::PluginPath("nyx_engine_procedures");
    // 8 is the length of "@PLUGIN@"; the search goes on from each replacement, so repeated markers
    // are all filled.
    for (std::size_t at = content.find("@PLUGIN@"); at != std::string::npos; at = content.find("@PLUGIN@", at))
        content.replace(at, 8, plugin);
    return m_root.wwrite(m_base + relative, content);
}

std::unique_ptr<CNYXUICommandEngine> AuthoringTest::MakeEngine(const std::vector<std::wstring>& commandFiles) const
{
    auto engine = std::make_unique<CNYXUICommandEngine>();
    // The status is dropped, so a refused file does not keep later ones from being added.
    for (const std::wstring& file : commandFiles) (void)engine->AddCommandFile(CString(file));
    return engine;
}
