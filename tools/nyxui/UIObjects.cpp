// CUIObjects: the host's UI elements and command parameters for nyxui.
#include "tools/nyxui/UIObjects.h"

#include "host/SelectedElements.h"
#include "platform/Bstr.h"

HRESULT CUIObjects::CreateElement(const std::shared_ptr<CJsonObject>& data, CComPtr<IQvNYXUIElement>& element)
{
    return NyxCreateUIElement(data, element);
}

// The parameter is built in a local and handed over only after every setter has succeeded, so a
// failure returns its HRESULT and leaves the caller's `parameter` as it was.
HRESULT CUIObjects::CreateParameter(const std::wstring& name, const UIElementRefs& elements, IQvNYXUIElement* parent,
                                    CComPtr<IQvCmdParameter>& parameter)
{
    CComPtr<IQvCmdParameter> created;
    HRESULT hr = NyxCreateCmdParameter(name, created);
    if (FAILED(hr)) return hr;
    // A null parent is allowed: the setter is skipped and the call can still succeed.
    if (parent) {
        hr = created->put_parentElement(parent);
        if (FAILED(hr)) return hr;
    }
    // Without elements the parameter keeps the host's own "no selection".
    if (!elements.empty()) {
        hr = NyxSetSelectedElements(created, elements);
        if (FAILED(hr)) return hr;
    }
    parameter = std::move(created);
    return S_OK;
}

// A null parameter, a failed read and an empty text all give an empty string, so callers cannot
// tell them apart.
std::wstring CUIObjects::GetResultText(IQvCmdParameter* parameter)
{
    if (!parameter) return std::wstring();
    CComBSTR text;
    if (FAILED(parameter->get_resultText(&text))) return std::wstring();
    return text.ToWString();
}
