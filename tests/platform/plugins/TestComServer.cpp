// An in-process COM server for the platform tests: one counting automation class served
// under two CLSIDs, with exported counters that tests read to check reference counts.
//
// Invariant: every object and class factory this library hands out is counted while it
// lives, and every AddRef and Release on an object is counted, so a test can prove that no
// reference was leaked or dropped.
#include <atomic>
#include <cwchar>
#include <new>

#include "platform/Dispatch.h"
#include "platform/Unknown.h"

namespace {

// {6B1D9E2A-0C41-4F3B-9E55-3A1C2B4D5E01}
constexpr CLSID kCounterClsid = MakeGuid(0x6B1D9E2A, 0x0C41, 0x4F3B, 0x9E, 0x55, 0x3A, 0x1C, 0x2B, 0x4D, 0x5E, 0x01);
// {6B1D9E2A-0C41-4F3B-9E55-3A1C2B4D5E02}: the same class, registered as a local server.
constexpr CLSID kLocalCounterClsid = MakeGuid(0x6B1D9E2A, 0x0C41, 0x4F3B, 0x9E, 0x55, 0x3A, 0x1C, 0x2B, 0x4D, 0x5E, 0x02);

constexpr DISPID kDispRefCount = 1;

std::atomic<int> g_liveObjects{0};
std::atomic<int> g_liveFactories{0};
std::atomic<int> g_addRefs{0};
std::atomic<int> g_releases{0};
std::atomic<int> g_loads{0};

struct LoadCounter {
    LoadCounter() { ++g_loads; }
} g_loadCounter;

class CounterObject final : public IDispatch {
public:
    CounterObject() { ++g_liveObjects; }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override
    {
        ++g_addRefs;
        return ++m_refs;
    }
    ULONG Release() override
    {
        ++g_releases;
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (!names || !ids || count != 1) return E_INVALIDARG;
        if (std::wcscmp(names[0], L"RefCount") != 0) {
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = kDispRefCount;
        return S_OK;
    }
    // "RefCount" answers the object's current reference count without touching it.
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (id != kDispRefCount || !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
        if (result) {
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(m_refs.load());
        }
        return S_OK;
    }

private:
    ~CounterObject() { --g_liveObjects; }

    std::atomic<ULONG> m_refs{1};
};

class CounterFactory final : public IClassFactory {
public:
    CounterFactory() { ++g_liveFactories; }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* created = new (std::nothrow) CounterObject;
        if (!created) return E_OUTOFMEMORY;
        const HRESULT hr = created->QueryInterface(riid, object);
        created->Release();  // the caller's reference, if any, is the one QueryInterface took
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    ~CounterFactory() { --g_liveFactories; }

    std::atomic<ULONG> m_refs{1};
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != kCounterClsid && clsid != kLocalCounterClsid) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) CounterFactory;
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}

__attribute__((visibility("default"))) int PlatformTestServer_LiveObjects() { return g_liveObjects; }
__attribute__((visibility("default"))) int PlatformTestServer_LiveFactories() { return g_liveFactories; }
__attribute__((visibility("default"))) int PlatformTestServer_AddRefs() { return g_addRefs; }
__attribute__((visibility("default"))) int PlatformTestServer_Releases() { return g_releases; }
__attribute__((visibility("default"))) int PlatformTestServer_Loads() { return g_loads; }

}  // extern "C"
