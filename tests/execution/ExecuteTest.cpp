// Tests of the command path of CNYXUIProcedureExecutor: reading the selection, binding
// "Parameter" to every selected element, running the procedure, "IgnoreDeleteParameter",
// removing the binding, and turning failures and exceptions into status codes and lines.
#include <gtest/gtest.h>

#include "tests/execution/ExecutionTestSupport.h"

using namespace nyxtest;

namespace {

using Lines = std::vector<std::pair<int, std::wstring>>;

// GoogleTest builds a new fixture for every test, so no executor or captured log line carries
// over. Tests that loop over cases have to clear the log themselves.
class ExecuteTest : public ExecutionTest {
protected:
    TestExecutor m_executor;
};

TEST_F(ExecuteTest, NullBodyIsRejectedWithoutTouchingTheParameter)
{
    // The fake lives on the stack and starts with one reference of its own. A count of 1 after the
    // call therefore means that the executor kept none.
    CFakeParameter parameter;
    EXPECT_EQ(m_executor.Execute(nullptr, nullptr, &parameter), E_INVALIDARG);
    EXPECT_EQ(parameter.SelectionReads(), 0);
    EXPECT_EQ(parameter.refs, 1u);
    EXPECT_EQ(m_log.lines(), (Lines{{2, L"---- CNYXUIProcedureExecutor::Execute at pBody == nullptr<hr=0x80070057>.\n"}}));
}

TEST_F(ExecuteTest, NullParameterIsRejected)
{
    // The body is valid, so the status and the line can only come from the missing parameter
    // object.
    auto body = NativeBody("NyxTestSucceed");
    EXPECT_EQ(m_executor.Execute(body.get(), nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_log.lines(),
              (Lines{{2, L"---- CNYXUIProcedureExecutor::Execute at pParameter == nullptr<hr=0x80070057>.\n"}}));
}

TEST_F(ExecuteTest, ProcedureSeesTheBindingOnEverySelectedElementAndItIsRemovedAfterwards)
{
    // The first element starts with a stale binding. It must be replaced before the procedure
    // looks, or the report would show {"stale":1} for it, and it must not come back when the
    // bindings are removed.
    Selection selection = MakeSelection({R"({"Name":"a","ExtParameter":{"stale":1}})", R"({"Name":"b"})"});
    auto body = NativeBody("NyxTestReport", R"("Parameter":{"level":2,"items":[1,{"k":"v"}]})");
    // This element is not part of the selection. It is only the element argument, and the report
    // names it to prove that it arrives unchanged.
    CComPtr<IQvNYXUIElement> hostElement = MakeElement(L"host-element", nullptr);

    EXPECT_EQ(m_executor.Execute(body.get(), hostElement, selection.parameter), S_OK);
    EXPECT_EQ(ResultText(selection.parameter),
              LR"({"element":"host-element","ext":[{"level":2,"items":[1,{"k":"v"}]},{"level":2,"items":[1,{"k":"v"}]}]})");
    EXPECT_EQ(selection.data[0]->ToJson(), LR"({"Name":"a"})");
    EXPECT_EQ(selection.data[1]->ToJson(), LR"({"Name":"b"})");
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(ExecuteTest, NullElementArgumentReachesTheProcedure)
{
    Selection selection = MakeSelection({"{}"});
    auto body = NativeBody("NyxTestReport");
    EXPECT_EQ(m_executor.Execute(body.get(), nullptr, selection.parameter), S_OK);
    // The body has no "Parameter", so nothing is bound. The list still has one entry for the one
    // selected element, and that entry is null.
    EXPECT_EQ(ResultText(selection.parameter), LR"({"element":null,"ext":[null]})");
}

TEST_F(ExecuteTest, FailedProcedureLeavesAnIndependentBindingOnEveryElement)
{
    Selection selection = MakeSelection({"{}", "{}"});
    // The procedure modifies the first binding and then fails. Failure keeps the bindings, which
    // is what makes them visible here. If the elements shared one object with each other or with
    // the body, "Touched" would also show up in the second element or in "Parameter".
    auto body = NativeBody("NyxTestTouchExtAndFail", R"("Parameter":{"v":1})");

    EXPECT_EQ(m_executor.Execute(body.get(), nullptr, selection.parameter), MakeHResult(0x8004A001u));
    // The failure is logged twice: by ExecuteDll with the procedure's name, then by Execute with
    // the status it returns.
    EXPECT_EQ(m_log.lines(),
              (Lines{{1, L"---- CNYXUIProcedureExecutor::ExecuteDll failed at LPCOMMONFUNC NyxTestTouchExtAndFail<0x8004a001>\n"},
                     {2, L"---- CNYXUIProcedureExecutor::Execute at ExecuteDll<hr=0x8004a001>.\n"}}));
    // The procedure changed the first element's copy only.
    EXPECT_EQ(MemberText(*selection.data[0], "ExtParameter"), LR"({"v":1,"Touched":true})");
    EXPECT_EQ(MemberText(*selection.data[1], "ExtParameter"), LR"({"v":1})");
    EXPECT_EQ(MemberText(*body, "Parameter"), LR"({"v":1})");
}

TEST_F(ExecuteTest, IgnoreDeleteParameterOnTheFirstElementKeepsTheBindings)
{
    struct Case {
        const char* name;
        const char* first;   // null: the element has no related data
        const char* second;
        const char* procedure;
        HRESULT result;
        const wchar_t* firstAfter;
        const wchar_t* secondAfter;
    };
    // The flag counts by being present on the first element: true, false and another letter case
    // have the same effect. A successful run uses it up, so it is missing afterwards. On the
    // second element it is ignored and stays, while the binding there is removed. After a failure
    // neither the flag nor the bindings are touched.
    const Case cases[] = {
        {"flag true on first", R"({"IgnoreDeleteParameter":true})", "{}", "NyxTestSucceed", S_OK,
         LR"({"ExtParameter":{"v":1}})", LR"({"ExtParameter":{"v":1}})"},
        {"flag false on first", R"({"IgnoreDeleteParameter":false})", "{}", "NyxTestSucceed", S_OK,
         LR"({"ExtParameter":{"v":1}})", LR"({"ExtParameter":{"v":1}})"},
        {"flag in other case", R"({"ignoredeleteparameter":true})", "{}", "NyxTestSucceed", S_OK,
         LR"({"ExtParameter":{"v":1}})", LR"({"ExtParameter":{"v":1}})"},
        {"flag on second only", "{}", R"({"IgnoreDeleteParameter":true})", "NyxTestSucceed", S_OK, L"{}",
         LR"({"IgnoreDeleteParameter":true})"},
        {"first without data", nullptr, R"({"IgnoreDeleteParameter":true})", "NyxTestSucceed", S_OK, nullptr,
         LR"({"IgnoreDeleteParameter":true})"},
        {"procedure fails", R"({"IgnoreDeleteParameter":true})", "{}", "NyxTestFail", MakeHResult(0x8004A001u),
         LR"({"IgnoreDeleteParameter":true,"ExtParameter":{"v":1}})", LR"({"ExtParameter":{"v":1}})"},
        {"kind runs nothing", R"({"IgnoreDeleteParameter":true})", "{}", nullptr, S_OK, LR"({"ExtParameter":{"v":1}})",
         LR"({"ExtParameter":{"v":1}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null text makes an element without related data. It still counts as the first element,
        // so the flag on the second one is not consulted in its place.
        Selection selection = MakeSelection({c.first, c.second});
        // The Script body names a procedure that really exists. A result of 0 instead of 7 thus
        // shows that the kind was skipped, not that the lookup failed.
        auto body = c.procedure ? NativeBody(c.procedure, R"("Parameter":{"v":1})")
                                : MakeBody(R"({"BodyType":"Script","BodyName":"nyx_exec_procs",)"
                                           R"("ProcedureName":"NyxTestSucceed","Parameter":{"v":1}})");
        EXPECT_EQ(m_executor.Execute(body.get(), nullptr, selection.parameter), c.result);
        // The case without data has a null pointer in data[0], so there is no text to compare.
        if (c.firstAfter) {
            EXPECT_EQ(selection.data[0]->ToJson(), c.firstAfter);
        }
        EXPECT_EQ(selection.data[1]->ToJson(), c.secondAfter);
        // Nothing ran, yet the run counts as successful: the flag was removed and the bindings
        // were kept, as after a real procedure.
        if (!c.procedure) {
            EXPECT_EQ(ExecutionResult(selection.parameter), 0);
        }
    }
}

TEST_F(ExecuteTest, ParameterThatIsNoObjectIsReportedAndTheProcedureStillRuns)
{
    // One value of every JSON kind except object. All of them give the same wrong-type status,
    // including null, which is therefore not treated like a missing "Parameter".
    for (const char* parameter : {"[1]", R"("text")", "3", "true", "null"}) {
        SCOPED_TRACE(parameter);
        m_log.clear();
        Selection selection = MakeSelection({R"({"ExtParameter":{"old":1}})", "{}"});
        auto body = NativeBody("NyxTestSucceed", std::string(R"("Parameter":)") + parameter);
        EXPECT_EQ(m_executor.Execute(body.get(), nullptr, selection.parameter), S_OK);
        // The 7 is set by the procedure. It proves that the parse errors were only logged, and
        // S_OK above shows that they do not reach the caller.
        EXPECT_EQ(ExecutionResult(selection.parameter), 7);
        const std::pair<int, std::wstring> parseLine{
            2, L"---- CNYXUIProcedureExecutor::ParseParameter at CNYXExcetpion <exception code=0x85040002>.\n"};
        const std::pair<int, std::wstring> executeLine{
            2, L"---- CNYXUIProcedureExecutor::Execute at ParseParameter<hr=0x85040002>.\n"};
        // The pair appears twice because binding goes on to the second element after the first one
        // failed.
        EXPECT_EQ(m_log.lines(), (Lines{parseLine, executeLine, parseLine, executeLine}));
        // The successful run removes whatever "ExtParameter" the elements had.
        EXPECT_EQ(selection.data[0]->ToJson(), L"{}");
    }
}

TEST_F(ExecuteTest, EmptySelectionStillRunsTheProcedure)
{
    // With no element there is nothing to bind and no first element to ask for the flag. The
    // procedure must run all the same, and its own status must come back.
    Selection succeed = MakeSelection({});
    auto body = NativeBody("NyxTestSucceed", R"("Parameter":{"v":1})");
    EXPECT_EQ(m_executor.Execute(body.get(), nullptr, succeed.parameter), S_OK);
    EXPECT_EQ(ExecutionResult(succeed.parameter), 7);

    Selection fail = MakeSelection({});
    auto failing = NativeBody("NyxTestFail");
    EXPECT_EQ(m_executor.Execute(failing.get(), nullptr, fail.parameter), MakeHResult(0x8004A001u));
}

TEST_F(ExecuteTest, UnreachableRelatedDataOfTheFirstElementEndsTheRunWithItsStatus)
{
    CFakeElement unreachable;
    // The zero makes the getter fail from its first call on. The executor meets the failure twice,
    // once while binding and once more after the procedure.
    unreachable.FailAfter(0, E_ACCESSDENIED);
    auto secondData = MakeJson("{}");
    CComPtr<IQvNYXUIElement> second = MakeElement(L"second", secondData);
    CFakeParameter parameter;
    parameter.Select({&unreachable, second});
    // The selection holds references too, so the baseline is taken after Select and not assumed to
    // be 1.
    const ULONG elementRefs = unreachable.refs;

    auto body = NativeBody("NyxTestSucceed", R"("Parameter":{"v":1})");
    EXPECT_EQ(m_executor.Execute(body.get(), nullptr, &parameter), E_ACCESSDENIED);
    // The procedure did run, although Execute returns an error. A caller cannot conclude from this
    // status that nothing happened.
    EXPECT_EQ(parameter.ExecutionResult(), 7);
    const std::pair<int, std::wstring> relatedLine{
        2, L"---- CNYXUIProcedureExecutor::ParseParameter at pElement->get_relateddata_ptr <hr=0x80070005>.\n"};
    // The first two lines come from binding the first element, which does not stop the run. The
    // last comes from reading that element again after the procedure. This second failure ends the
    // run.
    EXPECT_EQ(m_log.lines(),
              (Lines{relatedLine, {2, L"---- CNYXUIProcedureExecutor::Execute at ParseParameter<hr=0x80070005>.\n"},
                     relatedLine}));
    // The second element was bound as usual. It keeps its binding because the run ended before the
    // removal step.
    EXPECT_EQ(secondData->ToJson(), LR"({"ExtParameter":{"v":1}})");
    EXPECT_EQ(unreachable.refs, elementRefs);
    EXPECT_EQ(parameter.refs, 1u);
}

TEST_F(ExecuteTest, SelectionThatCannotBeReadGivesItsStatus)
{
    auto body = NativeBody("NyxTestSucceed");
    {
        CFakeParameter parameter;
        // The read itself fails here; in the second block it succeeds but delivers something that
        // cannot be turned into a list. In both blocks the execution result stays 0, so the
        // procedure was not reached.
        parameter.FailSelectionReads(E_ACCESSDENIED);
        EXPECT_EQ(m_executor.Execute(body.get(), nullptr, &parameter), E_ACCESSDENIED);
        EXPECT_EQ(parameter.ExecutionResult(), 0);
        EXPECT_EQ(m_log.lines(),
                  (Lines{{2, L"---- CNYXUIProcedureExecutor::Execute at pParameter->get_varUIElements<hr=0x80070005>.\n"}}));
    }
    m_log.clear();
    {
        CFakeParameter parameter;
        CScopedVariant notElements;
        // The variant is filled by hand. Its string has to come from SysAllocString, because
        // clearing a VT_BSTR variant frees it with SysFreeString.
        notElements.get().vt = VT_BSTR;
        notElements.get().bstrVal = SysAllocString(L"not elements");
        parameter.SetSelection(notElements.get());
        // The conversion's exact status is left open. The test asks only for a failure and for the
        // same value in the log line.
        const HRESULT hr = m_executor.Execute(body.get(), nullptr, &parameter);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(parameter.ExecutionResult(), 0);
        EXPECT_EQ(m_log.lines(),
                  (Lines{{2, Line(L"---- CNYXUIProcedureExecutor::Execute at CArrHelper::Var2List<hr=0x%x>.\n",
                                  static_cast<unsigned>(hr))}}));
    }
}

TEST_F(ExecuteTest, ExceptionOutOfTheProcedureBecomesGeneralFailureAndReleasesEverything)
{
    struct Case {
        const char* procedure;
        const wchar_t* format;  // %ls: the body's JSON text
    };
    const Case cases[] = {
        {"NyxTestThrow", L"---- CNYXUIProcedureExecutor::Execute throw an unknown exception<%ls>\n"},
        {"NyxTestThrowNyx", L"---- CNYXUIProcedureExecutor::Execute failed at exception code=<0x8504a0a0, %ls>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        m_log.clear();
        // This variable has to outlive the run: the fake element does not keep its related data
        // alive, and without an owner there would be nothing to bind.
        auto data = MakeJson("{}");
        CFakeElement element;
        element.SetRelatedData(data);
        CFakeParameter parameter;
        parameter.Select({&element});
        const ULONG elementRefs = element.refs;

        auto body = NativeBody(c.procedure, R"("Parameter":{"v":1})");
        // The element is both the argument and the selection, so a reference leaked on either way
        // would show in its count.
        EXPECT_EQ(m_executor.Execute(body.get(), &element, &parameter), E_FAIL);
        EXPECT_EQ(m_log.lines(), (Lines{{1, Line(c.format, body->ToJson().c_str())}}));
        // An exception skips the removal step, so the binding stays, just as after a failing
        // status.
        EXPECT_EQ(data->ToJson(), LR"({"ExtParameter":{"v":1}})");
        EXPECT_EQ(element.refs, elementRefs);
        EXPECT_EQ(parameter.refs, 1u);
    }
}

TEST_F(ExecuteTest, FailedAutomationProcedureIsReportedWithItsStatus)
{
    Selection selection = MakeSelection({"{}"});
    // The progid is not registered, so the run fails before any method could be called.
    auto body = MakeBody(R"({"BodyType":"COM","BodyName":"NyxExecTest.NoSuchClass","ProcedureName":"Run"})");
    const HRESULT hr = m_executor.Execute(body.get(), nullptr, selection.parameter);
    EXPECT_TRUE(FAILED(hr));
    const Lines lines = m_log.lines();
    ASSERT_FALSE(lines.empty());
    // Execute reports the same status that it returns. Lines logged before this one are not
    // compared.
    EXPECT_EQ(lines.back(), (std::pair<int, std::wstring>{2, Line(L"---- CNYXUIProcedureExecutor::Execute at ExecuteCom<hr=0x%x>.\n",
                                                                  static_cast<unsigned>(hr))}));
}

// ---- ParseParameter and RemoveParameter ---------------------------------------------------

TEST_F(ExecuteTest, ParseParameterWritesOneFreshCopyAsTheLastMember)
{
    struct Case {
        const char* body;
        const char* dataBefore;
        HRESULT result;
        const wchar_t* dataAfter;
    };
    // The rows fix these rules: without "Parameter" the old binding stays; names match in any
    // letter case, both when reading and when replacing; an empty object is still bound. In the
    // fourth row "extparameter":5 is dropped and the new member goes to the end, giving x first
    // and ExtParameter second. A wrong type fails before the old binding is touched.
    const Case cases[] = {
        {R"({"BodyType":"Script"})", R"({"ExtParameter":{"old":1}})", S_OK, LR"({"ExtParameter":{"old":1}})"},
        {R"({"parameter":{"n":1}})", R"({"x":1})", S_OK, LR"({"x":1,"ExtParameter":{"n":1}})"},
        {R"({"Parameter":{}})", "{}", S_OK, LR"({"ExtParameter":{}})"},
        {R"({"Parameter":{"n":1}})", R"({"extparameter":5,"x":1})", S_OK, LR"({"x":1,"ExtParameter":{"n":1}})"},
        {R"({"Parameter":[1]})", R"({"ExtParameter":{"old":1}})", NYX_E_JSON_MEMBER_WRONG_TYPE,
         LR"({"ExtParameter":{"old":1}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto data = MakeJson(c.dataBefore);
        CComPtr<IQvNYXUIElement> element = MakeElement(L"e", data);
        auto body = MakeBody(c.body);
        EXPECT_EQ(m_executor.ParseParameter(body.get(), element), c.result);
        EXPECT_EQ(data->ToJson(), c.dataAfter);
    }
}

TEST_F(ExecuteTest, ParseParameterWithoutLiveRelatedDataWritesNothing)
{
    auto body = MakeBody(R"({"Parameter":{"n":1}})");
    CComPtr<IQvNYXUIElement> none = MakeElement(L"none", nullptr);
    // Missing related data is no error, and neither is data that has expired. Only a getter that
    // fails gives an error status and a line.
    EXPECT_EQ(m_executor.ParseParameter(body.get(), none), S_OK);

    CFakeElement expired;
    expired.SetRelatedData(MakeJson("{}"));  // the only strong reference is gone at once
    EXPECT_EQ(m_executor.ParseParameter(body.get(), &expired), S_OK);
    // The single call shows that the data was asked for, so S_OK comes from finding it expired and
    // not from leaving early.
    EXPECT_EQ(expired.RelatedDataCalls(), 1);

    CFakeElement unreachable;
    unreachable.FailAfter(0, E_ACCESSDENIED);
    EXPECT_EQ(m_executor.ParseParameter(body.get(), &unreachable), E_ACCESSDENIED);
    EXPECT_EQ(m_log.lines(),
              (Lines{{2, L"---- CNYXUIProcedureExecutor::ParseParameter at pElement->get_relateddata_ptr <hr=0x80070005>.\n"}}));
    EXPECT_EQ(m_executor.ParseParameter(nullptr, none), E_INVALIDARG);
    EXPECT_EQ(m_executor.ParseParameter(body.get(), nullptr), E_INVALIDARG);
}

TEST_F(ExecuteTest, RemoveParameterRemovesALeftOverBindingAndIgnoresWhatItCannotReach)
{
    auto data = MakeJson(R"({"a":1,"ExtParameter":{"old":1}})");
    CComPtr<IQvNYXUIElement> element = MakeElement(L"e", data);
    EXPECT_EQ(m_executor.RemoveParameter(element), S_OK);
    EXPECT_EQ(data->ToJson(), LR"({"a":1})");
    // A second removal finds nothing and still succeeds, so callers need not know whether a
    // binding exists.
    EXPECT_EQ(m_executor.RemoveParameter(element), S_OK);
    EXPECT_EQ(data->ToJson(), LR"({"a":1})");

    CFakeElement unreachable;
    unreachable.FailAfter(0, E_ACCESSDENIED);
    // ParseParameter returns and logs this same getter failure. RemoveParameter swallows it and
    // stays silent.
    EXPECT_EQ(m_executor.RemoveParameter(&unreachable), S_OK);
    EXPECT_TRUE(m_log.lines().empty());

    // A body without "Parameter" binds nothing, and the successful run still removes the
    // binding an earlier run left behind.
    Selection selection = MakeSelection({R"({"ExtParameter":{"old":1}})"});
    auto body = NativeBody("NyxTestSucceed");
    EXPECT_EQ(m_executor.Execute(body.get(), nullptr, selection.parameter), S_OK);
    EXPECT_EQ(selection.data[0]->ToJson(), L"{}");
}

}  // namespace
