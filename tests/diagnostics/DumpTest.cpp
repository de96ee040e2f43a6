// Minidumps: the file that the dump helper writes of this process, the helper's failures and
// time limit, and a dump of the raise probe opened in lldb.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "diagnostics/DumpFile.h"
#include "diagnostics/StackCapture.h"
#include "diagnostics/StackInfo.h"
#include "diagnostics/DumpHelperProcess.h"
#include "module/ModuleEntry.h"
#include "platform/FileSystem.h"
#include "platform/TextConvert.h"
#include "platform/Thread.h"
#include "tests/diagnostics/DiagnosticsTestSupport.h"

namespace {

using namespace nyxdump;

// Writes a dump of this process to `path` the way a raise does, without the marker gate.
std::wstring DumpFromHere(const std::string& path)
{
    CSingleLock lock(&NYXGetCaptureLock(), TRUE);
    CStackCapture capture;
    if (!DuplicateRaisingThread(capture)) return std::wstring();
    capture.m_strDumpFile = Utf8ToWide(path);
    return RunPreparedCapture(false, capture);
}

std::set<pid_t> OwnThreads()
{
    std::set<pid_t> tids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        tids.insert(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    return tids;
}

template <class T>
std::vector<T> ListOf(const std::string& stream)
{
    std::vector<T> items;
    if (stream.size() < 4) return items;
    std::uint32_t count = 0;
    std::memcpy(&count, stream.data(), 4);
    if (stream.size() != 4 + std::size_t{count} * sizeof(T)) return items;
    items.resize(count);
    std::memcpy(items.data(), stream.data() + 4, std::size_t{count} * sizeof(T));
    return items;
}

// Threads that wait until released, so that a dump has more than the test's own.
class CIdleThreads {
public:
    explicit CIdleThreads(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_tids.insert(::gettid());
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_release; });
            });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_tids.size() == static_cast<std::size_t>(count); });
    }
    ~CIdleThreads()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }
    std::set<pid_t> Tids()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_tids;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_release = false;
    std::set<pid_t> m_tids;
    std::vector<std::thread> m_threads;
};

