// Automation procedures against a real in-process server library: class resolution, the
// dispatch call's arguments, the outcomes of a call, error records and reference counts.
#include <cwctype>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AutomationTestSupport.h"
#include "TestServerRecord.h"
#include "host/StringHelper.h"
#include "module/ModuleEntry.h"
#include "platform/ComRuntime.h"
#include "platform/Module.h"
#include "support/TestSupport.h"
#include "tests/support/FakeElement.h"
#include "tests/support/FakeParameter.h"

namespace {

using nyxtest::CFakeElement;
using nyxtest::CFakeParameter;
using nyxtest::CTestExecutor;
using nyxtest::Hex;
using nyxtest::MakeComBody;
using LogLines = std::vector<std::pair<int, std::wstring>>;

// Drives both ExecuteCom overloads, and later Execute above them, against classes served by a real
// test library. A test builds a procedure body from a class and a method name, runs it, and then
// compares several traces of the call: the record the server wrote, the module log, the filed
// error records and the reference counts of the fakes. The server's record and the error records
// outlive a single call, so SetUp resets them and tests that loop clear what they compare.
const wchar_t kRecorderUuid[] = L"6e0c9a51-2f4b-4d7e-9c11-0a8b5d3e7f01";

// The overloads of ExecuteCom, so that a case runs against both.
enum class Overload { ElementAndParameter, ParameterOnly };

// Registers the test classes and gives tests direct access to the server library's record and live
// object count, beside the COM route that the executor takes.
class ExecuteComTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string library = nyxtest::PluginPath("nyx_automation_test_server");
        // The entries differ on purpose: Recorder names no context, Echo names the in-process
        // server, HandlerOnly names a context the executor does not ask for, and NotServed points
        // to a library that is there but cannot create that class.
        const std::string classes = std::string(R"({"classes": [)") +
                                    R"({"clsid": "{6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F01}", "progid": "NyxTest.Recorder", "library": ")" + library + R"("},)" +
                                    R"({"clsid": "{6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F02}", "progid": "NyxTest.Echo", "library": ")" + library + R"(", "context": "InprocServer"},)" +
                                    R"({"clsid": "{6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F03}", "progid": "NyxTest.HandlerOnly", "library": ")" + library + R"(", "context": "InprocHandler"},)" +
                                    R"({"clsid": "{6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F04}", "progid": "NyxTest.NotServed", "library": ")" + library + R"("}]})";
        ASSERT_EQ(NyxLoadClassRegistrationFile(m_dir.wwrite("classes.json", classes)), S_OK);
        // A server library that does not exist is named by a file of its own.
        NyxLoadClassRegistrationFile(m_dir.wwrite(
            "missing.json", R"({"classes": [{"clsid": "{6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F05}", "progid": "NyxTest.NoLibrary", "library": ")" +
                                m_dir.file("no-such-server.so") + R"("}]})"));

        // Windows loads a library once per process, so the exports reached here share their state
        // with the objects COM creates from the same path. The handle is not freed, which keeps
        // m_record and m_objectCount valid during the test.
        HMODULE server = LoadLibraryW(CStringHelper::UTF8ToUnicode(library).c_str());
        ASSERT_NE(server, nullptr) << library;
        auto getRecord = reinterpret_cast<NyxTestServerGetRecordFn>(GetProcAddress(server, "NyxTestServerGetRecord"));
        m_objectCount = reinterpret_cast<NyxTestServerObjectCountFn>(GetProcAddress(server, "NyxTestServerObjectCount"));
        ASSERT_NE(getRecord, nullptr);
        ASSERT_NE(m_objectCount, nullptr);
        m_record = getRecord();
        *m_record = NyxTestServerRecord();
        // Records filed by an earlier test would otherwise be counted by tests that expect an
        // exact number.
        nyxtest::ClearErrorRecords();
    }

    // With ParameterOnly the element is ignored, so cases can pass one to both overloads and check
    // that it does not arrive.
    HRESULT Run(Overload overload, const std::wstring& className, const std::wstring& method,
                IQvNYXUIElement* element, IQvCmdParameter* parameter)
    {
        auto body = MakeComBody(className, method);
        return overload == Overload::ElementAndParameter ? m_executor.ExecuteCom(body.get(), element, parameter)
                                                         : m_executor.ExecuteCom(body.get(), parameter);
    }

    // Members are destroyed in reverse order, so COM stays initialised until the executor and the
    // log capture are gone.
    nyxtest::ScopedCoInit m_com;
    nyxtest::TempDir m_dir;
    nyxtest::LogCapture m_log{NYXGetModuleLog()};
    CTestExecutor m_executor;
    NyxTestServerRecord* m_record = nullptr;
    NyxTestServerObjectCountFn m_objectCount = nullptr;
};

