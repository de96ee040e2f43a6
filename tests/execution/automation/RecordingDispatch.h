// CRecordingDispatch: an IDispatch written by hand that records exactly how it is called
// (into the server's NyxTestServerRecord) and answers with a fixed outcome per method.
//
// Invariant: an object lives as long as references to it are held; it deletes itself on
// the last Release.
#pragma once

#include <atomic>

#include "TestServerRecord.h"
#include "platform/Dispatch.h"

namespace nyxtest {

// The record every object of the server writes into.
NyxTestServerRecord& Record();

class CRecordingDispatch final : public IDispatch {
public:
    static constexpr CLSID kClassId = CLSID_NyxTestRecorder;

    CRecordingDispatch() noexcept;
    CRecordingDispatch(const CRecordingDispatch&) = delete;
    CRecordingDispatch& operator=(const CRecordingDispatch&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    // Knows the method names exactly (letter case counts): "Record", "FailPlain",
    // "FailPositive", "FailCode", "FailNegative", "FailDeferred", "Throw", "ThrowComError".
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    // Records the call, then: "Record" returns S_FALSE and fills `result` when given one;
    // "FailPlain" returns E_FAIL with no exception record; the Fail* methods return
    // DISP_E_EXCEPTION with a positive scode, a wCode, a negative scode or a deferred
    // fill-in that sets a negative scode; "Throw" throws std::runtime_error and
    // "ThrowComError" a _com_error.
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

private:
    ~CRecordingDispatch();

    std::atomic<ULONG> m_references{0};
};

// Live objects of CRecordingDispatch.
LONG RecordingDispatchCount() noexcept;

}  // namespace nyxtest
