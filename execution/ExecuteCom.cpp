// Automation procedures: methods of automation objects called through IDispatch.
//
// Invariant: nothing outlives a call. The automation object, the references held by the
// dispatch arguments, the exception record's texts and the error-record objects are all
// released before ExecuteCom returns, on every path.
#include <cstdint>
#include <cstring>
#include <string>

#include "execution/NYXUIProcedureExecutor.h"
#include "host/StringHelper.h"
#include "module/ModuleEntry.h"
#include "platform/CString.h"
#include "platform/ComError.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/Dispatch.h"
#include "platform/Guid.h"
#include "platform/Variant.h"

namespace {

// The name of this source file without its folders, for the location text of error records.
std::wstring SourceFileName()
{
    const char* path = __FILE__;
    const char* slash = std::strrchr(path, '/');
    return CStringHelper::ANSIToUnicode(slash ? slash + 1 : path);
}

// Whether a name holds a NUL character. The lookups take C strings and would see only the
// part before it, so such a name would resolve to another class or method than it names.
bool HasEmbeddedNul(const CString& text) noexcept { return text.str().find(L'\0') != std::wstring::npos; }

// Files an error record with the host's error service for a class name that cannot be
// resolved: code NYX_E_CLASS_UNRESOLVED, location "file:line" of the caller's `line`, and
// the class name as the only parameter text. Best effort: a failure of any step only means
// that less (or nothing) is filed, and it never changes the result of the caller.
void FileUnresolvedClass(const CString& className, int line) noexcept
{
    try {
        CComPtr<IQvErrorService> service;
        if (FAILED(service.CoCreateInstance(CLSID_QvErrorService, nullptr, CLSCTX_ALL))) return;
        CComPtr<IQvErrorRecord> record;
        if (FAILED(record.CoCreateInstance(CLSID_QvErrorRecord, nullptr, CLSCTX_ALL))) return;
        CComPtr<IQvTextList> texts;
        if (FAILED(texts.CoCreateInstance(CLSID_QvTextList, nullptr, CLSCTX_ALL))) return;

        record->put_code(NYX_E_CLASS_UNRESOLVED);
        CString location;
        location.Format(L"%s:%d", SourceFileName().c_str(), line);
        record->put_location(location.GetString());
        if (SUCCEEDED(texts->put_size(1))) texts->put_item(0, className.GetString());
        record->put_parameters(texts);
        service->add_record(record);
    } catch (...) {
        // Out of memory while formatting: the record is not filed, the result stays.
    }
}

// The dispatch arguments of one call, index 0 first as IDispatch stores them. Each slot
// is a VT_DISPATCH that holds one reference on its object (none for a null pointer),
// given back when the arguments are destroyed.
class DispatchArguments {
public:
    DispatchArguments(IDispatch* first, IDispatch* second, UINT count) noexcept : m_count(count)
    {
        IDispatch* objects[2] = {first, second};
        for (UINT i = 0; i < m_count; ++i) {
            VariantInit(&m_values[i]);
            m_values[i].vt = VT_DISPATCH;
            m_values[i].pdispVal = CComPtr<IDispatch>(objects[i]).Detach();
        }
        m_params.rgvarg = m_values;
        m_params.rgdispidNamedArgs = nullptr;
        m_params.cArgs = m_count;
        m_params.cNamedArgs = 0;
    }
    ~DispatchArguments()
    {
        for (UINT i = 0; i < m_count; ++i) VariantClear(&m_values[i]);
    }
    DispatchArguments(const DispatchArguments&) = delete;
    DispatchArguments& operator=(const DispatchArguments&) = delete;

