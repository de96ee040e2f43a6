// Automation objects for plugin authors: an IDispatch base that calls member functions by
// name, a class factory, and DllGetClassObject for a table of classes. Header-only.
//
// Invariant: an object lives exactly as long as references to it are held (counted
// atomically, deleted by the Release that gives back the last one); every method a class
// offers takes the two dispatch arguments of a procedure call, the UI element and the
// command-parameter object, each possibly null. Class names must be unique across the
// plugins of a process (or live in a namespace of the plugin's own), since the template
// code instantiated for them is shared by name like any other inline code.
//
// A class:
//
//     class CShapes : public CNyxAutomationObject<CShapes> {
//     public:
//         static constexpr CLSID kClassId = MakeGuid(...);
//         static constexpr const wchar_t* kProgId = L"Vendor.Shapes";
//         static NyxAutomationMethodList<CShapes> Methods()
//         {
//             static const NyxAutomationMethod<CShapes> methods[] = {
//                 {L"Align", &CShapes::Align},
//             };
//             return methods;
//         }
//         HRESULT Align(IQvNYXUIElement* element, IQvCmdParameter* parameter);
//     };
//     NYX_AUTOMATION_SERVER(CShapes)
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <type_traits>

#include "host/ErrorReport.h"
#include "host/HostInterfaces.h"
#include "platform/Bstr.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"

// Marks what a server library exports (DllGetClassObject, DllCanUnloadNow).
#define NYX_AUTOMATION_EXPORT extern "C" __attribute__((visibility("default")))

// A member function that an automation client can call by name. `element` is the UI
// element of the call and `parameter` the command-parameter object; either may be null
// (a call with one argument passes only the parameter). A negative result, or an error
// reported with Fail or FailWithCode, makes the call fail with DISP_E_EXCEPTION.
template <class T>
using NyxAutomationMethodFn = HRESULT (T::*)(IQvNYXUIElement* element, IQvCmdParameter* parameter);

template <class T>
struct NyxAutomationMethod {
    const wchar_t* name;                // matched without regard to ASCII letter case
    NyxAutomationMethodFn<T> function;  // never null
};

// A view of a class's static method table; its dispatch identifiers are index + 1.
template <class T>
class NyxAutomationMethodList {
public:
    template <std::size_t N>
    constexpr NyxAutomationMethodList(const NyxAutomationMethod<T> (&methods)[N]) noexcept
        : m_methods(methods), m_count(N)
    {
    }
    constexpr std::size_t size() const noexcept { return m_count; }
    constexpr const NyxAutomationMethod<T>& operator[](std::size_t index) const noexcept { return m_methods[index]; }

private:
    const NyxAutomationMethod<T>* m_methods;
    std::size_t m_count;
};

namespace nyx_detail {

// An error that a method reported for the call it serves.
struct ReportedError {
    bool reported = false;
    WORD code = 0;
    SCODE scode = 0;
    std::wstring description;
};

// The error record of the call running on this thread, or null outside a call. Hidden, so
// that every server library has its own.
__attribute__((visibility("hidden"))) inline ReportedError*& CurrentError() noexcept
{
    static thread_local ReportedError* current = nullptr;
    return current;
}

// Live automation objects and server locks of this library.
__attribute__((visibility("hidden"))) inline std::atomic<LONG>& ObjectCount() noexcept
{
    static std::atomic<LONG> count{0};
    return count;
}
__attribute__((visibility("hidden"))) inline std::atomic<LONG>& LockCount() noexcept
{
    static std::atomic<LONG> count{0};
    return count;
}

inline bool EqualNamesIgnoringAsciiCase(const wchar_t* a, const wchar_t* b) noexcept
{
    auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    return *a == *b;
}

// Reads one dispatch argument as interface I: VT_DISPATCH or VT_UNKNOWN answering I, or
// null (VT_DISPATCH/VT_UNKNOWN holding null, VT_EMPTY, VT_NULL). DISP_E_TYPEMISMATCH for
// anything else.
template <class I>
HRESULT ArgumentAs(const VARIANT& argument, CComPtr<I>& target) noexcept
{
    IUnknown* object = nullptr;
    switch (argument.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return S_OK;
    case VT_DISPATCH:
        object = argument.pdispVal;
        break;
    case VT_UNKNOWN:
        object = argument.punkVal;
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    if (!object) return S_OK;
    I* typed = nullptr;
    if (FAILED(object->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&typed))) || !typed)
        return DISP_E_TYPEMISMATCH;
    target.Attach(typed);
    return S_OK;
}

