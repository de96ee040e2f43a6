// Stack information for raised JSON member errors: a raise without marker files against the
// bare throw, a stack trace taken the way a raise takes it beside a walk and symbolisation
// written out by hand, and a minidump.
//
// The benchmark program has no marker files beside it, so raises take the no-marker path;
// the trace and dump benchmarks run the prepared capture directly.
#define UNW_LOCAL_ONLY
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <libunwind.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchFolder.h"
#include "bench/BenchRatio.h"
#include "config/JsonHelpers.h"
#include "diagnostics/StackCapture.h"
#include "diagnostics/StackInfo.h"
#include "host/NYXException.h"
#include "host/ProcedureBody.h"
#include "module/ModuleEntry.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

// The floor of a raise: the member error's message built, thrown and caught, with no stack
// information obtained.
void ThrowAndCatchMemberError(const std::wstring& member)
{
    try {
        std::wstring message = L"json member [";
        message += member;
        message += L"] not exist!";
        throw CNYXException(NYX_E_JSON_MEMBER_NOT_EXIST, message);
    } catch (const CNYXException& error) {
        benchmark::DoNotOptimize(error.GetCode());
    }
}

// The library's raise of the missing array member `member` of `object`, caught.
void RaiseAndCatchMissingArray(CJsonObject& object, const std::wstring& member)
{
    try {
        std::list<CProcedureBody*> bodies = GetPropertyObjectArray<CProcedureBody>(object, member);
        for (CProcedureBody* body : bodies) delete body;
    } catch (const CNYXException& error) {
        benchmark::DoNotOptimize(error.GetCode());
    }
}

// Building the message and throwing it, without obtaining stack information: the floor.
void BM_ThrowWithoutStackInfo(benchmark::State& state)
{
    const std::wstring member = L"Procedures";
    for (auto _ : state) ThrowAndCatchMemberError(member);
}
BENCHMARK(BM_ThrowWithoutStackInfo);

// The gate alone: the executable path and two file tests.
void BM_CaptureStackInfoWithoutMarker(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(CaptureStackInfo(NYXGetCaptureLock()));
}
BENCHMARK(BM_CaptureStackInfoWithoutMarker);

// A whole raise of a missing member through GetPropertyObjectArray, without markers.
void BM_RaiseWithoutMarker(benchmark::State& state)
{
    CJsonObject object;
    object.CreateFrom(L"{\"Other\": []}");
    const std::wstring member = L"Procedures";
    for (auto _ : state) RaiseAndCatchMissingArray(object, member);
}
BENCHMARK(BM_RaiseWithoutMarker);

// The same raise beside its limit: a plain throw and catch of the same exception, with the
// same message built.
void BM_RaiseWithoutMarkerBesideThrow(benchmark::State& state)
{
    CJsonObject object;
    object.CreateFrom(L"{\"Other\": []}");
    const std::wstring member = L"Procedures";
    nyxbench::RunBesideLimit(
        state, 50,
        [&] { RaiseAndCatchMissingArray(object, member); }, [&] { ThrowAndCatchMemberError(member); });
}
BENCHMARK(BM_RaiseWithoutMarkerBesideThrow)->UseManualTime();

// The floor of a raise beside the same limit: the two marker tests that every raise makes
// (the capture without markers), then the plain throw and catch. What a raise costs beyond
// this is the lookup of the member and the library's own steps.
void BM_MarkerTestsAndThrowBesideThrow(benchmark::State& state)
{
    const std::wstring member = L"Procedures";
    nyxbench::RunBesideLimit(
        state, 50,
        [&] {
            benchmark::DoNotOptimize(CaptureStackInfo(NYXGetCaptureLock()));
            ThrowAndCatchMemberError(member);
        },
        [&] { ThrowAndCatchMemberError(member); });
}
BENCHMARK(BM_MarkerTestsAndThrowBesideThrow)->UseManualTime();

// Context switches so far, voluntary and involuntary together: of the calling thread, and of
// the whole process (the helper threads included).
struct CContextSwitches {
    static CContextSwitches Now()
    {
        CContextSwitches now;
        struct rusage usage {};
        if (::getrusage(RUSAGE_THREAD, &usage) == 0) now.thread = usage.ru_nvcsw + usage.ru_nivcsw;
        if (::getrusage(RUSAGE_SELF, &usage) == 0) now.process = usage.ru_nvcsw + usage.ru_nivcsw;
        return now;
    }
    long thread = 0;
    long process = 0;
};

// Context switches per capture from `start` until now, as counters.
void ReportContextSwitches(benchmark::State& state, const CContextSwitches& start, double captures)
{
    const CContextSwitches end = CContextSwitches::Now();
    if (captures <= 0) return;
    state.counters["thread_csw"] = static_cast<double>(end.thread - start.thread) / captures;
    state.counters["process_csw"] = static_cast<double>(end.process - start.process) / captures;
}

// A stack trace as the symbol marker asks for it: a new symbol session, the walk on a helper
// thread, the session's end. Returns the number of lines.
//
// BM_TraceCapture reports the context switches per trace; a raising thread held still while
// the helper walks takes a few, one that sleeps and polls meanwhile one per poll.
__attribute__((noinline)) std::size_t CaptureTrace()
{
    CSingleLock lock(&NYXGetCaptureLock(), TRUE);
    CStackCapture capture;
    if (!DuplicateRaisingThread(capture)) throw std::runtime_error("no thread handle");
    const std::wstring trace = RunPreparedCapture(true, capture);
    if (trace.empty()) throw std::runtime_error("empty trace");
    std::size_t lines = 1;
    for (const wchar_t c : trace) lines += c == L'\n';
    return lines;
}