TEST(MiniDump, HoldsEveryThreadTheModulesAndTheStacksOfThisProcess)
{
    nyxtest::TempDir folder;
    const std::string path = folder.file("Throw-test.dmp");
    CIdleThreads idle(3);
    std::set<pid_t> expected = OwnThreads();
    ASSERT_EQ(DumpFromHere(path), Utf8ToWide(path));

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const nyxtest::CMinidumpFile dump(path);
    ASSERT_TRUE(dump.IsValid());
    EXPECT_EQ(dump.Header().Version & 0xFFFF, kMinidumpVersion);
    const std::uint64_t flags = dump.Header().Flags;
    EXPECT_EQ(flags, 0u);

    const std::string system = dump.Stream(kSystemInfoStream);
    ASSERT_EQ(system.size(), sizeof(SystemInfo));
    SystemInfo systemInfo;
    std::memcpy(&systemInfo, system.data(), sizeof systemInfo);
    EXPECT_EQ(systemInfo.ProcessorArchitecture, kProcessorArchitectureAmd64);
    EXPECT_EQ(systemInfo.PlatformId, kPlatformIdLinux);
    EXPECT_EQ(dump.StringAt(systemInfo.CSDVersionRva).rfind("Linux ", 0), 0u);

    // Every thread, the raising one (this one) first, each with a full AMD64 context whose
    // stack pointer lies in its copied stack.
    const std::vector<Thread> threads = ListOf<Thread>(dump.Stream(kThreadListStream));
    ASSERT_FALSE(threads.empty());
    EXPECT_EQ(threads.front().ThreadId, static_cast<std::uint32_t>(::gettid()));
    std::set<pid_t> dumped;
    for (const Thread& thread : threads) {
        dumped.insert(static_cast<pid_t>(thread.ThreadId));
        ASSERT_EQ(thread.ThreadContext.DataSize, sizeof(ContextAmd64));
        ContextAmd64 context;
        std::memcpy(&context, dump.At(thread.ThreadContext).data(), sizeof context);
        EXPECT_EQ(context.ContextFlags & kContextAmd64, kContextAmd64);
        const std::uint64_t rip = context.Rip;
        EXPECT_NE(rip, 0u);
        // Copies: fields of packed records cannot bind to references.
        const std::uint64_t rsp = context.Rsp;
        const std::uint64_t stackStart = thread.Stack.StartOfMemoryRange;
        const std::uint32_t stackSize = thread.Stack.Memory.DataSize;
        EXPECT_GT(stackSize, 0u);
        EXPECT_GE(rsp, stackStart + 128);
        EXPECT_LT(rsp, stackStart + stackSize);
    }
    for (const pid_t tid : expected) EXPECT_TRUE(dumped.count(tid)) << "thread " << tid;

    // Modules by full path, with the GNU build id in a 'BpEL' CodeView record.
    const std::vector<Module> modules = ListOf<Module>(dump.Stream(kModuleListStream));
    bool library = false;
    for (const Module& module : modules) {
        const std::string name = dump.StringAt(module.ModuleNameRva);
        EXPECT_EQ(name.front(), '/') << name;
        if (name.find("/libNYXUICommand.so") == std::string::npos) continue;
        library = true;
        const auto inside = reinterpret_cast<std::uint64_t>(&CaptureStackInfo);
        const std::uint64_t base = module.BaseOfImage;
        const std::uint64_t size = module.SizeOfImage;
        EXPECT_LE(base, inside);
        EXPECT_LT(inside, base + size);
        const std::string cv = dump.At(module.CvRecord);
        ASSERT_GT(cv.size(), 4u);
        std::uint32_t signature = 0;
        std::memcpy(&signature, cv.data(), 4);
        EXPECT_EQ(signature, kCvSignatureElfBuildId);
    }
    EXPECT_TRUE(library);

    // The memory list holds the stacks; misc information the process id; the maps stream
    // the process's mappings.
    EXPECT_EQ(ListOf<MemoryDescriptor>(dump.Stream(kMemoryListStream)).size(), threads.size());
    const std::string misc = dump.Stream(kMiscInfoStream);
    ASSERT_EQ(misc.size(), sizeof(MiscInfo));
    MiscInfo miscInfo;
    std::memcpy(&miscInfo, misc.data(), sizeof miscInfo);
    EXPECT_EQ(miscInfo.Flags1 & kMiscInfoProcessId, kMiscInfoProcessId);
    EXPECT_EQ(miscInfo.ProcessId, static_cast<std::uint32_t>(::getpid()));
    EXPECT_NE(dump.Stream(kLinuxMapsStream).find("libNYXUICommand"), std::string::npos);
}

TEST(MiniDump, FilesEachLinuxTextStreamUnderTheTypeThatDebuggersReadForIt)
{
    // Debuggers pick the Linux text streams by their numeric type (Breakpad's numbering), so
    // the numbers are written out here rather than taken from the writer's own constants.
    nyxtest::TempDir folder;
    const std::string path = folder.file("streams.dmp");
    ASSERT_EQ(DumpFromHere(path), Utf8ToWide(path));
    const nyxtest::CMinidumpFile dump(path);
    ASSERT_TRUE(dump.IsValid());

    // Each text stream starts with what its /proc file starts with.
    struct Expected {
        std::uint32_t type;
        const char* start;  // null: the stream is optional
        bool required;
    };
    const Expected expected[] = {
        {0x47670003u, "processor", false},  // /proc/cpuinfo
        {0x47670004u, "Name:", true},       // /proc/PID/status
        {0x47670009u, nullptr, true},       // /proc/PID/maps
    };
    std::set<std::uint32_t> seen;
    for (const nyxdump::Directory& entry : dump.Directory()) {
        EXPECT_TRUE(seen.insert(entry.StreamType).second) << "stream type twice: " << std::hex << entry.StreamType;
        for (const Expected& e : expected) {
            if (entry.StreamType != e.type) continue;
            const std::string text = dump.At(entry.Location);
            ASSERT_FALSE(text.empty()) << std::hex << e.type;
            if (e.start) {
                EXPECT_EQ(text.rfind(e.start, 0), 0u) << std::hex << e.type << ": " << text.substr(0, 40);
            }
        }
    }
    for (const Expected& e : expected) {
        if (e.required) {
            EXPECT_EQ(seen.count(e.type), 1u) << std::hex << e.type;
        }
    }
    const std::string status = dump.Stream(0x47670004u);
    EXPECT_NE(status.find("\nPid:\t" + std::to_string(::getpid()) + "\n"), std::string::npos);
    EXPECT_NE(dump.Stream(0x47670009u).find("libNYXUICommand"), std::string::npos);
}

