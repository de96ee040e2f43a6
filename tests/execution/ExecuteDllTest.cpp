// Tests of native procedures: functions of plugin libraries that the host's library manager
// loads, found by their ANSI name and called with the objects of the run.
#include <gtest/gtest.h>

#include "host/HostComObject.h"
#include "platform/Module.h"
#include "platform/TextConvert.h"
#include "tests/execution/ExecutionTestSupport.h"

using namespace nyxtest;

namespace {

using Lines = std::vector<std::pair<int, std::wstring>>;

// A library manager that a host registers in place of its own: records the names it is asked
// for and loads them from the test plugin folder, as "lib" + name + ".so".
class RecordingManager : public CHostComObject<IQvLibraryManager> {
public:
    // Has the shape of a class-creation function, so ScopedClassOverride can put it in the place
    // of the host's own manager.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object)
    {
        return CreateInstance<RecordingManager>(outer, riid, object);
    }
    RecordingManager() { ++s_live; }

    HRESULT load_library(BSTR name, HMODULE* module) override
    {
        // Recorded before the load is tried, so names that fail to load appear in the list too.
        s_names.push_back(TextOf(name));
        *module = LoadLibraryW(Utf8ToWide(nyxtest::PluginPath(WideToUtf8(TextOf(name)))).c_str());
        // A null module becomes a failed HRESULT built from the Win32 code, which the executor is
        // expected to hand on unchanged.
        return *module ? S_OK : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    }
    HRESULT get_libraryPath(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT add_searchPath(BSTR) override { return E_NOTIMPL; }

    // Static because the executor creates and releases the managers itself and the test never
    // holds one. The names therefore outlast each instance and must be cleared before use.
    static inline std::vector<std::wstring> s_names;
    // Goes up in the constructor and down in the destructor, so a value above 0 after a run means
    // that a reference was kept.
    static inline int s_live = 0;

protected:
    ~RecordingManager() override { --s_live; }
};

class ExecuteDllTest : public ExecutionTest {
protected:
    // Google Test builds a new fixture for each test, so no executor is shared between tests.
    TestExecutor m_executor;
};

TEST_F(ExecuteDllTest, ResultOfTheFunction)
{
    struct Case {
        const char* procedure;
        HRESULT result;
        LONG mark;  // the execution result the function sets
        Lines lines;
    };
    // A success logs nothing. The failure code comes back unchanged and gives one line, and the
    // mark 9 shows that the function did run before it failed.
    const Case cases[] = {
        {"NyxTestSucceed", S_OK, 7, {}},
        {"NyxTestPositive", S_OK, 8, {}},
        {"NyxTestFail", MakeHResult(0x8004A001u), 9,
         {{1, L"---- CNYXUIProcedureExecutor::ExecuteDll failed at LPCOMMONFUNC NyxTestFail<0x8004a001>\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        // The log belongs to the fixture, not to the case; without this, lines from an earlier
        // case would count against a later one.
        m_log.clear();
        CComPtr<IQvCmdParameter> parameter = MakeParameter({});
        auto body = NativeBody(c.procedure);
        EXPECT_EQ(m_executor.ExecuteDll(body.get(), nullptr, parameter), c.result);
        EXPECT_EQ(ExecutionResult(parameter), c.mark);
        EXPECT_EQ(m_log.lines(), c.lines);
    }
}

TEST_F(ExecuteDllTest, ElementArgumentIsHandedOnAsGiven)
{
    CComPtr<IQvCmdParameter> parameter = MakeParameter({});
    CComPtr<IQvNYXUIElement> element = MakeElement(L"given", nullptr);
    auto body = NativeBody("NyxTestReport");
    EXPECT_EQ(m_executor.ExecuteDll(body.get(), element, parameter), S_OK);
    EXPECT_EQ(ResultText(parameter), LR"({"element":"given","ext":[]})");
    // The same parameter is used again with a null element: null reaches the function as null, and
    // the second report replaces the first.
    EXPECT_EQ(m_executor.ExecuteDll(body.get(), nullptr, parameter), S_OK);
    EXPECT_EQ(ResultText(parameter), LR"({"element":null,"ext":[]})");
}

TEST_F(ExecuteDllTest, ParameterOnlyForm)
{
    CComPtr<IQvCmdParameter> parameter = MakeParameter({});
    auto body = NativeBody("NyxTestParameterOnly");
    // The overload without an element argument calls the function with the parameter alone.
    EXPECT_EQ(m_executor.ExecuteDll(body.get(), parameter), S_OK);
    EXPECT_EQ(ExecutionResult(parameter), 11);
}

TEST_F(ExecuteDllTest, LibraryNamedByFullPath)
{
    CComPtr<IQvCmdParameter> parameter = MakeParameter({});
    // The path is pasted into the JSON text without escaping, so it must not contain a quote or a
    // backslash. The mark 7 is the one that the same function sets when its library is given by
    // short name.
    auto body = MakeBody(R"({"BodyType":"C++DLL","BodyName":")" + nyxtest::PluginPath("nyx_exec_procs") +
                         R"(","ProcedureName":"NyxTestSucceed"})");
    EXPECT_EQ(m_executor.ExecuteDll(body.get(), nullptr, parameter), S_OK);
    EXPECT_EQ(ExecutionResult(parameter), 7);
}

TEST_F(ExecuteDllTest, MissingFunctionIsNotFoundAndTheLineCarriesTheBody)
{
    CComPtr<IQvCmdParameter> parameter = MakeParameter({});
    // The extra member makes the body more than its names, so the log line must carry the whole
    // body to match.
    auto body = NativeBody("NyxTestNoSuchFunction", R"("Parameter":{"v":1})");
    EXPECT_EQ(m_executor.ExecuteDll(body.get(), nullptr, parameter), NYX_E_PROC_NOT_FOUND);
    EXPECT_EQ(m_log.lines(), (Lines{{1, Line(L"---- CNYXUIProcedureExecutor::ExecuteDll failed at GetProcAddress<%ls>\n",
                                             body->ToJson().c_str())}}));
}

TEST_F(ExecuteDllTest, NameIsFoundOnlyWhenItFitsTheAnsiBuffer)
{
    const std::string x250(250, 'x');
    std::string e129;
    // Each round adds one two-byte UTF-8 character, so 129 rounds give 258 bytes.
    for (int i = 0; i < 129; ++i) e129 += "\xc3\xa9";
    struct Case {
        std::string name;  // UTF-8
        HRESULT result;
        LONG mark;
    };
    // The limit counts bytes, not characters: 258 fit and 259 do not, whether the name is ASCII or
    // not. In the last case JSON decodes the escape to a zero character; a name cut off there
    // would find NyxTestSucceed and set the mark to 7, so the expected 0 shows that it is refused
    // whole.
    const Case cases[] = {
        {x250 + "Accepted", S_OK, 258},                // 258 bytes
        {x250 + "Rejected1", NYX_E_PROC_NOT_FOUND, 0}, // 259 bytes, although exported
        {e129, S_OK, 1258},                            // 129 characters, 258 bytes
        {e129 + "x", NYX_E_PROC_NOT_FOUND, 0},         // 130 characters, 259 bytes
        {"NyxTestSucceed\\u0000x", NYX_E_PROC_NOT_FOUND, 0},  // a zero inside the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        CComPtr<IQvCmdParameter> parameter = MakeParameter({});
        auto body = NativeBody(c.name);
        EXPECT_EQ(m_executor.ExecuteDll(body.get(), nullptr, parameter), c.result);
        EXPECT_EQ(ExecutionResult(parameter), c.mark);
    }
}

TEST_F(ExecuteDllTest, LibraryThatCannotBeLoaded)
{
    CComPtr<IQvCmdParameter> parameter = MakeParameter({});
    auto body = MakeBody(R"({"BodyType":"C++DLL","BodyName":"nyx_exec_no_such_library","ProcedureName":"NyxTestSucceed"})");
    // The exact status is not fixed here, only that it is a failure; it is kept because the log
    // line and the batch call below must show the same one.
    const HRESULT hr = m_executor.ExecuteDll(body.get(), nullptr, parameter);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(m_log.lines(),
              (Lines{{1, Line(L"---- CNYXUIProcedureExecutor::ExecuteDll failed at pMgr->load_library<0x%x %ls errcode=%d>\n",
                              static_cast<unsigned>(hr), L"nyx_exec_no_such_library",
                              static_cast<int>(ERROR_MOD_NOT_FOUND))}}));

    m_log.clear();
    std::list<std::shared_ptr<CUIJsonDataSet>> dataSets;
    // The list of data sets is empty, yet the call fails: the library is loaded before the data
    // sets matter.
    EXPECT_EQ(m_executor.BatchExecuteDll(body.get(), dataSets), hr);
    EXPECT_EQ(m_log.lines(),
              (Lines{{1, Line(L"---- CNYXUIProcedureExecutor::BatchExecuteDll failed at pMgr->load_library<0x%x %ls errcode=%d>\n",
                              static_cast<unsigned>(hr), L"nyx_exec_no_such_library",
                              static_cast<int>(ERROR_MOD_NOT_FOUND))}}));
}

TEST_F(ExecuteDllTest, LibraryManagerThatCannotBeCreated)
{
    CComPtr<IQvCmdParameter> parameter = MakeParameter({});
    // Stays in force to the end of the test, so all three entry points below meet the failing
    // creation.
    ScopedClassOverride noManager(CLSID_QvLibraryManager, FailingCreate);
    auto body = NativeBody("NyxTestSucceed");
    EXPECT_EQ(m_executor.ExecuteDll(body.get(), nullptr, parameter), E_OUTOFMEMORY);
    EXPECT_EQ(m_executor.ExecuteDll(body.get(), parameter), E_OUTOFMEMORY);
    std::list<std::shared_ptr<CUIJsonDataSet>> dataSets;
    EXPECT_EQ(m_executor.BatchExecuteDll(body.get(), dataSets), E_OUTOFMEMORY);
    // Still 0, so the function was never reached.
    EXPECT_EQ(ExecutionResult(parameter), 0);
    EXPECT_EQ(m_log.lines(),
              (Lines{{1, L"---- CNYXUIProcedureExecutor::ExecuteDll failed at pMgr.CoCreateInstance<0x8007000e>\n"},
                     {1, L"---- CNYXUIProcedureExecutor::ExecuteDll failed at pMgr.CoCreateInstance<0x8007000e>\n"},
                     {1, L"---- CNYXUIProcedureExecutor::BatchExecuteDll failed at pMgr.CoCreateInstance<0x8007000e>\n"}}));
}

TEST_F(ExecuteDllTest, AReplacedLibraryManagerIsAskedForEveryRun)
{
    // The names are static and may hold entries from an earlier run in the same process.
    RecordingManager::s_names.clear();
    {
        ScopedClassOverride replaced(CLSID_QvLibraryManager, &RecordingManager::Create);
        CComPtr<IQvCmdParameter> parameter = MakeParameter({});
        auto body = NativeBody("NyxTestSucceed");
        EXPECT_EQ(m_executor.ExecuteDll(body.get(), nullptr, parameter), S_OK);
        EXPECT_EQ(ExecutionResult(parameter), 7);
        std::list<std::shared_ptr<CUIJsonDataSet>> dataSets;
        // Inside the raw string the escape is left for the JSON parser, which turns it into one
        // non-ASCII character; the manager must receive that character intact.
        auto missing = MakeBody(R"({"BodyType":"C++DLL","BodyName":"nyx_exec_no_such_l\u00efbrary","ProcedureName":"F"})");
        EXPECT_EQ(m_executor.BatchExecuteDll(missing.get(), dataSets), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
        // Checked while the replacement is still registered, after one run that succeeded and one
        // that failed to load, so both paths must release.
        EXPECT_EQ(RecordingManager::s_live, 0) << "each run releases its manager";
    }
    // One entry per run, in call order: each run asks the manager once.
    EXPECT_EQ(RecordingManager::s_names,
              (std::vector<std::wstring>{L"nyx_exec_procs", L"nyx_exec_no_such_l\u00efbrary"}));
    EXPECT_EQ(m_log.lines(),
              (Lines{{1, Line(L"---- CNYXUIProcedureExecutor::BatchExecuteDll failed at pMgr->load_library<0x%x %ls errcode=%d>\n",
                              static_cast<unsigned>(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)),
                              L"nyx_exec_no_such_l\u00efbrary", static_cast<int>(ERROR_MOD_NOT_FOUND))}}));

    // The host's own manager again: the runs go on as before.
    CComPtr<IQvCmdParameter> parameter = MakeParameter({});
    auto body = NativeBody("NyxTestSucceed");
    EXPECT_EQ(m_executor.ExecuteDll(body.get(), nullptr, parameter), S_OK);
    // Still 2 after a third run: the replacement ended with its scope, and the executor did not
    // hold on to it.
    EXPECT_EQ(RecordingManager::s_names.size(), 2u);
}

}  // namespace