void BM_TraceCapture(benchmark::State& state)
{
    std::size_t lines = 0;
    const CContextSwitches start = CContextSwitches::Now();
    for (auto _ : state) lines = CaptureTrace();
    ReportContextSwitches(state, start, static_cast<double>(state.iterations()));
    state.counters["frames"] = static_cast<double>(lines);
}
BENCHMARK(BM_TraceCapture)->Unit(benchmark::kMillisecond);

// The limit of a trace, on the calling thread with nothing around it: the registers taken
// here, a libunwind walk, a fresh elfutils session over the process's modules, and for every
// frame its module, symbol, source line and the calls inlined there, written as text.
const Dwfl_Callbacks g_handWalkCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    nullptr,
};

void WriteHandWalkFrame(std::ostringstream& text, Dwfl* session, Dwarf_Addr address)
{
    Dwfl_Module* module = dwfl_addrmodule(session, address);
    if (!module) {
        text << "<no module>!<no symbol>\n";
        return;
    }
    const char* path = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const std::string name = path ? path : "";
    const std::string moduleName = name.substr(name.rfind('/') + 1);
    int lineNumber = 0;
    const char* file = nullptr;
    if (Dwfl_Line* line = dwfl_module_getsrc(module, address))
        file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
    Dwarf_Addr bias = 0;
    if (Dwarf_Die* unit = dwfl_module_addrdie(module, address, &bias)) {
        Dwarf_Die* inner = nullptr;
        if (dwarf_getscopes(unit, address - bias, &inner) > 0) {
            Dwarf_Die* scopes = nullptr;
            const int count = dwarf_getscopes_die(&inner[0], &scopes);
            for (int i = 0; i < count && dwarf_tag(&scopes[i]) == DW_TAG_inlined_subroutine; ++i) {
                const char* inlined = dwarf_diename(&scopes[i]);
                text << moduleName << '!' << (inlined ? inlined : "") << '\n';
            }
            std::free(scopes);
        }
        std::free(inner);
    }
    const char* symbol = dwfl_module_addrname(module, address);
    text << moduleName << '!' << (symbol ? symbol : "<no symbol>");
    if (file) text << " at " << file << ':' << lineNumber;
    text << '\n';
}

__attribute__((noinline)) std::size_t HandWalk()
{
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) != 0 || unw_init_local(&cursor, &context) != 0)
        throw std::runtime_error("no context");
    std::vector<unw_word_t> addresses;
    do {
        unw_word_t ip = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0) break;
        // Return addresses are looked up inside their call instruction.
        addresses.push_back(addresses.empty() || unw_is_signal_frame(&cursor) > 0 ? ip : ip - 1);
    } while (unw_step(&cursor) > 0);

    Dwfl* session = dwfl_begin(&g_handWalkCallbacks);
    if (!session) throw std::runtime_error("no symbol session");
    dwfl_report_begin(session);
    dwfl_linux_proc_report(session, ::getpid());
    dwfl_report_end(session, nullptr, nullptr);
    std::ostringstream text;
    for (const unw_word_t address : addresses) WriteHandWalkFrame(text, session, address);
    dwfl_end(session);
    const std::string written = text.str();
    benchmark::DoNotOptimize(written.data());
    return addresses.size();
}

// The trace beside its limit, one of each per iteration, on the same stack.
void BM_TraceCaptureBesideHandWalk(benchmark::State& state)
{
    std::size_t lines = 0;
    std::size_t frames = 0;
    nyxbench::RunBesideLimit(
        state, 1, [&] { lines = CaptureTrace(); }, [&] { frames = HandWalk(); });
    state.counters["frames"] = static_cast<double>(lines);
    state.counters["limit_frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_TraceCaptureBesideHandWalk)->UseManualTime()->Unit(benchmark::kMillisecond);

// A minidump as the dump marker asks for it: the helper process stops every thread, copies
// registers and stacks, and writes the file. Four idle threads besides the raising one.
void BM_DumpCapture(benchmark::State& state)
{
    const std::string path = nyxbench::BenchFolder().File("Throw-bench.dmp");
    // The helper counts threads of the process; give it a few waiting ones like a host has.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread> idle;
    for (int i = 0; i < 4; ++i)
        idle.emplace_back([&] {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [&] { return release; });
        });
    double bytes = 0;
    for (auto _ : state) {
        CSingleLock lock(&NYXGetCaptureLock(), TRUE);
        CStackCapture capture;
        if (!DuplicateRaisingThread(capture)) throw std::runtime_error("no thread handle");
        capture.m_strDumpFile = Utf8ToWide(path);
        if (RunPreparedCapture(false, capture).empty()) throw std::runtime_error("dump failed");
        state.PauseTiming();
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) bytes = static_cast<double>(info.st_size);
        ::unlink(path.c_str());
        state.ResumeTiming();
    }
    state.counters["bytes"] = bytes;
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    for (std::thread& thread : idle) thread.join();
}
BENCHMARK(BM_DumpCapture)->Unit(benchmark::kMillisecond);

}  // namespace