TEST_F(ExecuteComTest, MethodIsFoundAndCalledAsAutomationExpects)
{
    CFakeElement element(L"shape");
    CFakeParameter parameter;

    EXPECT_EQ(Run(Overload::ElementAndParameter, L"NyxTest.Recorder", L"Record", &element, &parameter), S_OK);

    // Late binding takes two steps: one lookup of a single name, then one Invoke with the number
    // it gave. The record keeps what the server saw in each.
    EXPECT_EQ(m_record->namesCalls, 1);
    EXPECT_TRUE(m_record->namesRiidNull);
    EXPECT_EQ(m_record->namesLcid, LOCALE_USER_DEFAULT);
    EXPECT_EQ(m_record->namesCount, 1u);
    EXPECT_EQ(m_record->name, L"Record");
    ASSERT_EQ(m_record->invokeCalls, 1);
    EXPECT_TRUE(m_record->invokeRiidNull);
    EXPECT_EQ(m_record->invokeLcid, LOCALE_USER_DEFAULT);
    EXPECT_EQ(m_record->flags, DISPATCH_METHOD);
    EXPECT_EQ(m_record->namedArgumentCount, 0u);
    EXPECT_TRUE(m_record->resultNull) << "the method's return value is never asked for";
    EXPECT_TRUE(m_record->argErrNull);
    EXPECT_TRUE(m_record->excepInfoGiven);
    // The server may fill only some fields, as FailDeferred does, so leftover bytes in the others
    // would be read as part of the error.
    EXPECT_TRUE(m_record->excepInfoCleared);
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(ExecuteComTest, ArgumentsArriveLastFirstAsDispatchValues)
{
    CFakeElement element(L"shape");
    CFakeParameter parameter;
    // DISPPARAMS holds arguments in reverse, so index 0 is the last one, the command parameter,
    // and index 1 is the element. The last case passes an element to the overload that takes none,
    // so the count must drop to 1.
    struct Case {
        Overload overload;
        IQvNYXUIElement* element;
        UINT count;
        IDispatch* atIndex1;
    };
    const Case cases[] = {
        {Overload::ElementAndParameter, &element, 2, &element},
        {Overload::ElementAndParameter, nullptr, 2, nullptr},  // still two: index 1 holds null
        {Overload::ParameterOnly, &element, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        *m_record = NyxTestServerRecord();
        ASSERT_EQ(Run(c.overload, L"NyxTest.Recorder", L"Record", c.element, &parameter), S_OK);
        ASSERT_EQ(m_record->argumentCount, c.count);
        EXPECT_EQ(m_record->types[0], VT_DISPATCH);
        // The cast picks the IDispatch pointer of the fake, which is the form the server stored.
        EXPECT_EQ(m_record->objects[0], static_cast<IDispatch*>(&parameter));
        // With one argument there is no second slot to compare.
        if (c.count == 2) {
            EXPECT_EQ(m_record->types[1], VT_DISPATCH);
            EXPECT_EQ(m_record->objects[1], c.atIndex1);
        }
    }
}

TEST_F(ExecuteComTest, SdkMethodReceivesElementAsFirstAndParameterAsSecondParameter)
{
    CFakeElement element(L"rect1");
    CFakeParameter parameter;

    ASSERT_EQ(Run(Overload::ElementAndParameter, L"NyxTest.Echo", L"Echo", &element, &parameter), S_OK);
    // Undoes the reversed order seen in the test above: the SDK hands the element to the method's
    // first C++ parameter and the command parameter to its second.
    EXPECT_EQ(m_record->element, static_cast<IQvNYXUIElement*>(&element));
    EXPECT_EQ(m_record->parameter, static_cast<IQvCmdParameter*>(&parameter));
    EXPECT_EQ(parameter.ResultText(), L"element=rect1");

    ASSERT_EQ(Run(Overload::ElementAndParameter, L"NyxTest.Echo", L"Echo", nullptr, &parameter), S_OK);
    EXPECT_EQ(m_record->element, nullptr);
    EXPECT_EQ(parameter.ResultText(), L"element=null");

    // The C++ method still takes two parameters. The single argument must land in the second and
    // the first must be null, as if a null element had been passed.
    ASSERT_EQ(Run(Overload::ParameterOnly, L"NyxTest.Echo", L"Echo", nullptr, &parameter), S_OK);
    EXPECT_EQ(m_record->element, nullptr);
    EXPECT_EQ(m_record->parameter, static_cast<IQvCmdParameter*>(&parameter));
    EXPECT_EQ(m_record->echoCalls, 3);
}

TEST_F(ExecuteComTest, MethodNamesMatchWithoutRegardToAsciiCase)
{
    CFakeParameter parameter;
    for (const wchar_t* name : {L"echo", L"ECHO", L"eChO"}) {
        SCOPED_TRACE(std::wstring(name).size());
        EXPECT_EQ(Run(Overload::ParameterOnly, L"NyxTest.Echo", name, nullptr, &parameter), S_OK);
    }
    // A success status alone would not show which method ran; the count shows that all three
    // spellings reached Echo.
    EXPECT_EQ(m_record->echoCalls, 3);
}

TEST_F(ExecuteComTest, OutcomesOfTheCall)
{
    // Every failed call makes the procedure fail: with the record's negative scode; else with
    // the status COM gives an application error code (0x80040200 + wCode, at most 0x8004FFFF);
    // else with the failing status of Invoke. The method's own success status never reaches
    // the caller.
    struct Case {
        // The two flags choose the one log line expected: comErrorLine for a failure that carries
        // a status, unknownExceptionLine for any other C++ exception. Both false means an empty
        // log.
        const wchar_t* className;
        const wchar_t* method;
        HRESULT expected;
        bool comErrorLine;
        bool unknownExceptionLine;
    };
    // The server reports only a wCode here, so the expected status is built by the rule above.
    const HRESULT applicationCode = MakeHResult(0x80040200u + kTestErrorWCode);
    // FailPositive has neither a negative scode nor a wCode, so Invoke's own DISP_E_EXCEPTION is
    // what remains. FailCodeMax shows the cap: 0x80040200 + 0xFFFF would be 0x800501FF, which
    // leaves the 0x8004 range, so 0x8004FFFF is expected. FailCodeLast reaches the same value by
    // plain addition.
    const Case cases[] = {
        {L"NyxTest.Recorder", L"Record", S_OK, false, false},  // Invoke answers S_FALSE
        {L"NyxTest.Recorder", L"FailPlain", E_FAIL, true, false},
        {L"NyxTest.Recorder", L"FailPositive", DISP_E_EXCEPTION, true, false},
        {L"NyxTest.Recorder", L"FailCode", applicationCode, true, false},
        {L"NyxTest.Recorder", L"FailCodeLast", MakeHResult(0x8004FFFFu), true, false},
        {L"NyxTest.Recorder", L"FailCodeMax", MakeHResult(0x8004FFFFu), true, false},
        {L"NyxTest.Recorder", L"FailNegative", kTestNegativeScode, true, false},
        {L"NyxTest.Recorder", L"FailDeferred", kTestDeferredScode, true, false},
        {L"NyxTest.Recorder", L"ThrowComError", kTestComErrorCode, true, false},
        {L"NyxTest.Recorder", L"Throw", E_FAIL, false, true},
        {L"NyxTest.Echo", L"Fail", kTestNegativeScode, true, false},
        {L"NyxTest.Echo", L"ReturnFailure", E_ACCESSDENIED, true, false},
        {L"NyxTest.Echo", L"FailWithCode", applicationCode, true, false},
    };
    for (Overload overload : {Overload::ElementAndParameter, Overload::ParameterOnly}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(CStringHelper::UnicodeToUTF8(c.method));
            // New fakes for each case, so a reference lost in one case cannot hide in the counts
            // of the next.
            CFakeElement element(L"shape");
            CFakeParameter parameter;
            m_log.clear();

            EXPECT_EQ(Run(overload, c.className, c.method, &element, &parameter), c.expected);

            LogLines expected;
            if (c.comErrorLine)
                expected.emplace_back(1, L"---- CNYXUIProcedureExecutor::ExecuteCom throw an _com_error<0x" +
                                             Hex(c.expected) + L" err= dll:" + c.className + L" func:" + c.method +
                                             L">\n");
            if (c.unknownExceptionLine)
                expected.emplace_back(1, std::wstring(L"---- CNYXUIProcedureExecutor::ExecuteCom throw an unknown exception dll:") +
                                             c.className + L" func:" + c.method + L"\n");
            // Compares the whole log, so an extra line fails the case as much as a missing one.
            EXPECT_EQ(m_log.lines(), expected);
            // Every reference is given back, on the failing paths too.
            EXPECT_EQ(element.References(), 1u);
            // The one reference left is the test's own. Over-releases are checked apart, since a
            // surplus Release could cancel out a surplus AddRef.
            EXPECT_EQ(parameter.References(), 1u);
            EXPECT_EQ(element.OverReleases() + parameter.OverReleases(), 0);
            // The server object must be gone even when its method threw, so the release cannot
            // depend on a normal return.
            EXPECT_EQ(m_objectCount(), 0);
        }
    }
}

TEST_F(ExecuteComTest, UnknownMethodNameFailsAtGetIDsOfNames)
{
    CFakeElement element(L"shape");
    CFakeParameter parameter;
    for (Overload overload : {Overload::ElementAndParameter, Overload::ParameterOnly}) {
        m_log.clear();
        // The second name would find "Echo" if the lookup stopped at the NUL.
        for (const wchar_t* method : {L"NoSuchMethod", L"Echo\\u0000x"}) {
            m_log.clear();
            // The body is JSON, so the escaped zero in the second name becomes a real NUL
            // character inside the method name.
            EXPECT_EQ(Run(overload, L"NyxTest.Echo", method, &element, &parameter), DISP_E_UNKNOWNNAME);
            EXPECT_EQ(m_log.lines(), (LogLines{{2, L"---- CNYXUIProcedureExecutor::ExecuteCom at pDisp->GetIDsOfNames<hr=0x" +
                                                       Hex(DISP_E_UNKNOWNNAME) + L">.\n"}}));
        }
    }
    // The object was created, yet no method ran, and it was released after the failed lookup.
    EXPECT_EQ(m_record->echoCalls, 0);
    EXPECT_EQ(m_objectCount(), 0);
    EXPECT_EQ(element.References(), 1u);
    // An unknown method is only logged; the error service gets a record when the class name cannot
    // be resolved.
    EXPECT_TRUE(nyxtest::FiledRecords().empty());
}

TEST_F(ExecuteComTest, ClassByUuidTextInEitherLetterCase)
{
    CFakeParameter parameter;
    std::wstring upper = kRecorderUuid;
    // Upper-cases the hexadecimal digits; the hyphens stay as they are.
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    for (const std::wstring& uuid : {std::wstring(kRecorderUuid), upper}) {
        EXPECT_EQ(Run(Overload::ElementAndParameter, uuid, L"Record", nullptr, &parameter), S_OK);
        EXPECT_EQ(Run(Overload::ParameterOnly, uuid, L"Record", nullptr, &parameter), S_OK);
    }
    // Two spellings times two overloads make four calls, so none was dropped or sent to another
    // class.
    EXPECT_EQ(m_record->invokeCalls, 4);
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(ExecuteComTest, UnresolvableClassNamesAreFiledWithTheErrorService)
{
    // A name with "." is a ProgID; any other name must be a bare UUID text, so a brace
    // CLSID (which the ProgID lookup would accept) is rejected too.
    const std::wstring progIdStatus = Hex(CO_E_CLASSSTRING);
    struct Case {
        const wchar_t* className;  // as the JSON body writes it
        bool progId;
        const wchar_t* shown;      // as log lines and records show it; null: the same
    };
    // The dot alone decides the route, and with it the log line. The 35-character text is one
    // digit short of a UUID. In the last two cases the text before the NUL would resolve by
    // itself, so these fail only if the full length of the name is checked.
    const Case cases[] = {
        {L"NyxTest.Unknown", true, nullptr},
        {L"not-a-uuid", false, nullptr},
        {L"{6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F01}", false, nullptr},
        {L"6e0c9a51-2f4b-4d7e-9c11-0a8b5d3e7f0", false, nullptr},  // 35 characters
        {L"", false, nullptr},
        // A NUL inside a name must not let the part before it name a registered class.
        {L"NyxTest.Echo\\u0000x", true, L"NyxTest.Echo"},
        {L"6e0c9a51-2f4b-4d7e-9c11-0a8b5d3e7f01\\u0000", false, L"6e0c9a51-2f4b-4d7e-9c11-0a8b5d3e7f01"},
    };
    // The location is a source file and a line number; the number is left open so that edits to
    // the source do not break the test.
    const std::regex location("ExecuteCom\\.cpp:[0-9]+");
    for (Overload overload : {Overload::ElementAndParameter, Overload::ParameterOnly}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(CStringHelper::UnicodeToUTF8(c.className));
            const std::wstring shown = c.shown ? c.shown : c.className;
            CFakeParameter parameter;
            m_log.clear();
            // Without this, records from earlier cases would pile up and the count of one below
            // would fail.
            nyxtest::ClearErrorRecords();

            EXPECT_EQ(Run(overload, c.className, L"Record", nullptr, &parameter), NYX_E_CLASS_UNRESOLVED);

            // The UUID route logs the same line from both overloads. On the ProgID route only the
            // ParameterOnly overload adds the class name after the status.
            std::wstring line = L"---- CNYXUIProcedureExecutor::ExecuteCom at UuidFromString.\n";
            if (c.progId)
                line = overload == Overload::ElementAndParameter
                           ? L"---- CNYXUIProcedureExecutor::ExecuteCom at AfxGetClassIDFromString<hr=0x" + progIdStatus + L">.\n"
                           : L"---- CNYXUIProcedureExecutor::ExecuteCom at AfxGetClassIDFromString<hr=0x" + progIdStatus +
                                 L", " + shown + L">.\n";
            EXPECT_EQ(m_log.lines(), (LogLines{{2, line}}));

            const auto records = nyxtest::FiledRecords();
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].code, NYX_E_CLASS_UNRESOLVED);
            // The record carries the name as its only text, cut at the NUL where there is one.
            EXPECT_EQ(records[0].texts, std::vector<std::wstring>{shown});
            EXPECT_TRUE(std::regex_match(CStringHelper::UnicodeToUTF8(records[0].location), location))
                << CStringHelper::UnicodeToUTF8(records[0].location);
            EXPECT_EQ(parameter.References(), 1u);
        }
    }
    // Resolution fails before an object exists, so the server must have seen neither a lookup nor
    // a call.
    EXPECT_EQ(m_record->namesCalls, 0);
    EXPECT_EQ(m_record->invokeCalls + m_record->echoCalls, 0);
}

