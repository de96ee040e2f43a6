// IUnknown and IClassFactory: COM interfaces as abstract classes in method-table order.
//
// Invariant: interfaces declare pure virtual methods only, in the host's slot order, and no
// virtual destructor, so that slot N of an interface is its N-th method (0 to 2 IUnknown).
// Objects are destroyed by their own Release, never through an interface pointer.
#pragma once

#include "platform/Export.h"

#include "platform/Guid.h"
#include "platform/StatusCodes.h"

class NYX_API IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;  // slot 0
    virtual ULONG AddRef() = 0;                                      // slot 1
    virtual ULONG Release() = 0;                                     // slot 2

protected:
    ~IUnknown() = default;
};

class NYX_API IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;  // slot 3
    virtual HRESULT LockServer(BOOL lock) = 0;                                        // slot 4

protected:
    ~IClassFactory() = default;
};

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = MakeGuid(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = MakeGuid(0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Associates an interface type with its IID, for CComPtr and QueryInterface helpers.
// Every interface declares its specialisation next to its declaration.
template <class T> struct InterfaceId;
template <> struct InterfaceId<IUnknown> { static constexpr const IID& value = IID_IUnknown; };
template <> struct InterfaceId<IClassFactory> { static constexpr const IID& value = IID_IClassFactory; };

// The IID of interface T; what MSVC spells __uuidof(T), a name reserved to the compiler here.
template <class T> constexpr const IID& IidOf() noexcept { return InterfaceId<T>::value; }
