// Fuzzes enable checks: an arbitrary command file, then CheckEnable of every command over
// two selected elements (one with related data, one without) and a parent.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "engine/NYXUICommandEngine.h"
#include "host/HostInterfaces.h"
#include "host/NYXException.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"
#include "FuzzInputFile.h"

namespace {

// Feeds the fuzzed bytes to an engine as a command file and runs an enable check for each command
// name in its registry, against the same fixed elements every time, so that only the command file
// varies between inputs. The elements are built here: null `dataJson` gives one without related
// data, and a failed creation gives an empty pointer.
CComPtr<IQvNYXUIElement> Element(const wchar_t* dataJson)
{
    CComPtr<IQvNYXUIElement> element;
    if (FAILED(element.CoCreateInstance(CLSID_QvNYXUIElement))) return element;
    if (dataJson) {
        auto data = std::make_shared<CJsonObject>();
        data->CreateFrom(dataJson);
        element->put_relateddata_ptr(&data);
    }
    return element;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Runs once per process, on the first input; if it fails, that input and all later ones return
    // without testing anything.
    static const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (!initialised) return 0;

    const CFuzzInputFile file(data, size);
    if (!file.Ok()) return 0;
    {
        // The inner block destroys the engine and the elements before `file` goes out of scope and
        // deletes the command file.
        CNYXUICommandEngine engine;
        engine.AddCommandFile(file.Path());
        std::list<CAdapt<CComPtr<IQvNYXUIElement>>> elements;
        elements.emplace_back(Element(L"{\"Shape\": {\"Type\": \"Rectangle\", \"Locked\": \"no\", \"Z\": \"10\"}}"));
        elements.emplace_back(Element(nullptr));
        CComPtr<IQvNYXUIElement> parent = Element(L"{\"Layer\": {\"Locked\": \"yes\"}}");
        if (const CNYXUICommands* registry = engine.GetRegistry()) {
            for (const std::wstring& name : registry->GetCommandNames()) {
                // Reset for each command, so no check starts from the previous command's answer.
                int result = -1;
                try {
                    engine.CheckEnable(CString(name), parent, elements, result);
                } catch (const CNYXException&) {
                    // A malformed "EnableItems" passes to the host by design.
                }
            }
        }
    }
    return 0;
}
