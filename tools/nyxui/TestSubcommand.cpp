// nyxui test: rule tests from a cases file: for each case a selection, the expected answer
// of CheckEnable for some commands and, optionally, the expected outcome of runs.
//
// Invariant: the cases file is read and checked whole before the session starts, so a file
// that cannot be used ends the run with exit code 2 before anything is evaluated. Every run
// gets a fresh copy of its case's selection, so runs do not see each other's changes.
#include <cstdint>
#include <optional>
#include <vector>

#include "host/NYXException.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tools/nyxui/AuthoringSubcommands.h"
#include "tools/nyxui/CommandNames.h"
#include "tools/nyxui/EnableExplanationText.h"
#include "tools/nyxui/InputFiles.h"
#include "tools/nyxui/JsonLine.h"
#include "tools/nyxui/Selection.h"
#include "tools/nyxui/ToolError.h"
#include "tools/nyxui/UIObjects.h"

namespace {

constexpr char kRole[] = "cases file";
// The answer that expects a name to be registered by no file.
constexpr char kUnregistered[] = "unregistered";
// What a check of a command that no file registers gives unless it expects that: a misspelt
// name must not pass as the answer the library gives an unknown command.
constexpr char kNotRegistered[] = "no such command (not registered)";
constexpr char kRegistered[] = "a registered command";

struct ExpectedAnswer {
    std::string command;
    std::string answer;  // enabled, disabled or unchanged; or unregistered
};

struct ExpectedRun {
    std::string command;
    bool registered = true;  // false: the run is meant for a name that no file registers
    std::optional<HRESULT> status;
    std::optional<std::int64_t> executionResult;
};

struct Case {
    std::string name;
    std::string selectionText;  // how the selection was given, for messages
    const JsonValue* selection = nullptr;  // null: no elements
    std::string where;
    std::vector<ExpectedAnswer> answers;
    std::vector<ExpectedRun> runs;
};

// One check and how it came out.
struct Outcome {
    std::size_t caseIndex = 0;
    std::string what;      // "Shape.Group" or "run Shape.Group"
    std::string expected;
    std::string actual;
    bool passed = false;
    std::string explanation;  // for a failed enable check
};

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ParseStatus(const std::string& text, HRESULT& status)
{
    if (text.size() != 10 || text.compare(0, 2, "0x") != 0) return false;
    std::uint32_t value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else return false;
        value = value * 16 + digit;
    }
    status = static_cast<HRESULT>(value);
    return true;
}

// The selection of a case: a selection file (relative to the cases file) or an inline
// object, its shape checked now. A file's document is kept in `selections`.
void ReadSelection(const JsonValue& value, const std::string& path, Case& test,
                   std::vector<std::shared_ptr<CJsonObject>>& selections)
{
    if (value.IsString()) {
        const std::string named = value.GetString();
        const std::string full = !named.empty() && named[0] == '/' ? named : FolderOf(path) + named;
        auto data = std::make_shared<CJsonObject>();
        CInputFiles::Read(full, "selection file", *data);
        CInputFiles::RequireObject(*data, full, "selection file");
        selections.push_back(data);
        test.selection = data->GetValue();
        test.selectionText = named;
    } else if (value.IsObject()) {
        test.selection = &value;
        test.selectionText = "inline";
    } else {
        throw CToolError(test.where + ": \"selection\" must be a file name or a selection object");
    }
    (void)CSelection::FromValue(*test.selection, test.where);
}

// "expect": command name to "enabled", "disabled" or "unchanged".
void ReadExpectedAnswers(const JsonValue& value, Case& test)
{
    if (!value.IsObject()) throw CToolError(test.where + ": \"expect\" must be an object");
    for (const auto& answer : value.GetObject()) {
        const std::string word = answer.value.IsString() ? answer.value.GetString() : "";
        if (word != "enabled" && word != "disabled" && word != "unchanged" && word != kUnregistered)
            throw CToolError(test.where + ": the answer for \"" + answer.name.GetString() +
                             "\" must be \"enabled\", \"disabled\" or \"unchanged\" "
                             "(or \"unregistered\" for a name that no file registers)");
        test.answers.push_back({answer.name.GetString(), word});
    }
}

