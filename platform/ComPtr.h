// CComPtr, the one owner of COM references, and CAdapt, which lets it live in std containers.
//
// Invariant: a CComPtr holds exactly one reference on its non-null pointer. Reference counts
// change only through it: construction from a raw pointer AddRefs, Attach adopts a reference,
// Detach hands it out, destruction and Release give it back.
#pragma once

#include <cassert>
#include <memory>
#include <utility>

#include "platform/ComRuntime.h"
#include "platform/Unknown.h"

template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* other) noexcept : p(other) { if (p) p->AddRef(); }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* other) noexcept
    {
        if (other) other->AddRef();
        Release();
        p = other;
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) { Release(); p = other.p; other.p = nullptr; }
        return *this;
    }

    operator T*() const noexcept { return p; }
    T* operator->() const noexcept { assert(p); return p; }
    T& operator*() const noexcept { return *p; }
    // Out-parameter adaptor: only on an empty pointer, so no reference is lost.
    T** operator&() noexcept { assert(!p); return &p; }
    bool operator!() const noexcept { return p == nullptr; }
    bool operator==(const T* other) const noexcept { return p == other; }
    bool operator!=(const T* other) const noexcept { return p != other; }

    void Release() noexcept
    {
        T* old = p;
        if (old) { p = nullptr; old->Release(); }
    }
    void Attach(T* other) noexcept { Release(); p = other; }
    T* Detach() noexcept { T* old = p; p = nullptr; return old; }
    HRESULT CopyTo(T** out) const noexcept
    {
        if (!out) return E_POINTER;
        *out = p;
        if (p) p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** out) const noexcept
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!p) return E_POINTER;
        return p->QueryInterface(IidOf<Q>(), reinterpret_cast<void**>(out));
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept
    {
        assert(!p);
        return ::CoCreateInstance(clsid, outer, context, IidOf<T>(), reinterpret_cast<void**>(&p));
    }
    HRESULT CoCreateInstance(const wchar_t* progId, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept
    {
        CLSID clsid;
        HRESULT hr = ::CLSIDFromProgID(progId, &clsid);
        if (FAILED(hr)) return hr;
        return CoCreateInstance(clsid, outer, context);
    }

    T* p = nullptr;
};

// Queries a pointer of one interface for another on construction.
template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(IUnknown* unknown) noexcept
    {
        if (unknown) unknown->QueryInterface(IidOf<T>(), reinterpret_cast<void**>(&this->p));
    }
};

// Wraps a type whose operator& is overloaded so that std containers can hold it.
template <class T>
class CAdapt {
public:
    CAdapt() = default;
    CAdapt(const T& value) : m_T(value) {}
    CAdapt(T&& value) noexcept : m_T(std::move(value)) {}
    operator T&() noexcept { return m_T; }
    operator const T&() const noexcept { return m_T; }
    T& operator->() noexcept { return m_T; }
    const T& operator->() const noexcept { return m_T; }

    T m_T;
};

// CAdapt of an interface pointer, as in the element lists the engine takes: an entry also
// reads as the interface pointer itself (borrowed), so `IQvNYXUIElement* element =
// list.front();` and `list.front()->get_name(&name)` need no cast.
template <class I>
class CAdapt<CComPtr<I>> {
public:
    CAdapt() = default;
    CAdapt(const CComPtr<I>& value) : m_T(value) {}
    CAdapt(CComPtr<I>&& value) noexcept : m_T(std::move(value)) {}
    CAdapt(I* value) noexcept : m_T(value) {}
    operator CComPtr<I>&() noexcept { return m_T; }
    operator const CComPtr<I>&() const noexcept { return m_T; }
    operator I*() const noexcept { return m_T.p; }
    I* operator->() const noexcept { return m_T.operator->(); }

    CComPtr<I> m_T;
};

// Comparisons of an entry with its own kind and with a CComPtr, which the two conversions
// above would otherwise make ambiguous.
template <class I>
bool operator==(const CAdapt<CComPtr<I>>& a, const CAdapt<CComPtr<I>>& b) noexcept { return a.m_T.p == b.m_T.p; }
template <class I>
bool operator==(const CAdapt<CComPtr<I>>& a, const CComPtr<I>& b) noexcept { return a.m_T.p == b.p; }
template <class I>
bool operator==(const CComPtr<I>& a, const CAdapt<CComPtr<I>>& b) noexcept { return a.p == b.m_T.p; }
template <class I>
bool operator!=(const CAdapt<CComPtr<I>>& a, const CAdapt<CComPtr<I>>& b) noexcept { return !(a == b); }
template <class I>
bool operator!=(const CAdapt<CComPtr<I>>& a, const CComPtr<I>& b) noexcept { return !(a == b); }
template <class I>
bool operator!=(const CComPtr<I>& a, const CAdapt<CComPtr<I>>& b) noexcept { return !(a == b); }
