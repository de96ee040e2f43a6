// Fuzzes running commands: an arbitrary command file, element data and batch data sets go
// through RunCommand, the executor's JSON Execute and BatchExecute, against the example
// plugins (the native library NYXDrawProcs and the automation class NYXDraw.Shapes).
//
// Input: the command file, then a NUL byte, then the related data of the first selected
// element (also the JSON input of Execute), then a NUL byte, then a JSON array of data sets.
// A missing part is empty. Command files decide which functions run and with which
// signature, so only procedures that name an example function of the form that the path
// calls are run; everything else the input asks for is refused by the fuzzer, not fuzzed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/AutoClean.h"
#include "engine/NYXUICommandEngine.h"
#include "execution/NYXUIProcedureExecutor.h"
#include "host/HostInterfaces.h"
#include "host/HostRuntime.h"
#include "host/HostSettings.h"
#include "host/NYXException.h"
#include "host/ProcedureBody.h"
#include "platform/ComRuntime.h"
#include "platform/ScopedVariant.h"
#include "platform/TextConvert.h"
#include "FuzzInputFile.h"

namespace {

// How a procedure body is called: the command form (element, parameter), the JSON form
// (input, output) or the batch form (data sets).
enum class CallForm { Command, Json, Batch };

const std::wstring kLibrary = L"NYXDrawProcs";
const std::wstring kAutomationClass = L"NYXDraw.Shapes";

bool IsExampleFunction(const std::wstring& name, CallForm form)
{
    static const std::set<std::wstring> command = {
        L"MoveShapes", L"RecolourShapes", L"GroupShapes", L"UngroupShapes", L"SetLocked",        L"AlignLeft",
        L"SnapToGrid", L"SendBackward",   L"SetTextStyle", L"StopIfEmpty",  L"DescribeSelection"};
    switch (form) {
    case CallForm::Command: return command.count(name) != 0;
    case CallForm::Json: return name == L"ShapeBounds";
    case CallForm::Batch: return name == L"NormalizeColours";
    }
    return false;
}

// Whether running `body` in `form` calls only example code with the signature it has.
bool RunsOnlyExampleCode(const CProcedureBody& body, CallForm form)
{
    switch (body.GetInternalBodyType()) {
    case PROCEDURE_BODY_DLL:
        return body.GetBodyName() == kLibrary && IsExampleFunction(body.GetProcedureName(), form);
    case PROCEDURE_BODY_COM:
        // Batch execution runs nothing but native bodies; the other paths run automation
        // bodies through the command path.
        return form == CallForm::Batch || body.GetBodyName() == kAutomationClass;
    case PROCEDURE_BODY_NONE:
        return true;
    }
    return false;
}

std::shared_ptr<CJsonObject> Parsed(const std::string& utf8)
{
    auto object = std::make_shared<CJsonObject>();
    try {
        object->CreateFrom(Utf8ToWide(utf8));
    } catch (const CNYXException&) {
        return nullptr;
    }
    return object;
}

CComPtr<IQvNYXUIElement> Element(const std::shared_ptr<CJsonObject>& data)
{
    CComPtr<IQvNYXUIElement> element;
    if (FAILED(element.CoCreateInstance(CLSID_QvNYXUIElement))) return element;
    if (data) {
        std::shared_ptr<CJsonObject> shared = data;
        element->put_relateddata_ptr(&shared);
    }
    return element;
}

CComPtr<IQvCmdParameter> Parameter(const std::wstring& name, const std::vector<CComPtr<IQvNYXUIElement>>& elements)
{
    CComPtr<IQvCmdParameter> parameter;
    if (FAILED(parameter.CoCreateInstance(CLSID_QvCmdParameter))) return parameter;
    CComBSTR commandName(name);
    parameter->put_commandName(commandName);
    CComPtr<IQvObjectList> list;
    if (FAILED(list.CoCreateInstance(CLSID_QvObjectList))) return parameter;
    for (const CComPtr<IQvNYXUIElement>& element : elements)
        if (element) list->add_item(element);
    CScopedVariant selected;
    if (SUCCEEDED(list->store(&selected))) parameter->put_varUIElements(selected.get());
    return parameter;
}

std::list<std::shared_ptr<CUIJsonDataSet>> DataSets(const std::string& utf8)
{
    std::list<std::shared_ptr<CUIJsonDataSet>> sets;
    const std::shared_ptr<CJsonObject> array = Parsed(utf8);
    if (!array || !array->GetValue() || !array->GetValue()->IsArray()) return sets;
    for (JsonValue& item : array->GetValue()->GetArray()) {
        auto set = std::make_shared<CUIJsonDataSet>();
        try {
            set->CreateFrom(CJsonObject(array->Share(), &item).ToJson());
        } catch (const CNYXException&) {
            continue;
        }
        sets.push_back(set);
    }
    return sets;
}

bool Setup()
{
    CHostSettings::SetPluginPaths({Utf8ToWide(NYX_FUZZ_PLUGIN_DIR)});
    if (FAILED(NyxHostStartup())) return false;
    if (FAILED(NyxLoadClassRegistrationFile(Utf8ToWide(NYX_FUZZ_CLASSES_FILE)))) return false;
    return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

// At most this many commands of one input are run, so that one input stays fast.
constexpr std::size_t kMaxCommands = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = Setup();
    if (!ready) return 0;

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (int i = 0; i < 2; ++i) {
        const std::size_t nul = input.find('\0', start);
        if (nul == std::string::npos) break;
        parts.push_back(input.substr(start, nul - start));
        start = nul + 1;
    }
    parts.push_back(input.substr(start));
    parts.resize(3);

    {
        CNYXUICommandEngine engine;
        {
            const CFuzzInputFile file(parts[0].data(), parts[0].size());
            if (!file.Ok()) return 0;
            engine.AddCommandFile(file.Path());
        }
        const CNYXUICommands* registry = engine.GetRegistry();
        if (!registry) return 0;

        std::size_t run = 0;
        for (const std::wstring& name : registry->GetCommandNames()) {
            if (run++ == kMaxCommands) break;
            std::list<CProcedureBody*> bodies;
            CListAutoClean<CProcedureBody> guard(&bodies);
            try {
                registry->GetExecutionProcedureBodies(name, bodies);
            } catch (const CNYXException&) {
                continue;
            }

            bool commandSafe = true;
            for (const CProcedureBody* body : bodies) commandSafe = commandSafe && RunsOnlyExampleCode(*body, CallForm::Command);
            if (commandSafe) {
                const std::vector<CComPtr<IQvNYXUIElement>> elements = {Element(Parsed(parts[1])), Element(nullptr)};
                CComPtr<IQvCmdParameter> parameter = Parameter(name, elements);
                try {
                    engine.RunCommand(CString(name), elements.front(), parameter);
                } catch (const CNYXException&) {
                    // A malformed "Procedures" passes to the host by design.
                }
            }

            CNYXUIProcedureExecutor executor;
            for (CProcedureBody* body : bodies) {
                if (RunsOnlyExampleCode(*body, CallForm::Json)) {
                    std::shared_ptr<CJsonObject> in = Parsed(parts[1]);
                    if (!in) in = std::make_shared<CJsonObject>();
                    auto out = std::make_shared<CJsonObject>();
                    executor.Execute(body, in, out);
                }
                if (RunsOnlyExampleCode(*body, CallForm::Batch)) {
                    std::list<std::shared_ptr<CUIJsonDataSet>> sets = DataSets(parts[2]);
                    executor.BatchExecute(body, sets);
                }
            }
        }
    }
    return 0;
}
