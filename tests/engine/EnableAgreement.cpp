// The comparison of refreshes, reasons and explanations with CheckEnable for each command.
#include "tests/engine/EnableAgreement.h"

#include <gtest/gtest.h>

#include "authoring/EnableExplainer.h"
#include "host/NYXException.h"
#include "module/ModuleEntry.h"
#include "platform/TextConvert.h"
#include "tests/support/TestSupport.h"

namespace nyxtest {

namespace {

// Runs the same commands through separate checks, a refresh, a check with a reason, an explanation
// and a refresh plan, and expects one outcome from all of them. CheckEach supplies the baseline of
// answers, exception codes and log lines; ExpectRefreshAgrees compares the one-shot forms with it
// and then hands a plan to ExpectPlanAgrees. Because a command is evaluated many times over, the
// elements and the parent must answer alike however often they are asked. The preset lies outside
// 0 and 1, so a result that a check left untouched can be recognised.
constexpr int kPreset = -7;

// Comparing these words with EXPECT_STREQ makes a failure readable. They are also the words a
// reason's text must begin with.
const char* AnswerName(EnableAnswer answer)
{
    switch (answer) {
    case EnableAnswer::Enabled: return "enabled";
    case EnableAnswer::Disabled: return "disabled";
    case EnableAnswer::Undecided: break;
    }
    return "undecided";
}

}  // namespace

std::vector<SeparateAnswer> CheckEach(CNYXUICommandEngine& engine, const std::vector<std::wstring>& names,
                                      CComPtr<IQvNYXUIElement> parent, const ElementList& elements,
                                      std::vector<std::pair<int, std::wstring>>* log)
{
    // One capture spans the whole loop, so the log holds the lines of all names in the order of
    // the calls.
    LogCapture capture(NYXGetModuleLog());
    std::vector<SeparateAnswer> answers;
    for (const std::wstring& name : names) {
        SeparateAnswer answer;
        // Starting afresh for each name keeps one command's answer from passing for that of the
        // next, undecided one.
        int result = kPreset;
        try {
            EXPECT_EQ(engine.CheckEnable(CString(name), parent, elements, result), S_OK);
        } catch (const CNYXException& exception) {
            answer.status = exception.GetCode();
            // A check that raises must not have written its result.
            EXPECT_EQ(result, kPreset);
        }
        // 1 is enabled, 0 is disabled and the untouched -7 is undecided. A raised check is
        // undecided too, and its status tells it from a check that ended without an answer.
        answer.answer = result == 1 ? EnableAnswer::Enabled : result == 0 ? EnableAnswer::Disabled : EnableAnswer::Undecided;
        answers.push_back(answer);
    }
    if (log) *log = capture.lines();
    return answers;
}

std::size_t ExpectRefreshAgrees(CNYXUICommandEngine& engine, const std::vector<std::wstring>& names,
                                CComPtr<IQvNYXUIElement> parent, const ElementList& elements)
{
    std::vector<std::pair<int, std::wstring>> separateLog;
    const std::vector<SeparateAnswer> separate = CheckEach(engine, names, parent, elements, &separateLog);

    std::size_t evaluations = 0;
    std::vector<std::wstring> refreshReasons(names.size());
    // The pass without reasons must come first: it records the evaluation count that the pass with
    // reasons is held to.
    for (const bool withReasons : {false, true}) {
        LogCapture capture(NYXGetModuleLog());
        const CEnableRefresh refresh = engine.RefreshEnable(names, parent, elements, withReasons);
        // The size check below is not fatal, so the loops stop at the shorter list.
        for (std::size_t i = 0; withReasons && i < names.size() && i < refresh.commands.size(); ++i)
            if (refresh.commands[i].reason) refreshReasons[i] = refresh.commands[i].reason->Text();
        EXPECT_EQ(capture.lines(), separateLog) << "the refresh logs what the separate checks log";
        if (!withReasons) evaluations = refresh.blockEvaluations;
        EXPECT_EQ(refresh.blockEvaluations, evaluations) << "reasons take no evaluation of their own";
        EXPECT_EQ(refresh.commands.size(), names.size());
        for (std::size_t i = 0; i < names.size() && i < refresh.commands.size(); ++i) {
            const CCommandEnableState& state = refresh.commands[i];
            SCOPED_TRACE(WideToUtf8(names[i]) + (withReasons ? " (with reasons)" : ""));
            EXPECT_EQ(state.command, names[i]);
            EXPECT_STREQ(AnswerName(state.answer), AnswerName(separate[i].answer));
            EXPECT_EQ(state.raised, separate[i].status != S_OK);
            // The status is compared just for raised commands; what it holds otherwise is left
            // open here.
            if (separate[i].status != S_OK) {
                EXPECT_EQ(state.status, separate[i].status);
            }
            EXPECT_EQ(state.reason != nullptr, withReasons);
            if (withReasons && state.reason) {
                EXPECT_STREQ(AnswerName(state.reason->answer), AnswerName(state.answer));
                // Searching backwards from position 0 can match nowhere else, so this is a prefix
                // test: 0 when the text starts with the word, npos if not.
                EXPECT_EQ(state.reason->Text().rfind(Utf8ToWide(AnswerName(state.answer)), 0), 0u)
                    << WideToUtf8(state.reason->Text());
                if (state.answer == EnableAnswer::Disabled) {
                    EXPECT_TRUE(state.reason->hasElement);
                }
            }
        }
    }

    // The UTF-8 entry point: the same answers and log lines.
    {
        // Sized up front and not grown afterwards, so the views into its strings stay valid until
        // the refresh has run.
        std::vector<std::string> utf8(names.size());
        std::vector<std::string_view> views;
        for (std::size_t i = 0; i < names.size(); ++i) {
            utf8[i] = WideToUtf8(names[i]);
            views.push_back(utf8[i]);
        }
        LogCapture capture(NYXGetModuleLog());
        const CEnableRefresh refresh = engine.RefreshEnable(views, parent, elements);
        EXPECT_EQ(capture.lines(), separateLog) << "the UTF-8 refresh logs what the separate checks log";
        for (std::size_t i = 0; i < names.size() && i < refresh.commands.size(); ++i) {
            EXPECT_EQ(refresh.commands[i].command, names[i]);
            EXPECT_STREQ(AnswerName(refresh.commands[i].answer), AnswerName(separate[i].answer)) << utf8[i];
        }
    }

    // The reason of one check and the explanation come to the same answers.
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(WideToUtf8(names[i]));
        int result = kPreset;
        CEnableReason reason;
        {
            LogCapture capture(NYXGetModuleLog());
            // No try block is needed: this overload reports a raised exception through the reason
            // and still returns S_OK.
            EXPECT_EQ(engine.CheckEnable(CString(names[i]), parent, elements, result, reason), S_OK);
            // Copied before CheckEach runs, so that its lines cannot enter this side of the
            // comparison. The name is checked again by itself because separateLog mixes the lines
            // of all names.
            const std::vector<std::pair<int, std::wstring>> lines = capture.lines();
            std::vector<std::pair<int, std::wstring>> own;
            CheckEach(engine, {names[i]}, parent, elements, &own);
            EXPECT_EQ(lines, own) << "the reason's check logs what CheckEnable logs";
        }
        EXPECT_EQ(reason.Text(), refreshReasons[i]) << "one check and the refresh give the same reason";
        EXPECT_STREQ(AnswerName(reason.answer), AnswerName(separate[i].answer));
        EXPECT_EQ(result, separate[i].answer == EnableAnswer::Enabled    ? 1
                          : separate[i].answer == EnableAnswer::Disabled ? 0
                                                                         : kPreset);
        if (separate[i].status != S_OK) {
            EXPECT_EQ(reason.cause, CEnableReason::CauseRaised);
            EXPECT_EQ(reason.status, separate[i].status);
        }
        // Starts from the same preset as the check, so an undecided command compares equal as
        // well.
        int explained = kPreset;
        const CEnableExplanation explanation =
            CEnableExplainer::Explain(engine, names[i], parent, elements, explained);
        EXPECT_EQ(explained, result);
        EXPECT_EQ(explanation.raised, separate[i].status != S_OK);
    }

