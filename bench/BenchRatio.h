// Runs a workload beside its hand-written limit in one benchmark: each iteration times a batch
// of the workload and a batch of the limit, interleaved so that both see the same machine.
//
// Invariant: the reported (manual) time is that of one batch of the workload alone; the
// counters "call_ns" and "limit_ns" (the workload's and the limit's time per call) and "ratio"
// (workload over limit) come from the same iterations.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace nyxbench {

template <class Workload, class Limit>
void RunBesideLimit(benchmark::State& state, int batch, Workload&& workload, Limit&& limit)
{
    using Clock = std::chrono::steady_clock;
    double workloadSeconds = 0;
    double limitSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < batch; ++i) workload();
        const auto middle = Clock::now();
        for (int i = 0; i < batch; ++i) limit();
        const auto end = Clock::now();
        const double workloadTime = std::chrono::duration<double>(middle - start).count();
        workloadSeconds += workloadTime;
        limitSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(workloadTime);
    }
    const double calls = static_cast<double>(state.iterations()) * batch;
    state.counters["call_ns"] = calls > 0 ? workloadSeconds / calls * 1e9 : 0;
    state.counters["limit_ns"] = calls > 0 ? limitSeconds / calls * 1e9 : 0;
    state.counters["ratio"] = limitSeconds > 0 ? workloadSeconds / limitSeconds : 0;
}

}  // namespace nyxbench
