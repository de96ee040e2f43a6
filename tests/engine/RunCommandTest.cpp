// Running commands end to end: command files merged by the engine, procedure bodies carried
// out by the real executor calling functions of a plugin library built for these tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/NYXUICommandEngine.h"
#include "host/NYXException.h"
#include "module/ModuleEntry.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FakeParameter.h"

namespace {

using ::testing::HasSubstr;

// The top bit is set, so as an HRESULT the value is negative and FAILED holds, which is what stops
// a command. A positive status would let the next body run.
constexpr HRESULT kProcedureFailure = MakeHResult(0x8004F001u);  // FailAfterRecord's status

// Fixture for tests that mostly need one command, "Cmd", whose procedures vary.
class RunCommandTest : public EngineTest {
protected:
    // Merges a command file declaring command "Cmd" with `procedures` (a JSON array text).
    void AddCommand(CNYXUICommandEngine& engine, const std::string& procedures, const std::string& file = "cmd.json")
    {
        // The text of `procedures` is inserted unchecked, which lets a test pass something other
        // than an array and see what the engine does with it.
        const std::wstring path =
            WriteFile(file, "{\"Commands\": {\"Cmd\": {\"Procedures\": " + procedures + "}}}");
        // A fatal failure leaves this helper but not the calling test, which goes on with an
        // engine that lacks the command.
        ASSERT_EQ(engine.AddCommandFile(CString(path)), S_OK);
    }
};

TEST_F(RunCommandTest, RunsEveryBodyInOrderWithTheElementAndItsBoundParameter)
{
    CNYXUICommandEngine engine;
    // The middle body binds no "Mark" on purpose. If the first body's value leaked into it, its
    // part of the result would read "2@E=m1;" instead of "2@E;".
    AddCommand(engine, "[" + ProcedureJson("1", "RecordBody", "{\"Mark\": \"m1\"}") + "," +
                           ProcedureJson("2", "RecordBody") + "," +
                           ProcedureJson("3", "RecordBody", "{\"Mark\": \"m3\"}") + "]");
    CComPtr<IQvNYXUIElement> element = MakeElement("{\"Name\": \"x\"}", L"E");
    CComPtr<IQvCmdParameter> parameter = MakeParameter({element});

    EXPECT_EQ(engine.RunCommand(L"Cmd", element, parameter), S_OK);
    // Each body ran under its own parameter-cache guard and saw only its own "Parameter".
    EXPECT_EQ(ResultText(parameter), L"1@E=m1;2@E;3@E=m3;");
}

// StopAfterRecord writes its tag before it asks for the stop, so the text ends with the tag of the
// stopping body. A body that ran after it would add its own tag.
TEST_F(RunCommandTest, ExecutionResultThreeStopsTheCommandWithSuccess)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> bodies;  // tag, procedure
        const wchar_t* expected;
    };
    // In the first case "1;" means that bodies 2 and 3 were skipped. The last case has nothing
    // left to skip and must give the same success.
    const Case cases[] = {
        {"first body stops", {{"1", "StopAfterRecord"}, {"2", "RecordBody"}, {"3", "RecordBody"}}, L"1;"},
        {"second body stops", {{"1", "RecordBody"}, {"2", "StopAfterRecord"}, {"3", "RecordBody"}}, L"1;2;"},
        {"last body stops", {{"1", "RecordBody"}, {"2", "StopAfterRecord"}}, L"1;2;"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNYXUICommandEngine engine;
        std::string procedures = "[";
        for (const auto& body : c.bodies) {
            // The text starts as "[", one character long, so a greater length means a body is
            // already there and a comma is due.
            if (procedures.size() > 1) procedures += ",";
            procedures += ProcedureJson(body.first, body.second);
        }
        // Each round writes its own file and merges it into its own engine, since a second "Cmd"
        // in one engine would be skipped as a duplicate.
        AddCommand(engine, procedures + "]", "cmd" + std::to_string(index++) + ".json");
        CComPtr<IQvCmdParameter> parameter = MakeParameter();
        nyxtest::LogCapture log(NYXGetModuleLog());
        EXPECT_EQ(engine.RunCommand(L"Cmd", nullptr, parameter), S_OK);
        EXPECT_EQ(ResultText(parameter), c.expected);
        // Stopping this way is no failure, so the engine must not log a line of its own at any
        // level.
        EXPECT_FALSE(log.contains(L"CNYXUICommandEngine::RunCommand"));
    }
}