TEST_F(ExecuteComTest, EachPlaceThatFilesARecordHasItsOwnLocation)
{
    CFakeParameter parameter;
    // Two overloads times two kinds of bad name file four records. Nothing is cleared in between,
    // because the records are compared with one another.
    for (Overload overload : {Overload::ElementAndParameter, Overload::ParameterOnly})
        for (const wchar_t* name : {L"NyxTest.Unknown", L"not-a-uuid"}) Run(overload, name, L"Record", nullptr, &parameter);

    const auto records = nyxtest::FiledRecords();
    ASSERT_EQ(records.size(), 4u);
    std::set<std::wstring> locations;
    for (const auto& record : records) locations.insert(record.location);
    // A set drops duplicates, so four entries remain only if no two places share a location.
    EXPECT_EQ(locations.size(), 4u);
}

TEST_F(ExecuteComTest, ClassesThatCannotBeCreated)
{
    struct Case {
        const wchar_t* className;
        HRESULT expected;  // 0: any failure
    };
    // These names all resolve to a CLSID and fail one step later. The second is a well-formed UUID
    // that no entry registers. For the last two the status depends on how loading or the library
    // fails, so it is not fixed.
    const Case cases[] = {
        {L"NyxTest.HandlerOnly", REGDB_E_CLASSNOTREG},  // registered for another context
        {L"0b6c4a1e-0000-4000-8000-00000000abcd", REGDB_E_CLASSNOTREG},
        {L"NyxTest.NotServed", 0},
        {L"NyxTest.NoLibrary", 0},
    };
    for (Overload overload : {Overload::ElementAndParameter, Overload::ParameterOnly}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(CStringHelper::UnicodeToUTF8(c.className));
            CFakeParameter parameter;
            m_log.clear();

            const HRESULT hr = Run(overload, c.className, L"Echo", nullptr, &parameter);

            EXPECT_TRUE(FAILED(hr));
            // Keeps the two failures apart: the class name was understood, only the object could
            // not be made.
            EXPECT_NE(hr, NYX_E_CLASS_UNRESOLVED);
            // 0 is also S_OK, which can never be an expected failure here, so it is free to mean
            // "any".
            if (c.expected) {
                EXPECT_EQ(hr, c.expected);
            }
            EXPECT_EQ(m_log.lines(),
                      (LogLines{{2, L"---- CNYXUIProcedureExecutor::ExecuteCom at CoCreateInstance<hr=0x" + Hex(hr) + L">.\n"}}));
        }
    }
    EXPECT_EQ(m_record->echoCalls, 0);
    // Creation failures are logged but not filed, unlike names that cannot be resolved.
    EXPECT_TRUE(nyxtest::FiledRecords().empty());
}

