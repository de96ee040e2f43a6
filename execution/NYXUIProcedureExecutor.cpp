// CNYXUIProcedureExecutor: the command path (read the selected elements, bind the body's
// "Parameter" to them, run the procedure, remove the binding) and parameter binding.
//
// Invariant: the executor holds no state and takes no lasting reference; every COM pointer
// and VARIANT of a run lives in an RAII owner local to the call, so it is released on every
// return and when an exception leaves the run.
#include "execution/NYXUIProcedureExecutor.h"

#include <memory>
#include <string_view>

#include "execution/ArrHelper.h"
#include "execution/ExecuteGuard.h"
#include "execution/ParameterJson.h"
#include "host/NYXException.h"
#include "host/SelectedElements.h"
#include "module/ModuleEntry.h"
#include "platform/ScopedVariant.h"
#include "platform/StatusCodes.h"

namespace {

const wchar_t kParameterMember[] = L"Parameter";
const wchar_t kExtParameterMember[] = L"ExtParameter";
const wchar_t kIgnoreDeleteParameterMember[] = L"IgnoreDeleteParameter";

// Whether `object` has the member `utf8Name` (by the member lookup rule), read without
// converting the name: most runs have none of these members, and then build no text.
bool HasMember(const CJsonObject& object, std::string_view utf8Name) noexcept
{
    const JsonValue* value = object.GetValue();
    return value && CJsonObject::FindMemberUtf8(*value, utf8Name);
}

}  // namespace

CNYXUIProcedureExecutor::CNYXUIProcedureExecutor() = default;

CNYXUIProcedureExecutor::CNYXUIProcedureExecutor(const CNYXUIProcedureExecutor& /*other*/) : CProcedureExecutor() {}

CNYXUIProcedureExecutor& CNYXUIProcedureExecutor::operator=(const CNYXUIProcedureExecutor& /*other*/) { return *this; }

CNYXUIProcedureExecutor::~CNYXUIProcedureExecutor() = default;

HRESULT CNYXUIProcedureExecutor::Execute(CProcedureBody* body, IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    CLog& log = NYXGetModuleLog();
    if (!body) {
        log.Print(2, L"---- CNYXUIProcedureExecutor::Execute at pBody == nullptr<hr=0x%x>.\n", E_INVALIDARG);
        return E_INVALIDARG;
    }
    if (!parameter) {
        log.Print(2, L"---- CNYXUIProcedureExecutor::Execute at pParameter == nullptr<hr=0x%x>.\n", E_INVALIDARG);
        return E_INVALIDARG;
    }

    return GuardExecute(body, [&]() -> HRESULT {
        UIElementList elements;
        HRESULT hr = ReadSelectedElements(parameter, elements);
        if (FAILED(hr)) return hr;
        BindParameter(body, elements);
        hr = RunProcedure(body, element, parameter);
        if (FAILED(hr)) return hr;
        return RemoveBindings(elements);
    });
}

HRESULT CNYXUIProcedureExecutor::ReadSelectedElements(IQvCmdParameter* parameter, UIElementList& elements)
{
    CLog& log = NYXGetModuleLog();
    CScopedVariant selected;
    HRESULT hr = parameter->get_varUIElements(&selected);
    if (FAILED(hr)) {
        log.Print(2, L"---- CNYXUIProcedureExecutor::Execute at pParameter->get_varUIElements<hr=0x%x>.\n", hr);
        return hr;
    }
    hr = CArrHelper::Var2List(elements, selected.get());
    if (FAILED(hr)) {
        log.Print(2, L"---- CNYXUIProcedureExecutor::Execute at CArrHelper::Var2List<hr=0x%x>.\n", hr);
        return hr;
    }
    return S_OK;
}

void CNYXUIProcedureExecutor::BindParameter(CProcedureBody* body, const UIElementList& elements)
{
    // A binding that fails for one element is reported and the run goes on without it.
    for (const CComPtr<IQvNYXUIElement>& selectedElement : elements) {
        const HRESULT hr = ParseParameter(body, selectedElement.p);
        if (FAILED(hr))
            NYXGetModuleLog().Print(2, L"---- CNYXUIProcedureExecutor::Execute at ParseParameter<hr=0x%x>.\n", hr);
    }
}