TEST_F(RunCommandTest, FailingBodyStopsTheRunWithItsStatus)
{
    CNYXUICommandEngine engine;
    // Body 2 records its tag before failing, so "1;2;" below proves that it ran and that body 3
    // did not.
    AddCommand(engine, "[" + ProcedureJson("1", "RecordBody") + "," + ProcedureJson("2", "FailAfterRecord") + "," +
                           ProcedureJson("3", "RecordBody") + "]");
    CComPtr<IQvCmdParameter> parameter = MakeParameter();
    nyxtest::LogCapture log(NYXGetModuleLog());

    EXPECT_EQ(engine.RunCommand(L"Cmd", nullptr, parameter), kProcedureFailure);
    EXPECT_EQ(ResultText(parameter), L"1;2;");
    const std::vector<std::wstring> lines = log.at(1);
    // Contains is used because the executor logs the failure at the same level too; this test asks
    // just for the engine's line. The code in it is kProcedureFailure in hex.
    EXPECT_THAT(lines, ::testing::Contains(std::wstring(
                           L"---- CNYXUICommandEngine::RunCommand failed at executor.Execute hr=<0x8004f001>.\n")));
}

// The lookup status reaches the caller as it is, not turned into a general failure, and it stops
// the command: body 2 would have left "2;".
TEST_F(RunCommandTest, MissingProcedureFunctionIsPassedOnUnchanged)
{
    CNYXUICommandEngine engine;
    AddCommand(engine, "[" + ProcedureJson("1", "NoSuchFunction") + "," + ProcedureJson("2", "RecordBody") + "]");
    CComPtr<IQvCmdParameter> parameter = MakeParameter();
    EXPECT_EQ(engine.RunCommand(L"Cmd", nullptr, parameter), NYX_E_PROC_NOT_FOUND);
    EXPECT_EQ(ResultText(parameter), L"");
}

TEST_F(RunCommandTest, UnreadableExecutionResultStopsTheRunWithItsStatus)
{
    CNYXUICommandEngine engine;
    AddCommand(engine, "[" + ProcedureJson("1", "RecordBody") + "," + ProcedureJson("2", "RecordBody") + "]");
    CComPtr<IQvCmdParameter> inner = MakeParameter();
    CComPtr<nyxtest::CFakeParameter> parameter = nyxtest::CFakeParameter::Create(inner);
    // Set before the run, so the first read of the execution result already fails, although the
    // body before it succeeded.
    parameter->FailExecutionResult(E_ACCESSDENIED);
    nyxtest::LogCapture log(NYXGetModuleLog());

    EXPECT_EQ(engine.RunCommand(L"Cmd", nullptr, parameter), E_ACCESSDENIED);
    // One call shows that the engine reads the execution result after the first body and gives up
    // there. With two successful bodies and a readable result there would be a second read.
    EXPECT_EQ(parameter->ExecutionResultCalls(), 1);
    // Read from the inner parameter, which shows that the body's writes pass through the fake to
    // the real object.
    EXPECT_EQ(ResultText(inner), L"1;");
    // The line names the failing call, which sets it apart from a failed procedure. 0x80070005 is
    // E_ACCESSDENIED.
    EXPECT_THAT(log.at(1),
                ::testing::Contains(std::wstring(L"---- CNYXUICommandEngine::RunCommand failed at "
                                                 L"pParameter->get_executionResult hr=<0x80070005>.\n")));
}

TEST_F(RunCommandTest, CommandsWithoutProceduresAndUnknownNamesGiveNoProcedures)
{
    CNYXUICommandEngine engine;
    // A fresh engine whose discovery loaded nothing answers for any name.
    EXPECT_EQ(engine.RunCommand(L"Cmd", nullptr, nullptr), NYX_E_NO_PROCEDURES);

    // "Empty" has an empty array and "Absent" has no "Procedures" member; both must answer like a
    // name that was not declared. "Cmd" does have a body, though of an unknown kind.
    const std::wstring path = WriteFile("cmd.json", R"({"Commands": {"Empty": {"Procedures": []},
        "Absent": {"Enable": "X"}, "Cmd": {"Procedures": [{"BodyType": "None"}]}}})");
    ASSERT_EQ(engine.AddCommandFile(CString(path)), S_OK);
    CComPtr<IQvCmdParameter> parameter = MakeParameter();
    // The last name differs from the declared "Cmd" in case alone, so it checks that command names
    // are case-sensitive.
    for (const wchar_t* name : {L"Empty", L"Absent", L"Unknown", L"cmd"}) {
        SCOPED_TRACE(WideToUtf8(name));
        EXPECT_EQ(engine.RunCommand(name, nullptr, parameter), NYX_E_NO_PROCEDURES);
    }
    // A body of no known kind runs nothing and succeeds.
    EXPECT_EQ(engine.RunCommand(L"Cmd", nullptr, parameter), S_OK);
}