TEST_F(ExecuteComTest, NullBodyIsRejected)
{
    CFakeParameter parameter;
    EXPECT_EQ(m_executor.ExecuteCom(nullptr, nullptr, &parameter), E_INVALIDARG);
    EXPECT_EQ(m_executor.ExecuteCom(nullptr, &parameter), E_INVALIDARG);
    // Peak is the highest count reached. A value of 1 shows that the body was rejected before any
    // reference to the parameter was taken.
    EXPECT_EQ(parameter.Peak(), 1u);
}

// ---- through the executor's command path ---------------------------------------------------

TEST_F(ExecuteComTest, ExecuteRunsAComBodyWithTheCommandsElementAndParameter)
{
    std::shared_ptr<CJsonObject> data;
    CComPtr<IQvNYXUIElement> selected = nyxtest::MakeElement(L"rect1", L"{\"X\": 1}", &data);
    // The names differ so that the result text tells which element arrived: the one given to
    // Execute, not the one selected in the parameter.
    CComPtr<IQvNYXUIElement> element = nyxtest::MakeElement(L"argument", L"");
    CComPtr<IQvCmdParameter> parameter = nyxtest::MakeParameter({selected});
    ASSERT_TRUE(selected && element && parameter);

    auto body = MakeComBody(L"NyxTest.Echo", L"Echo");
    EXPECT_EQ(m_executor.Execute(body.get(), element, parameter), S_OK);

    EXPECT_EQ(nyxtest::ResultText(parameter), L"element=argument");
    EXPECT_EQ(m_record->element, static_cast<IQvNYXUIElement*>(element));
    EXPECT_EQ(m_record->parameter, static_cast<IQvCmdParameter*>(parameter));
    EXPECT_TRUE(m_log.lines().empty());
    EXPECT_EQ(m_objectCount(), 0);
}

