// CLog and CLogHelper: line forms, destinations, levels, observers, threads.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <set>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/HostSettings.h"
#include "host/Log.h"
#include "host/LogHelper.h"
#include "platform/StatusCodes.h"
#include "tests/support/TestSupport.h"

// Drives a CLog through Print, which formats, and PrintLog, which takes finished text, then
// compares what came out at two ends: the bytes of the log file and the lines handed to observers.
// The order of calls matters: a channel has to be initialised with a path and a level before lines
// get through, and an observer sees just what is printed while it is registered. Further tests let
// several threads share one channel and several processes share one file. The CLogHelper tests
// take path and level from the static CHostSettings, so they reset it before and after to keep
// their values out of other tests.
TEST(Log, NothingIsWrittenBeforeInitialisation)
{
    CLog log;
    nyxtest::LogCapture capture(log);
    EXPECT_FALSE(log.IsInitialized());
    log.Print(1, L"---- C::M failed at %s\n", L"x");
    log.PrintLog(3, L"text\r\n");
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Log, FormALineWithAWideArgumentReachesFileAndObserversExactly)
{
    nyxtest::TempDir dir;
    // The file has content before the channel opens it, so a channel that truncated instead of
    // appending would lose "earlier line" and fail the comparison.
    const std::string file = dir.write("log.txt", "earlier line\n");
    CLog log;
    log.Initialize(dir.wfile("log.txt"), 3);
    nyxtest::LogCapture capture(log);

    // Covers wide to UTF-8 conversion in the file: U+00E4 becomes the bytes C3 A4 and U+4E2D
    // becomes E4 B8 AD, while observers get the wide text unchanged. The status is cast because
    // HRESULT is signed and %x expects an unsigned value.
    log.Print(1, L"---- CNYXUICommandEngine::RunCommand failed at %s hr=<0x%x> %d.\n", L"w\u00e4de \u4e2d",
              static_cast<unsigned>(NYX_E_FILE_NOT_EXIST), 42);
    log.Print(2, L"---- C::M at Step<hr=0x%x>.\n", static_cast<unsigned>(E_OUTOFMEMORY));
    // Level 3 equals the level given to Initialize and still passes. The text brings its own
    // "\r\n", which must reach the file unchanged.
    log.PrintLog(3, L"---- C::M GetCommand()->MergeCommandFile<hr=0x1> >>>[File.cpp:12 ]\r\n");

    // Appended after what was there, each line exactly as formatted: "\n" alone ends form A.
    EXPECT_EQ(nyxtest::ReadFile(file),
              "earlier line\n"
              "---- CNYXUICommandEngine::RunCommand failed at w\xC3\xA4" "de \xE4\xB8\xAD hr=<0x83040857> 42.\n"
              "---- C::M at Step<hr=0x8007000e>.\n"
              "---- C::M GetCommand()->MergeCommandFile<hr=0x1> >>>[File.cpp:12 ]\r\n");
    const auto lines = capture.lines();
    // Stops the test here on a wrong count, since the checks below index up to lines[2].
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, 1);
    EXPECT_EQ(lines[0].second, L"---- CNYXUICommandEngine::RunCommand failed at w\u00e4de \u4e2d hr=<0x83040857> 42.\n");
    EXPECT_EQ(lines[2].first, 3);
}

