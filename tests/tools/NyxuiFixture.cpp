// NyxuiTest: the fixture of the nyxui tests.
#include "tests/tools/NyxuiFixture.h"

#include <rapidjson/error/en.h>

std::vector<std::string> NyxuiTest::Host() const
{
    return {"--app-config", AppConfig(), "--system-config", SystemConfig(), "--app-name", "Tool",
            "--plugins", PluginDir()};
}

NyxuiResult NyxuiTest::Nyxui(const std::vector<std::string>& args, const CNyxuiProcess::Environment& env) const
{
    // The order matters: an option repeated in `args` comes after the one from Host(), and tests
    // rely on the later one winning, as with "--app-name Other" after "--app-name Tool".
    std::vector<std::string> all = Host();
    all.insert(all.end(), args.begin(), args.end());
    return CNyxuiProcess::Run(all, env);
}

// app/Config has to exist even while it is empty, because the path
// "app/Config/../../UICfg/EnableBlock" is resolved through it.
void NyxuiTest::SetUp()
{
    m_dir.mkdir("app/Config");
    m_dir.mkdir("UICfg/EnableBlock");
    m_dir.mkdir("sys/UICfg/EnableBlock");
}

::testing::AssertionResult ParseJsonLine(const std::string& out, rapidjson::Document& document)
{
    if (out.empty() || out.back() != '\n') return ::testing::AssertionFailure() << "not one line: " << out;
    // The first line feed must also be the last character: "{}\n" passes, while "{}\n\n" has its
    // first at index 2 but ends at index 3 and fails.
    if (out.find('\n') != out.size() - 1) return ::testing::AssertionFailure() << "more than one line: " << out;
    document.Parse(out.c_str(), out.size() - 1);
    if (document.HasParseError())
        return ::testing::AssertionFailure() << "not JSON (" << rapidjson::GetParseError_En(document.GetParseError())
                                             << " at " << document.GetErrorOffset() << "): " << out;
    return ::testing::AssertionSuccess();
}

std::string MemberText(const rapidjson::Value& object, const char* name)
{
    // A wrong shape gives a marker text instead of an assertion inside RapidJSON, so a failed
    // comparison shows what was found.
    if (!object.IsObject()) return "<not an object>";
    auto member = object.FindMember(name);
    if (member == object.MemberEnd()) return "<missing>";
    if (!member->value.IsString()) return "<not a string>";
    return member->value.GetString();
}