// One element of "runs": {"command": NAME} with an optional "status" and "executionResult".
ExpectedRun ReadExpectedRun(const JsonValue& run, const std::string& where)
{
    ExpectedRun expected;
    const auto command = run.IsObject() ? run.FindMember("command") : JsonValue::ConstMemberIterator();
    if (!run.IsObject() || command == run.MemberEnd() || !command->value.IsString())
        throw CToolError(where + ": each run must be an object with a \"command\" string");
    expected.command = command->value.GetString();
    for (const auto& field : run.GetObject()) {
        const std::string name = field.name.GetString();
        if (name == "command") continue;
        HRESULT status = S_OK;
        if (name == "status" && field.value.IsString() && ParseStatus(field.value.GetString(), status))
            expected.status = status;
        else if (name == "executionResult" && field.value.IsInt64())
            expected.executionResult = field.value.GetInt64();
        else if (name == "registered" && field.value.IsBool())
            expected.registered = field.value.GetBool();
        else
            throw CToolError(where + ": run \"" + expected.command + "\": \"" + name +
                             "\" must be \"status\" (\"0x%08x\"), \"executionResult\" (a number) or "
                             "\"registered\" (a boolean)");
    }
    return expected;
}

void ReadExpectedRuns(const JsonValue& value, Case& test)
{
    if (!value.IsArray()) throw CToolError(test.where + ": \"runs\" must be an array");
    for (const JsonValue& run : value.GetArray()) test.runs.push_back(ReadExpectedRun(run, test.where));
}

// Case `number` (1-based) of the cases file at `path`.
Case ReadCase(const JsonValue& item, rapidjson::SizeType number, const std::string& path,
              std::vector<std::shared_ptr<CJsonObject>>& selections)
{
    Case test;
    test.where = CInputFiles::Describe(path, kRole) + ", case " + std::to_string(number);
    if (!item.IsObject()) throw CToolError(test.where + ": a case must be an object");
    test.name = "case " + std::to_string(number);
    for (const auto& member : item.GetObject()) {
        const std::string key = member.name.GetString();
        const JsonValue& value = member.value;
        if (key == "name") {
            if (!value.IsString()) throw CToolError(test.where + ": \"name\" must be a string");
            test.name = value.GetString();
        } else if (key == "selection") {
            ReadSelection(value, path, test, selections);
        } else if (key == "expect") {
            ReadExpectedAnswers(value, test);
        } else if (key == "runs") {
            ReadExpectedRuns(value, test);
        } else {
            throw CToolError(test.where + ": unknown member \"" + key +
                             "\" (a case has \"name\", \"selection\", \"expect\" and \"runs\")");
        }
    }
    if (test.answers.empty() && test.runs.empty()) throw CToolError(test.where + ": the case checks nothing");
    return test;
}

// Reads and checks the cases; the selections stay in `file`'s document (or in `selections`).
std::vector<Case> ReadCases(const std::string& path, const CJsonObject& file,
                            std::vector<std::shared_ptr<CJsonObject>>& selections)
{
    const JsonValue& root = *file.GetValue();
    const auto cases = root.FindMember("cases");
    if (cases == root.MemberEnd() || !cases->value.IsArray())
        throw CToolError(CInputFiles::Describe(path, kRole) + ": \"cases\" must be an array of cases");
    std::vector<Case> result;
    rapidjson::SizeType number = 0;
    for (const JsonValue& item : cases->value.GetArray()) result.push_back(ReadCase(item, ++number, path, selections));
    return result;
}

const char* AnswerWord(int result)
{
    if (result == 1) return "enabled";
    if (result == 0) return "disabled";
    return "unchanged";
}

