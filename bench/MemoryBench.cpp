// Peak resident memory of reading large command files: nyxui merges the file in a child
// process of its own, then either only asks whether a command that does not exist is
// enabled ("merge": the cost of reading and registering) or lists everything it registered
// ("list"), and the child's peak resident set (ru_maxrss) is reported as a multiple of the
// file's size, beside the peak of the same run on an empty command file (the fixed cost of
// the process).
//
// Invariant: each measured process starts fresh from exec, so no page of this process is
// counted in its peak.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/BenchFolder.h"

namespace {

long long FileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// A command file of commands like the drawing example's, about `bytes` long.
std::string LargeCommandFile(long long bytes)
{
    const std::string path = nyxbench::BenchFolder().File("large-" + std::to_string(bytes) + ".json");
    if (FileSize(path) > 0) return path;
    std::ofstream out(path, std::ios::binary);
    out << "{\"Commands\": {\n";
    long long written = 16;
    for (long long i = 0; written < bytes; ++i) {
        const std::string n = std::to_string(i);
        std::string command = std::string(i ? ",\n" : "") + "\"Shape.Move." + n +
                              "\": {\"Procedures\": [{\"BodyType\": \"C++DLL\", \"BodyName\": \"NYXDrawProcs\", "
                              "\"ProcedureName\": \"MoveShapes\", \"Parameter\": {\"DX\": " + n +
                              ", \"DY\": 0}}], \"Enable\": \"Draw.Movable\"}";
        written += static_cast<long long>(command.size());
        out << command;
    }
    out << "\n}}\n";
    return path;
}

// A command file of `count` commands that are empty objects.
std::string EmptyCommands(long long count)
{
    const std::string path = nyxbench::BenchFolder().File("empty-" + std::to_string(count) + ".json");
    if (FileSize(path) > 0) return path;
    std::ofstream out(path, std::ios::binary);
    out << "{\"Commands\":{";
    char name[32];
    for (long long i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%s\"%lld\": {}", i ? "," : "", i);
        out << name;
    }
    out << "}}";
    return path;
}

// The peak resident set of `nyxui --commands FILE list` (`list`) or of
// `nyxui --commands FILE enabled No.Such.Command` (otherwise), in bytes; negative when nyxui
// did not run to a successful end.
long long NyxuiPeak(const std::string& file, bool list)
{
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (list)
            ::execl(NYX_BENCH_NYXUI, "nyxui", "--commands", file.c_str(), "list", static_cast<char*>(nullptr));
        else
            ::execl(NYX_BENCH_NYXUI, "nyxui", "--commands", file.c_str(), "enabled", "No.Such.Command",
                    static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

void ReportPeak(benchmark::State& state, const std::string& file, bool list)
{
    const long long fileBytes = FileSize(file);
    const long long baseline = NyxuiPeak(EmptyCommands(0), list);
    long long peak = -1;
    for (auto _ : state) peak = NyxuiPeak(file, list);
    if (peak < 0 || baseline < 0 || fileBytes <= 0) {
        state.SkipWithError("nyxui did not run");
        return;
    }
    const double mb = 1e6;
    state.counters["file_MB"] = static_cast<double>(fileBytes) / mb;
    state.counters["peak_MB"] = static_cast<double>(peak) / mb;
    state.counters["empty_run_MB"] = static_cast<double>(baseline) / mb;
    // The peak as a multiple of the file size, with and without the fixed cost of nyxui.
    state.counters["peak_x_file"] = static_cast<double>(peak) / static_cast<double>(fileBytes);
    state.counters["added_x_file"] = static_cast<double>(peak - baseline) / static_cast<double>(fileBytes);
}

// A 228 MB command file of about 1.2 million commands with one procedure each.
void BM_PeakMemory_LargeCommandFile(benchmark::State& state, bool list)
{
    ReportPeak(state, LargeCommandFile(228'000'000), list);
}
BENCHMARK_CAPTURE(BM_PeakMemory_LargeCommandFile, merge, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PeakMemory_LargeCommandFile, list, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000,000 empty commands in 12.9 MB.
void BM_PeakMemory_MillionEmptyCommands(benchmark::State& state, bool list)
{
    ReportPeak(state, EmptyCommands(1'000'000), list);
}
BENCHMARK_CAPTURE(BM_PeakMemory_MillionEmptyCommands, merge, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PeakMemory_MillionEmptyCommands, list, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sparse 4,000 MiB file whose first byte is a NUL: refused after the first read.
void BM_PeakMemory_Sparse4000MiBFile(benchmark::State& state, bool list)
{
    const std::string path = nyxbench::BenchFolder().File("sparse.json");
    if (::truncate(path.c_str(), 0) != 0) std::ofstream(path, std::ios::binary).flush();
    if (::truncate(path.c_str(), 4000LL << 20) != 0) {
        state.SkipWithError("cannot make the sparse file");
        return;
    }
    ReportPeak(state, path, list);
}
BENCHMARK_CAPTURE(BM_PeakMemory_Sparse4000MiBFile, merge, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
