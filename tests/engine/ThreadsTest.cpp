// Engines on sixteen threads at once: each thread has its own engine and registry, and all of
// them share the module log, the COM runtime, the library manager and the capture lock.
// Every answer is checked, and the log file holds exactly the lines that the same work
// writes on one thread, each line whole.
//
// Invariant: the marker files never lie next to an executable that other tests run from. The
// test copies its own executable into a temporary folder and runs the copy (marked by
// NYX_THREADS_CHILD in its environment), which switches the markers between its rounds:
// raises carry traces in one round and dump paths in the other.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/NYXUICommandEngine.h"
#include "host/NYXException.h"
#include "module/ModuleEntry.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

constexpr char kChildVariable[] = "NYX_THREADS_CHILD";
constexpr char kLogVariable[] = "NYX_LOG";
constexpr HRESULT kProcedureFailure = MakeHResult(0x8004F001u);  // FailAfterRecord's status
constexpr int kThreads = 16;
constexpr int kIterations = 12;

std::string ExecutablePath()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// What a raise is expected to carry in a round.
enum class Capture { Trace, Dump };

// The lines of a log file, each with its line end, counted.
std::map<std::string, int> LogLines(const std::string& path)
{
    std::map<std::string, int> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) ++lines[line];
    return lines;
}

class ThreadsTest : public EngineTest {
protected:
    // The command file of thread `t`.
    std::wstring CommandFile(int t)
    {
        const std::string n = std::to_string(t);
        return WriteFile("cmd" + n + ".json",
                         "{\"Commands\": {"
                         "\"Run\": {\"Procedures\": [" + ProcedureJson(n + ".1", "RecordBody", "{\"Mark\": \"m" + n + "\"}") +
                             "," + ProcedureJson(n + ".2", "RecordBody") + "], \"Enable\": \"T.Editable\"},"
                         "\"Fail\": {\"Procedures\": [" + ProcedureJson(n + ".f1", "RecordBody") + "," +
                             ProcedureJson(n + ".f2", "FailAfterRecord") + "," + ProcedureJson(n + ".f3", "RecordBody") +
                             "]},"
                         "\"Stop\": {\"Procedures\": [" + ProcedureJson(n + ".s", "StopAfterRecord") + "," +
                             ProcedureJson(n + ".x", "RecordBody") + "]},"
                         "\"Broken\": {\"Procedures\": {}}"
                         "}}");
    }

    // The work of one thread; every answer is checked. `raises` JSON member errors are raised
    // and must carry the stack information of `capture`.
    void Work(int t, Capture capture, int raises)
    {
        SCOPED_TRACE(std::string("thread ") + std::to_string(t) + (capture == Capture::Trace ? ", traces" : ", dumps"));
        nyxtest::ScopedCoInit coInit;
        const std::wstring n = std::to_wstring(t);
        CNYXUICommandEngine engine;
        ASSERT_EQ(engine.AddCommandFile(CString(CommandFile(t))), S_OK);
        const std::wstring missing = Utf8ToWide(m_root.file("missing" + std::to_string(t) + ".json"));
        const std::wstring extra =
            WriteFile("extra" + std::to_string(t) + ".json",
                      "{\"Commands\": {\"Extra." + WideToUtf8(n) + "\": {\"Procedures\": []}}}");

        CComPtr<IQvNYXUIElement> editable = MakeElement("{\"Shape\": {\"Locked\": \"false\"}}", L"E" + n);
        CComPtr<IQvNYXUIElement> locked = MakeElement("{\"Shape\": {\"Locked\": \"true\"}}");
        for (int i = 0; i < kIterations; ++i) {
            int result = -1;
            EXPECT_EQ(engine.CheckEnable(L"Run", {CComPtr<IQvNYXUIElement>(editable)}, result), S_OK);
            EXPECT_EQ(result, 1);
            result = -1;
            EXPECT_EQ(engine.CheckEnable(L"Run", {CComPtr<IQvNYXUIElement>(editable), CComPtr<IQvNYXUIElement>(locked)},
                                         result),
                      S_OK);
            EXPECT_EQ(result, 0);

            CComPtr<IQvCmdParameter> parameter = MakeParameter({editable});
            EXPECT_EQ(engine.RunCommand(L"Run", editable, parameter), S_OK);
            EXPECT_EQ(ResultText(parameter), n + L".1@E" + n + L"=m" + n + L";" + n + L".2@E" + n + L";");
            parameter = MakeParameter();
            EXPECT_EQ(engine.RunCommand(L"Fail", nullptr, parameter), kProcedureFailure);
            EXPECT_EQ(ResultText(parameter), n + L".f1;" + n + L".f2;");
            parameter = MakeParameter();
            EXPECT_EQ(engine.RunCommand(L"Stop", nullptr, parameter), S_OK);
            EXPECT_EQ(ResultText(parameter), n + L".s;");

            // Merges and removals on a registry of the thread's own, and a merge that fails.
            CNYXUICommands registry;
            std::wstring tag;
            EXPECT_EQ(registry.MergeCommandFile(CString(extra), tag), S_OK);
            EXPECT_EQ(registry.GetCommandNames(), std::vector<std::wstring>{L"Extra." + n});
            EXPECT_EQ(registry.RemoveCommandFile(CString(extra)), S_OK);
            EXPECT_TRUE(registry.GetCommandNames().empty());
            EXPECT_EQ(engine.AddCommandFile(CString(missing)), NYX_E_FILE_NOT_EXIST);
        }

        for (int i = 0; i < raises; ++i) {
            CComPtr<IQvCmdParameter> parameter = MakeParameter();
            try {
                engine.RunCommand(L"Broken", nullptr, parameter);
                ADD_FAILURE() << "no raise";
            } catch (const CNYXException& exception) {
                EXPECT_EQ(exception.GetCode(), NYX_E_JSON_MEMBER_WRONG_TYPE);
                ASSERT_TRUE(exception.HasStackInfo());
                const std::string info = WideToUtf8(exception.GetStackInfo());
                if (capture == Capture::Trace) {
                    EXPECT_NE(info.find('\n'), std::string::npos) << "a trace has one frame per line: " << info;
                } else {
                    char magic[4] = {};
                    std::ifstream dump(info, std::ios::binary);
                    dump.read(magic, sizeof magic);
                    EXPECT_EQ(std::string(magic, sizeof magic), "MDMP") << info;
                }
            }
        }
    }