// The selection of `test` made afresh, so that no check sees what another changed.
CSelection FreshSelection(const Case& test)
{
    return test.selection ? CSelection::FromValue(*test.selection, test.where) : CSelection();
}

// The check of one expected answer: CheckEnable for the case's selection, explained when it
// does not give the answer.
Outcome CheckAnswer(CNYXUICommandEngine& engine, const Case& test, std::size_t caseIndex, const ExpectedAnswer& expected)
{
    const CSelection selection = FreshSelection(test);
    CComPtr<IQvNYXUIElement> parent;
    UIElementRefs elements;
    HRESULT hr = selection.CreateElements(parent, elements);
    if (FAILED(hr)) throw CToolError("the host could not create the UI elements (" + NyxStatusText(hr) + ")");
    Outcome outcome;
    outcome.caseIndex = caseIndex;
    outcome.what = expected.command;
    outcome.expected = expected.answer;
    const bool registered = IsRegisteredCommand(engine, expected.command);
    if (expected.answer == kUnregistered || !registered) {
        outcome.actual = registered ? kRegistered : expected.answer == kUnregistered ? kUnregistered : kNotRegistered;
        outcome.passed = outcome.actual == outcome.expected;
        return outcome;
    }
    const std::wstring command = Utf8ToWide(expected.command);
    int result = -1;
    try {
        engine.CheckEnable(CString(command), parent, elements, result);
        outcome.actual = AnswerWord(result);
    } catch (const CNYXException& e) {
        outcome.actual = "an exception " + NyxStatusText(e.GetCode()) + ": " + CJsonLine::Utf8(e.GetMessage());
    }
    outcome.passed = outcome.actual == outcome.expected;
    if (!outcome.passed) outcome.explanation = ExplainAsText(engine, command, parent, elements);
    return outcome;
}

// What a run expects, as its outcome shows it: the status and execution result it names, or
// success when it names neither.
std::string ExpectedRunText(const ExpectedRun& expected)
{
    std::string text;
    if (expected.status) text = "status " + NyxStatusText(*expected.status);
    if (expected.executionResult)
        text += (text.empty() ? "" : ", ") + std::string("execution result ") + std::to_string(*expected.executionResult);
    return text.empty() ? std::string("success") : text;
}

// The check of one expected run: RunCommand on the case's selection, its status and the
// parameter's execution result against what the run expects (success when it names neither).
Outcome CheckRun(CNYXUICommandEngine& engine, const Case& test, std::size_t caseIndex, const ExpectedRun& expected)
{
    const CSelection selection = FreshSelection(test);
    CComPtr<IQvNYXUIElement> parent;
    UIElementRefs elements;
    HRESULT hr = selection.CreateElements(parent, elements);
    const std::wstring command = Utf8ToWide(expected.command);
    CComPtr<IQvCmdParameter> parameter;
    if (SUCCEEDED(hr)) hr = CUIObjects::CreateParameter(command, elements, parent, parameter);
    if (FAILED(hr)) throw CToolError("the host could not create the UI objects (" + NyxStatusText(hr) + ")");
    IQvNYXUIElement* element = elements.empty() ? nullptr : static_cast<IQvNYXUIElement*>(elements.front().m_T);
    Outcome outcome;
    outcome.caseIndex = caseIndex;
    outcome.what = "run " + expected.command;
    if (IsRegisteredCommand(engine, expected.command) != expected.registered) {
        outcome.expected = (expected.registered ? "" : "unregistered, ") + ExpectedRunText(expected);
        outcome.actual = expected.registered ? kNotRegistered : kRegistered;
        return outcome;
    }
    std::string actualStatus;
    bool succeeded = false;
    try {
        const HRESULT status = engine.RunCommand(CString(command), element, parameter);
        actualStatus = NyxStatusText(status);
        succeeded = SUCCEEDED(status);
    } catch (const CNYXException& e) {
        actualStatus = "an exception " + NyxStatusText(e.GetCode());
    }
    LONG executionResult = 0;
    const bool hasResult = SUCCEEDED(parameter->get_executionResult(&executionResult));
    const std::string actualResult = hasResult ? std::to_string(executionResult) : std::string("(unreadable)");
    const std::string expectedText = ExpectedRunText(expected);
    std::string actualText;
    if (expected.status) actualText = "status " + actualStatus;
    if (expected.executionResult)
        actualText += (actualText.empty() ? "" : ", ") + std::string("execution result ") + actualResult;
    if (!expected.status && !expected.executionResult) actualText = succeeded ? "success" : "status " + actualStatus;
    outcome.expected = expectedText;
    outcome.actual = actualText;
    outcome.passed = expectedText == actualText;
    return outcome;
}

