// MergeCommandFile of a large command file (about 21 MB, 20,000 commands) beside its limit:
// reading the file and RapidJSON's validated iterative parse of the same bytes into a pool.
// Reports the time ratio, each side's page faults per call (a side that maps fresh memory
// for every call pays for it here, and a heap tuned to map its blocks shows up as faults of
// both sides) and the heap each side holds afterwards.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>

#include <rapidjson/document.h>

#include "bench/BenchFolder.h"
#include "bench/BenchRatio.h"
#include "config/NYXUICommands.h"
#include "platform/TextConvert.h"

namespace {

constexpr int kCommands = 20000;

// A command of about a kilobyte: an enable block name and four procedures with parameters.
std::string CommandFile()
{
    std::ostringstream json;
    json << "{\"Commands\": {\n";
    for (int i = 0; i < kCommands; ++i) {
        if (i) json << ",\n";
        json << "  \"Drawing.Command" << i << "\": {\"Enable\": \"Block" << (i % 50) << "\", \"Procedures\": [";
        for (int p = 0; p < 4; ++p) {
            if (p) json << ", ";
            json << "{\"BodyType\": \"C++DLL\", \"BodyName\": \"nyxdraw_procedures\", \"ProcedureName\": \"Step" << p
                 << "\", \"Parameter\": {\"Colour\": \"#3366cc\", \"Width\": \"2.5\", \"Dx\": \"" << i
                 << "\", \"Dy\": \"-4\", \"Note\": \"moves the selected shapes by the offset given in drawing units\"}}";
        }
        json << "]}";
    }
    json << "\n}, \"Enable\": {";
    for (int i = 0; i < 50; ++i) {
        if (i) json << ", ";
        json << "\"Block" << i << "\": {\"Relation\": \"and\", \"EnableItems\": [{\"ConditionType\": \"multiselect\"}]}";
    }
    json << "}}\n";
    return json.str();
}

// The file, written once for the whole program.
struct BenchFile {
    BenchFile()
    {
        const std::string text = CommandFile();
        bytes = text.size();
        path = nyxbench::BenchFolder().Write("commands.json", text);
    }
    BenchFile(const BenchFile&) = delete;
    BenchFile& operator=(const BenchFile&) = delete;
    std::string path;
    std::size_t bytes = 0;
};

const BenchFile& File()
{
    static const BenchFile file;
    return file;
}

std::size_t HeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The limit: the file read whole into a string, then RapidJSON's own validated iterative
// parse of those bytes into a document on a memory pool. The merge does at least this much:
// it reads the same bytes and validates them as strictly.
constexpr unsigned kLimitParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

std::unique_ptr<rapidjson::Document> LimitParse(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
        text.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, &text[done], text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    if (fd >= 0) ::close(fd);
    auto document = std::make_unique<rapidjson::Document>();
    document->Parse<kLimitParseFlags>(text.data(), text.size());
    if (document->HasParseError() || !document->IsObject()) document.reset();
    return document;
}

// The minor page faults of the process so far.
long MinorFaults()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

std::unique_ptr<CNYXUICommands> RegistryMerge(const std::string& path)
{
    auto registry = std::make_unique<CNYXUICommands>();
    std::wstring tag;
    if (FAILED(registry->MergeCommandFile(CString(Utf8ToWide(path)), tag))) registry.reset();
    return registry;
}

void BM_MergeCommandFileBesideLimit(benchmark::State& state)
{
    const BenchFile& file = File();
    // The heap each side holds once its merge is done, measured apart from the timing.
    std::size_t registryHeap = 0;
    std::size_t limitHeap = 0;
    {
        const std::size_t before = HeapInUse();
        auto registry = RegistryMerge(file.path);
        registryHeap = HeapInUse() - before;
        if (!registry || registry->GetCommandNames().size() != static_cast<std::size_t>(kCommands))
            state.SkipWithError("the merge did not register every command");
    }
    {
        const std::size_t before = HeapInUse();
        auto document = LimitParse(file.path);
        limitHeap = HeapInUse() - before;
        if (!document) state.SkipWithError("the limit did not parse the file");
    }
    // Page faults of each side, counted around the same calls that are timed.
    long mergeFaults = 0;
    long limitFaults = 0;
    nyxbench::RunBesideLimit(
        state, 1,
        [&] {
            const long before = MinorFaults();
            benchmark::DoNotOptimize(RegistryMerge(file.path));
            mergeFaults += MinorFaults() - before;
        },
        [&] {
            const long before = MinorFaults();
            benchmark::DoNotOptimize(LimitParse(file.path));
            limitFaults += MinorFaults() - before;
        });
    const double calls = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
    state.counters["faults_per_call"] = static_cast<double>(mergeFaults) / calls;
    state.counters["limit_faults_per_call"] = static_cast<double>(limitFaults) / calls;
    state.counters["file_MB"] = static_cast<double>(file.bytes) / 1e6;
    state.counters["heap_per_command"] = static_cast<double>(registryHeap) / kCommands;
    state.counters["limit_heap_per_command"] = static_cast<double>(limitHeap) / kCommands;
    state.counters["heap_x_file"] = static_cast<double>(registryHeap) / static_cast<double>(file.bytes);
    state.counters["heap_ratio"] = limitHeap ? static_cast<double>(registryHeap) / static_cast<double>(limitHeap) : 0;
}
BENCHMARK(BM_MergeCommandFileBesideLimit)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