    // Runs Work for every thread index, all at once or one after the other.
    void Round(bool concurrent, Capture capture, int raises)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([this, t, capture, raises] { Work(t, capture, raises); });
            if (!concurrent) threads.back().join();
        }
        for (std::thread& thread : threads)
            if (thread.joinable()) thread.join();
    }

    void WriteBlocks()
    {
        WriteFile("UICfg/EnableBlock/blocks.json",
                  R"({"Enable": {"T.Editable": {"Relation": "and", "EnableItems": [
                        {"ConditionType": "enable", "Class": "T.Unlocked"}]},
                      "T.Unlocked": {"Relation": "and", "EnableItems": [
                        {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Locked",
                         "Operator": "=", "Value": "false"}]}}})");
    }
};

}  // namespace

TEST_F(ThreadsTest, SixteenEnginesAtOnceAnswerAndLogAsOneDoes)
{
    const std::string executable = ExecutablePath();
    if (std::getenv(kChildVariable)) {
        // In the copy: one round on one thread at a time gives the expected log; then two
        // rounds on sixteen threads at once, with traces and with dumps, give the same lines.
        WriteBlocks();
        const std::string log = std::getenv(kLogVariable);
        const std::string traceMarker = executable + ".pdb";
        const std::string dumpMarker = executable + ".dump";
        ASSERT_TRUE(std::filesystem::exists(traceMarker));

        // Raises write nothing to the log, so the reference round needs none.
        Round(false, Capture::Trace, 0);
        const std::map<std::string, int> expected = LogLines(log);
        ASSERT_FALSE(expected.empty());
        std::filesystem::resize_file(log, 0);

        Round(true, Capture::Trace, 3);
        EXPECT_EQ(LogLines(log), expected) << "round with traces";
        std::filesystem::resize_file(log, 0);

        std::filesystem::remove(traceMarker);
        std::ofstream(dumpMarker).put('\n');
        Round(true, Capture::Dump, 1);
        EXPECT_EQ(LogLines(log), expected) << "round with dumps";
        return;
    }

    nyxtest::TempDir dir;
    // The executable has no extension, so its base name is its whole file name.
    const std::string copy = dir.file("threads_host");
    std::filesystem::copy_file(executable, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    dir.write("threads_host.pdb", "");
    dir.mkdir("public");
    // The library makes only the last two folders of the dump path.
    dir.mkdir("Norv/NORV NYX/1.0/Log");
    const std::string output = dir.file("output.txt");
    const std::string command = std::string(kChildVariable) + "=1 " + kLogVariable + "='" + dir.file("module.log") +
                                "' NYX_LOG_LEVEL=3 NYX_PUBLIC_DOCUMENTS='" + dir.file("public") + "' '" + copy +
                                "' --gtest_filter=ThreadsTest.* > '" + output + "' 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << nyxtest::ReadFile(output);
    EXPECT_EQ(WEXITSTATUS(status), 0) << nyxtest::ReadFile(output);
    EXPECT_NE(nyxtest::ReadFile(output).find("[  PASSED  ] 1 test"), std::string::npos) << nyxtest::ReadFile(output);
}