// Makes the reported error of a call current for the call's length, and restores the
// outer one afterwards (a method may call another object of the same library).
class ErrorScope {
public:
    explicit ErrorScope(ReportedError& error) noexcept : m_outer(CurrentError()) { CurrentError() = &error; }
    ~ErrorScope() { CurrentError() = m_outer; }
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;

private:
    ReportedError* m_outer;
};

}  // namespace nyx_detail

// The number of automation objects of this server library that are alive.
inline LONG NyxAutomationObjectCount() noexcept { return nyx_detail::ObjectCount().load(); }

// DllCanUnloadNow's answer: S_OK when no object lives and no client holds a server lock,
// S_FALSE otherwise. (The platform never unloads a server; the answer is for tools.)
inline HRESULT NyxAutomationCanUnloadNow() noexcept
{
    return (nyx_detail::ObjectCount().load() == 0 && nyx_detail::LockCount().load() == 0)
               ? S_OK
               : S_FALSE;
}

// The base of an automation class Derived, which must provide:
//   static constexpr CLSID kClassId;            the class identifier
//   static constexpr const wchar_t* kProgId;    the program identifier (the error source)
//   static NyxAutomationMethodList<Derived> Methods();   the methods, by name
// and be default-constructible. Objects are created by CNyxAutomationClassFactory on the
// heap and destroyed by their last Release.
//
// Calls: DISPATCH_METHOD with no named arguments and at most two arguments, stored last
// first as automation does: with two, rgvarg[1] is the element and rgvarg[0] the
// parameter; with one, rgvarg[0] is the parameter. A C++ exception thrown by a method is
// not caught here: it passes out of Invoke to the caller, which the system turns into a
// failure of the procedure.
template <class Derived>
class CNyxAutomationObject : public CDispatchWithoutTypeInfo<IDispatch> {
public:
    // ---- IUnknown and IDispatch are answered; no type information is offered
    // (CDispatchWithoutTypeInfo).