    // A plan of the same names: its first refresh, and one with the records of the first.
    CEnableRefreshPlan plan(names);
    // Lives across both passes, so later refreshes write over filled records. The second pass
    // opens without reasons on records that the first left with reasons, which shows whether old
    // reasons are cleared.
    CEnableRefresh kept;
    for (int pass = 0; pass < 2; ++pass) ExpectPlanAgrees(engine, plan, kept, parent, elements);
    return evaluations;
}

// Each call refreshes `kept` twice and leaves it holding the answers with reasons. The function
// returns void because the fatal ASSERT checks leave it early.
void ExpectPlanAgrees(CNYXUICommandEngine& engine, CEnableRefreshPlan& plan, CEnableRefresh& kept,
                      CComPtr<IQvNYXUIElement> parent, const ElementList& elements)
{
    std::vector<std::pair<int, std::wstring>> separateLog;
    const std::vector<SeparateAnswer> separate = CheckEach(engine, plan.Names(), parent, elements, &separateLog);
    for (const bool withReasons : {false, true}) {
        SCOPED_TRACE(withReasons ? "with reasons" : "without reasons");
        // The lambda ends the quiet capture before the next one opens, keeping the one-shot
        // refresh's lines out of the comparison with the plan's.
        const CEnableRefresh oneShot = [&] {
            LogCapture quiet(NYXGetModuleLog());
            return engine.RefreshEnable(plan.Names(), parent, elements, withReasons);
        }();
        LogCapture capture(NYXGetModuleLog());
        engine.RefreshEnable(plan, parent, elements, kept, withReasons);
        EXPECT_EQ(capture.lines(), separateLog) << "the plan's refresh logs what the separate checks log";
        EXPECT_EQ(kept.blockEvaluations, oneShot.blockEvaluations);
        ASSERT_EQ(kept.commands.size(), oneShot.commands.size());
        for (std::size_t i = 0; i < kept.commands.size(); ++i) {
            const CCommandEnableState& state = kept.commands[i];
            const CCommandEnableState& expected = oneShot.commands[i];
            SCOPED_TRACE(WideToUtf8(expected.command));
            EXPECT_EQ(state.command, expected.command);
            EXPECT_STREQ(AnswerName(state.answer), AnswerName(expected.answer));
            // Checked against the separate answers as well, so a mistake shared by both kinds of
            // refresh would still show.
            EXPECT_STREQ(AnswerName(state.answer), AnswerName(separate[i].answer));
            EXPECT_EQ(state.status, expected.status);
            EXPECT_EQ(state.raised, expected.raised);
            EXPECT_EQ(state.exceptionMessage, expected.exceptionMessage);
            // Fatal, since the reason of the one-shot refresh is dereferenced next whenever the
            // plan gave one.
            ASSERT_EQ(state.reason != nullptr, expected.reason != nullptr);
            if (state.reason) {
                EXPECT_EQ(state.reason->Text(), expected.reason->Text());
            }
        }
    }
}

}  // namespace nyxtest
