// RunCommand of one no-op native procedure, its library named by path and by bare name, beside
// the limit: dlopen of the already loaded library, dlsym and the call. The last benchmark passes
// an element and a one-element selection as a host does (a parameter made by the SDK's helpers).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench/BenchRatio.h"
#include "engine/NYXUICommandEngine.h"
#include "host/HostInterfaces.h"
#include "host/HostSettings.h"
#include "host/SelectedElements.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"

#ifndef NYX_BENCH_PLUGIN_DIR
#error "NYX_BENCH_PLUGIN_DIR must name the folder of the no-op procedure library"
#endif

namespace {

using NoopFunction = HRESULT (*)(IQvNYXUIElement*, IQvCmdParameter*);

const std::string kLibraryPath = std::string(NYX_BENCH_PLUGIN_DIR) + "/libnyx_bench_noop.so";

std::string CommandFile()
{
    return R"({"Commands": {
      "ByPath": {"Procedures": [{"BodyType": "C++DLL", "BodyName": ")" + kLibraryPath +
           R"(", "ProcedureName": "Noop"}]},
      "ByName": {"Procedures": [{"BodyType": "C++DLL", "BodyName": "nyx_bench_noop", "ProcedureName": "Noop"}]}
    }})";
}

// dlopen of the loaded library, dlsym and the call: what running the procedure must cost.
HRESULT LimitRun(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    void* module = ::dlopen(kLibraryPath.c_str(), RTLD_NOW);
    if (!module) return E_FAIL;
    auto function = reinterpret_cast<NoopFunction>(::dlsym(module, "Noop"));
    const HRESULT hr = function ? function(element, parameter) : E_FAIL;
    ::dlclose(module);
    return hr;
}

// Runs `command` with `element` and the selection of `parameter`, beside the limit. The thread
// is initialised for COM by the caller.
void RunBesideLimit(benchmark::State& state, const wchar_t* command, IQvNYXUIElement* element,
                    IQvCmdParameter* parameter)
{
    {
        CHostSettings::SetPluginPaths({Utf8ToWide(NYX_BENCH_PLUGIN_DIR)});
        char pattern[] = "/tmp/nyx-run-bench-XXXXXX";
        const int fd = ::mkstemp(pattern);
        const std::string text = CommandFile();
        const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) ::close(fd);
        CNYXUICommandEngine engine;
        if (!written || FAILED(engine.AddCommandFile(CString(Utf8ToWide(pattern))))) state.SkipWithError("no file");
        ::unlink(pattern);
        // Keeps the library loaded, as the library manager does, so the limit's dlopen finds it.
        void* keep = ::dlopen(kLibraryPath.c_str(), RTLD_NOW);
        const CString name(command);
        bool failed = !keep || !parameter;
        nyxbench::RunBesideLimit(
            state, 200, [&] { failed |= FAILED(engine.RunCommand(name, element, parameter)); },
            [&] { failed |= FAILED(LimitRun(element, parameter)); });
        if (failed) state.SkipWithError("a run failed");
        CHostSettings::SetPluginPaths({});
    }
}

// With no element and an empty selection.
void RunWithoutSelection(benchmark::State& state, const wchar_t* command)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        CComPtr<IQvCmdParameter> parameter;
        parameter.CoCreateInstance(CLSID_QvCmdParameter);
        RunBesideLimit(state, command, nullptr, parameter);
    }
    CoUninitialize();
}

void BM_RunCommandByPath(benchmark::State& state) { RunWithoutSelection(state, L"ByPath"); }
BENCHMARK(BM_RunCommandByPath)->UseManualTime();

void BM_RunCommandByName(benchmark::State& state) { RunWithoutSelection(state, L"ByName"); }
BENCHMARK(BM_RunCommandByName)->UseManualTime();

// With an element and a one-element selection, each with related data, made as a host makes
// them: the element handed to RunCommand and the parameter's selection of another element.
void BM_RunCommandWithSelection(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        auto elementData = std::make_shared<CUIJsonDataSet>();
        elementData->CreateFrom(LR"({"Shape": {"Type": "Rectangle", "Id": "given"}})");
        auto selectedData = std::make_shared<CUIJsonDataSet>();
        selectedData->CreateFrom(LR"({"Shape": {"Type": "Rectangle", "Id": "selected"}})");
        CComPtr<IQvNYXUIElement> element;
        CComPtr<IQvCmdParameter> parameter;
        HRESULT hr = NyxCreateUIElement(elementData, element);
        if (SUCCEEDED(hr)) hr = NyxCreateCmdParameter(L"ByName", parameter);
        if (SUCCEEDED(hr)) hr = NyxSetSelection(parameter, {selectedData});
        if (FAILED(hr)) state.SkipWithError("no selection");
        RunBesideLimit(state, L"ByName", element, parameter);
    }
    CoUninitialize();
}
BENCHMARK(BM_RunCommandWithSelection)->UseManualTime();

}  // namespace
