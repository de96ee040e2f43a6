// Stack traces taken in this process: the walk from the waiting frame, the form of every
// line, the stop frame of the core service module, and single frames.
#include <dlfcn.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics/StackCapture.h"
#include "diagnostics/StackInfo.h"
#include "module/ModuleEntry.h"
#include "platform/TextConvert.h"
#include "platform/Thread.h"
#include "tests/diagnostics/DiagnosticsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Takes real stack traces inside the test process and compares their text with call chains the
// tests have just built. TraceFromHere prepares a CStackCapture for the calling thread, runs it
// and returns the text; the wrappers around it add frames with known names. The line globals are
// set just before the calls they describe and read once the trace is back. The StackFrame cases
// skip the walk and pass single addresses to FormatFrame, which needs InitSymbolEngine first.
int g_traceCallLine = 0;

// Takes a trace of the calling thread the way a raise does, without the marker gate.
__attribute__((noinline)) std::string TraceFromHere()
{
    // Held until the function returns, so captures from several threads run one after another.
    // Being declared before the capture, it is released after the capture has been destroyed.
    CSingleLock lock(&NYXGetCaptureLock(), TRUE);
    CStackCapture capture;
    // The empty string reaches the tests as a failure through the first check of ExpectWellFormed.
    if (!DuplicateRaisingThread(capture)) return std::string();
    // Has to stay directly above the call; a line put between them makes the recorded number
    // wrong.
    g_traceCallLine = __LINE__ + 1;
    const std::wstring trace = RunPreparedCapture(true, capture);
    asm volatile("" ::: "memory");
    return WideToUtf8(trace);
}

// Adds a known frame above TraceFromHere. noinline keeps it a function of its own, and the empty
// asm leaves work after the call, so the call cannot turn into a jump that drops the frame.
__attribute__((noinline)) std::string TraceThroughCaller()
{
    std::string trace = TraceFromHere();
    asm volatile("" ::: "memory");
    return trace;
}

// One line of a trace: module part, function part, optional line part.
const std::regex kLineForm("(<no module>|[^!]+)!(<no symbol>error:[0-9]+|[^ ]+)( at [^ ].*:[0-9]+)?");

void ExpectWellFormed(const std::string& trace)
{
    // Protects back() below. It ends only this helper, and the calling test carries on.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.find('\r'), std::string::npos);
    EXPECT_NE(trace.back(), '\n');
    for (const std::string& line : nyxtest::SplitLines(trace)) {
        EXPECT_FALSE(line.empty()) << trace;
        EXPECT_TRUE(std::regex_match(line, kLineForm)) << "line: " << line;
    }
}

// Index of the first line containing `text`, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& text)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

TEST(StackTrace, WalksFromTheWaitingFrameToTheEndOfTheStack)
{
    const std::string trace = TraceThroughCaller();
    ExpectWellFormed(trace);
    const std::vector<std::string> lines = nyxtest::SplitLines(trace);
    // Five is the least a full walk can have here: RunPreparedCapture, TraceFromHere,
    // TraceThroughCaller, main and _start. The check also covers the fixed indexes used below.
    ASSERT_GE(lines.size(), 5u) << trace;

    // Innermost first: the frame that captured the context and waited.
    EXPECT_EQ(lines[0].rfind("libNYXUICommand!_Z18RunPreparedCapture", 0), 0u) << trace;
    EXPECT_NE(lines[0].find("StackInfo.cpp:"), std::string::npos) << trace;

    // Then this file's frames, raw names of internal functions, with their call lines.
    const int here = FindLine(lines, "diagnostics_tests!_ZN12_GLOBAL__N_113TraceFromHereEv at ");
    const int caller = FindLine(lines, "diagnostics_tests!_ZN12_GLOBAL__N_118TraceThroughCallerEv at ");
    // Index 1 means that no helper frame lies between TraceFromHere and the waiting frame. A new
    // function layer in between would shift this and the next index.
    ASSERT_EQ(here, 1) << trace;
    EXPECT_EQ(caller, 2) << trace;
    EXPECT_NE(lines[1].find("StackTraceTest.cpp:" + std::to_string(g_traceCallLine)), std::string::npos)
        << lines[1] << " expected line " << g_traceCallLine;

    // Down to the program's entry: the stack has no stop frame.
    EXPECT_GT(FindLine(lines, "diagnostics_tests!main"), caller) << trace;
    // Compared whole, so the entry frame must come without a line part.
    EXPECT_EQ(lines.back(), "diagnostics_tests!_start") << trace;
}

