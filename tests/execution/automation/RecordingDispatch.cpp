// CRecordingDispatch: the hand-written IDispatch of the test server.
#include "RecordingDispatch.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/Bstr.h"
#include "platform/ComError.h"

namespace nyxtest {

namespace {

// A hand-written IDispatch that notes how it is called and then ends the call in a way fixed by
// the method's number. GetIDsOfNames turns a name into its table position plus one, and the switch
// in Invoke acts on that number. Both write to the one Record() before they check or do anything
// else. The constructor and destructor keep this count of live objects, which shows a caller that
// forgets a Release.
std::atomic<LONG> g_liveObjects{0};

// The order is a contract with the switch in Invoke: "Throw" has index 6 and so must be case 7.
// Add new names at the end.
const wchar_t* const kMethodNames[] = {L"Record",       L"FailPlain",    L"FailPositive", L"FailCode",
                                       L"FailNegative", L"FailDeferred", L"Throw",        L"ThrowComError",
                                       L"FailCodeLast", L"FailCodeMax"};
constexpr DISPID kMethodCount = static_cast<DISPID>(sizeof kMethodNames / sizeof kMethodNames[0]);

// The caller must run this through pfnDeferredFillIn; until then the scode is not set.
HRESULT FillDeferred(EXCEPINFO* info)
{
    info->scode = kTestDeferredScode;
    return S_OK;
}

// Compares raw bytes, padding included, so the caller has to clear the whole structure and not
// just its fields.
bool IsCleared(const EXCEPINFO& info)
{
    EXCEPINFO zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&info, &zero, sizeof zero) == 0;
}

}  // namespace

NyxTestServerRecord& Record()
{
    // Built on first use and shared by all objects of the library, so a reset affects every later
    // reader.
    static NyxTestServerRecord record;
    return record;
}

LONG RecordingDispatchCount() noexcept { return g_liveObjects.load(); }

CRecordingDispatch::CRecordingDispatch() noexcept { ++g_liveObjects; }
CRecordingDispatch::~CRecordingDispatch() { --g_liveObjects; }

HRESULT CRecordingDispatch::QueryInterface(REFIID riid, void** object)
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

ULONG CRecordingDispatch::AddRef() { return ++m_references; }

ULONG CRecordingDispatch::Release()
{
    // Kept in a local because m_references cannot be read after the delete.
    const ULONG remaining = --m_references;
    if (remaining == 0) delete this;
    return remaining;
}

HRESULT CRecordingDispatch::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CRecordingDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CRecordingDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids)
{
    NyxTestServerRecord& record = Record();
    // Counted before the arguments are checked, so rejected lookups show up too.
    ++record.namesCalls;
    record.namesRiidNull = riid == IID_NULL;
    record.namesLcid = lcid;
    record.namesCount = count;
    record.name = (names && count > 0 && names[0]) ? std::wstring(names[0]) : std::wstring();
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (DISPID id = 0; id < kMethodCount; ++id) {
        // Case matters here, unlike in the classes written with the SDK.
        if (names[0] && std::wcscmp(names[0], kMethodNames[id]) == 0) {
            ids[0] = id + 1;
            // Further names would be argument names, which this object does not know, so the
            // lookup fails although the method's number is filled in.
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT CRecordingDispatch::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excepInfo, UINT* argErr)
{
    NyxTestServerRecord& record = Record();
    ++record.invokeCalls;
    record.invokeRiidNull = riid == IID_NULL;
    record.invokeLcid = lcid;
    record.flags = flags;
    record.argumentCount = params ? params->cArgs : 0;
    record.namedArgumentCount = params ? params->cNamedArgs : 0;
    // Writes both slots on each call, so a slot without an argument becomes VT_EMPTY and null
    // instead of keeping an older value.
    for (UINT i = 0; i < 2; ++i) {
        const bool present = params && params->rgvarg && i < params->cArgs;
        record.types[i] = present ? params->rgvarg[i].vt : static_cast<VARTYPE>(VT_EMPTY);
        // pdispVal is only meaningful for VT_DISPATCH; another type would make the union yield a
        // false pointer.
        record.objects[i] = present && params->rgvarg[i].vt == VT_DISPATCH ? params->rgvarg[i].pdispVal : nullptr;
    }
    record.resultNull = result == nullptr;
    record.argErrNull = argErr == nullptr;
    record.excepInfoGiven = excepInfo != nullptr;
    record.excepInfoCleared = excepInfo && IsCleared(*excepInfo);

    // By COM convention the two strings now belong to the caller, which must free them.
    auto raise = [excepInfo](WORD code, SCODE scode, const wchar_t* description) {
        if (excepInfo) {
            excepInfo->wCode = code;
            excepInfo->scode = scode;
            excepInfo->bstrSource = SysAllocString(L"NyxTest.Recorder");
            excepInfo->bstrDescription = SysAllocString(description);
        }
        return DISP_E_EXCEPTION;
    };
    switch (id) {
    case 1:  // Record: its return value must not reach the procedure's caller.
        if (result) {
            result->vt = VT_I4;
            result->lVal = 42;
        }
        return S_FALSE;
    case 2:
        return E_FAIL;
    case 3:
        return raise(0, kTestPositiveScode, L"positive code");
    case 4:
        return raise(kTestErrorWCode, 0, L"application code");
    case 5:
        return raise(0, kTestNegativeScode, L"broken");
    case 6:
        // Leaves scode as the caller set it, so the real error appears only once FillDeferred has
        // run.
        if (excepInfo) excepInfo->pfnDeferredFillIn = &FillDeferred;
        return DISP_E_EXCEPTION;
    case 7:
        // This and the next case let a C++ exception leave Invoke, so the caller has to catch it
        // and still release its references.
        throw std::runtime_error("thrown by an automation method");
    case 8:
        throw _com_error(kTestComErrorCode);
    case 9:
        return raise(kTestLastUncappedWCode, 0, L"last application code below the cap");
    case 10:
        // 0x80040200 + 0xFFFF is 0x800501FF, so this code tests the upper limit of the mapped
        // status.
        return raise(0xFFFF, 0, L"largest application code");
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

}  // namespace nyxtest
