// JSON and batch execution: one procedure body run outside a command, on a JSON input and
// output object or over a list of data sets.
//
// Invariant: a body that is not native (PROCEDURE_BODY_DLL) runs through the command path on
// a UI element and a command parameter created for the call; both live in RAII owners and are
// released, with the VARIANT of the selection, before the call returns. The input object is
// shared with the created element, not copied.
#include <memory>
#include <new>

#include "execution/ArrHelper.h"
#include "execution/ExecuteGuard.h"
#include "execution/NYXUIProcedureExecutor.h"
#include "host/StringHelper.h"
#include "module/ModuleEntry.h"
#include "platform/ComPtr.h"
#include "platform/ScopedVariant.h"

namespace {

// Reads one output text through `read`, which is handed the address of a BSTR that holds
// the current text. A text the callee stores replaces `text`; the preset one stays owned
// here, as the callee of an out argument neither reads nor frees it.
template <class Read>
HRESULT ReadOutputText(CComBSTR& text, Read&& read)
{
    BSTR value = text.m_str;
    HRESULT hr = read(&value);
    if (value != text.m_str) text.Attach(value);
    return hr;
}

bool IsEmptyText(const CComBSTR& text) { return CStringHelper::BSTRCompare(text.m_str, L"", 0) == 0; }

// A new UI element whose related data is `input` itself, marked so that the command path
// keeps the parameter it binds there.
HRESULT MakeInputElement(std::shared_ptr<CJsonObject>& input, CComPtr<IQvNYXUIElement>& element)
{
    HRESULT hr = element.CoCreateInstance(CLSID_QvNYXUIElement, nullptr, CLSCTX_ALL);
    if (FAILED(hr)) {
        NYXGetModuleLog().Print(
            1, L"---- CNYXUIProcedureExecutor::Execute failed at spUnknown.CoCreateInstance hr=<0x%x>\n", hr);
        return hr;
    }
    input->SetBoolValue(L"IgnoreDeleteParameter", true);
    return element->put_relateddata_ptr(&input);
}

// A new command parameter that selects `element` alone.
HRESULT MakeSelectingParameter(IQvNYXUIElement* element, CComPtr<IQvCmdParameter>& parameter)
{
    HRESULT hr = parameter.CoCreateInstance(CLSID_QvCmdParameter, nullptr, CLSCTX_ALL);
    if (FAILED(hr)) return hr;

    CScopedVariant selection;
    {
        UIElementList elements;
        elements.push_back(CComPtr<IQvNYXUIElement>(element));
        hr = CArrHelper::List2Var(elements, selection.get());
        if (FAILED(hr)) return hr;
    }
    hr = parameter->put_varUIElements(selection.get());
    if (FAILED(hr)) {
        NYXGetModuleLog().Print(
            1, L"---- CNYXUIProcedureExecutor::Execute failed at spParam->put_varUIElements hr=<0x%x>\n", hr);
        return hr;
    }
    return S_OK;
}

// Replaces `output` with the first non-empty text of the parameter's result text, the
// element's output text and the element's text, parsed as JSON; all three empty leave it.
HRESULT ReadOutput(IQvCmdParameter* parameter, IQvNYXUIElement* element, CJsonObject& output)
{
    BSTR empty = SysAllocString(L"");
    if (!empty) throw std::bad_alloc();
    CComBSTR text;
    text.Attach(empty);

    HRESULT hr = ReadOutputText(text, [&](BSTR* value) { return parameter->get_resultText(value); });
    if (FAILED(hr)) return hr;
    if (IsEmptyText(text)) {
        hr = ReadOutputText(text, [&](BSTR* value) { return element->get_outputText(value); });
        if (FAILED(hr)) return hr;
        if (IsEmptyText(text)) {
            hr = ReadOutputText(text, [&](BSTR* value) { return element->get_text(value); });
            if (FAILED(hr)) return hr;
        }
    }
    if (!IsEmptyText(text)) output.CreateFrom(CStringHelper::CComBSTR2WString(text));
    return S_OK;
}

}  // namespace

HRESULT CNYXUIProcedureExecutor::Execute(CProcedureBody* body, std::shared_ptr<CJsonObject>& input,
                                         std::shared_ptr<CJsonObject>& output)
{
    if (!body) return E_INVALIDARG;

    return GuardExecute(body, [&]() -> HRESULT {
        switch (body->GetInternalBodyType()) {
        case PROCEDURE_BODY_DLL: {
            // The base executor gets an independent copy, so nothing it does reaches the body.
            auto copy = std::make_shared<CProcedureBody>();
            copy->CreateFrom(body->ToJson());
            return CProcedureExecutor::Execute(copy, input, output);
        }
        case PROCEDURE_BODY_COM:
        case PROCEDURE_BODY_NONE:
            break;  // the command path, which runs what it runs for a command
        }
        // The command path reads and writes the input object as the element's related data.
        if (!input) return E_INVALIDARG;

        CComPtr<IQvNYXUIElement> element;
        HRESULT hr = MakeInputElement(input, element);
        if (FAILED(hr)) return hr;
        CComPtr<IQvCmdParameter> parameter;
        hr = MakeSelectingParameter(element.p, parameter);
        if (FAILED(hr)) return hr;

        hr = Execute(body, static_cast<IQvNYXUIElement*>(nullptr), parameter.p);
        if (FAILED(hr)) {
            NYXGetModuleLog().Print(1, L"---- CNYXUIProcedureExecutor::Execute failed at Execute hr=<0x%x>\n", hr);
            return hr;
        }
        return output ? ReadOutput(parameter.p, element.p, *output) : S_OK;
    });
}

HRESULT CNYXUIProcedureExecutor::BatchExecute(CProcedureBody* body, std::list<std::shared_ptr<CUIJsonDataSet>>& dataSets)
{
    if (!body) return E_INVALIDARG;
    try {
        switch (body->GetInternalBodyType()) {
        case PROCEDURE_BODY_DLL: return BatchExecuteDll(body, dataSets);
        case PROCEDURE_BODY_COM:
        case PROCEDURE_BODY_NONE: return S_OK;  // only native libraries have a batch form
        }
        return S_OK;
    } catch (const CNYXException& e) {
        NYXGetModuleLog().Print(1, L"---- CNYXUIProcedureExecutor::BatchExecute failed at exception code=<0x%x>\n",
                                e.GetCode());
    } catch (...) {
        NYXGetModuleLog().Print(1, L"---- CNYXUIProcedureExecutor::BatchExecute throw an unknown exception \n");
    }
    return E_FAIL;
}