HRESULT CNYXUIProcedureExecutor::RunProcedure(CProcedureBody* body, IQvNYXUIElement* element,
                                              IQvCmdParameter* parameter)
{
    // The procedure gets the element the host passed with the command, not a selected one.
    HRESULT hr = S_OK;
    switch (body->GetInternalBodyType()) {
    case PROCEDURE_BODY_DLL:
        hr = ExecuteDll(body, element, parameter);
        if (FAILED(hr)) NYXGetModuleLog().Print(2, L"---- CNYXUIProcedureExecutor::Execute at ExecuteDll<hr=0x%x>.\n", hr);
        return hr;
    case PROCEDURE_BODY_COM:
        hr = ExecuteCom(body, element, parameter);
        if (FAILED(hr)) NYXGetModuleLog().Print(2, L"---- CNYXUIProcedureExecutor::Execute at ExecuteCom<hr=0x%x>.\n", hr);
        return hr;
    case PROCEDURE_BODY_NONE:
        return S_OK;  // an unknown type runs nothing and succeeds
    }
    return S_OK;
}

HRESULT CNYXUIProcedureExecutor::RemoveBindings(const UIElementList& elements)
{
    if (elements.empty()) return S_OK;
    CLog& log = NYXGetModuleLog();

    // Only the first selected element decides whether the bound parameters stay.
    {
        std::shared_ptr<CUIJsonDataSet> firstData;
        HRESULT hr = NyxLockRelatedData(static_cast<const CComPtr<IQvNYXUIElement>&>(elements.front()).p, firstData);
        if (FAILED(hr)) {
            log.Print(2, L"---- CNYXUIProcedureExecutor::ParseParameter at pElement->get_relateddata_ptr <hr=0x%x>.\n",
                      hr);
            return hr;
        }
        if (firstData && HasMember(*firstData, "IgnoreDeleteParameter") &&
            firstData->GetPropertyBoolValue(kIgnoreDeleteParameterMember).first) {
            firstData->RemoveMember(kIgnoreDeleteParameterMember);
            return S_OK;
        }
    }

    for (const CComPtr<IQvNYXUIElement>& selectedElement : elements) {
        const HRESULT hr = RemoveParameter(selectedElement.p);
        if (FAILED(hr)) {
            log.Print(2, L"---- CNYXUIProcedureExecutor::Execute at RemoveParameter<hr=0x%x>.\n", hr);
            return hr;
        }
    }
    return S_OK;
}

HRESULT CNYXUIProcedureExecutor::ParseParameter(CProcedureBody* body, IQvNYXUIElement* element)
{
    if (!body || !element) return E_INVALIDARG;
    if (!HasMember(*body, "Parameter")) return S_OK;

    try {
        std::unique_ptr<CJsonObject> copy(CopyPropertyObject(*body, kParameterMember));

        std::shared_ptr<CUIJsonDataSet> data;
        HRESULT hr = NyxLockRelatedData(element, data);
        if (FAILED(hr)) {
            NYXGetModuleLog().Print(
                2, L"---- CNYXUIProcedureExecutor::ParseParameter at pElement->get_relateddata_ptr <hr=0x%x>.\n", hr);
            return hr;
        }
        if (!data) return S_OK;

        SetPropertyObjectValue(kExtParameterMember, *data, *copy);
        return S_OK;
    } catch (const CNYXException& e) {
        NYXGetModuleLog().Print(2, L"---- CNYXUIProcedureExecutor::ParseParameter at CNYXExcetpion <exception code=0x%x>.\n",
                                e.GetCode());
        return e.GetCode();
    }
}

HRESULT CNYXUIProcedureExecutor::RemoveParameter(IQvNYXUIElement* element)
{
    if (!element) return E_INVALIDARG;
    std::shared_ptr<CUIJsonDataSet> data;
    // Related data that cannot be reached has nothing to remove, so its status changes nothing.
    (void)NyxLockRelatedData(element, data);
    if (data && HasMember(*data, "ExtParameter")) data->RemoveMember(kExtParameterMember);
    return S_OK;
}