TEST(Log, ControlCharactersInInsertedValuesAreWrittenAsEscapes)
{
    // A value from a file cannot end the line or start one of its own; the format's own text
    // and line end stay as they are.
    nyxtest::TempDir dir;
    CLog log;
    log.Initialize(dir.wfile("log.txt"), 3);
    nyxtest::LogCapture capture(log);
    const std::wstring forged = L"x\n---- CNYXUICommandEngine::RunCommand failed at y.\r\n";
    log.Print(1, L"---- C::M at <%s>\tnext\n", forged.c_str());
    log.Print(1, L"---- C::M ctl <%s|%S|%c|%C>\r\n", L"a\tb\x1b[31m\x7f\x01\u00e4\\n", "n\x02\xc3\xa4",
              static_cast<wint_t>(L'\n'), '\x1f');
    log.Print(1, L"---- C::M nul <%.3s>\n", L"a\0b");  // stops at the NUL, as C strings do
    const std::string expected =
        "---- C::M at <x\\n---- CNYXUICommandEngine::RunCommand failed at y.\\r\\n>\tnext\n"
        "---- C::M ctl <a\\tb\\u001b[31m\\u007f\\u0001\xC3\xA4\\n|n\\u0002\xC3\xA4|\\n|\\u001f>\r\n"
        "---- C::M nul <a>\n";
    EXPECT_EQ(nyxtest::ReadFile(dir.file("log.txt")), expected);
    ASSERT_EQ(capture.lines().size(), 3u);
    EXPECT_EQ(capture.lines()[0].second,
              L"---- C::M at <x\\n---- CNYXUICommandEngine::RunCommand failed at y.\\r\\n>\tnext\n");
    // A finished text handed to PrintLog is the caller's own and is written as it stands.
    log.PrintLog(3, L"---- C::M step<hr=0x1> >>>[a.cpp:1 ]\r\n");
    // The carriage return and newline arrive as real characters here, where Print would have
    // escaped them inside an inserted value.
    EXPECT_EQ(capture.lines().back().second, L"---- C::M step<hr=0x1> >>>[a.cpp:1 ]\r\n");
}

TEST(Log, LinesAboveTheLevelAreDropped)
{
    nyxtest::TempDir dir;
    CLog log;
    log.Initialize(dir.wfile("log.txt"), 2);
    nyxtest::LogCapture capture(log);
    // The level is an inclusive upper bound: with 2 set, levels 1 and 2 are written and 3 and 4
    // are not. PrintLog below is held to the same bound.
    for (int level = 1; level <= 4; ++level) log.Print(level, L"level %d\n", level);
    log.PrintLog(3, L"dropped\n");
    EXPECT_EQ(nyxtest::ReadFile(dir.file("log.txt")), "level 1\nlevel 2\n");
    EXPECT_EQ(capture.at(1), std::vector<std::wstring>{L"level 1\n"});
    // Observers are filtered like the file; a count of 2 shows that no dropped line reached them
    // by either method.
    EXPECT_EQ(capture.lines().size(), 2u);
}

TEST(Log, ObserversWithoutDestinationAndRemoval)
{
    CLog log;
    log.Initialize(L"", 3);
    EXPECT_TRUE(log.IsInitialized());
    std::vector<std::wstring> seen;
    const int id = log.AddObserver([&](int, const std::wstring& line) { seen.push_back(line); });
    log.Print(1, L"a%s\n", L"b");
    // The id from AddObserver is the handle for removal. "after" is printed while the channel is
    // still initialised, so its absence from seen is due to the removal alone.
    log.RemoveObserver(id);
    log.Print(1, L"after\n");
    EXPECT_EQ(seen, std::vector<std::wstring>{L"ab\n"});

    log.Close();
    // Registered after Close, so the missing line comes from the closed channel and not from an
    // observer that Close might have dropped.
    nyxtest::LogCapture capture(log);
    log.Print(1, L"closed\n");
    EXPECT_TRUE(capture.lines().empty());
}

// Logging reports a failure; it must never replace it with an exception of its own.
TEST(Log, AThrowingObserverNeitherEscapesNorStopsTheOthers)
{
    CLog log;
    log.Initialize(L"", 3);
    // Registered ahead of the recording observer, so that a throw which ended delivery would leave
    // seen empty.
    log.AddObserver([](int, const std::wstring&) { throw std::bad_alloc(); });
    std::vector<std::wstring> seen;
    log.AddObserver([&](int, const std::wstring& line) { seen.push_back(line); });
    EXPECT_NO_THROW(log.Print(1, L"---- X::Y failed at z hr=<0x%x>.\n", 0x80004005u));
    EXPECT_NO_THROW(log.PrintLog(3, L"---- X::Y step<hr=0x1> >>>[a.cpp:1 ]\r\n"));
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"---- X::Y failed at z hr=<0x80004005>.\n",
                                               L"---- X::Y step<hr=0x1> >>>[a.cpp:1 ]\r\n"}));
}

