// VARIANT, the automation value, with VariantInit/VariantClear/VariantCopy.
//
// A VARIANT owns what it holds: a BSTR is freed and an interface released by VariantClear.
#pragma once

#include "platform/Export.h"

#include "platform/Bstr.h"
#include "platform/StatusCodes.h"

class IUnknown;
class IDispatch;

using VARTYPE = std::uint16_t;
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I8 = 20,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_BYREF = 0x4000,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        std::int16_t iVal;
        LONGLONG llVal;
        ULONG ulVal;
        INT intVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

NYX_API void VariantInit(VARIANT* v);  // vt = VT_EMPTY; null is ignored
// Frees the BSTR or releases the interface, then VT_EMPTY. By-reference values own nothing.
// E_INVALIDARG for null, DISP_E_BADVARTYPE (nothing changed) for a type outside this subset.
NYX_API HRESULT VariantClear(VARIANT* v);
// Clears `dest`, then copies: a new BSTR, one AddRef on an interface, scalars as they are.
// A copy onto itself does nothing. E_INVALIDARG, DISP_E_BADVARTYPE or E_OUTOFMEMORY.
NYX_API HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