// The public documents folder in a temporary folder, with the application's dump folders
// below it as MakeDumpFilePath builds them.
class DumpFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.mkdir("Public/Documents");
        m_folder.mkdir("elsewhere");
        NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, Utf8ToWide(m_folder.file("Public/Documents")));
    }
    void TearDown() override { NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, L""); }

    std::string LogFolder() const { return m_folder.file("Public/Norv/NORV NYX/1.0/Log"); }
    bool ElsewhereIsEmpty() const { return std::filesystem::is_empty(m_folder.file("elsewhere")); }

    nyxtest::TempDir m_folder;
};

TEST_F(DumpFolders, AreCreatedWithoutGroupOrOtherWriteWhateverTheUmask)
{
    m_folder.mkdir("Public/Norv/NORV NYX/1.0/Log");
    const mode_t previous = ::umask(0);
    const std::wstring path = MakeDumpFilePath(L"host");
    ::umask(previous);
    ASSERT_FALSE(path.empty());
    for (const std::string& folder : {LogFolder() + "/Dump", LogFolder() + "/Dump/host"}) {
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
        EXPECT_EQ(info.st_mode & 0022, 0u) << folder << std::oct << " mode " << (info.st_mode & 0777);
        EXPECT_EQ(info.st_mode & 0700, 0700u) << folder;
    }
}

