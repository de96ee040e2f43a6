// nyxui list and the global options that shape the engine: enable-block discovery from the
// configuration folders (options and environment defaults), the UI language of the load
// warnings, and the module log.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/NyxuiFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Builds the text by hand, so the names must need no JSON escaping. The separator comes before
// each name but the first: Blocks({"A", "B"}) gives one "Enable" object with the members "A" and
// "B", each with the same single enable item.
std::string Blocks(const std::vector<std::string>& names)
{
    std::string text = "{\"Enable\": {";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? ", \"" : "\"") + names[i] + R"(": {"EnableItems": [{"ConditionType": "multiselect"}]})";
    return text + "}}";
}

// `array` must be a JSON array, since GetArray() asserts on anything else. An item that is not a
// string becomes "?" rather than being dropped, so the count and the positions still match.
std::vector<std::string> Strings(const rapidjson::Value& array)
{
    std::vector<std::string> texts;
    for (const rapidjson::Value& item : array.GetArray()) texts.push_back(item.IsString() ? item.GetString() : "?");
    return texts;
}

class NyxuiList : public NyxuiTest {
protected:
    // The JSON of `list` run with `args` before it.
    rapidjson::Document List(std::vector<std::string> args, const CNyxuiProcess::Environment& env = {}) const
    {
        // `args` is taken by value so that it can be extended here; the global options in it have
        // to stand before the subcommand.
        args.insert(args.end(), {"--json", "list"});
        const NyxuiResult result = Nyxui(args, env);
        // Only EXPECT works in this helper: the ASSERT macros return without a value, and this
        // function returns a document. Execution therefore goes on after a failure, and the code
        // below must cope with any output.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        rapidjson::Document line;
        EXPECT_TRUE(ParseJsonLine(result.out, line));
        // Callers index these three members straight away, so a result without them is replaced by
        // an empty list. Its "<no list>" entry also keeps a test that expects no warnings from
        // passing by accident.
        if (!line.IsObject() || !line.HasMember("commands") || !line.HasMember("enableBlocks") ||
            !line.HasMember("warnings"))
            line.Parse(R"({"commands": [], "enableBlocks": [], "warnings": ["<no list>"]})");
        return line;
    }
};

// The commands stand in the order b, A, c and the blocks in the order Z, M, so sorted output can
// be told from file order. Procedures is missing in "b", an array of two in "A" and a single
// object in "c", which is the malformed case.
constexpr char kCommands[] = R"({
  "Commands": {
    "b": {},
    "A": {"Procedures": [{"BodyType": "C++DLL"}, {"BodyType": "COM"}], "Enable": "Z.Block"},
    "c": {"Procedures": {"BodyType": "C++DLL"}, "Enable": ""}
  },
  "Enable": {"Z.Block": {"EnableItems": []}, "M.Block": {"EnableItems": []}}
})";