// An empty name succeeds, unlike an unknown one, which gives NYX_E_NO_PROCEDURES. The engine must
// return before it makes a registry or touches the parameter.
TEST_F(RunCommandTest, EmptyNameDoesNothing)
{
    CNYXUICommandEngine engine;
    ASSERT_EQ(engine.GetRegistry(), nullptr);
    CComPtr<nyxtest::CFakeParameter> parameter = nyxtest::CFakeParameter::Create(MakeParameter());
    // If the engine did read the execution result, the run would fail with E_FAIL instead of
    // passing unnoticed.
    parameter->FailExecutionResult(E_FAIL);
    EXPECT_EQ(engine.RunCommand(L"", nullptr, parameter), S_OK);
    EXPECT_EQ(engine.GetRegistry(), nullptr);
    EXPECT_EQ(parameter->ExecutionResultCalls(), 0);
}

TEST_F(RunCommandTest, ProceduresThatIsNoArrayRaisesToTheCaller)
{
    CNYXUICommandEngine engine;
    // Makes "Procedures" a JSON string. AddCommand still expects S_OK, so the merge accepts the
    // wrong type and the error comes up when the command is run.
    AddCommand(engine, "\"" + std::string("RecordBody") + "\"");
    CComPtr<IQvCmdParameter> parameter = MakeParameter();
    // Caught by hand, so that both the code and the message can be checked. RunCommand lets this
    // exception out, while Run turns the same mistake into its status.
    try {
        engine.RunCommand(L"Cmd", nullptr, parameter);
        // Reached when RunCommand returns normally, which would mean the wrong type went
        // unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const CNYXException& e) {
        EXPECT_EQ(e.GetCode(), NYX_E_JSON_MEMBER_WRONG_TYPE);
        EXPECT_THAT(WideToUtf8(e.GetMessage()), HasSubstr("Procedures"));
    }
    EXPECT_EQ(ResultText(parameter), L"");
    // The engine stays usable.
    EXPECT_EQ(engine.RunCommand(L"Other", nullptr, parameter), NYX_E_NO_PROCEDURES);
}

TEST_F(RunCommandTest, AddCommandFileReportsMergeFailuresWithOneCallFailureLine)
{
    CNYXUICommandEngine engine;
    const std::wstring missing = m_root.wfile("missing.json");
    // The text breaks off after the colon, so the file exists and can be read but does not parse.
    // The other path is never written.
    const std::wstring broken = WriteFile("broken.json", "{\"Commands\": ");
    struct Case {
        const char* name;
        std::wstring path;
        HRESULT expected;
    };
    const Case cases[] = {
        {"missing file", missing, NYX_E_FILE_NOT_EXIST},
        {"not JSON", broken, NYX_E_JSON_SYNTAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nyxtest::LogCapture log(NYXGetModuleLog());
        EXPECT_EQ(engine.AddCommandFile(CString(c.path)), c.expected);
        // Merge failures are logged at level 3, not at level 1 where failed runs go.
        const std::vector<std::wstring> lines = log.at(3);
        ASSERT_EQ(lines.size(), 1u);
        wchar_t code[16];
        std::swprintf(code, 16, L"%x", static_cast<unsigned>(c.expected));
        // The prefix stops just before the source line number, which moves with edits to the
        // engine. The next check picks up the text after it.
        EXPECT_THAT(WideToUtf8(lines[0]),
                    ::testing::StartsWith("---- CNYXUICommandEngine::AddCommandFile GetCommand()->MergeCommandFile<hr=0x" +
                                          WideToUtf8(code) + "> >>>[NYXUICommandEngine.cpp:"));
        EXPECT_THAT(WideToUtf8(lines[0]), ::testing::EndsWith(" ]\r\n"));
    }
}

TEST_F(RunCommandTest, NamesFromACommandFileCannotForgeLogLines)
{
    // Every name below reaches a log line when its procedure fails.
    const std::string forged = "x\\n---- CNYXUICommandEngine::RunCommand forged\\r\\n\\u001b[2J";
    // The value appears escaped (the function name inside the body's JSON text, escaped there).
    const std::wstring escaped = L"x\\n---- CNYXUICommandEngine::RunCommand forged\\r\\n";
    const std::string procedures =
        "[{\"BodyType\": \"C++DLL\", \"BodyName\": \"" + forged + "\", \"ProcedureName\": \"P\"}]";
    struct Case {
        const char* name;
        std::string procedures;
    };
    // The first case fails on loading the library. The second names a real library, so it gets as
    // far as looking up the function and logs that name instead.
    const Case cases[] = {
        {"library name", procedures},
        {"function name", "[{\"BodyType\": \"C++DLL\", \"BodyName\": \"" + nyxtest::PluginPath("nyx_engine_procedures") +
                              "\", \"ProcedureName\": \"" + forged + "\"}]"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNYXUICommandEngine engine;
        AddCommand(engine, c.procedures, "forge" + std::to_string(index++) + ".json");
        nyxtest::LogCapture log(NYXGetModuleLog());
        // The two cases fail at different steps, so the test asks for a failure and not for one
        // particular status.
        EXPECT_TRUE(FAILED(engine.RunCommand(L"Cmd", nullptr, MakeParameter())));
        // Without any line the loop below would pass having checked nothing, and the later message
        // reads the front line.
        ASSERT_FALSE(log.lines().empty());
        for (const auto& line : log.lines()) {
            // One line each: the only line end is the format's own, at the end.
            const std::wstring& text = line.second;
            // From the first line break on, the rest must be one line end. An unescaped name would
            // break the line after "x" and leave a tail starting "\n---- CNYXUI", which matches
            // neither form.
            const std::size_t end = text.find_first_of(L"\r\n");
            ASSERT_NE(end, std::wstring::npos) << WideToUtf8(text);
            EXPECT_TRUE(text.substr(end) == L"\n" || text.substr(end) == L"\r\n") << WideToUtf8(text);
            EXPECT_EQ(text.find(L'\x1b'), std::wstring::npos) << WideToUtf8(text);
        }
        // Shows that the name did reach the log in escaped form; the checks above would also pass
        // if it had been left out.
        EXPECT_TRUE(log.contains(escaped)) << WideToUtf8(log.lines().front().second);
        EXPECT_FALSE(log.contains(L"\n---- CNYXUICommandEngine::RunCommand forged"));
    }
}

TEST_F(RunCommandTest, GetAllEnableBlockListsBlocksByNameWithoutMakingARegistry)
{
    CNYXUICommandEngine engine;
    EXPECT_TRUE(engine.GetAllEnableBlock().empty());
    EXPECT_EQ(engine.GetRegistry(), nullptr);

    // Declared in the order b, B, A, each with a different relation, so the relation tells which
    // block stands at which place. The names come back as A, B, b, with capitals before small
    // letters.
    const std::wstring path = WriteFile("cmd.json", R"({"Enable": {"b": {"Relation": "or"}, "B": {"Relation": "and"},
        "A": {}}})");
    ASSERT_EQ(engine.AddCommandFile(CString(path)), S_OK);
    const std::list<CNYXUICommandEnableBlock*> blocks = engine.GetAllEnableBlock();
    // Fatal, because the iterator below is advanced twice and read without further checks.
    ASSERT_EQ(blocks.size(), 3u);
    auto it = blocks.begin();
    EXPECT_EQ((*it)->GetSubBlockRelation(), CNYXUICommandEnableBlock::RelationNone);  // "A"
    EXPECT_EQ((*++it)->GetSubBlockRelation(), CNYXUICommandEnableBlock::RelationAnd);  // "B"
    EXPECT_EQ((*++it)->GetSubBlockRelation(), CNYXUICommandEnableBlock::RelationOr);  // "b"
}