TEST(Log, LinesFromManyThreadsStayWhole)
{
    nyxtest::TempDir dir;
    CLog log;
    log.Initialize(dir.wfile("log.txt"), 3);
    constexpr int kThreads = 4;
    constexpr int kLines = 250;
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while earlier threads are running. log is
    // captured by reference and outlives the threads, which are joined below.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.Print(1, L"---- T::Run thread %d line %d %s\n", t, i, L"with some text to make it longer");
        });
    // The file is read after all writers have finished; reading sooner would give a short count.
    for (auto& thread : threads) thread.join();

    std::istringstream in(nyxtest::ReadFile(dir.file("log.txt")));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        // rfind with position 0 matches at the very start of the line and nowhere else. Together
        // with the tail check and the total of 4 * 250 = 1000 lines, it catches lines that were
        // split, merged or lost.
        EXPECT_EQ(line.rfind("---- T::Run thread ", 0), 0u) << line;
        EXPECT_NE(line.find(" with some text to make it longer"), std::string::npos) << line;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(Log, LongLinesFromSeveralProcessesSharingOneFileStayWhole)
{
    // Each process opens the file on its own, as separate hosts sharing one log file do.
    nyxtest::TempDir dir;
    const std::wstring path = dir.wfile("shared.log");
    constexpr int kProcesses = 8;
    constexpr int kLongLines = 6;
    constexpr int kShortLines = 40;
    // Makes the long lines over 100000 bytes each, so a line written in pieces would have ample
    // chance to be cut by another process.
    const std::wstring payload(100000, L'x');
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child builds its own CLog after the fork, so it inherits no open log from the parent
        // and the processes meet only at the path.
        if (pid == 0) {
            CLog log;
            log.Initialize(path, 3);
            for (int i = 0; i < kShortLines; ++i) {
                if (i < kLongLines) log.Print(1, L"---- P%d long %d %s end\n", p, i, payload.c_str());
                log.Print(1, L"---- P%d short %d end\n", p, i);
            }
            log.Close();
            // Ends the child at once, without running destructors or flushing stdio buffers copied
            // from the parent. Returning instead would carry the child on into the parent's checks
            // and destroy its copy of dir while others still write there.
            std::_Exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WEXITSTATUS has meaning only after a normal exit, so WIFEXITED is tested first; a child
        // killed by a signal fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Every line the processes wrote, each exactly once and whole.
    std::multiset<std::string> expected;
    const std::string narrowPayload(payload.size(), 'x');
    // Rebuilds the lines from the same loops as the children: 8 processes with 40 short and 6 long
    // lines each, 368 in all. Order between processes is not fixed, hence a set and not a
    // sequence.
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kShortLines; ++i) {
            const std::string prefix = "---- P" + std::to_string(p);
            if (i < kLongLines) expected.insert(prefix + " long " + std::to_string(i) + " " + narrowPayload + " end");
            expected.insert(prefix + " short " + std::to_string(i) + " end");
        }
    }
    std::istringstream in(nyxtest::ReadFile(dir.file("shared.log")));
    std::string line;
    int broken = 0;
    while (std::getline(in, line)) {
        const auto found = expected.find(line);
        if (found != expected.end()) {
            // Erasing by iterator removes a single entry, so a line written twice finds no match
            // the second time and counts as broken.
            expected.erase(found);
        } else if (++broken <= 3) {
            // All broken lines are counted but the first three alone are shown, cut to 60
            // characters, as a long line would flood the output.
            ADD_FAILURE() << "broken line: " << line.substr(0, 60) << " ... (" << line.size() << " bytes)";
        }
    }
    EXPECT_EQ(broken, 0);
    EXPECT_TRUE(expected.empty()) << expected.size() << " lines missing";
}

