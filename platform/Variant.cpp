// VariantInit, VariantClear and VariantCopy for the VARIANT subset of Variant.h.
//
// Invariant: a VARIANT owns its BSTR or its one interface reference; by-reference values
// (VT_BYREF) own nothing and are copied as the pointer they are.
#include "platform/Variant.h"

#include "platform/Dispatch.h"
#include "platform/Unknown.h"

namespace {

bool IsScalar(VARTYPE vt) noexcept
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_ERROR:
    case VT_BOOL:
    case VT_I8:
    case VT_UI4:
    case VT_INT: return true;
    default: return false;
    }
}

bool IsKnown(VARTYPE vt) noexcept
{
    if (vt & VT_BYREF) return true;
    return IsScalar(vt) || vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

// IDispatch derives from IUnknown, so a VT_DISPATCH value is released through its
// IUnknown base like any other interface.
IUnknown* InterfaceOf(const VARIANT& v) noexcept
{
    if (v.vt == VT_DISPATCH) return v.pdispVal;
    if (v.vt == VT_UNKNOWN) return v.punkVal;
    return nullptr;
}

}  // namespace

void VariantInit(VARIANT* v)
{
    if (!v) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v) return E_INVALIDARG;
    if (!IsKnown(v->vt)) return DISP_E_BADVARTYPE;
    if (v->vt == VT_BSTR) {
        SysFreeString(v->bstrVal);
    } else if (IUnknown* unknown = InterfaceOf(*v)) {
        // Cleared before the release, so that a re-entrant use of `v` sees it empty.
        v->vt = VT_EMPTY;
        v->llVal = 0;
        unknown->Release();
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source)
{
    if (!dest || !source) return E_INVALIDARG;
    if (dest == source) return S_OK;
    if (!IsKnown(source->vt)) return DISP_E_BADVARTYPE;
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    if (source->vt == VT_BSTR) {
        BSTR copy = nullptr;
        if (source->bstrVal) {
            copy = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
            if (!copy) return E_OUTOFMEMORY;
        }
        dest->vt = VT_BSTR;
        dest->bstrVal = copy;
        return S_OK;
    }
    *dest = *source;
    if (IUnknown* unknown = InterfaceOf(*dest)) unknown->AddRef();
    return S_OK;
}
