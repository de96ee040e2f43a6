// Stack information for raised JSON member errors: a raise without marker files against the
// bare throw, and a stack trace and a minidump taken the way a raise takes them.
//
// The benchmark program has no marker files beside it, so raises take the no-marker path;
// the trace and dump benchmarks run the prepared capture directly.
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <list>
#include <mutex>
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

// A stack trace as the symbol marker asks for it: a new symbol session, the walk on a helper
// thread, the session's end.
void BM_TraceCapture(benchmark::State& state)
{
    std::size_t lines = 0;
    for (auto _ : state) {
        CSingleLock lock(&NYXGetCaptureLock(), TRUE);
        CStackCapture capture;
        if (!DuplicateRaisingThread(capture)) throw std::runtime_error("no thread handle");
        const std::wstring trace = RunPreparedCapture(true, capture);
        if (trace.empty()) throw std::runtime_error("empty trace");
        lines = 1;
        for (const wchar_t c : trace) lines += c == L'\n';
    }
    state.counters["frames"] = static_cast<double>(lines);
}
BENCHMARK(BM_TraceCapture)->Unit(benchmark::kMillisecond);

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
