// CountingObject<I>: the counting IUnknown half of every COM fake in the tests, with E_NOTIMPL
// stubs for IDispatch when I is a dispatch interface. A fake starts with the one reference of
// its owner; AddRef and Release only count, so a test sees whether every reference taken
// during a call was given back.
//
// Invariant: `refs` never goes below 0 (a release beyond the references taken is counted in
// OverReleases() instead), and Release deletes nothing unless the fake asks for it in
// LastReleased().
#pragma once

#include <type_traits>

#include "platform/Dispatch.h"
#include "platform/Unknown.h"

namespace nyxtest {

template <class I, bool = std::is_base_of_v<IDispatch, I>>
class CountingDispatchStubs : public I {};

template <class I>
class CountingDispatchStubs<I, true> : public I {
public:
    HRESULT GetTypeInfoCount(UINT* count) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

template <class I>
class CountingObject : public CountingDispatchStubs<I> {
public:
    // Answers IUnknown, IDispatch (for a dispatch interface) and I itself.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IidOf<I>() || (std::is_base_of_v<IDispatch, I> && riid == IID_IDispatch)) {
            *object = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override
    {
        ++refs;
        if (refs > m_peak) m_peak = refs;
        return refs;
    }
    ULONG Release() override
    {
        if (refs == 0) {
            ++m_overReleases;
            return 0;
        }
        const ULONG left = --refs;
        if (left == 0) LastReleased();
        return left;
    }

    ULONG References() const { return refs; }
    // The highest count seen; more than 1 shows that someone took a reference.
    ULONG Peak() const { return m_peak; }
    // Releases beyond the references that were taken.
    int OverReleases() const { return m_overReleases; }

    // The current count, which the fake's owner holds one of at first.
    ULONG refs = 1;

protected:
    CountingObject() = default;
    ~CountingObject() = default;
    // Runs when the count reaches 0; a fake that lives on the heap deletes itself here.
    virtual void LastReleased() {}

private:
    ULONG m_peak = 1;
    int m_overReleases = 0;
};

}  // namespace nyxtest
