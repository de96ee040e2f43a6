// A complete small host: starts the host runtime, loads a command file, builds a selection
// from element data, asks whether commands are enabled for it, runs them, shows what the
// procedures reported to the host's error service, and shuts down.
// Usage: nyx_example_host COMMAND_FILE PLUGIN_FOLDER
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/NYXUICommandEngine.h"
#include "host/ErrorReport.h"
#include "host/HostRuntime.h"
#include "host/HostSettings.h"
#include "host/NYXException.h"
#include "host/SelectedElements.h"
#include "platform/Bstr.h"
#include "platform/TextConvert.h"

namespace {

// The related data of one element, read from JSON text (CNYXException when it is not JSON).
std::shared_ptr<CUIJsonDataSet> Data(const std::wstring& json)
{
    auto data = std::make_shared<CUIJsonDataSet>();
    data->CreateFrom(json);
    return data;
}

// Makes a parameter whose selection is one new element per data set, asks whether `command`
// is enabled for that selection, runs it, and prints its result text and the error records
// that its procedures filed.
HRESULT CheckAndRun(CNYXUICommandEngine& engine, const std::wstring& command,
                    const std::vector<std::shared_ptr<CUIJsonDataSet>>& data)
{
    CComPtr<IQvCmdParameter> parameter;
    CUIElementList elements;
    HRESULT hr = NyxCreateCmdParameter(command, parameter);
    if (SUCCEEDED(hr)) hr = NyxSetSelection(parameter, data, &elements);
    if (FAILED(hr)) return hr;
    int enabled = 0;
    engine.CheckEnable(command, elements, enabled);
    const LONG firstRecord = NyxGetErrorRecordCount();
    hr = engine.RunCommand(command, nullptr, parameter);
    CComBSTR text;
    parameter->get_resultText(&text);
    std::printf("%ls: enabled=%d status=0x%08x text=\"%ls\"\n", command.c_str(), enabled, static_cast<unsigned>(hr),
                text.ToWString().c_str());
    for (const NyxErrorRecordInfo& record : NyxGetErrorRecords(firstRecord))
        std::printf("  error record 0x%08x at %ls: %ls\n", static_cast<unsigned>(record.code), record.location.c_str(),
                    record.parameters.empty() ? L"" : record.parameters[0].c_str());
    return hr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s COMMAND_FILE PLUGIN_FOLDER\n", argv[0]);
        return 2;
    }
    // Every thread that calls the library is initialised for COM first (else CoCreateInstance
    // fails with 0x800401f0); the host runtime then registers its classes and reads the class
    // registration files of its settings.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CHostSettings::SetPluginPaths({Utf8ToWide(argv[2])});
    NyxHostStartup();
    int exitCode = 0;
    try {
        CNYXUICommandEngine engine;  // loads the enable blocks of the configuration folders
        const HRESULT added = engine.AddCommandFile(Utf8ToWide(argv[1]));
        if (FAILED(added)) throw CNYXException(added, L"the command file was not merged");

        const std::vector<std::shared_ptr<CUIJsonDataSet>> people = {Data(L"{\"Person\":{\"Name\":\"Ada\"}}"),
                                                                      Data(L"{\"Person\":{\"Name\":\"Alan\"}}")};
        CheckAndRun(engine, L"Greet", people);
        CheckAndRun(engine, L"CheckAge", people);
        CheckAndRun(engine, L"NoSuchCommand", people);
        Data(L"{\"Person\":");  // not JSON: raises CNYXException
    } catch (const CNYXException& error) {
        std::printf("CNYXException 0x%08x: %ls\n", static_cast<unsigned>(error.GetCode()), error.GetMessage().c_str());
        exitCode = error.GetCode() == NYX_E_JSON_SYNTAX ? 0 : 1;
    }
    // The engine and every COM object are gone before COM is shut down on the thread.
    CoUninitialize();
    return exitCode;
}