    DISPPARAMS* Params() noexcept { return &m_params; }

private:
    VARIANTARG m_values[2];
    DISPPARAMS m_params;
    UINT m_count;
};

// An exception record cleared before the call, whose texts are freed afterwards (the
// callee allocates them).
struct ClearedExcepInfo {
    ClearedExcepInfo() noexcept { std::memset(&info, 0, sizeof info); }
    ~ClearedExcepInfo()
    {
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
    ClearedExcepInfo(const ClearedExcepInfo&) = delete;
    ClearedExcepInfo& operator=(const ClearedExcepInfo&) = delete;

    EXCEPINFO info;
};

// The status of a call whose Invoke failed with `invokeStatus`: the record's scode when it
// is negative; otherwise the status that COM's convention gives an application error code
// (FACILITY_ITF, 0x80040200 + wCode, at most 0x8004FFFF) when wCode is set; otherwise the
// failing status Invoke returned. Always a failure.
HRESULT FailedCallStatus(HRESULT invokeStatus, const EXCEPINFO& info) noexcept
{
    if (FAILED(info.scode)) return info.scode;
    if (info.wCode != 0) {
        constexpr std::uint32_t kFirstApplicationCode = 0x80040200u;
        constexpr std::uint32_t kLastApplicationCode = 0x8004FFFFu;
        const std::uint32_t code = kFirstApplicationCode + info.wCode;
        return MakeHResult(code < kLastApplicationCode ? code : kLastApplicationCode);
    }
    return invokeStatus;
}

// Creates the automation object of `clsid`, finds `methodName` and calls it with the
// arguments (`first` at index 0). Returns 0 when the method was called and succeeded; the
// creation's or the lookup's status, logged at level 2. A failed call is raised as
// _com_error with FailedCallStatus, for the caller's guard to log at level 1.
HRESULT CallAutomationMethod(REFCLSID clsid, const CString& methodName, IDispatch* first, IDispatch* second,
                             UINT argumentCount)
{
    CComPtr<IDispatch> dispatch;
    HRESULT hr = dispatch.CoCreateInstance(clsid, nullptr, CLSCTX_SERVER);
    if (FAILED(hr)) {
        NYXGetModuleLog().Print(2, L"---- CNYXUIProcedureExecutor::ExecuteCom at CoCreateInstance<hr=0x%x>.\n", hr);
        return hr;
    }

    DISPID dispid = DISPID_UNKNOWN;
    if (HasEmbeddedNul(methodName)) {
        hr = DISP_E_UNKNOWNNAME;
    } else {
        CComBSTR name;
        name.Attach(methodName.AllocSysString());
        LPOLESTR names[1] = {name.m_str};
        hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
    }
    if (FAILED(hr)) {
        NYXGetModuleLog().Print(2, L"---- CNYXUIProcedureExecutor::ExecuteCom at pDisp->GetIDsOfNames<hr=0x%x>.\n",
                                hr);
        return hr;
    }

    DispatchArguments arguments(first, second, argumentCount);
    ClearedExcepInfo exception;
    hr = dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, arguments.Params(), nullptr,
                          &exception.info, nullptr);
    if (FAILED(hr)) {
        if (exception.info.pfnDeferredFillIn) exception.info.pfnDeferredFillIn(&exception.info);
        throw _com_error(FailedCallStatus(hr, exception.info));
    }
    return S_OK;
}

HRESULT ReportComError(const _com_error& error, const CString& className, const CString& methodName) noexcept
{
    // Description() is empty text (no error information is attached), so it cannot throw.
    NYXGetModuleLog().Print(1, L"---- CNYXUIProcedureExecutor::ExecuteCom throw an _com_error<0x%x err=%s dll:%s func:%s>\n",
                            error.Error(), error.Description().c_str(), className.GetString(), methodName.GetString());
    return error.Error();
}

HRESULT ReportUnknownException(const CString& className, const CString& methodName) noexcept
{
    NYXGetModuleLog().Print(1, L"---- CNYXUIProcedureExecutor::ExecuteCom throw an unknown exception dll:%s func:%s\n",
                            className.GetString(), methodName.GetString());
    return E_FAIL;
}

// Where an unresolved class is filed from: one source line per overload and kind of name, so
// that a record's location tells which path filed it.
struct ResolvePlaces {
    int uuidLine;    // a name without "." that is no UUID text
    int progIdLine;  // a program identifier that does not resolve
    bool nameInLog;  // whether the program-identifier line names the class
};

// Resolves a body's class name: a name without "." is a UUID text, one with "." a program
// identifier. On failure logs the step at level 2, files the unresolved class under the
// place's line, and returns NYX_E_CLASS_UNRESOLVED.
HRESULT ResolveClass(const CString& className, const ResolvePlaces& places, CLSID& clsid)
{
    if (className.Find(L'.') < 0) {
        if (HasEmbeddedNul(className) || UuidFromStringW(className.GetString(), &clsid) != RPC_S_OK) {
            NYXGetModuleLog().Print(2, L"---- CNYXUIProcedureExecutor::ExecuteCom at UuidFromString.\n");
            FileUnresolvedClass(className, places.uuidLine);
            return NYX_E_CLASS_UNRESOLVED;
        }
        return S_OK;
    }
    const HRESULT hr = HasEmbeddedNul(className) ? CO_E_CLASSSTRING : AfxGetClassIDFromString(className.GetString(), &clsid);
    if (FAILED(hr)) {
        if (places.nameInLog)
            NYXGetModuleLog().Print(2, L"---- CNYXUIProcedureExecutor::ExecuteCom at AfxGetClassIDFromString<hr=0x%x, %s>.\n",
                                    hr, className.GetString());
        else
            NYXGetModuleLog().Print(2, L"---- CNYXUIProcedureExecutor::ExecuteCom at AfxGetClassIDFromString<hr=0x%x>.\n", hr);
        FileUnresolvedClass(className, places.progIdLine);
        return NYX_E_CLASS_UNRESOLVED;
    }
    return S_OK;
}

// Both ExecuteCom overloads: resolves the body's class and calls its method with `argumentCount`
// arguments (the parameter, and the element when there are two), turning every exception into
// a status with its log line.
HRESULT RunAutomationProcedure(CProcedureBody* body, IQvCmdParameter* parameter, IQvNYXUIElement* element,
                               UINT argumentCount, const ResolvePlaces& places)
{
    if (!body) {
        NYXGetModuleLog().Print(2, L"---- CNYXUIProcedureExecutor::ExecuteCom at pBody == nullptr<hr=0x%x>.\n",
                                E_INVALIDARG);
        return E_INVALIDARG;
    }
    const CString className = CStringHelper::String2CString(body->GetBodyName());
    const CString methodName = CStringHelper::String2CString(body->GetProcedureName());
    try {
        CLSID clsid = GUID_NULL;
        const HRESULT hr = ResolveClass(className, places, clsid);
        if (FAILED(hr)) return hr;
        return CallAutomationMethod(clsid, methodName, parameter, element, argumentCount);
    } catch (const _com_error& error) {
        return ReportComError(error, className, methodName);
    } catch (...) {
        return ReportUnknownException(className, methodName);
    }
}

}  // namespace

HRESULT CNYXUIProcedureExecutor::ExecuteCom(CProcedureBody* body, IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    static constexpr ResolvePlaces kPlaces = {__LINE__,
                                              __LINE__, false};
    // IDispatch stores arguments last first: the method's first parameter is the element.
    return RunAutomationProcedure(body, parameter, element, 2, kPlaces);
}

HRESULT CNYXUIProcedureExecutor::ExecuteCom(CProcedureBody* body, IQvCmdParameter* parameter)
{
    static constexpr ResolvePlaces kPlaces = {__LINE__,
                                              __LINE__, true};
    return RunAutomationProcedure(body, parameter, nullptr, 1, kPlaces);
}
