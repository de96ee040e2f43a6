// The module frame: attach state, the two log line forms, the string table and the resource
// switch.
#include <gtest/gtest.h>

#include "module/CallFailureLog.h"
#include "module/ModuleEntry.h"
#include "module/ResourceSwitch.h"
#include "platform/CString.h"
#include "platform/Resources.h"
#include "platform/StatusCodes.h"
#include "resources/StringTable.h"
#include "tests/support/TestSupport.h"

namespace {

// Nothing here attaches the module or opens its log, so both must have happened before the test
// body runs. The library count is checked as at least one, since other libraries in the process
// may register as well.
TEST(ModuleFrame, AttachesAndInitialisesTheLog)
{
    EXPECT_TRUE(NYXIsModuleAttached());
    EXPECT_TRUE(NYXGetModuleLog().IsInitialized());
    EXPECT_NE(NYXGetExtensionModule().hModule, nullptr);
    EXPECT_GE(NyxDynLinkLibraryCount(), 1u);
}

// The number given to Print comes back as the first half of a captured pair and the finished text
// as the second. In the wprintf family on Linux a plain %s means a narrow string, so the log has
// to treat %s as wchar_t text itself for the Chinese path to come through.
TEST(ModuleFrame, FormALineCarriesAWideTextArgumentAndEndsWithLineFeed)
{
    nyxtest::LogCapture capture(NYXGetModuleLog());
    NYXGetModuleLog().Print(1, L"---- CNYXUICommands::MergeCommandFile failed at file<%s> not exist.\n",
                            L"/tmp/命令.json");
    // The cast matters because %x takes an unsigned argument; 0x8007000E then prints as
    // 0x8007000e.
    NYXGetModuleLog().Print(2, L"---- X::Y at Z<hr=0x%x>.\n", static_cast<unsigned>(0x8007000E));
    const auto lines = capture.lines();
    // Stops the test on a wrong count, because the lines below index into the vector.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, 1);
    EXPECT_EQ(lines[0].second, L"---- CNYXUICommands::MergeCommandFile failed at file</tmp/命令.json> not exist.\n");
    EXPECT_EQ(lines[1].second, L"---- X::Y at Z<hr=0x8007000e>.\n");
}

// Each text has the shape of a compiler's pretty function name, and the expected result keeps
// class and method only.
TEST(CallFailureLine, QualifiedNameDropsReturnTypeArgumentsAndTemplates)
{
    struct Case {
        const char* pretty;
        const char* expected;
    };
    // The std::list row has spaces and scope marks inside its return type, so cutting at the first
    // space or the first "::" would give a wrong name. The Make row ends in a "[with T = int]"
    // suffix, and main has no parameter list at all and comes back whole.
    const Case cases[] = {
        {"HRESULT CNYXUICommandEngine::AddCommandFile(const CString&)", "CNYXUICommandEngine::AddCommandFile"},
        {"HRESULT CNYXUICommandEngine::InitEnableBlock()", "CNYXUICommandEngine::InitEnableBlock"},
        {"std::list<CNYXUICommandEnableBlock*, std::allocator<CNYXUICommandEnableBlock*> > "
         "CNYXUICommandEngine::GetAllEnableBlock()",
         "CNYXUICommandEngine::GetAllEnableBlock"},
        {"static HRESULT CArrHelper::Var2List(UIElementList&, VARIANT&)", "CArrHelper::Var2List"},
        {"virtual CNYXUICommands::~CNYXUICommands()", "CNYXUICommands::~CNYXUICommands"},
        {"T* Make(int) [with T = int]", "Make"},
        {"main", "main"},
    };
    for (const Case& c : cases) EXPECT_EQ(QualifiedFunctionName(c.pretty), c.expected) << c.pretty;
}

TEST(CallFailureLine, FollowsTheFormWithHexCodeAndDecimalLine)
{
    const std::wstring line =
        FormatCallFailureLine("HRESULT CNYXUICommandEngine::AddCommandFile(const CString&)",
                              L"GetCommand()->MergeCommandFile", static_cast<HRESULT>(0x83040857u),
                              "/src/engine/NYXUICommandEngine.cpp", 123);
    // The folder is dropped from the file name, the code is printed in hex and the source line in
    // decimal. The space before the closing bracket and the CR LF belong to the form.
    EXPECT_EQ(line,
              L"---- CNYXUICommandEngine::AddCommandFile GetCommand()->MergeCommandFile<hr=0x83040857> >>>"
              L"[NYXUICommandEngine.cpp:123 ]\r\n");
    // Codes are not padded with zeros, so 1 prints as 0x1, and a file name without a folder stays
    // as it is.
    EXPECT_EQ(FormatCallFailureLine("void f()", L"step", 1, "a.cpp", 10), L"---- f step<hr=0x1> >>>[a.cpp:10 ]\r\n");
    // A step text carrying a path from a file cannot end the line early.
    EXPECT_EQ(FormatCallFailureLine("void f()", L"file not exist/a\r\n---- x\x1b", 1, "a.cpp", 10),
              L"---- f file not exist/a\\r\\n---- x\\u001b<hr=0x1> >>>[a.cpp:10 ]\r\n");
}

// Failure codes have the top bit set and are negative as an HRESULT, so they must be printed as
// unsigned 32-bit values: eight digits, no sign.
TEST(CallFailureLine, CodesWithHexLettersArePrintedInLowerCase)
{
    const struct {
        HRESULT code;
        const wchar_t* expected;
    } cases[] = {
        {E_OUTOFMEMORY, L"<hr=0x8007000e>"},
        {static_cast<HRESULT>(0x800401F3u), L"<hr=0x800401f3>"},
        {static_cast<HRESULT>(0xABCDEF01u), L"<hr=0xabcdef01>"},
        {0xFF, L"<hr=0xff>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatCallFailureLine("void f()", L"step", c.code, "a.cpp", 10),
                  L"---- f step" + std::wstring(c.expected) + L" >>>[a.cpp:10 ]\r\n");
    }
    // And through the module log, as the library writes it.
    nyxtest::LogCapture capture(NYXGetModuleLog());
    NYX_LOG_CALL_FAILURE(L"step", E_OUTOFMEMORY);
    // The elements of at(3) are bare texts, not the pairs that lines() returns.
    const auto lines = capture.at(3);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L" step<hr=0x8007000e> >>>["), std::wstring::npos);
}