int g_inlinedCallLine = 0;
int g_outerCallLine = 0;

// Inlined in every build, optimised or not: its call of TraceFromHere belongs to the frame of
// TraceThroughInlinedCall.
__attribute__((always_inline)) inline std::string TraceInlinedHere()
{
    // Two globals are needed because one machine frame yields two trace lines: this function at
    // its call of TraceFromHere, and the enclosing one at its call of this function.
    g_inlinedCallLine = __LINE__ + 1;
    std::string trace = TraceFromHere();
    asm volatile("" ::: "memory");
    return trace;
}

__attribute__((noinline)) std::string TraceThroughInlinedCall()
{
    g_outerCallLine = __LINE__ + 1;
    std::string trace = TraceInlinedHere();
    asm volatile("" ::: "memory");
    return trace;
}

TEST(StackTrace, CallsTheCompilerInlinedGetLinesOfTheirOwn)
{
    const std::string trace = TraceThroughInlinedCall();
    ExpectWellFormed(trace);
    const std::vector<std::string> lines = nyxtest::SplitLines(trace);
    const int here = FindLine(lines, "diagnostics_tests!_ZN12_GLOBAL__N_113TraceFromHereEv at ");
    // Searched by its bare name, which leaves open how the name of an inlined function is written.
    // The module part is checked separately below.
    const int inlined = FindLine(lines, "TraceInlinedHere");
    const int outer = FindLine(lines, "diagnostics_tests!_ZN12_GLOBAL__N_123TraceThroughInlinedCallEv at ");
    ASSERT_EQ(here, 1) << trace;
    // TraceInlinedHere has no stack frame of its own, yet its line must stand between the two real
    // frames, giving 1, 2, 3 without a gap.
    ASSERT_EQ(inlined, 2) << trace;
    ASSERT_EQ(outer, 3) << trace;
    // The inlined call is placed at its call of TraceFromHere, the frame's function at its
    // call of the inlined one.
    EXPECT_EQ(lines[2].rfind("diagnostics_tests!", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("StackTraceTest.cpp:" + std::to_string(g_inlinedCallLine)), std::string::npos)
        << lines[2] << " expected line " << g_inlinedCallLine;
    EXPECT_NE(lines[3].find("StackTraceTest.cpp:" + std::to_string(g_outerCallLine)), std::string::npos)
        << lines[3] << " expected line " << g_outerCallLine;
}

TEST(StackTrace, OtherThreadsTraceTheirOwnStack)
{
    std::string trace;
    std::thread thread([&] { trace = TraceThroughCaller(); });
    // The trace is written by the other thread through a reference, so it may be read only after
    // the join.
    thread.join();
    ExpectWellFormed(trace);
    const std::vector<std::string> lines = nyxtest::SplitLines(trace);
    // A new thread's stack starts in the C library, not in main: start_thread runs the thread's
    // function, and clone lies at the bottom.
    EXPECT_EQ(FindLine(lines, "!main"), -1) << trace;
    EXPECT_GE(FindLine(lines, "libc!start_thread"), 0) << trace;
    EXPECT_NE(lines.back().find("clone"), std::string::npos) << trace;
}

TEST(StackTrace, StopsAtTheCoreServiceResponder)
{
    void* plugin = ::dlopen(nyxtest::PluginPath("nyxcoreservice").c_str(), RTLD_NOW);
    ASSERT_NE(plugin, nullptr) << ::dlerror();
    using Respond = int (*)(void (*)(void*), void*);
    auto respond = reinterpret_cast<Respond>(::dlsym(plugin, "nyxrespond"));
    ASSERT_NE(respond, nullptr);

    std::string trace;
    // A lambda without captures converts to the plain function pointer that the responder takes;
    // the string travels through the void pointer instead.
    respond([](void* out) { *static_cast<std::string*>(out) = TraceThroughCaller(); }, &trace);
    ExpectWellFormed(trace);
    const std::vector<std::string> lines = nyxtest::SplitLines(trace);
    EXPECT_GE(FindLine(lines, "TraceThroughCaller"), 0) << trace;
    // The stop frame is itself the last line written. The test's main lies further out on the same
    // stack and must not appear.
    EXPECT_EQ(lines.back().rfind("libnyxcoreservice!nyxrespond at ", 0), 0u) << trace;
    EXPECT_NE(lines.back().find("CoreServicePlugin.cpp:"), std::string::npos) << trace;
    EXPECT_EQ(FindLine(lines, "!main"), -1) << trace;
}

TEST(StackTrace, TwoThreadsCapturingAtOnceEachGetTheirOwnCompleteTrace)
{
    constexpr int kThreads = 4;
    // Sized before the threads start: each thread assigns its own element, so the vector never
    // moves and the results need no lock.
    std::vector<std::string> traces(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&traces, i] { traces[static_cast<std::size_t>(i)] = TraceThroughCaller(); });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& trace : traces) {
        ExpectWellFormed(trace);
        const std::vector<std::string> lines = nyxtest::SplitLines(trace);
        // With several threads queuing for the capture lock, each trace must still begin with its
        // own two innermost frames and reach the bottom of its stack.
        EXPECT_EQ(FindLine(lines, "TraceFromHere"), 1) << trace;
        EXPECT_NE(lines.back().find("clone"), std::string::npos) << trace;
    }
}

