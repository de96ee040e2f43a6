// CHostComObject<Itf>: IUnknown and the minimal IDispatch shared by the host's COM classes.
//
// Invariant: reference counting is CUnknownImpl's: an object answers IUnknown, IDispatch and
// Itf and nothing else, with one and the same pointer, and the last Release deletes it. Type
// information is never offered and no member can be called by name: IDispatch exists so that
// elements and parameters travel as dispatch values.
#pragma once

#include <new>
#include <string>

#include "platform/Bstr.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/Dispatch.h"

template <class Itf>
class CHostComObject : public CDispatchWithoutTypeInfo<Itf, IDispatch> {
public:
    // IDispatch: no type information (CDispatchWithoutTypeInfo); names are unknown
    // (DISP_E_UNKNOWNNAME, every id DISPID_UNKNOWN) and no member can be invoked
    // (DISP_E_MEMBERNOTFOUND).
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID /*lcid*/, DISPID* ids) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (count > 0 && (!names || !ids)) return E_POINTER;
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID /*id*/, REFIID riid, LCID /*lcid*/, WORD /*flags*/, DISPPARAMS* /*params*/,
                   VARIANT* /*result*/, EXCEPINFO* /*excepInfo*/, UINT* /*argErr*/) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return DISP_E_MEMBERNOTFOUND;
    }

    // The class-table entry of a class T derived from CHostComObject: creates a T and queries
    // it for `riid`. CLASS_E_NOAGGREGATION with an outer object, E_OUTOFMEMORY, E_POINTER,
    // or the query's E_NOINTERFACE (the new object is then gone again).
    template <class T>
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object)
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        CComPtr<T> instance;
        HRESULT hr = MakeInstance(instance);
        if (FAILED(hr)) return hr;
        return instance->QueryInterface(riid, object);
    }

    // A new T held by `instance` (which must be empty): one reference, E_OUTOFMEMORY when it
    // cannot be made.
    template <class T>
    static HRESULT MakeInstance(CComPtr<T>& instance)
    {
        return Guarded([&]() -> HRESULT {
            instance = new T();
            return S_OK;
        });
    }

    // Runs `body` (returning an HRESULT) and turns an escaping exception into a status, so
    // that no exception crosses a COM method: E_OUTOFMEMORY for std::bad_alloc, E_FAIL else.
    template <class F>
    static HRESULT Guarded(F&& body) noexcept
    {
        try {
            return body();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

protected:
    // A BSTR argument as text: null is the empty text; embedded NULs are kept.
    static std::wstring TextOf(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }
    // Hands `text` out as a new BSTR: E_POINTER for a null `out`, E_OUTOFMEMORY.
    static HRESULT ReturnText(const std::wstring& text, BSTR* out) noexcept
    {
        if (!out) return E_POINTER;
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    CHostComObject() = default;
    ~CHostComObject() override = default;
};
