// Marker files next to the host executable decide what a raised JSON member error carries:
// nothing, a stack trace of the raising thread, or the path of a dump. Each case runs its own
// copy of the raise probe beside its own markers.
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/diagnostics/DiagnosticsTestSupport.h"

namespace {

using nyxtest::CProbeHost;
using nyxtest::ProbeOutput;
using nyxtest::ProbeRaise;

// Runs a copy of the probe per case and compares the raises it printed with what the marker files
// beside it call for. A case builds a CProbeHost, adds markers, and then calls Run; markers must
// be in place before that call, because the probe raises while it runs. SingleRaise reduces the
// parsed output to its one record, which goes on to ExpectTraceOfTheRaise or ExpectDumpPath when
// stack information is expected. Cases share no state, since each one builds its own host.
constexpr std::uint32_t kMemberNotExist = 0x85040001u;
const char kMessage[] = "json member [Procedures] not exist!";

// ASSERT macros cannot be used in a function that returns a value, so a failed check goes on. With
// no raise parsed the caller gets a default ProbeRaise, and front() is not called on an empty
// container.
ProbeRaise SingleRaise(const ProbeOutput& output)
{
    EXPECT_EQ(output.exitStatus, 0) << output.raw;
    EXPECT_EQ(output.raises.size(), 1u) << output.raw;
    return output.raises.empty() ? ProbeRaise() : output.raises.front();
}

int FindLine(const std::vector<std::string>& lines, const std::string& text)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

void ExpectTraceOfTheRaise(const ProbeRaise& raise, const std::string& module)
{
    const std::string& trace = raise.stackInfo;
    // Must end the function on an empty trace, because back() below needs at least one character.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.find('\r'), std::string::npos);
    EXPECT_NE(trace.back(), '\n');
    const std::vector<std::string> lines = nyxtest::SplitLines(trace);
    // A function part holds no space, so "<no symbol>error:" needs an alternative of its own. Both
    // "host!_start" and "host!main at /a/b.cpp:9" match; the line part is optional.
    const std::regex form("(<no module>|[^!]+)!(<no symbol>error:[0-9]+|[^ ]+)( at [^ ].*:[0-9]+)?");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, form)) << "line: " << line;

    EXPECT_EQ(lines[0].rfind("libNYXUICommand!", 0), 0u) << trace;
    // Frames run from innermost to outermost, so a larger index is a frame further out: capture,
    // then the throwing step, then the probe. The search text stops before the parameter types.
    const int capture = FindLine(lines, "libNYXUICommand!_Z16CaptureStackInfo");
    const int raiseStep = FindLine(lines, "ThrowJsonMemberError");
    const int probe = FindLine(lines, module + "!_ZN12_GLOBAL__N_118RaiseMissingMemberERNS_11RaiseResultE at ");
    EXPECT_GE(capture, 0) << trace;
    EXPECT_GT(raiseStep, capture) << trace;
    EXPECT_GT(probe, raiseStep) << trace;
    // The EXPECT checks above do not stop the function, and a probe of -1 would become a huge
    // index once cast.
    ASSERT_GE(probe, 0);
    // The probe recorded this line as __LINE__ + 1 just above its call, so the frame has to name
    // the call itself and not a line after it.
    EXPECT_NE(lines[static_cast<std::size_t>(probe)].find("RaiseProbe.cpp:" + std::to_string(raise.line)), std::string::npos)
        << lines[static_cast<std::size_t>(probe)] << " expected line " << raise.line;
    EXPECT_NE(lines[static_cast<std::size_t>(raiseStep)].find(" at "), std::string::npos) << lines[static_cast<std::size_t>(raiseStep)];
}

TEST(Markers, WithoutMarkerTheExceptionCarriesCodeAndMessageOnly)
{
    CProbeHost host;
    const ProbeRaise raise = SingleRaise(host.Run({"raise"}));
    EXPECT_EQ(raise.code, kMemberNotExist);
    EXPECT_EQ(raise.message, kMessage);
    EXPECT_FALSE(raise.hasStackInfo);
    EXPECT_TRUE(raise.stackInfo.empty());
    EXPECT_FALSE(std::filesystem::exists(host.Folder().file("Public/Norv/NORV NYX/1.0/Log/Dump")));
}

TEST(Markers, SymbolMarkerGivesATraceOfTheRaisingThread)
{
    CProbeHost host("host.bin");
    host.AddMarker(".pdb");
    const ProbeOutput output = host.Run({"raise"});
    const ProbeRaise raise = SingleRaise(output);
    EXPECT_EQ(raise.code, kMemberNotExist);
    EXPECT_EQ(raise.message, kMessage);
    EXPECT_TRUE(raise.hasStackInfo);
    ExpectTraceOfTheRaise(raise, "host");
    const std::vector<std::string> lines = nyxtest::SplitLines(raise.stackInfo);
    EXPECT_GE(FindLine(lines, "host!main at "), 0) << raise.stackInfo;
    // Compared whole: the outermost frame has a name but no line part, unlike main above.
    EXPECT_EQ(lines.back(), "host!_start") << raise.stackInfo;
}

TEST(Markers, MarkersFollowTheExecutableBaseName)
{
    // my.app names my.pdb; a marker named after the whole file name is not one.
    CProbeHost host("my.app");
    // The first run has only this file beside the executable and must find no marker. The same
    // copy is run again once my.pdb exists.
    host.Folder().write("my.app.pdb", "");
    EXPECT_FALSE(SingleRaise(host.Run({"raise"})).hasStackInfo);
    host.AddMarker(".pdb");
    const ProbeRaise raise = SingleRaise(host.Run({"raise"}));
    EXPECT_TRUE(raise.hasStackInfo);
    ExpectTraceOfTheRaise(raise, "my");
}

