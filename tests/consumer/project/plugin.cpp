// A plugin in miniature, built against the installed SDK with every warning an error: one
// native procedure and one automation class.
#include <vector>

#include "host/AutomationObject.h"
#include "host/SelectedElements.h"

// Succeeds only when the parameter yields at least one selected element: a failed lookup returns
// its own code, and an empty selection returns E_INVALIDARG. The number of elements is not handed
// back. The automation class forwards its Count method to this exported function, so both ways in
// give the same result.
extern "C" __attribute__((visibility("default"))) HRESULT CountSelection(IQvNYXUIElement* element,
                                                                         IQvCmdParameter* parameter)
{
    (void)element;
    std::vector<CComPtr<IQvNYXUIElement>> selected;
    const HRESULT hr = NyxGetSelectedElements(parameter, selected);
    if (FAILED(hr)) return hr;
    return selected.empty() ? E_INVALIDARG : S_OK;
}

class CConsumerShapes : public CNyxAutomationObject<CConsumerShapes> {
public:
    static constexpr CLSID kClassId =
        MakeGuid(0x1C2D3E4F, 0x5A6B, 0x4C7D, 0x8E, 0x9F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F);
    static constexpr const wchar_t* kProgId = L"Consumer.Shapes";
    static NyxAutomationMethodList<CConsumerShapes> Methods()
    {
        // Static, so that the table outlives the call whether the returned list copies it or
        // refers to it.
        static const NyxAutomationMethod<CConsumerShapes> methods[] = {
            {L"Count", &CConsumerShapes::Count},
        };
        return methods;
    }
    HRESULT Count(IQvNYXUIElement* element, IQvCmdParameter* parameter) { return CountSelection(element, parameter); }
};

NYX_AUTOMATION_SERVER(CConsumerShapes)
