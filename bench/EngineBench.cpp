// Benchmarks of the configuration and engine paths a host calls most: merging command files
// (time, and the heap the registry then holds), enable checks over a selection, and running a command's bodies over the selected elements.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
#include "config/NYXUICommands.h"
#include "engine/NYXUICommandEngine.h"
#include "host/HostInterfaces.h"
#include "host/JsonObject.h"
#include "host/HostSettings.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"
#include "platform/Variant.h"

namespace {

// Heap bytes in use; the difference across a merge is what the registry holds.
double HeapInUseKiB()
{
    // glibc counts blocks it serves by mmap in hblkhd and not in uordblks, so the two are added;
    // otherwise a large buffer would be missing from the figure.
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

// A command file of `count` commands, each with two procedures and an enable block name.
std::string CommandFile(int count)
{
    std::ostringstream json;
    json << "{\"Commands\":{";
    for (int i = 0; i < count; ++i) {
        if (i) json << ",";
        // The modulo keeps every name among the 50 blocks written below: in a file of 100
        // commands, Command7 and Command57 both name Block7.
        json << "\"Command" << i << "\":{\"Enable\":\"Block" << (i % 50) << "\",\"Procedures\":["
             << "{\"BodyType\":\"C++DLL\",\"BodyName\":\"drawing\",\"ProcedureName\":\"Move\","
                "\"Parameter\":{\"Dx\":\"10\",\"Dy\":\"-4\"}},"
             << "{\"BodyType\":\"COM\",\"BodyName\":\"NYXDraw.Shapes\",\"ProcedureName\":\"Align\"}]}";
    }
    json << "},\"Enable\":{";
    for (int i = 0; i < 50; ++i) {
        if (i) json << ",";
        json << "\"Block" << i << "\":{\"Relation\":\"and\",\"EnableItems\":[{\"ConditionType\":\"multiselect\"}]}";
    }
    json << "}}";
    return json.str();
}

void BM_MergeCommandFile(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    // The count is part of the name, so the runs for 100 and 20000 commands use separate files.
    // Writing happens before the loop and is not timed.
    const std::string file = nyxbench::BenchFolder().Write("commands" + std::to_string(count) + ".json", CommandFile(count));
    const CString path(Utf8ToWide(file));
    double heldKiB = 0;
    for (auto _ : state) {
        // Read before the registry is allocated, so the object itself counts along with what the
        // merge adds. The registry is destroyed at the end of each pass, so that teardown is timed
        // too and registries do not pile up.
        const double before = HeapInUseKiB();
        auto registry = std::make_unique<CNYXUICommands>();
        std::wstring tag;
        if (FAILED(registry->MergeCommandFile(path, tag))) state.SkipWithError("merge failed");
        heldKiB = HeapInUseKiB() - before;
        benchmark::DoNotOptimize(registry.get());
    }
    state.SetItemsProcessed(state.iterations() * count);
    // A plain counter holding the value of the last pass, neither summed nor averaged over the
    // iterations.
    state.counters["heap_KiB"] = heldKiB;
}
BENCHMARK(BM_MergeCommandFile)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

// COM must already be initialised on the calling thread. The element is handed the address of the
// shared_ptr, not of the JSON object it owns.
CComPtr<IQvNYXUIElement> MakeElement(const std::string& dataJson)
{
    CComPtr<IQvNYXUIElement> element;
    element.CoCreateInstance(CLSID_QvNYXUIElement);
    auto data = std::make_shared<CJsonObject>();
    data->CreateFrom(Utf8ToWide(dataJson));
    element->put_relateddata_ptr(&data);
    return element;
}

// An engine with one command whose block nests another, over `count` selected elements.
struct EnableFixture {
    // Every element has Type "Rectangle", which differs from "Group", and Locked "no", which
    // satisfies one side of the "or" in Unlocked. None has an Owner, so that condition has only
    // its DefaultResult of false to offer. Recolour is therefore expected to be enabled.
    explicit EnableFixture(int count)
    {
        const std::string file = nyxbench::BenchFolder().Write("enable.json", R"({
          "Commands": {"Recolour": {"Enable": "CanRecolour", "Procedures": [
              {"BodyType": "None", "Parameter": {"Colour": "red"}}]}},
          "Enable": {
            "CanRecolour": {"Relation": "and", "EnableItems": [
              {"ConditionType": "multiselect"},
              {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Type", "Operator": "!=", "Value": "Group"},
              {"ConditionType": "enable", "Class": "Unlocked"}]},
            "Unlocked": {"Relation": "or", "EnableItems": [
              {"ConditionType": "attributevalue", "Class": "State", "Property": "Locked", "Operator": "=", "Value": "no"},
              {"ConditionType": "attributevalue", "Class": "State", "Property": "Owner", "Operator": "=", "Value": "me", "DefaultResult": false}]}
          }})");
        engine.AddCommandFile(CString(Utf8ToWide(file)));
        for (int i = 0; i < count; ++i)
            elements.push_back(CAdapt<CComPtr<IQvNYXUIElement>>(
                MakeElement(R"({"Shape": {"Type": "Rectangle", "Id": ")" + std::to_string(i) +
                            R"("}, "State": {"Locked": "no"}})")));
    }
    // Members are destroyed in reverse order, so the elements are released before the engine goes
    // away.
    CNYXUICommandEngine engine;
    std::list<CAdapt<CComPtr<IQvNYXUIElement>>> elements;
};

void BM_CheckEnable(benchmark::State& state)
{
    // COM has to be up before the fixture creates its elements. The inner block ends their
    // lifetime before CoUninitialize, since releasing an interface pointer after that is invalid.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        EnableFixture fixture(static_cast<int>(state.range(0)));
        for (auto _ : state) {
            // Starts at neither outcome, so a call that fails without setting it is reported
            // instead of passing as enabled.
            int result = -1;
            fixture.engine.CheckEnable(CString(L"Recolour"), fixture.elements, result);
            if (result != 1) state.SkipWithError("expected enabled");
        }
        // Items are elements, not calls: a pass over 100 elements counts as 100, which makes the
        // rates of the two sizes comparable.
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    CoUninitialize();
}
BENCHMARK(BM_CheckEnable)->Arg(1)->Arg(100);

// RunCommand of a body that runs no procedure: the cost of reading the selection and binding
// and removing its "Parameter" on every selected element.
void BM_RunCommandBinding(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        EnableFixture fixture(static_cast<int>(state.range(0)));
        CComPtr<IQvObjectList> list;
        list.CoCreateInstance(CLSID_QvObjectList);
        // The list is sized before it is filled, as put_item stores at an index from 0 to size -
        // 1.
        list->put_size(static_cast<LONG>(fixture.elements.size()));
        LONG index = 0;
        // The cast takes the CComPtr out of its CAdapt wrapper, which then converts to the raw
        // interface pointer.
        for (auto& element : fixture.elements) list->put_item(index++, static_cast<CComPtr<IQvNYXUIElement>&>(element));
        VARIANT selection;
        VariantInit(&selection);
        list->store(&selection);
        CComPtr<IQvCmdParameter> parameter;
        parameter.CoCreateInstance(CLSID_QvCmdParameter);
        parameter->put_varUIElements(selection);
        // The variant is needed only to hand the list over, so what it holds is released before
        // timing starts. The loop then reuses one parameter object for every run.
        VariantClear(&selection);
        for (auto _ : state) {
            if (FAILED(fixture.engine.RunCommand(CString(L"Recolour"), nullptr, parameter)))
                state.SkipWithError("run failed");
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    CoUninitialize();
}
BENCHMARK(BM_RunCommandBinding)->Arg(1)->Arg(100);

}  // namespace