// Every check of every case, in the order of the file: a case's answers, then its runs.
std::vector<Outcome> RunChecks(CNYXUICommandEngine& engine, const std::vector<Case>& cases)
{
    std::vector<Outcome> outcomes;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        for (const ExpectedAnswer& expected : test.answers) outcomes.push_back(CheckAnswer(engine, test, index, expected));
        for (const ExpectedRun& expected : test.runs) outcomes.push_back(CheckRun(engine, test, index, expected));
    }
    return outcomes;
}

void WriteJsonReport(const std::vector<Case>& cases, const std::vector<Outcome>& outcomes, std::size_t failed,
                     std::ostream& out)
{
    CJsonLine line;
    line.StartObject().Key("checks").StartArray();
    for (const Outcome& outcome : outcomes) {
        line.StartObject().Key("case").String(Utf8ToWide(cases[outcome.caseIndex].name)).Key("check").String(Utf8ToWide(outcome.what));
        line.Key("expected").String(Utf8ToWide(outcome.expected)).Key("actual").String(Utf8ToWide(outcome.actual));
        line.Key("passed").Bool(outcome.passed).Key("explanation");
        if (outcome.explanation.empty()) line.Null(); else line.String(Utf8ToWide(outcome.explanation));
        line.EndObject();
    }
    line.EndArray().Key("cases").Int(static_cast<std::int64_t>(cases.size()));
    line.Key("passed").Int(static_cast<std::int64_t>(outcomes.size() - failed));
    line.Key("failed").Int(static_cast<std::int64_t>(failed)).EndObject();
    out << line.Text() << '\n';
}

// Each failed check with its explanation, then the summary line.
void WriteTextReport(const std::vector<Case>& cases, const std::vector<Outcome>& outcomes, std::size_t failed,
                     std::ostream& out)
{
    for (const Outcome& outcome : outcomes) {
        if (outcome.passed) continue;
        const Case& test = cases[outcome.caseIndex];
        out << "FAIL " << test.name << " (selection: " << (test.selectionText.empty() ? "none" : test.selectionText)
            << "): " << outcome.what << ": expected " << outcome.expected << ", got " << outcome.actual << '\n';
        if (!outcome.explanation.empty()) out << outcome.explanation;
    }
    out << outcomes.size() << " check(s) in " << cases.size() << " case(s): " << outcomes.size() - failed
        << " passed, " << failed << " failed\n";
}

}  // namespace

int RunTestSubcommand(const CGlobalOptions& options, const std::string& casesFile, std::ostream& out)
{
    CJsonObject file;
    CInputFiles::Read(casesFile, kRole, file);
    CInputFiles::RequireObject(file, casesFile, kRole);
    std::vector<std::shared_ptr<CJsonObject>> selections;
    const std::vector<Case> cases = ReadCases(casesFile, file, selections);

    CHostSession session(options);
    const std::vector<Outcome> outcomes = RunChecks(session.GetEngine(), cases);
    std::size_t failed = 0;
    for (const Outcome& outcome : outcomes) failed += outcome.passed ? 0 : 1;
    if (options.json)
        WriteJsonReport(cases, outcomes, failed, out);
    else
        WriteTextReport(cases, outcomes, failed, out);
    return failed == 0 ? 0 : 1;
}