TEST_F(ExecuteComTest, ExecuteReportsTheMethodsFailureAtBothLevels)
{
    CComPtr<IQvCmdParameter> parameter = nyxtest::MakeParameter({});
    ASSERT_TRUE(parameter);

    auto failing = MakeComBody(L"NyxTest.Echo", L"Fail");
    // The method's status passes through both levels unchanged. ExecuteCom logs it at level 1 with
    // the class and method, then Execute adds a level 2 line of its own.
    EXPECT_EQ(m_executor.Execute(failing.get(), nullptr, parameter), kTestNegativeScode);
    EXPECT_EQ(m_log.lines(),
              (LogLines{{1, L"---- CNYXUIProcedureExecutor::ExecuteCom throw an _com_error<0x" + Hex(kTestNegativeScode) +
                                L" err= dll:NyxTest.Echo func:Fail>\n"},
                        {2, L"---- CNYXUIProcedureExecutor::Execute at ExecuteCom<hr=0x" + Hex(kTestNegativeScode) + L">.\n"}}));

    m_log.clear();
    auto unknown = MakeComBody(L"NyxTest.Unknown", L"Echo");
    EXPECT_EQ(m_executor.Execute(unknown.get(), nullptr, parameter), NYX_E_CLASS_UNRESOLVED);
    EXPECT_EQ(m_log.lines(),
              (LogLines{{2, L"---- CNYXUIProcedureExecutor::ExecuteCom at AfxGetClassIDFromString<hr=0x" +
                                Hex(CO_E_CLASSSTRING) + L">.\n"},
                        {2, L"---- CNYXUIProcedureExecutor::Execute at ExecuteCom<hr=0x" + Hex(NYX_E_CLASS_UNRESOLVED) + L">.\n"}}));
    const auto records = nyxtest::FiledRecords();
    // The count also covers the first call: a method that fails files nothing, so the single
    // record belongs to the unknown class.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].texts, std::vector<std::wstring>{L"NyxTest.Unknown"});
}

TEST_F(ExecuteComTest, ExecuteGivesBackEveryReference)
{
    // Uses fakes instead of host elements because they count their references.
    CFakeElement element(L"argument");
    CFakeParameter parameter;
    auto body = MakeComBody(L"NyxTest.Echo", L"Echo");

    EXPECT_EQ(m_executor.Execute(body.get(), &element, &parameter), S_OK);

    EXPECT_EQ(parameter.ResultText(), L"element=argument");
    // Proves that the counts below mean something: references were taken during the call and then
    // given back.
    EXPECT_GT(element.Peak(), 1u) << "the call holds references while it runs";
    EXPECT_EQ(element.References(), 1u);
    EXPECT_EQ(parameter.References(), 1u);
    EXPECT_EQ(element.OverReleases() + parameter.OverReleases(), 0);
    EXPECT_EQ(m_objectCount(), 0);
}

}  // namespace