TEST_F(NyxuiList, ListsCommandsEnableBlocksAndWarnings)
{
    const std::string commands = Write("commands.json", kCommands);
    // Declares "A" and "M.Block" a second time, for one duplicate warning of each kind. Its "A" is
    // empty, so a later file that won would show in the enable name and the procedure count.
    const std::string again = Write("again.json", R"({"Commands": {"A": {}}, "Enable": {"M.Block": {}}})");
    const std::string missing = m_dir.file("missing.json");
    Write("UICfg/EnableBlock/app.json", Blocks({"B.App"}));
    Write("sys/UICfg/EnableBlock/system.json", Blocks({"A.System"}));

    // The missing file stands between the two others: it must cost one warning and must not keep
    // again.json from being merged.
    const rapidjson::Document list = List({"--commands", commands, "--commands", missing, "--commands", again});
    EXPECT_EQ(list.MemberCount(), 4u);
    const rapidjson::Value& rows = list["commands"];
    ASSERT_EQ(rows.Size(), 3u);
    EXPECT_EQ(MemberText(rows[0], "name"), "A");
    EXPECT_EQ(MemberText(rows[0], "enable"), "Z.Block");
    EXPECT_EQ(rows[0]["procedures"].GetInt(), 2);
    EXPECT_EQ(MemberText(rows[1], "name"), "b");
    // A command without "Enable" gives null, while "c" with an empty one gives an empty string;
    // the two must stay distinct. In the same way a missing Procedures counts as 0, and one that
    // is not an array gives null.
    EXPECT_TRUE(rows[1]["enable"].IsNull());
    EXPECT_EQ(rows[1]["procedures"].GetInt(), 0);
    EXPECT_EQ(MemberText(rows[2], "name"), "c");
    EXPECT_EQ(MemberText(rows[2], "enable"), "");
    EXPECT_TRUE(rows[2]["procedures"].IsNull());
    // Each entry names the file that registered it: "A" comes from the first file that declares it.
    EXPECT_EQ(MemberText(rows[0], "file"), commands);

    EXPECT_THAT(Strings(list["enableBlocks"]), ElementsAre("A.System", "B.App", "M.Block", "Z.Block"));
    EXPECT_EQ(MemberText(list["enableBlockFiles"], "A.System"), SystemBlocks() + "/system.json");
    // The path is expected as it was put together, with its "../.." still in it, so the
    // application path and the folder text are joined here in the same way.
    EXPECT_EQ(MemberText(list["enableBlockFiles"], "B.App"), AppConfig() + "../../UICfg/EnableBlock/app.json");
    EXPECT_EQ(MemberText(list["enableBlockFiles"], "M.Block"), commands);
    // ElementsAre checks the order as well: the warning about "c" comes last, although its file is
    // the first one given.
    EXPECT_THAT(Strings(list["warnings"]),
                ElementsAre("command file '" + missing + "' was not merged: AddCommandFile returned 0x83040857",
                            "Command ID Existed! <A>", "Enable Block Existsed! <M.Block>",
                            "command 'c': json member [Procedures] is not Array! (0x85040002)"));

    // This run leaves the missing file out, hence three warnings instead of four. Block names are
    // padded to the longest: A.System has 8 letters and is followed by 2 spaces, so B.App with 5
    // letters is followed by 5.
    const NyxuiResult text = Nyxui({"--commands", commands, "--commands", again, "list"});
    EXPECT_EQ(text.exitCode, 0);
    const std::string appBlocks = AppConfig() + "../../UICfg/EnableBlock/app.json";
    EXPECT_EQ(text.out, "commands (3):\n"
                        "  A  enable: Z.Block, procedures: 2, file: " + commands + "\n"
                        "  b  enable: (none), procedures: 0, file: " + commands + "\n"
                        "  c  enable: \"\", procedures: (malformed), file: " + commands + "\n"
                        "enable blocks (4):\n"
                        "  A.System  file: " + SystemBlocks() + "/system.json\n"
                        "  B.App     file: " + appBlocks + "\n"
                        "  M.Block   file: " + commands + "\n"
                        "  Z.Block   file: " + commands + "\n"
                        "warnings (3):\n"
                        "  Command ID Existed! <A>\n"
                        "  Enable Block Existsed! <M.Block>\n"
                        "  command 'c': json member [Procedures] is not Array! (0x85040002)\n");
}

// The folders made by SetUp() exist but hold no files, and that must be neither an error nor a
// warning.
TEST_F(NyxuiList, EmptyConfigurationListsNothing)
{
    const rapidjson::Document list = List({});
    EXPECT_EQ(list["commands"].Size(), 0u);
    EXPECT_EQ(list["enableBlocks"].Size(), 0u);
    EXPECT_EQ(list["warnings"].Size(), 0u);
}