TEST(CallFailureLine, MacroNamesThisFunctionFileAndLine)
{
    nyxtest::LogCapture capture(NYXGetModuleLog());
    // This must stay directly above the macro call, with nothing put between them: the expected
    // number is this line's own plus one.
    const int line = __LINE__ + 1;
    NYX_LOG_CALL_FAILURE(std::wstring(L"file not exist") + L"/x.json", E_FAIL);
    const auto lines = capture.at(3);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"<hr=0x80004005> >>>[ModuleFrameTest.cpp:" + std::to_wstring(line) + L" ]\r\n"),
              std::wstring::npos)
        << std::string(lines[0].begin(), lines[0].end());
    // Searching backwards from position 0 can match at the very start alone, so this is a
    // starts-with check.
    EXPECT_EQ(lines[0].rfind(L"---- ", 0), 0u);
    // GoogleTest builds the name of the generated test class from the test's name, so it turns up
    // in the function name that the macro records.
    EXPECT_NE(lines[0].find(L"MacroNamesThisFunctionFileAndLine"), std::wstring::npos);
}

// Each pass sets the language first, then points the resource handle at the module, then lets
// Format load the text by its ID and fill in "Draw". Texts are compared whole, so a change in the
// string table, even of a space before "<", has to be repeated here.
TEST(StringTable, FormatsDuplicateTextsInEachLanguageUnderTheResourceSwitch)
{
    struct Case {
        LANGID language;
        const wchar_t* command;
        const wchar_t* block;
    };
    const Case cases[] = {
        {LANG_ENGLISH_US, L"Command ID Existed! <Draw>", L"Enable Block Existsed! <Draw>"},
        {LANG_CHINESE_SIMPLIFIED, L"命令配置重复 <Draw>", L"灰亮显控制块配置重复<Draw>"},
        {LANG_CHINESE_TRADITIONAL, L"命令配置重復 <Draw>", L"灰亮顯控制塊配置重復<Draw>"},
    };
    for (const Case& c : cases) {
        NyxSetUILanguage(c.language);
        CResourceSwitch resources;
        CString command;
        command.Format(IDS_COMMAND_EXISTED, L"Draw");
        CString block;
        block.Format(IDS_ENABLE_BLOCK_EXISTED, L"Draw");
        EXPECT_EQ(command.str(), c.command);
        EXPECT_EQ(block.str(), c.block);
    }
    // The language setting outlives the loop, so it is put back to 0 for tests that run later in
    // this process.
    NyxSetUILanguage(0);
}

// The switch works by scope: its constructor puts the module's handle in place and its destructor
// brings back the one that was there. Without the inner braces the last two checks would still run
// under the module's resources.
TEST(ResourceSwitch, RestoresTheHostsResourceHandle)
{
    const HINSTANCE before = AfxGetResourceHandle();
    {
        CResourceSwitch resources;
        EXPECT_EQ(AfxGetResourceHandle(), NYXGetExtensionModule().hModule);
        CString text;
        EXPECT_TRUE(text.LoadString(IDS_COMMAND_EXISTED));
    }
    EXPECT_EQ(AfxGetResourceHandle(), before);
    // Outside the switch the texts come from the host's resources, which hold none of these.
    CString text;
    EXPECT_FALSE(text.LoadString(IDS_COMMAND_EXISTED));
}

}  // namespace