TEST(LogHelper, InitialisesFromTheHostSettings)
{
    nyxtest::TempDir dir;
    CHostSettings::Reset();
    {
        // Path and level come from the environment here, through the settings, as the helper is
        // given nothing but the channel. Level 1 then keeps the first line and drops the second.
        nyxtest::ScopedEnv file("NYX_LOG", dir.file("host.log").c_str());
        nyxtest::ScopedEnv level("NYX_LOG_LEVEL", "1");
        CLog log;
        EXPECT_EQ(CLogHelper().InitNYXCommonLog(&log, nullptr, nullptr, 1), S_OK);
        log.Print(1, L"kept\n");
        log.Print(2, L"dropped\n");
        EXPECT_EQ(nyxtest::ReadFile(dir.file("host.log")), "kept\n");
    }
    {
        // A destination that cannot be opened fails, and observers are still served.
        CHostSettings::SetLogFile(dir.wfile("no/such/folder/host.log"));
        CLog log;
        EXPECT_EQ(CLogHelper().InitNYXCommonLog(&log, nullptr, nullptr, 1), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
        nyxtest::LogCapture capture(log);
        log.Print(1, L"seen\n");
        EXPECT_EQ(capture.at(1), std::vector<std::wstring>{L"seen\n"});
    }
    EXPECT_EQ(CLogHelper().InitNYXCommonLog(nullptr, nullptr, nullptr, 1), E_POINTER);
    CHostSettings::Reset();
}

TEST(LogHelper, ReinitialisingMovesEveryLivingChannelToTheCurrentSettings)
{
    nyxtest::TempDir dir;
    CHostSettings::Reset();
    CHostSettings::SetLogFile(dir.wfile("first.log"));
    CHostSettings::SetLogLevel(3);
    CLog kept;
    CLog other;
    // Held by pointer so that the test can destroy this channel midway, while the other two live
    // on.
    auto gone = std::make_unique<CLog>();
    ASSERT_EQ(CLogHelper().InitNYXCommonLog(&kept, nullptr, nullptr, 1), S_OK);
    ASSERT_EQ(CLogHelper().InitNYXCommonLog(&other, nullptr, nullptr, 1), S_OK);
    ASSERT_EQ(CLogHelper().InitNYXCommonLog(gone.get(), nullptr, nullptr, 1), S_OK);
    // Setting a channel up twice leaves one entry for it.
    ASSERT_EQ(CLogHelper().InitNYXCommonLog(&kept, nullptr, nullptr, 1), S_OK);
    kept.Print(1, L"before\n");
    // A destroyed channel is forgotten, not set up again (the sanitizers see a stale one).
    gone.reset();

    CHostSettings::SetLogFile(dir.wfile("second.log"));
    CHostSettings::SetLogLevel(1);
    // Takes no channel argument: it reaches the channels that earlier InitNYXCommonLog calls made
    // known.
    EXPECT_EQ(CLogHelper::ReinitNYXCommonLogs(), S_OK);
    kept.Print(1, L"kept\n");
    other.Print(1, L"other\n");
    // Would have passed under the earlier level 3; its absence from second.log shows that the new
    // level was applied along with the new path.
    other.Print(2, L"above the new level\n");
    EXPECT_EQ(nyxtest::ReadFile(dir.file("first.log")), "before\n");
    EXPECT_EQ(nyxtest::ReadFile(dir.file("second.log")), "kept\nother\n");

    // A destination that cannot be opened: every channel is still set up, the failure returned.
    CHostSettings::SetLogFile(dir.wfile("no/such/folder/host.log"));
    EXPECT_EQ(CLogHelper::ReinitNYXCommonLogs(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(kept.IsInitialized());
    EXPECT_TRUE(other.IsInitialized());
    CHostSettings::Reset();
}
