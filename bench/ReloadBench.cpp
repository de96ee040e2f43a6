// The cost of a live reload: one changed 200 KB command file beside 20 MB of unchanged command
// and enable-block files, the dispatch that applies it (the watcher's read and fingerprint of
// the file, the reload of the registry, the report) timed beside merging the same content
// alone into an empty registry, interleaved in the same run. The goal is a ratio of at most
// 1.5; the counter "ratio" is the dispatches' total time over the merges'.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
#include "config/NYXUICommands.h"
#include "engine/EngineWatch.h"
#include "platform/CString.h"
#include "platform/TextConvert.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kUnchangedCommandFiles = 90;
constexpr int kBlockFiles = 10;
constexpr std::size_t kFileBytes = 200 * 1024;

void WriteFile(const std::string& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        throw std::runtime_error("cannot write " + path);
    ::close(fd);
}

// A command file of about kFileBytes: commands `prefix` + first ... onwards, each naming a
// block and carrying some custom data that `variant` changes.
std::string CommandFile(const std::string& prefix, int first, int variant)
{
    std::string json = R"({"Commands": {)";
    for (int i = first; json.size() < kFileBytes; ++i) {
        if (i != first) json += ", ";
        json += "\"" + prefix + std::to_string(i) + R"(": {"Enable": "blk)" + std::to_string(i % 500) +
                R"(", "CustomData": [{"Key": "k)" + std::to_string(variant) +
                R"(", "Text": "some text that a menu shows for this command, long enough to be typical"}]})";
    }
    return json + "}}";
}

std::string BlockFile(int file)
{
    std::string json = R"({"Enable": {)";
    for (int i = 0; json.size() < kFileBytes / 2; ++i) {
        if (i != 0) json += ", ";
        json += "\"blk" + std::to_string(file * 1000 + i) +
                R"(": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "K", "Property": "P", "Operator": "=", "Value": "1"}]})";
    }
    return json + "}}";
}

// Argument 0: the two contents redefine the same commands. Argument 1: a third of the names
// goes and as many come with each edit.
void BM_ReloadOneFileBesideMergingItAlone(benchmark::State& state)
{
    const bool namesComeAndGo = state.range(0) != 0;
    const nyxbench::CBenchFolder folder;
    std::filesystem::create_directories(folder.File("blocks"));
    std::filesystem::create_directories(folder.File("cmd"));
    for (int i = 0; i < kBlockFiles; ++i) WriteFile(folder.File("blocks/b" + std::to_string(i) + ".json"), BlockFile(i));
    auto registry = std::make_shared<CNYXUICommands>();
    for (int i = 0; i < kUnchangedCommandFiles; ++i) {
        const std::string path = folder.File("cmd/c" + std::to_string(i) + ".json");
        WriteFile(path, CommandFile("f" + std::to_string(i) + "_", 0, 0));
        std::wstring tag;
        if (registry->MergeCommandFile(CString(Utf8ToWide(path)), tag) != S_OK) {
            state.SkipWithError("cannot merge the unchanged files");
            return;
        }
    }
    const std::string changed = folder.File("cmd/changed.json");
    const std::string contents[2] = {CommandFile("chg", 0, 1),
                                     namesComeAndGo ? CommandFile("chg", 300, 2) : CommandFile("chg", 0, 2)};
    WriteFile(changed, contents[0]);
    {
        std::wstring tag;
        (void)registry->MergeCommandFile(CString(Utf8ToWide(changed)), tag);
    }
    std::unique_ptr<CEngineWatch> watch;
    CWatchReport initial;
    if (CEngineWatch::Start(registry, {Utf8ToWide(folder.File("blocks"))}, std::chrono::milliseconds(20), watch,
                            initial) != S_OK) {
        state.SkipWithError("cannot start the watch");
        return;
    }

    double dispatchSeconds = 0;
    double mergeSeconds = 0;
    long iteration = 0;
    std::size_t commands = 0;
    for (auto _ : state) {
        const std::string& content = contents[++iteration % 2];
        WriteFile(changed, content);
        // The dispatch that applies the file; those that only read events are not timed.
        double dispatchTime = 0;
        for (bool applied = false; !applied;) {
            pollfd ready{watch->Descriptor(), POLLIN, 0};
            if (::poll(&ready, 1, 10000) != 1) {
                state.SkipWithError("no change within 10 s");
                return;
            }
            const Clock::time_point start = Clock::now();
            const CWatchReport report = watch->Dispatch();
            const Clock::time_point end = Clock::now();
            applied = !report.files.empty();
            if (applied) {
                dispatchTime = std::chrono::duration<double>(end - start).count();
                commands = report.commands.size();
            }
        }
        // The limit: the same content merged alone into an empty registry.
        double mergeTime = 0;
        {
            auto alone = std::make_unique<CNYXUICommands>();
            std::wstring tag;
            const Clock::time_point start = Clock::now();
            (void)alone->MergeCommandFile(CString(Utf8ToWide(changed)), tag);
            mergeTime = std::chrono::duration<double>(Clock::now() - start).count();
        }
        dispatchSeconds += dispatchTime;
        mergeSeconds += mergeTime;
        state.SetIterationTime(dispatchTime);
    }
    const double calls = static_cast<double>(state.iterations());
    state.counters["call_ns"] = dispatchSeconds / calls * 1e9;
    state.counters["limit_ns"] = mergeSeconds / calls * 1e9;
    state.counters["ratio"] = mergeSeconds > 0 ? dispatchSeconds / mergeSeconds : 0;
    state.counters["changed_commands"] = static_cast<double>(commands);
    state.counters["registry_commands"] = static_cast<double>(registry->GetCommandNames().size());
}
BENCHMARK(BM_ReloadOneFileBesideMergingItAlone)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
