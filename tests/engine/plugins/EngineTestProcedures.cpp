// Native procedures that the engine tests run through real commands: each one records its call
// in the command-parameter object's result text, so a test reads back which bodies ran, in
// which order, with which element and bound parameter.
//
// A record is "<Tag>" (the "Tag" of the body that is running, from the host's parameter
// cache; "?" when no body is current), then "@<name>" when an element with a name was passed,
// then "=<Mark>" when the element's related data carries "ExtParameter" with a "Mark" text,
// then ";".
#include <memory>
#include <string>
#include <vector>

#include "host/CommandParamCache.h"
#include "host/ErrorReport.h"
#include "host/HostInterfaces.h"
#include "host/SelectedElements.h"
#include "platform/Bstr.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

// The status that FailAfterRecord returns: a procedure's own code, passed on unchanged.
constexpr HRESULT kProcedureFailure = MakeHResult(0x8004F001u);

std::wstring ExtParameterMark(IQvNYXUIElement* element)
{
    std::weak_ptr<CUIJsonDataSet>* related = nullptr;
    if (FAILED(element->get_relateddata_ptr(&related)) || !related) return std::wstring();
    std::shared_ptr<CUIJsonDataSet> data = related->lock();
    if (!data || !data->IsObject()) return std::wstring();
    JsonValue* ext = CJsonObject::FindMember(*data->GetValue(), "ExtParameter");
    if (!ext) return std::wstring();
    JsonValue* mark = CJsonObject::FindMember(*ext, "Mark");
    if (!mark || !mark->IsString()) return std::wstring();
    return Utf8ToWide(std::string(mark->GetString(), mark->GetStringLength()));
}

HRESULT Record(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    if (!parameter) return E_POINTER;
    std::wstring entry = L"?";
    if (CProcedureBody* body = CCommandParamCache::GetCurrentBody()) entry = body->GetPropertyStringValue(L"Tag").second;
    if (element) {
        CComBSTR name;
        if (SUCCEEDED(element->get_name(&name)) && !name.IsEmpty()) entry += L"@" + name.ToWString();
        const std::wstring mark = ExtParameterMark(element);
        if (!mark.empty()) entry += L"=" + mark;
    }
    entry += L";";

    CComBSTR text;
    HRESULT hr = parameter->get_resultText(&text);
    if (FAILED(hr)) return hr;
    CComBSTR updated(text.ToWString() + entry);
    return parameter->put_resultText(updated);
}

}  // namespace

extern "C" {

// Records the call and succeeds.
__attribute__((visibility("default"))) HRESULT RecordBody(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    return Record(element, parameter);
}

// Records the call and fails with kProcedureFailure.
__attribute__((visibility("default"))) HRESULT FailAfterRecord(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    const HRESULT hr = Record(element, parameter);
    return FAILED(hr) ? hr : kProcedureFailure;
}

// Records the call and asks the running command to stop (execution result 3).
__attribute__((visibility("default"))) HRESULT StopAfterRecord(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    const HRESULT hr = Record(element, parameter);
    if (FAILED(hr)) return hr;
    return parameter->put_executionResult(NYX_EXECUTION_RESULT_STOP);
}

// Writes "<count> selected, parent <name>" as the result text (the size of the parameter's
// selection and the name of its parent element, "-" for none), sets the execution result to
// 7, files one error record naming the first selected element's "Name" and fails with
// kProcedureFailure.
__attribute__((visibility("default"))) HRESULT DescribeAndReport(IQvNYXUIElement* /*element*/,
                                                                 IQvCmdParameter* parameter)
{
    if (!parameter) return E_POINTER;
    std::vector<CComPtr<IQvNYXUIElement>> selected;
    HRESULT hr = NyxGetSelectedElements(parameter, selected);
    if (FAILED(hr)) return hr;
    CComPtr<IQvNYXUIElement> parent;
    hr = parameter->get_parentElement(&parent);
    if (FAILED(hr)) return hr;
    std::wstring parentName = L"-";
    CComBSTR name;
    if (parent && SUCCEEDED(parent->get_name(&name)) && !name.IsEmpty()) parentName = name.ToWString();
    hr = parameter->put_resultText(
        CComBSTR(std::to_wstring(selected.size()) + L" selected, parent " + parentName));
    if (FAILED(hr)) return hr;
    hr = parameter->put_executionResult(7);
    if (FAILED(hr)) return hr;
    std::wstring first;
    if (!selected.empty())
        if (std::shared_ptr<CUIJsonDataSet> data = NyxGetRelatedData(selected.front()))
            first = data->GetPathStringValue(L"Name").second;
    return NyxReportError(kProcedureFailure, L"cannot describe " + first);
}

}  // extern "C"