    // names[0] is looked up among Methods() without regard to ASCII letter case. Named
    // arguments (names[1..]) do not exist: their ids are DISPID_UNKNOWN and the result is
    // DISP_E_UNKNOWNNAME, as it is for an unknown method (whose id is DISPID_UNKNOWN too).
    // DISP_E_UNKNOWNINTERFACE unless riid is IID_NULL; E_POINTER for null arrays;
    // E_INVALIDARG for a count of 0.
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID /*lcid*/, DISPID* ids) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (!names || !ids) return E_POINTER;
        if (count == 0) return E_INVALIDARG;
        const NyxAutomationMethodList<Derived> methods = Derived::Methods();
        ids[0] = DISPID_UNKNOWN;
        if (names[0]) {
            for (std::size_t i = 0; i < methods.size(); ++i) {
                if (nyx_detail::EqualNamesIgnoringAsciiCase(names[0], methods[i].name)) {
                    ids[0] = static_cast<DISPID>(i + 1);
                    break;
                }
            }
        }
        for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return (ids[0] == DISPID_UNKNOWN || count > 1) ? DISP_E_UNKNOWNNAME : S_OK;
    }
    // Calls the method `id`. Results: S_OK; DISP_E_EXCEPTION with `excepInfo` (may be null)
    // filled when the method failed: wCode or scode, the description it reported and
    // kProgId as the source, as new BSTRs that the caller frees; DISP_E_MEMBERNOTFOUND for
    // an unknown id or a call without DISPATCH_METHOD; DISP_E_NONAMEDARGS,
    // DISP_E_BADPARAMCOUNT (more than two arguments); DISP_E_TYPEMISMATCH with *argErr (may
    // be null) set to the argument's index when an argument is not the element or parameter
    // it must be; DISP_E_UNKNOWNINTERFACE unless riid is IID_NULL. `result` (may be null) is
    // set to VT_EMPTY: methods return nothing.
    HRESULT Invoke(DISPID id, REFIID riid, LCID /*lcid*/, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        const NyxAutomationMethodList<Derived> methods = Derived::Methods();
        if (id < 1 || static_cast<std::size_t>(id) > methods.size() || !(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        const UINT argumentCount = params ? params->cArgs : 0;
        if (params && params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        if (argumentCount > 2) return DISP_E_BADPARAMCOUNT;
        if (argumentCount > 0 && !params->rgvarg) return E_INVALIDARG;

        CComPtr<IQvNYXUIElement> element;
        CComPtr<IQvCmdParameter> parameter;
        if (argumentCount == 2 && FAILED(nyx_detail::ArgumentAs(params->rgvarg[1], element))) {
            if (argErr) *argErr = 1;
            return DISP_E_TYPEMISMATCH;
        }
        if (argumentCount >= 1 && FAILED(nyx_detail::ArgumentAs(params->rgvarg[0], parameter))) {
            if (argErr) *argErr = 0;
            return DISP_E_TYPEMISMATCH;
        }
        if (result) VariantInit(result);

        nyx_detail::ReportedError error;
        HRESULT hr;
        {
            nyx_detail::ErrorScope scope(error);
            hr = (static_cast<Derived*>(this)->*(methods[static_cast<std::size_t>(id - 1)].function))(element,
                                                                                                      parameter);
        }
        if (!error.reported && SUCCEEDED(hr)) return S_OK;
        if (!error.reported) error.scode = hr;
        if (excepInfo) FillExcepInfo(*excepInfo, error);
        return DISP_E_EXCEPTION;
    }

protected:
    CNyxAutomationObject() noexcept { ++nyx_detail::ObjectCount(); }
    ~CNyxAutomationObject() override { --nyx_detail::ObjectCount(); }

    // Reports that the running method failed with the status `scode` and a description
    // (may be empty); returns `scode`, so a method writes `return Fail(code, L"...");`.
    // A negative `scode` is the procedure's status; any other makes the call fail with
    // DISP_E_EXCEPTION, which is then the procedure's status. Outside a call it only returns
    // `scode`.
    static HRESULT Fail(HRESULT scode, const std::wstring& description)
    {
        if (nyx_detail::ReportedError* error = nyx_detail::CurrentError()) {
            error->reported = true;
            error->code = 0;
            error->scode = scode;
            error->description = description;
        }
        return scode;
    }
    // Fail, and also files the description as an error record with the host's error service
    // (NyxReportError), where the host can read it back and show it; the record's location
    // is the caller's source file and line. Returns `scode`.
    static HRESULT Report(HRESULT scode, const std::wstring& description, const char* file = __builtin_FILE(),
                          int line = __builtin_LINE())
    {
        NyxReportError(scode, description, file, line);
        return Fail(scode, description);
    }
    // Reports that the running method failed with an application error code (wCode, which
    // is never 0; 0 is taken as 1) and a description; returns DISP_E_EXCEPTION. The
    // exception record's scode stays 0; the system fails the procedure with the status COM
    // gives an application error code, 0x80040200 + code (at most 0x8004FFFF).
    static HRESULT FailWithCode(WORD code, const std::wstring& description)
    {
        if (nyx_detail::ReportedError* error = nyx_detail::CurrentError()) {
            error->reported = true;
            error->code = code ? code : 1;
            error->scode = 0;
            error->description = description;
        }
        return DISP_E_EXCEPTION;
    }

private:
    static void FillExcepInfo(EXCEPINFO& info, const nyx_detail::ReportedError& error)
    {
        info.wCode = error.code;
        info.scode = error.code ? 0 : error.scode;
        info.bstrSource = Derived::kProgId ? SysAllocString(Derived::kProgId) : nullptr;
        info.bstrDescription = error.description.empty() ? nullptr : SysAllocString(error.description.c_str());
    }
};

// The class factory of automation class T (see CNyxAutomationObject). Each factory is a
// heap object with its own exact reference count; LockServer counts server locks.
template <class T>
class CNyxAutomationClassFactory final : public CUnknownImpl<IClassFactory> {
public:
    // A new factory queried for `riid`: S_OK, E_NOINTERFACE, E_POINTER, E_OUTOFMEMORY.
    static HRESULT Create(REFIID riid, void** object)
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        CComPtr<CNyxAutomationClassFactory> factory(new (std::nothrow) CNyxAutomationClassFactory());
        if (!factory) return E_OUTOFMEMORY;
        return factory->QueryInterface(riid, object);
    }

    // A new T queried for `riid`. CLASS_E_NOAGGREGATION when `outer` is not null,
    // E_POINTER for a null `object`, E_OUTOFMEMORY when T cannot be allocated or its
    // constructor runs out of memory, E_FAIL when its constructor throws anything else.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        try {
            CComPtr<T> instance(new T());
            return instance->QueryInterface(riid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            ++nyx_detail::LockCount();
        else
            --nyx_detail::LockCount();
        return S_OK;
    }

private:
    CNyxAutomationClassFactory() noexcept = default;
    ~CNyxAutomationClassFactory() override = default;
};

// DllGetClassObject for the table of classes `Classes`: a new factory of the class whose
// kClassId is `clsid`, queried for `riid`. CLASS_E_CLASSNOTAVAILABLE for any other CLSID,
// E_POINTER for a null `object`.
template <class... Classes>
HRESULT NyxAutomationGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    HRESULT hr = CLASS_E_CLASSNOTAVAILABLE;
    bool found = false;
    ((!found && clsid == Classes::kClassId
          ? (found = true, hr = CNyxAutomationClassFactory<Classes>::Create(riid, object))
          : hr),
     ...);
    return hr;
}