TEST(Markers, TraceEndsAtTheCoreServiceResponder)
{
    CProbeHost host;
    host.AddMarker(".pdb");
    const ProbeRaise raise = SingleRaise(host.Run({"stop", nyxtest::PluginPath("nyxcoreservice")}));
    ExpectTraceOfTheRaise(raise, "host");
    const std::vector<std::string> lines = nyxtest::SplitLines(raise.stackInfo);
    const int callback = FindLine(lines, "RaiseFromCallback");
    EXPECT_GE(callback, 0) << raise.stackInfo;
    EXPECT_EQ(lines.back().rfind("libnyxcoreservice!nyxrespond at ", 0), 0u) << raise.stackInfo;
    // Leaves room for exactly one frame after the callback: if it sits at index 5, there are 7
    // lines and index 6 is the responder.
    EXPECT_EQ(static_cast<int>(lines.size()), callback + 2) << raise.stackInfo;
    EXPECT_EQ(FindLine(lines, "!main"), -1) << raise.stackInfo;
}

TEST(Markers, ThreadsRaisingAtOnceEachGetTheTraceOfTheirOwnThread)
{
    CProbeHost host;
    host.AddMarker(".pdb");
    // The probe accepts 1 to 8 threads and exits with status 2 for other counts.
    constexpr int kThreads = 4;
    const ProbeOutput output = host.Run({"threads", std::to_string(kThreads)});
    ASSERT_EQ(output.exitStatus, 0) << output.raw;
    ASSERT_EQ(output.raises.size(), static_cast<std::size_t>(kThreads)) << output.raw;
    std::set<pid_t> tids;
    for (const ProbeRaise& raise : output.raises) {
        tids.insert(raise.tid);
        SCOPED_TRACE("thread " + std::to_string(raise.index));
        ExpectTraceOfTheRaise(raise, "host");
        const std::vector<std::string> lines = nyxtest::SplitLines(raise.stackInfo);
        // RaiseOnThread<2> is mangled with "ILi2E". The equality works both ways: a thread's own
        // function must be in its trace and the functions of the others must not.
        for (int other = 0; other < kThreads; ++other) {
            const std::string function = "RaiseOnThreadILi" + std::to_string(other) + "E";
            EXPECT_EQ(FindLine(lines, function) >= 0, other == raise.index) << raise.stackInfo;
        }
        EXPECT_NE(lines.back().find("clone"), std::string::npos) << raise.stackInfo;
    }
    EXPECT_EQ(tids.size(), static_cast<std::size_t>(kThreads));
}

void ExpectDumpPath(const CProbeHost& host, const ProbeRaise& raise)
{
    EXPECT_EQ(raise.code, kMemberNotExist);
    EXPECT_EQ(raise.message, kMessage);
    EXPECT_TRUE(raise.hasStackInfo);
    const std::string folder = host.ApplicationDumpFolder();
    // Must hold before the substr below, which throws if the text is shorter than the folder. The
    // remainder has to start with "Throw-", so the folder text includes its closing separator.
    ASSERT_EQ(raise.stackInfo.compare(0, folder.size(), folder), 0) << raise.stackInfo;
    EXPECT_TRUE(std::regex_match(raise.stackInfo.substr(folder.size()),
                                 std::regex("Throw-[0-9]{4}(-[0-9]{2}){5}-[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.dmp")))
        << raise.stackInfo;
    struct stat info {};
    ASSERT_EQ(::stat(raise.stackInfo.c_str(), &info), 0) << raise.stackInfo;
    // The mask drops the file type bits; what is left says that only the owner may read or write
    // the dump.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A minidump starts with these four bytes, so an empty file left at the path would fail here.
    EXPECT_EQ(nyxtest::ReadFile(raise.stackInfo).substr(0, 4), "MDMP");
}

TEST(Markers, DumpMarkerGivesTheDumpPath)
{
    CProbeHost host;
    host.AddMarker(".dump");
    ExpectDumpPath(host, SingleRaise(host.Run({"raise"})));
}

TEST(Markers, BothMarkersGiveADumpAndNoTrace)
{
    CProbeHost host;
    host.AddMarker(".dump");
    host.AddMarker(".pdb");
    const ProbeRaise raise = SingleRaise(host.Run({"raise"}));
    ExpectDumpPath(host, raise);
    // Each trace line contains a '!', so its absence shows that no trace was added to the path.
    EXPECT_EQ(raise.stackInfo.find('!'), std::string::npos);
}

TEST(Markers, DumpSucceedsWhenTheHostIgnoresChildSignals)
{
    CProbeHost host;
    host.AddMarker(".dump");
    // While SIGCHLD is ignored, the kernel reaps children by itself and waiting for one fails with
    // ECHILD. The dump must come out the same regardless.
    ExpectDumpPath(host, SingleRaise(host.Run({"raise", "ignore-sigchld"})));
}

TEST(Markers, DumpFolderThatCannotBeMadeGivesNoStackInformation)
{
    CProbeHost host;
    host.AddMarker(".dump");
    // Takes away the parent of the dump folder before the run. The last check shows that the
    // parent is not made anew, and the error still arrives with its code and message.
    host.RemoveLogFolder();
    const ProbeRaise raise = SingleRaise(host.Run({"raise"}));
    EXPECT_EQ(raise.code, kMemberNotExist);
    EXPECT_EQ(raise.message, kMessage);
    EXPECT_FALSE(raise.hasStackInfo);
    EXPECT_FALSE(std::filesystem::exists(host.Folder().file("Public/Norv/NORV NYX/1.0/Log")));
}

}  // namespace
