// The file watcher's delay: the time from the last write of a watched file to its change
// being returned by a dispatch, beyond the settle time. The goal is at most 50 ms beyond it;
// the counters give the median and the 95th percentile of that excess over the iterations.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
#include "platform/TextConvert.h"
#include "watch/FileWatcher.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kSettle{100};
constexpr int kBlockFiles = 500;

void WriteFile(const std::string& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        throw std::runtime_error("cannot write " + path);
    ::close(fd);
}

// The value at `fraction` of the sorted `values`.
double Quantile(std::vector<double> values, double fraction)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Argument 0: a command file written in place (one file read again). Argument 1: a block of a
// folder of kBlockFiles files replaced by a rename (the file read again on its own). Argument
// 2: a subfolder of blocks made with one file (the whole folder listed again).
void BM_WriteToDispatchReady(benchmark::State& state)
{
    const int way = static_cast<int>(state.range(0));
    const nyxbench::CBenchFolder folder;
    std::filesystem::create_directories(folder.File("blocks"));
    std::filesystem::create_directories(folder.File("cfg"));
    const std::string block(2048, 'b');
    for (int i = 0; i < kBlockFiles; ++i) WriteFile(folder.File("blocks/b" + std::to_string(i) + ".json"), block);
    WriteFile(folder.File("cfg/cmd.json"), std::string(200 * 1024, 'c'));

    std::unique_ptr<CFileWatcher> watcher;
    SFileWatcherSettings settings;
    settings.settleTime = kSettle;
    WatchTargetId id = 0;
    if (CFileWatcher::Create(settings, watcher) != S_OK ||
        watcher->AddFolder(Utf8ToWide(folder.File("blocks")), id) != S_OK ||
        watcher->AddFile(Utf8ToWide(folder.File("cfg/cmd.json")), id) != S_OK) {
        state.SkipWithError("cannot set the watcher up");
        return;
    }

    std::vector<double> excess;
    long iteration = 0;
    for (auto _ : state) {
        ++iteration;
        const std::string content = std::to_string(iteration) + std::string(100, 'x');
        if (way == 0) {
            WriteFile(folder.File("cfg/cmd.json"), content);
        } else if (way == 1) {
            WriteFile(folder.File("blocks/.b7.json.tmp"), content);
            std::rename(folder.File("blocks/.b7.json.tmp").c_str(), folder.File("blocks/b7.json").c_str());
        } else {
            const std::string sub = folder.File("blocks/sub" + std::to_string(iteration));
            std::filesystem::create_directories(sub);
            WriteFile(sub + "/s.json", content);
        }
        const Clock::time_point written = Clock::now();
        bool reported = false;
        while (!reported) {
            pollfd ready{watcher->Descriptor(), POLLIN, 0};
            if (::poll(&ready, 1, 10000) != 1) {
                state.SkipWithError("no change within 10 s");
                return;
            }
            reported = !watcher->Dispatch().empty();
        }
        const std::chrono::duration<double> delay = Clock::now() - written;
        state.SetIterationTime(delay.count());
        excess.push_back(delay.count() * 1e3 - static_cast<double>(kSettle.count()));
    }
    state.counters["settle_ms"] = static_cast<double>(kSettle.count());
    state.counters["excess_median_ms"] = Quantile(excess, 0.5);
    state.counters["excess_p95_ms"] = Quantile(excess, 0.95);
}
BENCHMARK(BM_WriteToDispatchReady)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
