// CUIObjects: the host's UI elements and command parameters for nyxui.
#include "tools/nyxui/UIObjects.h"

#include "platform/Bstr.h"
#include "platform/ScopedVariant.h"

HRESULT CUIObjects::CreateElement(const std::shared_ptr<CJsonObject>& data, CComPtr<IQvNYXUIElement>& element)
{
    CComPtr<IQvNYXUIElement> created;
    HRESULT hr = created.CoCreateInstance(CLSID_QvNYXUIElement);
    if (FAILED(hr)) return hr;
    if (data) {
        std::shared_ptr<CJsonObject> shared = data;
        hr = created->put_relateddata_ptr(&shared);
        if (FAILED(hr)) return hr;
    }
    element.Attach(created.Detach());
    return S_OK;
}

HRESULT CUIObjects::CreateParameter(const std::wstring& name, const UIElementRefs& elements, IQvNYXUIElement* parent,
                                    CComPtr<IQvCmdParameter>& parameter)
{
    CComPtr<IQvCmdParameter> created;
    HRESULT hr = created.CoCreateInstance(CLSID_QvCmdParameter);
    if (FAILED(hr)) return hr;
    CComBSTR commandName(name);
    hr = created->put_commandName(commandName);
    if (FAILED(hr)) return hr;
    if (parent) {
        hr = created->put_parentElement(parent);
        if (FAILED(hr)) return hr;
    }
    if (!elements.empty()) {
        CComPtr<IQvObjectList> list;
        hr = list.CoCreateInstance(CLSID_QvObjectList);
        if (FAILED(hr)) return hr;
        for (const CComPtr<IQvNYXUIElement>& element : elements) {
            hr = list->add_item(element);
            if (FAILED(hr)) return hr;
        }
        CScopedVariant selected;
        hr = list->store(&selected);
        if (FAILED(hr)) return hr;
        // The parameter takes its own copy; the VARIANT stays ours to clear.
        hr = created->put_varUIElements(selected.get());
        if (FAILED(hr)) return hr;
    }
    parameter.Attach(created.Detach());
    return S_OK;
}

std::wstring CUIObjects::GetResultText(IQvCmdParameter* parameter)
{
    if (!parameter) return std::wstring();
    CComBSTR text;
    if (FAILED(parameter->get_resultText(&text))) return std::wstring();
    return text.ToWString();
}
