// Tests of JSON execution (a body on a JSON input and output) and batch execution (a body
// over a list of data sets).
#include <gtest/gtest.h>

#include "platform/TextConvert.h"
#include "tests/execution/ExecutionTestSupport.h"

using namespace nyxtest;

namespace {

using Lines = std::vector<std::pair<int, std::wstring>>;

// The test automation server's class, registered for every test.
class ExecuteJsonTest : public ExecutionTest {
protected:
    // The base constructor and m_dir are complete before this body runs, so the file can be
    // written at once. It maps the progid NyxExecTest.Texts, which ComBody uses, to the automation
    // plugin. Failures are reported with EXPECT_EQ because the ASSERT macros return from the
    // function and do not compile in a constructor.
    ExecuteJsonTest()
    {
        const std::string file = m_dir.write(
            "classes.json", R"({"classes":[{"clsid":"{6A1B6C1E-3D0F-4C55-9E0B-2F6C8B1D7A01}",)"
                            R"("progid":"NyxExecTest.Texts","library":")" +
                                nyxtest::PluginPath("nyx_exec_automation") + R"("}]})");
        EXPECT_EQ(NyxLoadClassRegistrationFile(Utf8ToWide(file)), S_OK);
    }

    // extraMembers is raw JSON without a leading comma. ComBody("Report", "Parameter":{"v":1})
    // ends in "ProcedureName":"Report","Parameter":{"v":1}}. Nothing is escaped, so a quote in
    // either argument would break the text.
    static std::unique_ptr<CProcedureBody> ComBody(const std::string& method, const std::string& extraMembers = "")
    {
        return MakeBody(R"({"BodyType":"COM","BodyName":"NyxExecTest.Texts","ProcedureName":")" + method + "\"" +
                        (extraMembers.empty() ? "" : "," + extraMembers) + "}");
    }

    nyxtest::TempDir m_dir;
    CNYXUIProcedureExecutor m_executor;
};

