// The example host's procedure library: greets the selected people, and files an error
// record for a person without an age.
#include <string>
#include <vector>

#include "host/ErrorReport.h"
#include "host/SdkVersion.h"
#include "host/SelectedElements.h"
#include "platform/Bstr.h"

#define GREETING_EXPORT extern "C" __attribute__((visibility("default")))

NYX_DECLARE_PLUGIN_SDK_VERSION();

// Result text "<Greeting>, <Name>! ..." for every selected person; "Greeting" comes from the
// body's "Parameter", which the executor binds into each element's data as "ExtParameter".
GREETING_EXPORT HRESULT Greet(IQvNYXUIElement* /*element*/, IQvCmdParameter* parameter)
{
    std::vector<CComPtr<IQvNYXUIElement>> selected;
    const HRESULT hr = NyxGetSelectedElements(parameter, selected);
    if (FAILED(hr)) return hr;
    std::wstring text;
    for (const CComPtr<IQvNYXUIElement>& element : selected) {
        if (std::shared_ptr<CUIJsonDataSet> data = NyxGetRelatedData(element)) {
            if (!text.empty()) text += L" ";
            text += data->GetPathStringValue(L"ExtParameter.Greeting").second + L", " +
                    data->GetPathStringValue(L"Person.Name").second + L"!";
        }
    }
    CComBSTR result(text);
    return parameter->put_resultText(result);
}

// Fails, with an error record the host can show, when a selected person has no "Person.Age".
GREETING_EXPORT HRESULT CheckAge(IQvNYXUIElement* /*element*/, IQvCmdParameter* parameter)
{
    std::vector<CComPtr<IQvNYXUIElement>> selected;
    const HRESULT hr = NyxGetSelectedElements(parameter, selected);
    if (FAILED(hr)) return hr;
    for (const CComPtr<IQvNYXUIElement>& element : selected) {
        std::shared_ptr<CUIJsonDataSet> data = NyxGetRelatedData(element);
        if (data && !data->FindPath(L"Person.Age"))
            return NyxReportError(E_INVALIDARG, data->GetPathStringValue(L"Person.Name").second + L" has no age");
    }
    return S_OK;
}
