// A targeted re-check beside the loop a host runs without the re-check index: 500 commands
// over 50 blocks (attribute blocks, each reading a property of its own, and nested blocks
// above them), 100 selected elements. After one property changes, the workload asks the index
// which commands it affects and checks only those; the limit checks all 500 commands, as a
// host that knows nothing better does. Also the index's query alone and its construction,
// each beside one CheckEnable of one command over the same selection.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <string>

#include "bench/BenchFolder.h"
#include "bench/BenchRatio.h"
#include "bench/BenchRuleSet.h"
#include "config/RecheckIndex.h"
#include "engine/NYXUICommandEngine.h"
#include "host/HostInterfaces.h"
#include "host/JsonObject.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"

namespace {

constexpr int kCommands = 500;
constexpr int kAttributeBlocks = 40;  // A0..A39, each reading Shape.P<i>
constexpr int kNestedBlocks = 10;     // N0..N9, each nesting four attribute blocks
constexpr int kElements = 100;

std::string RuleFile()
{
    nyxbench::RuleSetShape shape;
    shape.commands = kCommands;
    shape.attributeBlocks = kAttributeBlocks;
    shape.nestedBlocks = kNestedBlocks;
    shape.commandPrefix = "C";
    return nyxbench::RuleSetFile(shape);
}

CComPtr<IQvNYXUIElement> MakeElement(int index)
{
    CComPtr<IQvNYXUIElement> element;
    element.CoCreateInstance(CLSID_QvNYXUIElement);
    std::string properties;
    for (int a = 0; a < kAttributeBlocks; ++a) properties += (a ? ", \"P" : "\"P") + std::to_string(a) + "\": \"v\"";
    auto data = std::make_shared<CJsonObject>();
    data->CreateFrom(Utf8ToWide("{\"Shape\": {\"Id\": \"" + std::to_string(index) + "\", " + properties + "}}"));
    element->put_relateddata_ptr(&data);
    return element;
}

struct RecheckFixture {
    RecheckFixture()
    {
        engine.AddCommandFile(CString(Utf8ToWide(nyxbench::BenchFolder().Write("commands.json", RuleFile()))));
        for (int i = 0; i < kElements; ++i) elements.emplace_back(MakeElement(i));
        for (int c = 0; c < kCommands; ++c) names.emplace_back(CString(L"C" + std::to_wstring(c)));
        index = CRecheckIndex::Of(*engine.GetRegistry());
    }

    // Every command checked, as a host without the index does; the number enabled.
    int CheckAll()
    {
        int enabled = 0;
        for (const CString& name : names) {
            int result = -1;
            engine.CheckEnable(name, elements, result);
            enabled += result == 1;
        }
        return enabled;
    }

    CNYXUICommandEngine engine;
    std::list<CAdapt<CComPtr<IQvNYXUIElement>>> elements;
    std::list<CString> names;
    CRecheckIndex index;
};

// Which limit a benchmark runs beside.
enum class Limit {
    AllCommands,  // the loop of CheckEnable over every command
    OneCheck,     // one CheckEnable of one command
};

template <class Workload>
void BesideLimit(benchmark::State& state, Limit limit, int batch, Workload&& workload)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        RecheckFixture fixture;
        const CString one(L"C7");
        bool wrong = false;
        nyxbench::RunBesideLimit(
            state, batch, [&] { wrong |= !workload(fixture); },
            [&] {
                if (limit == Limit::AllCommands) {
                    wrong |= fixture.CheckAll() != kCommands;
                    return;
                }
                int result = -1;
                fixture.engine.CheckEnable(one, fixture.elements, result);
                wrong |= result != 1;
            });
        if (wrong) state.SkipWithError("an answer was not 'enabled'");
    }
    CoUninitialize();
}

// One property changed: the commands the index names, checked again.
void BM_RecheckOneProperty(benchmark::State& state)
{
    const std::vector<CDataChange> changes = {CDataChange::OfElement(L"Shape", L"P7")};
    BesideLimit(state, Limit::AllCommands, 2, [&](RecheckFixture& fixture) {
        int enabled = 0;
        const std::vector<std::wstring> affected = fixture.index.Affected(changes);
        for (const std::wstring& name : affected) {
            int result = -1;
            fixture.engine.CheckEnable(CString(name), fixture.elements, result);
            enabled += result == 1;
        }
        // C7 and every command of A7 or of the nested block above it.
        return !affected.empty() && enabled == static_cast<int>(affected.size());
    });
}
// The workload is a few percent of the limit: a fixed count of iterations keeps the run short.
BENCHMARK(BM_RecheckOneProperty)->UseManualTime()->Iterations(40);

// The index's answer alone, beside one check.
void BM_RecheckIndexQuery(benchmark::State& state)
{
    const std::vector<CDataChange> changes = {CDataChange::OfElement(L"Shape", L"P7")};
    BesideLimit(state, Limit::OneCheck, 50,
                [&](RecheckFixture& fixture) { return !fixture.index.Affected(changes).empty(); });
}
BENCHMARK(BM_RecheckIndexQuery)->UseManualTime()->Iterations(400);

// Building the index, which a host does once per registry, beside one check.
void BM_RecheckIndexBuild(benchmark::State& state)
{
    BesideLimit(state, Limit::OneCheck, 5, [&](RecheckFixture& fixture) {
        return !CRecheckIndex::Of(*fixture.engine.GetRegistry()).SelectionDependent().empty();
    });
}
BENCHMARK(BM_RecheckIndexBuild)->UseManualTime()->Iterations(200);

}  // namespace