TEST(StackTrace, TheRaisingThreadStaysBlockedWhileTheWalkRuns)
{
    const long before = nyxtest::ThreadContextSwitches();
    const std::string trace = TraceThroughCaller();
    // Taken before the checks, so that their work is not counted. A thread that blocks once until
    // the walk is done switches a few times; one that wakes repeatedly to poll would go over the
    // limit.
    const long switches = nyxtest::ThreadContextSwitches() - before;
    ExpectWellFormed(trace);
    EXPECT_LE(switches, nyxtest::kMaxContextSwitchesPerCapture);
}

TEST(StackFrame, NamesModuleFunctionAndLine)
{
    CStackCapture capture;
    ASSERT_TRUE(capture.InitSymbolEngine());
    std::ostringstream stream;
    // One byte into the function: inside its first instruction, on its opening line.
    const auto address = reinterpret_cast<DWORD64>(&TraceFromHere) + 1;
    // True tells the walk to go on to the next frame; the stop frame further down gives false.
    EXPECT_TRUE(capture.FormatFrame(stream, GetCurrentProcess(), address));
    const std::string line = stream.str();
    EXPECT_EQ(line.rfind("diagnostics_tests!_ZN12_GLOBAL__N_113TraceFromHereEv at ", 0), 0u) << line;
    EXPECT_NE(line.find("StackTraceTest.cpp:"), std::string::npos) << line;
}

TEST(StackFrame, AddressOutsideEveryModuleHasNoModuleAndNoSymbol)
{
    CStackCapture capture;
    ASSERT_TRUE(capture.InitSymbolEngine());
    std::ostringstream stream;
    // Address 16 lies in the lowest page, where no module is loaded. A frame that cannot be
    // resolved still gets its line and does not end the walk; the error number is left open.
    EXPECT_TRUE(capture.FormatFrame(stream, GetCurrentProcess(), 16));
    EXPECT_TRUE(std::regex_match(stream.str(), std::regex("<no module>!<no symbol>error:[0-9]+"))) << stream.str();
}

TEST(StackFrame, TheStopFrameIsWrittenInFullAndEndsTheWalk)
{
    void* plugin = ::dlopen(nyxtest::PluginPath("nyxcoreservice").c_str(), RTLD_NOW);
    ASSERT_NE(plugin, nullptr) << ::dlerror();
    CStackCapture capture;
    ASSERT_TRUE(capture.InitSymbolEngine());
    std::ostringstream stream;
    const auto address = reinterpret_cast<DWORD64>(::dlsym(plugin, "nyxrespond")) + 1;
    // The result is false although the text is complete, so the frame is written out and not
    // skipped when it matches the stop list.
    EXPECT_FALSE(capture.FormatFrame(stream, GetCurrentProcess(), address));
    EXPECT_EQ(stream.str().rfind("libnyxcoreservice!nyxrespond at ", 0), 0u) << stream.str();
}

TEST(StackTrace, WithoutContextTheWalkGivesNothing)
{
    CStackCapture capture;
    ASSERT_TRUE(capture.InitSymbolEngine());
    // DuplicateRaisingThread has not been called, so the walk has no thread context to start from
    // and must leave the text empty.
    capture.WalkStack();
    EXPECT_TRUE(capture.m_strStackTrace.empty());
}

}  // namespace
