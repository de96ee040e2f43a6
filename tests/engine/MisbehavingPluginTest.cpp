// Plugins that misbehave: a command whose first procedure throws, runs out of memory, or
// returns a negative, meaningless or empty result, run end to end through real plugin
// libraries (native procedures and automation methods). Each case gives the command's status,
// whether the command went on with its next procedure, and the log line that says why.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/NYXUICommandEngine.h"
#include "module/ModuleEntry.h"
#include "platform/ComRuntime.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

// Fixture that registers the automation classes named by the case table before each test. Native
// cases need no registration, because their procedure body names the plugin library by path.
class MisbehavingPluginTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        const std::string misbehaving = nyxtest::PluginPath("nyx_misbehaving_plugin");
        const std::string server = nyxtest::PluginPath("nyx_automation_test_server");
        // Builds the class registration text: the misbehaving library serves one class, and the
        // automation test server serves both Recorder and Echo. The paths are pasted in without
        // JSON escaping, so they must hold no quote or backslash.
        const std::string classes =
            std::string(R"({"classes": [)") +
            R"({"clsid": "{6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F21}", "progid": "NyxTest.Misbehaving", "library": ")" +
            misbehaving + R"("},)" +
            R"({"clsid": "{6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F01}", "progid": "NyxTest.Recorder", "library": ")" +
            server + R"("},)" +
            R"({"clsid": "{6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F02}", "progid": "NyxTest.Echo", "library": ")" + server +
            R"("}]})";
        // A fatal failure here makes the framework skip the test body, so a registration problem
        // shows up as itself and not as a wrong status in each automation case.
        ASSERT_EQ(NyxLoadClassRegistrationFile(WriteFile("classes.json", classes)), S_OK);
    }
};

// Decides both the shape of the first procedure body and whether its log line must name the called
// method.
enum class Kind { Native, Automation };

// One misbehaving first procedure and what the command must make of it. An automation case must
// set className, since FirstBodyJson appends it to a string; native cases leave it null.
struct Case {
    const char* name;
    Kind kind;
    const char* className;  // automation only: the ProgID
    const char* procedure;
    HRESULT expected;        // the command's status
    // Must be one of the constants below, not an equal literal, because the test compares this
    // pointer by address to decide whether the line has to show the status.
    const wchar_t* firstLine;  // the start of the first level-1 line; null: no level-1 line
};

// Writes the body under test with tag "1". The procedure that follows it in the command has tag
// "2", so the result text tells which of the two left a mark.
std::string FirstBodyJson(const Case& c)
{
    if (c.kind == Kind::Native)
        return "{\"BodyType\": \"C++DLL\", \"BodyName\": \"" + nyxtest::PluginPath("nyx_misbehaving_plugin") +
               "\", \"ProcedureName\": \"" + c.procedure + "\", \"Tag\": \"1\"}";
    return std::string("{\"BodyType\": \"COM\", \"BodyName\": \"") + c.className + "\", \"ProcedureName\": \"" +
           c.procedure + "\", \"Tag\": \"1\"}";
}

// Formats a status as the log does: lowercase, without prefix or padding, so E_FAIL gives
// "80004005". Eight digits and the terminator fit the buffer.
std::wstring Hex(HRESULT code)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%x", static_cast<unsigned>(code));
    return text;
}

// These texts are prefixes, each cut off where the part that varies by case begins, such as the
// body, the function or the status.
const wchar_t kUnknownNative[] = L"---- CNYXUIProcedureExecutor::Execute throw an unknown exception<{";
// The code here is the one logged for the exception; the command itself still answers E_FAIL, so
// the log line is where the two can be told apart.
const wchar_t kNyxExceptionNative[] = L"---- CNYXUIProcedureExecutor::Execute failed at exception code=<0x8504a0a0, {";
const wchar_t kNativeFailed[] = L"---- CNYXUIProcedureExecutor::ExecuteDll failed at LPCOMMONFUNC ";
const wchar_t kUnknownAutomation[] = L"---- CNYXUIProcedureExecutor::ExecuteCom throw an unknown exception dll:";
const wchar_t kComError[] = L"---- CNYXUIProcedureExecutor::ExecuteCom throw an _com_error<0x";