TEST_F(NyxuiList, DiscoveryFollowsTheApplicationOptions)
{
    Write("UICfg/EnableBlock/common.json", Blocks({"Common"}));
    // "Shared" is in this folder and in the system folder, so the run that reads both has one
    // duplicate to report.
    Write("UICfg/EnableBlock/Tool/tool.json", Blocks({"ToolOnly", "Shared"}));
    Write("UICfg/EnableBlock/Other/other.json", Blocks({"OtherOnly"}));
    Write("sys/UICfg/EnableBlock/system.json", Blocks({"System", "Shared"}));

    // A family application reads its own folder below the common one.
    const rapidjson::Document family = List({"--family"});
    EXPECT_THAT(Strings(family["enableBlocks"]), ElementsAre("Shared", "System", "ToolOnly"));
    // The application folder is loaded first, so its block wins over the system one.
    EXPECT_THAT(Strings(family["warnings"]), ElementsAre("Enable Block Existsed! <Shared>"));

    // The name given here comes after the "Tool" from Host() and replaces it, so Tool's folder is
    // no longer read and "Shared" can only come from the system folder.
    const rapidjson::Document other = List({"--family", "--app-name", "Other"});
    EXPECT_THAT(Strings(other["enableBlocks"]), ElementsAre("OtherOnly", "Shared", "System"));

    // Any other application reads the common folder, subfolders included.
    const rapidjson::Document common = List({});
    EXPECT_THAT(Strings(common["enableBlocks"]), ElementsAre("Common", "OtherOnly", "Shared", "System", "ToolOnly"));
}

TEST_F(NyxuiList, OptionsDefaultToTheEnvironmentAndOverrideIt)
{
    Write("UICfg/EnableBlock/Tool/tool.json", Blocks({"ToolOnly"}));
    Write("sys/UICfg/EnableBlock/system.json", Blocks({"System"}));
    const std::string elsewhere = m_dir.mkdir("elsewhere");
    const CNyxuiProcess::Environment env = {{"NYX_APP_CONFIG_PATH", AppConfig()},
                                            {"NYX_SYSTEM_CONFIG_PATH", SystemConfig()},
                                            {"NYX_APP_NAME", "Tool"},
                                            {"NYX_FAMILY", "1"}};

    // Run() is called directly because Nyxui() would put the options of Host() in front, and those
    // would hide the defaults from the environment.
    NyxuiResult result = CNyxuiProcess::Run({"--json", "list"}, env);
    rapidjson::Document line;
    ASSERT_TRUE(ParseJsonLine(result.out, line));
    EXPECT_THAT(Strings(line["enableBlocks"]), ElementsAre("System", "ToolOnly"));

    // The environment still names the folders with the two blocks, so an empty list shows that
    // both path options took precedence.
    result = CNyxuiProcess::Run({"--system-config", elsewhere, "--app-config", elsewhere + "/", "--json", "list"}, env);
    ASSERT_TRUE(ParseJsonLine(result.out, line));
    EXPECT_EQ(line["enableBlocks"].Size(), 0u);
}