namespace nyx_detail {

// A class's kProgId, or null for a class that declares none.
template <class T, class = void>
struct AutomationProgId {
    static constexpr const wchar_t* value = nullptr;
};
template <class T>
struct AutomationProgId<T, std::void_t<decltype(T::kProgId)>> {
    static constexpr const wchar_t* value = T::kProgId;
};

}  // namespace nyx_detail

// DllGetClassIdFromProgId for the table of classes `Classes`: the kClassId of the first class
// whose kProgId equals `progId` without regard to ASCII letter case. CLASS_E_CLASSNOTAVAILABLE
// when none does, E_POINTER for a null argument.
template <class... Classes>
HRESULT NyxAutomationGetClassId(const wchar_t* progId, CLSID* clsid)
{
    if (!progId || !clsid) return E_POINTER;
    const auto sameProgId = [progId](const wchar_t* own) {
        if (!own) return false;
        const wchar_t* a = progId;
        for (; *a && *own; ++a, ++own) {
            const wchar_t x = *a >= L'A' && *a <= L'Z' ? static_cast<wchar_t>(*a - L'A' + L'a') : *a;
            const wchar_t y = *own >= L'A' && *own <= L'Z' ? static_cast<wchar_t>(*own - L'A' + L'a') : *own;
            if (x != y) return false;
        }
        return *a == *own;
    };
    bool found = false;
    ((!found && sameProgId(nyx_detail::AutomationProgId<Classes>::value) ? (found = true, *clsid = Classes::kClassId, 0) : 0), ...);
    return found ? S_OK : CLASS_E_CLASSNOTAVAILABLE;
}

// Defines the exported entry points of a server library that offers the listed classes.
// Write it once, at namespace scope, in one source file of the library.
#define NYX_AUTOMATION_SERVER(...)                                                                 \
    NYX_AUTOMATION_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)    \
    {                                                                                              \
        return NyxAutomationGetClassObject<__VA_ARGS__>(clsid, riid, object);                     \
    }                                                                                              \
    NYX_AUTOMATION_EXPORT HRESULT DllGetClassIdFromProgId(const wchar_t* progId, CLSID* clsid)    \
    {                                                                                              \
        return NyxAutomationGetClassId<__VA_ARGS__>(progId, clsid);                               \
    }                                                                                              \
    NYX_AUTOMATION_EXPORT HRESULT DllCanUnloadNow() { return NyxAutomationCanUnloadNow(); }
