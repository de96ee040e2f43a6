// A complete small host: starts the host runtime, loads a command file, builds a selection
// from element data, asks for each command in declaration order whether it is enabled for
// that selection, runs it, shows what its procedures reported, and shuts down.
// Usage: nyx_example_host COMMAND_FILE PLUGIN_FOLDER
#include <cstdio>
#include <string>

#include "engine/NYXUICommandEngine.h"
#include "host/ErrorReport.h"
#include "host/HostRuntime.h"
#include "host/HostSettings.h"
#include "host/NYXException.h"
#include "host/SelectedElements.h"
#include "platform/TextConvert.h"

namespace {

// Asks whether `command` is enabled for `selection`, runs it for that selection, and prints
// its status, its result text and the error records that its procedures filed.
void CheckAndRun(CNYXUICommandEngine& engine, const std::string& command, const CUIElementList& selection)
{
    int enabled = 0;
    engine.CheckEnable(command, selection, enabled);
    const CNYXUICommandEngine::RunResult run = engine.Run(command, nullptr, selection);
    std::printf("%s: enabled=%d status=0x%08x text=\"%ls\"\n", command.c_str(), enabled,
                static_cast<unsigned>(run.status), run.resultText.c_str());
    for (const NyxErrorRecordInfo& record : run.errorRecords)
        std::printf("  error record 0x%08x at %ls: %ls\n", static_cast<unsigned>(record.code), record.location.c_str(),
                    record.parameters.empty() ? L"" : record.parameters[0].c_str());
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
        const HRESULT added = engine.AddCommandFile(argv[1]);
        if (FAILED(added)) throw CNYXException(added, L"the command file was not merged");

        CUIElementList people;  // one element per person, each owning its related data
        for (const char* json : {R"({"Person":{"Name":"Ada"}})", R"({"Person":{"Name":"Alan"}})"}) {
            CComPtr<IQvNYXUIElement> person;
            const HRESULT made = NyxCreateUIElementFromJson(json, person);
            if (FAILED(made)) throw CNYXException(made, L"no element for the person");
            people.emplace_back(person);
        }
        // The commands as a menu lists them: in the order the file declares them.
        for (const CNYXUICommandEngine::CommandEntry& command : engine.GetCommandsInDeclarationOrder())
            CheckAndRun(engine, command.utf8Name, people);
        CheckAndRun(engine, "NoSuchCommand", people);
        CUIJsonDataSet().CreateFrom(L"{\"Person\":");  // not JSON: raises CNYXException
    } catch (const CNYXException& error) {
        std::printf("CNYXException 0x%08x: %ls\n", static_cast<unsigned>(error.GetCode()), error.GetMessage().c_str());
        exitCode = error.GetCode() == NYX_E_JSON_SYNTAX ? 0 : 1;
    }
    // The engine and every COM object are gone before COM is shut down on the thread.
    CoUninitialize();
    return exitCode;
}