TEST_F(DumpFolders, NoDumpIsWrittenThroughALinkInTheFoldersTheLibraryCreates)
{
    // A link planted for the dump folder or for the application's folder is not followed.
    struct Case {
        const char* name;
        const char* realFolders;  // made below the public folder's parent
        const char* link;         // a link to "elsewhere" there
    };
    const Case cases[] = {
        {"dump folder", "Public/Norv/NORV NYX/1.0/Log", "Public/Norv/NORV NYX/1.0/Log/Dump"},
        {"application folder", "Public/Norv/NORV NYX/1.0/Log/Dump", "Public/Norv/NORV NYX/1.0/Log/Dump/host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_folder.file("Public/Norv"));
        m_folder.mkdir(c.realFolders);
        ASSERT_EQ(::symlink(m_folder.file("elsewhere").c_str(), m_folder.file(c.link).c_str()), 0);
        const std::wstring path = MakeDumpFilePath(L"host");
        EXPECT_TRUE(DumpFromHere(WideToUtf8(path)).empty());
        EXPECT_TRUE(ElsewhereIsEmpty());
    }
}

TEST_F(DumpFolders, LinksAboveTheDumpFolderAreTheHostsAndAreFollowed)
{
    m_folder.mkdir("elsewhere/Log");
    m_folder.mkdir("Public/Norv/NORV NYX/1.0");
    ASSERT_EQ(::symlink(m_folder.file("elsewhere/Log").c_str(), LogFolder().c_str()), 0);
    const std::wstring path = MakeDumpFilePath(L"host");
    ASSERT_EQ(DumpFromHere(WideToUtf8(path)), path);
    const std::string name = std::filesystem::path(WideToUtf8(path)).filename().string();
    EXPECT_TRUE(std::filesystem::is_regular_file(m_folder.file("elsewhere/Log/Dump/host/" + name))) << name;
}

TEST(MiniDump, LeavesOutTheEnvironment)
{
    // The environment a process starts with lies at the top of its main thread's stack.
    nyxtest::CProbeHost host;
    host.AddMarker(".dump");
    const std::string secret = "d41d8cd98f00b204e9800998ecf8427e";
    const nyxtest::ProbeOutput output = host.Run({"raise"}, {{"NYX_TEST_SECRET", secret}});
    ASSERT_EQ(output.raises.size(), 1u) << output.raw;
    const std::string bytes = nyxtest::ReadFile(output.raises[0].stackInfo);
    ASSERT_EQ(bytes.substr(0, 4), "MDMP") << output.raises[0].stackInfo;
    EXPECT_EQ(bytes.find(secret), std::string::npos);
}

TEST(MiniDump, TheRaisingThreadStaysBlockedWhileTheDumpIsWritten)
{
    nyxtest::TempDir folder;
    const std::string path = folder.file("blocked.dmp");
    const long before = nyxtest::ThreadContextSwitches();
    ASSERT_EQ(DumpFromHere(path), Utf8ToWide(path));
    const long switches = nyxtest::ThreadContextSwitches() - before;
    EXPECT_LE(switches, nyxtest::kMaxContextSwitchesPerCapture);
}

TEST(MiniDump, ReplacesAnExistingFileAndMakesItOwnerOnly)
{
    nyxtest::TempDir folder;
    const std::string path = folder.write("old.dmp", std::string(100000, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(DumpFromHere(path), Utf8ToWide(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string bytes = nyxtest::ReadFile(path);
    EXPECT_EQ(bytes.substr(0, 4), "MDMP");
    EXPECT_EQ(bytes.find("xxxxxxxx"), std::string::npos);
}

TEST(MiniDump, RefusesALinkInPlaceOfTheFile)
{
    nyxtest::TempDir folder;
    const std::string target = folder.write("target", "keep");
    const std::string path = folder.file("link.dmp");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_TRUE(DumpFromHere(path).empty());
    EXPECT_EQ(nyxtest::ReadFile(target), "keep");
}

TEST(MiniDump, UnwritableFolderGivesNoPath)
{
    nyxtest::TempDir folder;
    EXPECT_TRUE(DumpFromHere(folder.file("missing/sub/x.dmp")).empty());
}

TEST(DumpHelper, FailuresToStartOrReportAreFailures)
{
    nyxtest::TempDir folder;
    CUniqueFd file(::open(folder.file("x.dmp").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(file.IsValid());
    {
        CDumpHelperProcess helper;
        EXPECT_FALSE(helper.Start(folder.file("no-such-helper"), file.Get(), ::gettid()));
        EXPECT_FALSE(helper.Wait());
    }
    {
        CDumpHelperProcess helper;
        EXPECT_FALSE(helper.Start("", file.Get(), ::gettid()));
    }
    for (int i = 0; i < 20; ++i) {
        // Ends at once without a report, often before the start byte is sent (which must not
        // raise SIGPIPE in this process).
        CDumpHelperProcess helper;
        helper.Start("/bin/true", file.Get(), ::gettid());
        EXPECT_FALSE(helper.Wait());
    }
}

TEST(DumpHelper, AHelperThatNeverReportsIsKilledAfterTheWait)
{
    nyxtest::TempDir folder;
    // A helper that sleeps for as many seconds as this process's id.
    const std::string sleeper = folder.file("sleeper");
    std::filesystem::copy_file("/bin/sleep", sleeper);
    CUniqueFd file(::open(folder.file("x.dmp").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    CDumpHelperProcess helper;
    ASSERT_TRUE(helper.Start(sleeper, file.Get(), ::gettid()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(helper.Wait(300));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Killed and reaped: nothing runs the copy any more.
    bool running = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && exe == sleeper) running = true;
    }
    EXPECT_FALSE(running);
}

TEST(DumpHelper, IsBesideTheLibraryAndDumpsOnlyItsParent)
{
    const std::string helper = CDumpHelperProcess::HelperPath();
    EXPECT_EQ(std::filesystem::path(helper).filename(), "nyxdump");
    EXPECT_TRUE(std::filesystem::equivalent(helper, NYX_DUMP_HELPER_PATH));
    const nyxtest::ProcessResult usage = nyxtest::RunProcess({helper}, {}, 60);
    EXPECT_EQ(usage.exitStatus, 2);
    // Started by this test for process 1: refused before anything is attached.
    nyxtest::TempDir folder;
    const nyxtest::ProcessResult refused = nyxtest::RunProcess(
        {"/bin/sh", "-c", "\"$0\" 1 1 4>&1 3>\"$1\" </dev/null", helper, folder.file("x.dmp")}, {}, 60);
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.output, "error: nyxdump dumps only the process that started it\n");
}

// lldb's "bt all" output split per thread and keyed by thread id, which "thread list" gives
// for each thread number.
std::map<pid_t, std::string> BacktracesByThread(const std::string& output)
{
    std::map<int, pid_t> tids;
    const std::regex listed("^[* ] thread #([0-9]+): tid = ([0-9]+)");
    const std::regex header("^[* ] thread #([0-9]+)$");
    std::map<pid_t, std::string> sections;
    pid_t current = 0;
    for (const std::string& line : nyxtest::SplitLines(output)) {
        std::smatch match;
        if (std::regex_search(line, match, listed)) {
            tids[std::stoi(match[1].str())] = static_cast<pid_t>(std::stoi(match[2].str()));
            current = 0;
        } else if (std::regex_search(line, match, header)) {
            current = tids[std::stoi(match[1].str())];
        }
        if (current) sections[current] += line + "\n";
    }
    return sections;
}

TEST(MiniDump, OpensInLldbWithEveryThreadAndTheRaisingBacktrace)
{
    const std::string pythonPath = nyxtest::LldbPythonPath();
    if (pythonPath.empty()) GTEST_SKIP() << "lldb is not installed";
    nyxtest::CProbeHost host;
    host.AddMarker(".dump");
    const nyxtest::ProbeOutput output = host.Run({"dump", "3"});
    ASSERT_EQ(output.exitStatus, 0) << output.raw;
    ASSERT_EQ(output.raises.size(), 1u);
    ASSERT_EQ(output.threads.size(), 4u);
    const std::string dump = output.raises[0].stackInfo;
    ASSERT_TRUE(std::filesystem::exists(dump)) << dump;

    const nyxtest::ProcessResult lldb = nyxtest::RunProcess(
        {"/usr/bin/lldb", "--batch", "-c", dump, "-o", "thread list", "-o", "bt all"}, {{"PYTHONPATH", pythonPath}}, 120,
        true);
    ASSERT_FALSE(lldb.timedOut);
    EXPECT_EQ(lldb.exitStatus, 0) << lldb.output;
    for (const pid_t tid : output.threads)
        EXPECT_NE(lldb.output.find("tid = " + std::to_string(tid)), std::string::npos) << tid << "\n" << lldb.output;

    // The raising thread (the probe's main thread) is listed first and its backtrace, from the
    // wait loop, reaches the raise step and the probe's own frames.
    const std::map<pid_t, std::string> backtraces = BacktracesByThread(lldb.output);
    ASSERT_TRUE(backtraces.count(output.raises[0].tid)) << lldb.output;
    const std::string& raising = backtraces.at(output.raises[0].tid);
    EXPECT_EQ(raising.rfind("* thread #1\n", 0), 0u) << raising;
    EXPECT_NE(raising.find("`CaptureStackInfo"), std::string::npos) << raising;
    // The raise step: ThrowJsonMemberError, which optimised builds inline into its caller,
    // leaving the frame of MakeJsonMemberError.
    EXPECT_NE(raising.find("JsonMemberError"), std::string::npos) << raising;
    EXPECT_NE(raising.find("RaiseMissingMember"), std::string::npos) << raising;
    EXPECT_NE(raising.find("`main"), std::string::npos) << raising;
}

}  // namespace
