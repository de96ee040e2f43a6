// IDispatch and the automation call structures (DISPPARAMS, EXCEPINFO).
#pragma once

#include "platform/Export.h"

#include "platform/Unknown.h"
#include "platform/Variant.h"

// Declares late-bound calls. A caller turns names into DISPIDs with GetIDsOfNames, then hands
// Invoke an id, an access kind and a DISPPARAMS; results come back through a VARIANT, an EXCEPINFO
// and an argument index. The slots continue after the three IUnknown methods, so the order of the
// virtual functions is a binary contract.
class ITypeInfo;  // type information is never offered; GetTypeInfo answers E_NOTIMPL

struct DISPPARAMS {
    // With cArgs == 3, rgvarg[2] holds the first argument and rgvarg[0] the last.
    VARIANTARG* rgvarg;        // arguments, last first
    DISPID* rgdispidNamedArgs; // named argument ids
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// The four access kinds are separate bits, so flags can combine them: 0x1 | 0x2 = 0x3.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

class NYX_API IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;                                   // slot 3
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;           // slot 4
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                  DISPID* ids) = 0;                                      // slot 5
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) = 0;     // slot 6

protected:
    // Protected, so an object cannot be deleted through an IDispatch pointer, and non-virtual, so
    // no slot is added.
    ~IDispatch() = default;
};

// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch = MakeGuid(0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
template <> struct InterfaceId<IDispatch> { static constexpr const IID& value = IID_IDispatch; };