TEST_F(ExecuteJsonTest, NullBodyIsRejectedSilently)
{
    auto input = MakeJson("{}");
    std::shared_ptr<CJsonObject> output;
    std::list<std::shared_ptr<CUIJsonDataSet>> dataSets;
    // Both calls refuse a null body before logging. The overload tested in ExecuteTest logs a line
    // for the same mistake, so the two must not be merged without keeping that difference.
    EXPECT_EQ(m_executor.Execute(nullptr, input, output), E_INVALIDARG);
    EXPECT_EQ(m_executor.BatchExecute(nullptr, dataSets), E_INVALIDARG);
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(ExecuteJsonTest, NativeBodyRunsOnTheBaseExecutorWithTheCallersObjects)
{
    auto body = NativeBody("NyxTestJsonEcho", R"("Parameter":{"v":1})");
    // The text is taken before the run so that the comparison below can show that the body itself
    // was not changed.
    const std::wstring bodyText = body->ToJson();
    auto input = MakeJson(R"({"k":1})");
    auto output = MakeJson(R"({"before":true})");
    EXPECT_EQ(m_executor.Execute(body.get(), input, output), S_OK);
    // "before" is gone: the procedure's result replaces the old output and is not merged into it.
    EXPECT_EQ(output->ToJson(), LR"({"echo":{"k":1}})");
    // The command path is not taken: nothing is bound and no flag is written.
    EXPECT_EQ(input->ToJson(), LR"({"k":1})");
    EXPECT_EQ(body->ToJson(), bodyText);
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(ExecuteJsonTest, NativeBodyThatThrowsIsGeneralFailure)
{
    auto body = NativeBody("NyxTestJsonThrow");
    auto input = MakeJson("{}");
    std::shared_ptr<CJsonObject> output;
    // The exception must not leave Execute. It becomes E_FAIL, and the whole body text goes into
    // the log line because no code is known.
    EXPECT_EQ(m_executor.Execute(body.get(), input, output), E_FAIL);
    EXPECT_EQ(m_log.lines(), (Lines{{1, Line(L"---- CNYXUIProcedureExecutor::Execute throw an unknown exception<%ls>\n",
                                             body->ToJson().c_str())}}));
}

TEST_F(ExecuteJsonTest, OutputIsTheFirstTextThatIsNotEmpty)
{
    struct Case {
        const char* method;
        const wchar_t* output;
    };
    // SetAllTexts expects the result text, so resultText goes ahead of the other two when several
    // are filled.
    const Case cases[] = {
        {"SetResultText", LR"({"from":"resultText"})"},
        {"SetOutputText", LR"({"from":"outputText"})"},
        {"SetText", LR"({"from":"text"})"},
        {"SetAllTexts", LR"({"from":"resultText"})"},
        {"Nothing", LR"({"before":true})"},  // all three empty: the output stays as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        auto body = ComBody(c.method);
        auto input = MakeJson("{}");
        // The "before" marker tells an output that was replaced from one that was left alone. It
        // has to be rebuilt for every case, since a run may overwrite it.
        auto output = MakeJson(R"({"before":true})");
        EXPECT_EQ(m_executor.Execute(body.get(), input, output), S_OK);
        EXPECT_EQ(output->ToJson(), c.output);
    }
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(ExecuteJsonTest, CommandPathSharesTheInputWithTheOneSelectedElement)
{
    // The input serves as the related data of the one selected element. Starting from k and the
    // flag, the run sets the flag, appends ExtParameter, lets Report add SeenBy, and then takes
    // only the flag away. The flag is what keeps ExtParameter in the input after success.
    auto body = ComBody("Report", R"("Parameter":{"v":1})");
    // A flag the caller put in is overwritten, then removed by the successful run.
    auto input = MakeJson(R"({"k":1,"IgnoreDeleteParameter":false})");
    auto output = MakeJson("{}");
    EXPECT_EQ(m_executor.Execute(body.get(), input, output), S_OK);
    EXPECT_EQ(output->ToJson(), LR"({"elementArg":null,"selected":1})");
    EXPECT_EQ(input->ToJson(), LR"({"k":1,"ExtParameter":{"v":1},"SeenBy":"automation"})");

    // A null output is allowed. The pointer stays null even though Report produces a text, and the
    // input is still bound and written to.
    std::shared_ptr<CJsonObject> noOutput;
    auto second = MakeJson("{}");
    EXPECT_EQ(m_executor.Execute(body.get(), second, noOutput), S_OK);
    EXPECT_EQ(noOutput, nullptr);
    EXPECT_EQ(second->ToJson(), LR"({"ExtParameter":{"v":1},"SeenBy":"automation"})");
}

TEST_F(ExecuteJsonTest, TypeThatDiffersOnlyInCaseTakesTheCommandPath)
{
    // The choice of the native path compares the type exactly. "c++dll" misses it and lands on the
    // command path, which runs no procedure for this spelling but still binds the parameter. Hence
    // S_OK, an untouched output and an ExtParameter in the input.
    auto body = MakeBody(R"({"BodyType":"c++dll","BodyName":"nyx_exec_procs","ProcedureName":"NyxTestJsonEcho",)"
                         R"("Parameter":{"v":1}})");
    auto input = MakeJson(R"({"k":1})");
    auto output = MakeJson(R"({"before":true})");
    EXPECT_EQ(m_executor.Execute(body.get(), input, output), S_OK);
    EXPECT_EQ(output->ToJson(), LR"({"before":true})");
    EXPECT_EQ(input->ToJson(), LR"({"k":1,"ExtParameter":{"v":1}})");

    std::list<std::shared_ptr<CUIJsonDataSet>> dataSets{MakeJson("{}")};
    // NyxTestBatchMark writes "BatchIndex" into a data set when it runs, so the unchanged {} shows
    // that it was not called.
    auto batchBody = MakeBody(R"({"BodyType":"c++dll","BodyName":"nyx_exec_procs","ProcedureName":"NyxTestBatchMark"})");
    EXPECT_EQ(m_executor.BatchExecute(batchBody.get(), dataSets), S_OK);
    EXPECT_EQ(dataSets.front()->ToJson(), L"{}");
}

TEST_F(ExecuteJsonTest, CommandPathNeedsAnInput)
{
    // The body and the output are both usable here, so the status can only come from the null
    // input.
    auto body = ComBody("Nothing");
    std::shared_ptr<CJsonObject> input;
    auto output = MakeJson("{}");
    EXPECT_EQ(m_executor.Execute(body.get(), input, output), E_INVALIDARG);
}

TEST_F(ExecuteJsonTest, FailedProcedureKeepsTheFlagAndTheBinding)
{
    auto body = ComBody("Fail", R"("Parameter":{"v":1})");
    auto input = MakeJson("{}");
    auto output = MakeJson(R"({"before":true})");
    const HRESULT hr = m_executor.Execute(body.get(), input, output);
    EXPECT_TRUE(FAILED(hr));
    // Only the last line is compared, so lines logged earlier by the failing call do not matter.
    // The ASSERT is needed because back() on an empty vector is undefined.
    const Lines lines = m_log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (std::pair<int, std::wstring>{
                                1, Line(L"---- CNYXUIProcedureExecutor::Execute failed at Execute hr=<0x%x>\n",
                                        static_cast<unsigned>(hr))}));
    // The member order shows the order of the steps: the flag is written first, the binding
    // second. The flag is removed only after success, so a failed run leaves both behind.
    EXPECT_EQ(input->ToJson(), LR"({"IgnoreDeleteParameter":true,"ExtParameter":{"v":1}})");
    EXPECT_EQ(output->ToJson(), LR"({"before":true})");
}

TEST_F(ExecuteJsonTest, OutputTextThatIsNotJsonIsGeneralFailure)
{
    auto body = ComBody("SetBadJson");
    auto input = MakeJson("{}");
    auto output = MakeJson(R"({"before":true})");
    // The procedure itself succeeds; reading its text as JSON is what fails. The caller sees only
    // E_FAIL, while the JSON code appears in the log line. The old output survives because it is
    // replaced only by a text that parses.
    EXPECT_EQ(m_executor.Execute(body.get(), input, output), E_FAIL);
    EXPECT_EQ(m_log.lines(),
              (Lines{{1, Line(L"---- CNYXUIProcedureExecutor::Execute failed at exception code=<0x%x, %ls>\n",
                              static_cast<unsigned>(NYX_E_JSON_SYNTAX), body->ToJson().c_str())}}));
    EXPECT_EQ(output->ToJson(), LR"({"before":true})");
}

TEST_F(ExecuteJsonTest, ObjectsThatCannotBeCreated)
{
    auto body = ComBody("Nothing");
    {
        // The element is created before the input is touched, so this failure leaves {} as it was.
        ScopedClassOverride noElement(CLSID_QvNYXUIElement, FailingCreate);
        auto input = MakeJson("{}");
        std::shared_ptr<CJsonObject> output;
        EXPECT_EQ(m_executor.Execute(body.get(), input, output), E_OUTOFMEMORY);
        EXPECT_EQ(m_log.lines(),
                  (Lines{{1, L"---- CNYXUIProcedureExecutor::Execute failed at spUnknown.CoCreateInstance hr=<0x8007000e>\n"}}));
        EXPECT_EQ(input->ToJson(), L"{}");
    }
    // The first block left a line that would spoil the check for an empty log below.
    m_log.clear();
    {
        // The element can be created again here, because the end of the previous scope registered
        // the host classes anew. This time the failure comes after the flag was written, so the
        // flag stays in the input, and no line is logged.
        ScopedClassOverride noParameter(CLSID_QvCmdParameter, FailingCreate);
        auto input = MakeJson("{}");
        std::shared_ptr<CJsonObject> output;
        EXPECT_EQ(m_executor.Execute(body.get(), input, output), E_OUTOFMEMORY);
        EXPECT_TRUE(m_log.lines().empty());
        EXPECT_EQ(input->ToJson(), LR"({"IgnoreDeleteParameter":true})");
    }
}

// A class creation function has no context argument, so the test hands its own object to
// CreateRefusingParameter through this pointer. It is set only while the override is in force.
CFakeParameter* g_refusingParameter = nullptr;

HRESULT CreateRefusingParameter(IUnknown*, REFIID riid, void** object)
{
    // QueryInterface adds a reference for the caller, as for a newly created object. The executor
    // has to release it, which the test checks through refs.
    return g_refusingParameter->QueryInterface(riid, object);
}

TEST_F(ExecuteJsonTest, SelectionThatCannotBeSetOnTheParameter)
{
    CFakeParameter parameter;
    parameter.FailSelectionWrites(E_ACCESSDENIED);
    g_refusingParameter = &parameter;
    {
        // The inner scope ends the override before the pointer is reset. In the other order a
        // creation in between would go through a null pointer.
        ScopedClassOverride refusing(CLSID_QvCmdParameter, CreateRefusingParameter);
        auto body = ComBody("Nothing");
        auto input = MakeJson("{}");
        std::shared_ptr<CJsonObject> output;
        EXPECT_EQ(m_executor.Execute(body.get(), input, output), E_ACCESSDENIED);
    }
    g_refusingParameter = nullptr;
    // One write shows that the refused call was not repeated, and a count of 1 shows that the
    // executor gave back its references on this early exit.
    EXPECT_EQ(parameter.SelectionWrites(), 1);
    EXPECT_EQ(parameter.refs, 1u);
    EXPECT_EQ(m_log.lines(),
              (Lines{{1, L"---- CNYXUIProcedureExecutor::Execute failed at spParam->put_varUIElements hr=<0x80070005>\n"}}));
}

// ---- batch execution ----------------------------------------------------------------------

TEST_F(ExecuteJsonTest, NativeBatchGetsTheCallersList)
{
    std::list<std::shared_ptr<CUIJsonDataSet>> dataSets{MakeJson("{}"), MakeJson(R"({"a":1})"), MakeJson("{}")};
    // The copy holds the same shared pointers, and comparing the lists compares pointers. Equality
    // therefore proves that no data set was swapped, added, dropped or moved, while the texts
    // below check the contents.
    const std::list<std::shared_ptr<CUIJsonDataSet>> before = dataSets;
    auto body = NativeBody("NyxTestBatchMark");
    EXPECT_EQ(m_executor.BatchExecute(body.get(), dataSets), S_OK);
    EXPECT_EQ(dataSets, before);
    std::vector<std::wstring> texts;
    for (const auto& dataSet : dataSets) texts.push_back(dataSet->ToJson());
    // The index is the position in the list counted from 0, stored as a string and added after
    // existing members: the second data set, {"a":1}, gets "1".
    EXPECT_EQ(texts, (std::vector<std::wstring>{LR"({"BatchIndex":"0"})", LR"({"a":1,"BatchIndex":"1"})",
                                                LR"({"BatchIndex":"2"})"}));
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(ExecuteJsonTest, NativeBatchFailures)
{
    struct Case {
        const char* procedure;
        HRESULT result;
        const wchar_t* format;  // %ls: the body's JSON text, where the line has it
    };
    // A failing status from the procedure is passed on as it is. Both kinds of exception are
    // reduced to E_FAIL, and the code of the second one survives only in its log line.
    const Case cases[] = {
        {"NyxTestBatchFail", MakeHResult(0x8004A002u),
         L"---- CNYXUIProcedureExecutor::BatchExecuteDll failed at LPCOMMONFUNC NyxTestBatchFail<0x8004a002>\n"},
        {"NyxTestBatchThrow", E_FAIL, L"---- CNYXUIProcedureExecutor::BatchExecute throw an unknown exception \n"},
        {"NyxTestBatchThrowNyx", E_FAIL, L"---- CNYXUIProcedureExecutor::BatchExecute failed at exception code=<0x8504a0a1>\n"},
        {"NyxTestNoSuchBatch", NYX_E_PROC_NOT_FOUND, L"---- CNYXUIProcedureExecutor::BatchExecuteDll failed at GetProcAddress<%ls>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        m_log.clear();
        std::list<std::shared_ptr<CUIJsonDataSet>> dataSets{MakeJson("{}")};
        auto body = NativeBody(c.procedure);
        EXPECT_EQ(m_executor.BatchExecute(body.get(), dataSets), c.result);
        // The body text is passed for all formats. Those without %ls ignore the surplus argument,
        // which the printf family allows.
        EXPECT_EQ(m_log.lines(), (Lines{{1, Line(c.format, body->ToJson().c_str())}}));
    }
}

TEST_F(ExecuteJsonTest, BatchRunsNothingForAnAutomationBody)
{
    std::list<std::shared_ptr<CUIJsonDataSet>> dataSets{MakeJson("{}")};
    // Execute lets Report add "SeenBy" to its input, so a data set that is still {} shows that the
    // batch call skipped the method and yet reported success.
    auto body = ComBody("Report");
    EXPECT_EQ(m_executor.BatchExecute(body.get(), dataSets), S_OK);
    EXPECT_EQ(dataSets.front()->ToJson(), L"{}");
    EXPECT_TRUE(m_log.lines().empty());
}

}  // namespace