TEST_F(RunCommandTest, CopiesShareOneRegistryThatTheLastEngineDeletes)
{
    CComPtr<IQvCmdParameter> parameter = MakeParameter();
    // Held by pointer so that the engine that made the registry can be destroyed while its copies
    // live on.
    auto original = std::make_unique<CNYXUICommandEngine>();
    AddCommand(*original, "[" + ProcedureJson("1", "RecordBody") + "]");
    CNYXUICommandEngine copy(*original);
    EXPECT_EQ(copy.GetRegistry(), original->GetRegistry());

    // Given a registry of its own first, so that the assignment has one to let go of.
    CNYXUICommandEngine assigned;
    const std::wstring other = WriteFile("other.json", "{\"Commands\": {\"Other\": {\"Procedures\": [" +
                                                           ProcedureJson("o", "RecordBody") + "]}}}");
    ASSERT_EQ(assigned.AddCommandFile(CString(other)), S_OK);
    assigned = copy;  // drops (and deletes) the registry that held "Other"
    EXPECT_EQ(assigned.GetRegistry(), original->GetRegistry());
    // "Other" was known to the dropped registry alone, so this answer shows that the assignment
    // replaced the registry and did not merge the two.
    EXPECT_EQ(assigned.RunCommand(L"Other", nullptr, parameter), NYX_E_NO_PROCEDURES);

    // The creator goes first. Both copies must still find "Cmd", and each run appends "1;" to the
    // same parameter, hence "1;1;".
    original.reset();
    EXPECT_EQ(copy.RunCommand(L"Cmd", nullptr, parameter), S_OK);
    EXPECT_EQ(assigned.RunCommand(L"Cmd", nullptr, parameter), S_OK);
    EXPECT_EQ(ResultText(parameter), L"1;1;");
    // Self-assignment, through a reference so that compilers do not flag it as a slip.
    const CNYXUICommandEngine& self = assigned;
    // Assigning an engine to itself must leave its registry in place.
    assigned = self;
    EXPECT_NE(assigned.GetRegistry(), nullptr);
}

}  // namespace