TEST_F(MisbehavingPluginTest, EveryOutcomeOfAProcedureGivesAClearStatusAndStopsOrGoesOn)
{
    // For the application codes, the sum in the comment below works out as 0x80040200 + 0x3E9
    // (1001) = 0x800405E9, and 0x80040200 + 0x201 = 0x80040401. Positive statuses such as S_FALSE
    // are not handed on: the command answers S_OK.
    const Case cases[] = {
        // Native procedures: exceptions of any type become E_FAIL with the body in the line.
        {"runtime_error", Kind::Native, nullptr, "ThrowRuntimeError", E_FAIL, kUnknownNative},
        {"out_of_range", Kind::Native, nullptr, "ThrowOutOfRange", E_FAIL, kUnknownNative},
        {"bad_alloc", Kind::Native, nullptr, "ThrowBadAlloc", E_FAIL, kUnknownNative},
        {"thrown int", Kind::Native, nullptr, "ThrowInteger", E_FAIL, kUnknownNative},
        {"thrown C string", Kind::Native, nullptr, "ThrowText", E_FAIL, kUnknownNative},
        {"CNYXException", Kind::Native, nullptr, "ThrowNyxException", E_FAIL, kNyxExceptionNative},
        {"negative status", Kind::Native, nullptr, "ReturnNegative", MakeHResult(0x8004A001u), kNativeFailed},
        {"most negative status", Kind::Native, nullptr, "ReturnMostNegative", MakeHResult(0x80000000u), kNativeFailed},
        {"meaningless positive status", Kind::Native, nullptr, "ReturnMeaningless", S_OK, nullptr},
        {"S_FALSE", Kind::Native, nullptr, "ReturnFalse", S_OK, nullptr},
        {"empty result", Kind::Native, nullptr, "ReturnEmpty", S_OK, nullptr},
        {"cleared result text", Kind::Native, nullptr, "ClearResult", S_OK, nullptr},
        // Automation methods: exceptions out of Invoke become E_FAIL.
        {"method runtime_error", Kind::Automation, "NyxTest.Misbehaving", "ThrowRuntimeError", E_FAIL, kUnknownAutomation},
        {"method bad_alloc", Kind::Automation, "NyxTest.Misbehaving", "ThrowBadAlloc", E_FAIL, kUnknownAutomation},
        {"method thrown int", Kind::Automation, "NyxTest.Misbehaving", "ThrowInteger", E_FAIL, kUnknownAutomation},
        {"method negative status", Kind::Automation, "NyxTest.Misbehaving", "ReturnNegative", MakeHResult(0x8004A002u), kComError},
        {"method S_FALSE", Kind::Automation, "NyxTest.Misbehaving", "ReturnFalse", S_OK, nullptr},
        {"method empty result", Kind::Automation, "NyxTest.Misbehaving", "ReturnEmpty", S_OK, nullptr},
        // Failed calls without a negative scode fail too: with the application code's status
        // (0x80040200 + wCode), else with the status Invoke returned.
        {"method zero scode", Kind::Automation, "NyxTest.Misbehaving", "FailWithZeroScode", DISP_E_EXCEPTION, kComError},
        {"method FailWithCode", Kind::Automation, "NyxTest.Misbehaving", "FailWithCode", MakeHResult(0x80040401u), kComError},
        {"echo FailWithCode", Kind::Automation, "NyxTest.Echo", "FailWithCode", MakeHResult(0x800405E9u), kComError},
        {"no exception record", Kind::Automation, "NyxTest.Recorder", "FailPlain", E_FAIL, kComError},
        {"positive scode", Kind::Automation, "NyxTest.Recorder", "FailPositive", DISP_E_EXCEPTION, kComError},
        {"application code only", Kind::Automation, "NyxTest.Recorder", "FailCode", MakeHResult(0x800405E9u), kComError},
        {"negative scode", Kind::Automation, "NyxTest.Recorder", "FailNegative", MakeHResult(0x80041234u), kComError},
        {"recorder throws", Kind::Automation, "NyxTest.Recorder", "Throw", E_FAIL, kUnknownAutomation},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own engine. The first registration of a command name wins, so a
        // shared engine would keep running the first case's "Cmd".
        CNYXUICommandEngine engine;
        const std::wstring path = WriteFile("cmd" + std::to_string(index++) + ".json",
                                            "{\"Commands\": {\"Cmd\": {\"Procedures\": [" + FirstBodyJson(c) + "," +
                                                ProcedureJson("2", "RecordBody") + "]}}}");
        ASSERT_EQ(engine.AddCommandFile(CString(path)), S_OK);
        CComPtr<IQvCmdParameter> parameter = MakeParameter();
        // Capture starts after the merge, so the line count below covers the run alone.
        nyxtest::LogCapture log(NYXGetModuleLog());

        EXPECT_EQ(engine.RunCommand(L"Cmd", nullptr, parameter), c.expected);

        // A failed procedure stops the command; any other outcome lets the next one run.
        EXPECT_EQ(ResultText(parameter), FAILED(c.expected) ? L"" : L"2;");
        const std::vector<std::wstring> lines = log.at(1);
        // A case without an expected line must leave level 1 empty; there is then no line for the
        // remaining checks to look at.
        if (!c.firstLine) {
            EXPECT_TRUE(lines.empty()) << WideToUtf8(lines.empty() ? L"" : lines.front());
            continue;
        }
        // Two lines are due, the executor's reason and then the engine's own. The check is fatal
        // because both are indexed below.
        ASSERT_EQ(lines.size(), 2u);
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        EXPECT_EQ(lines[0].rfind(c.firstLine, 0), 0u) << WideToUtf8(lines[0]);
        // The status is looked for in these two kinds of line; the exception lines are matched by
        // their prefix.
        if (c.firstLine == kComError || c.firstLine == kNativeFailed) {
            EXPECT_NE(lines[0].find(Hex(c.expected)), std::wstring::npos) << WideToUtf8(lines[0]);
        }
        // The method name must follow " func:", so that the log tells which call on the object
        // failed.
        if (c.kind == Kind::Automation) {
            EXPECT_NE(lines[0].find(Utf8ToWide(std::string(" func:") + c.procedure)), std::wstring::npos)
                << WideToUtf8(lines[0]);
        }
        // Compared whole, line end included: for E_FAIL it ends in "hr=<0x80004005>.\n".
        EXPECT_EQ(lines[1], L"---- CNYXUICommandEngine::RunCommand failed at executor.Execute hr=<0x" +
                                Hex(c.expected) + L">.\n");
    }
}

}  // namespace
