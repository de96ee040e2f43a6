// CUnknownImpl: the one IUnknown implementation of the project's COM classes.
//
// Invariant: an object starts with no reference and lives exactly as long as references to
// it are held; the count is atomic, and the Release that gives back the last reference
// deletes the object through its virtual destructor. The object answers IUnknown, Primary
// and each of Also with one and the same pointer, and nothing else.
#pragma once

#include <atomic>

#include "platform/Dispatch.h"
#include "platform/StatusCodes.h"
#include "platform/Unknown.h"

// Primary is the interface the class implements (derived from IUnknown); Also are the
// interfaces Primary derives from that the class answers besides IUnknown (IDispatch, say).
template <class Primary, class... Also>
class CUnknownImpl : public Primary {
public:
    CUnknownImpl(const CUnknownImpl&) = delete;
    CUnknownImpl& operator=(const CUnknownImpl&) = delete;

    // S_OK with a new reference; E_NOINTERFACE (and null) for any other interface; E_POINTER
    // for a null `object`.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IidOf<Primary>() && !((riid == IidOf<Also>()) || ...))
            return E_NOINTERFACE;
        *object = static_cast<Primary*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        const ULONG remaining = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0) delete this;
        return remaining;
    }

protected:
    CUnknownImpl() = default;
    virtual ~CUnknownImpl() = default;

private:
    std::atomic<ULONG> m_references{0};
};

// CUnknownImpl plus the two IDispatch methods of a class that offers no type information:
// GetTypeInfoCount gives 0 and GetTypeInfo E_NOTIMPL. Primary derives from IDispatch; the
// class still implements GetIDsOfNames and Invoke.
template <class Primary, class... Also>
class CDispatchWithoutTypeInfo : public CUnknownImpl<Primary, Also...> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) override
    {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }

protected:
    CDispatchWithoutTypeInfo() = default;
    ~CDispatchWithoutTypeInfo() override = default;
};