TEST_F(NyxuiList, WarningsFollowTheUiLanguage)
{
    // The loop below passes this one file twice, so its command and its block are each reported as
    // a duplicate once, which gives exactly the two warnings of each case.
    const std::string commands = Write("commands.json", R"({"Commands": {"A": {}}, "Enable": {"B": {}}})");
    struct Case {
        std::vector<std::string> args;
        CNyxuiProcess::Environment env;
        std::vector<std::string> warnings;
    };
    // The first case sets LANG and LC_ALL because only NYX_* variables are taken out of the
    // child's environment; the developer's own locale would otherwise choose the language. The
    // last case sets both sources: --lang 1033 must win over NYX_LANG 2052, so the warnings are
    // English.
    const std::vector<Case> cases = {
        {{}, {{"LANG", "C"}, {"LC_ALL", "C"}}, {"Command ID Existed! <A>", "Enable Block Existsed! <B>"}},
        {{"--lang", "2052"}, {}, {"命令配置重复 <A>", "灰亮显控制块配置重复<B>"}},
        {{"--lang", "1028"}, {}, {"命令配置重復 <A>", "灰亮顯控制塊配置重復<B>"}},
        {{}, {{"NYX_LANG", "1028"}}, {"命令配置重復 <A>", "灰亮顯控制塊配置重復<B>"}},
        {{"--lang", "1033"}, {{"NYX_LANG", "2052"}}, {"Command ID Existed! <A>", "Enable Block Existsed! <B>"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--commands", commands, "--commands", commands});
        const rapidjson::Document list = List(args, c.env);
        EXPECT_EQ(Strings(list["warnings"]), c.warnings);
    }
}

TEST_F(NyxuiList, LogOptionWritesTheModuleLogLinesAsTheyAre)
{
    // A command file that does not exist is a simple way to get log lines, as the run still ends
    // with exit code 0.
    const std::string missing = m_dir.file("missing.json");
    const std::string log = m_dir.file("nyxui.log");
    const std::string merge = "---- CNYXUICommands::MergeCommandFile failed at file<" + missing + "> not exist.\n";
    // Only the start of the line is compared, since a source place follows it that changes
    // whenever the engine's code moves.
    const std::string add = "---- CNYXUICommandEngine::AddCommandFile GetCommand()->MergeCommandFile<hr=0x83040857> >>>[";

    NyxuiResult result = Nyxui({"--log", log, "--commands", missing, "list"});
    EXPECT_EQ(result.exitCode, 0);
    const std::string written = nyxtest::ReadFile(log);
    EXPECT_THAT(written, HasSubstr(merge));
    const std::size_t call = written.find(add);
    ASSERT_NE(call, std::string::npos) << written;
    const std::size_t end = written.find('\n', call);
    ASSERT_NE(end, std::string::npos);
    // `end` is the index of the line feed, so the four characters from end - 3 are the space, the
    // bracket, the carriage return and the line feed. The line matched by `merge` ends in a bare
    // line feed instead.
    EXPECT_EQ(written.substr(end - 3, 4), " ]\r\n");  // form B lines end with the source place
    EXPECT_THAT(result.err, Not(HasSubstr(merge)));

    // A "-" sends the log to standard error. Standard output must stay free of it, because callers
    // parse what is there.
    result = Nyxui({"--log", "-", "--commands", missing, "list"});
    EXPECT_THAT(result.err, HasSubstr(merge));
    EXPECT_THAT(result.err, HasSubstr(add));
    EXPECT_THAT(result.out, Not(HasSubstr("----")));

    // Without --log nothing of the log reaches the terminal.
    result = Nyxui({"--commands", missing, "list"});
    EXPECT_THAT(result.err, Not(HasSubstr("---- ")));
}

TEST_F(NyxuiList, LogOptionOverridesTheEnvironmentsLogFile)
{
    const std::string missing = m_dir.file("missing.json");
    const std::string fromEnvironment = m_dir.file("environment.log");
    const std::string fromOption = m_dir.file("option.log");
    const std::string merge = "MergeCommandFile failed at file<" + missing + "> not exist.\n";
    const CNyxuiProcess::Environment env = {{"NYX_LOG", fromEnvironment}};

    EXPECT_EQ(Nyxui({"--commands", missing, "list"}, env).exitCode, 0);
    EXPECT_THAT(nyxtest::ReadFile(fromEnvironment), HasSubstr(merge));

    // The file is compared with its earlier content, which catches a second run that appends to it
    // as well as one that empties it.
    const std::string before = nyxtest::ReadFile(fromEnvironment);
    EXPECT_EQ(Nyxui({"--log", fromOption, "--commands", missing, "list"}, env).exitCode, 0);
    EXPECT_THAT(nyxtest::ReadFile(fromOption), HasSubstr(merge));
    EXPECT_EQ(nyxtest::ReadFile(fromEnvironment), before);
}

}  // namespace
