// CHostErrorService: the host's error service (CLSID_QvErrorService, "NYX.ErrorService"),
// which collects the error records filed in the process.
//
// Invariant: there is one service per process. Every creation hands out the same object,
// which a static reference keeps alive until libnyxhost is unloaded, so the records stay
// until clear() whoever created and released the service. Calls may come from any thread:
// the records are guarded by the service's lock.
#pragma once

#include <mutex>
#include <vector>

#include "host/HostComObject.h"
#include "host/HostInterfaces.h"

class CHostErrorService : public CHostComObject<IQvErrorService> {
public:
    // The class-table entry: queries the one service for `riid`. CLASS_E_NOAGGREGATION with
    // an outer object, E_OUTOFMEMORY when it cannot be made.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object);

    // Made once, by Create; destroyed by its last Release only.
    CHostErrorService();

    HRESULT get_count(LONG* count) override;
    // Keeps one reference on the record, after the records filed before. E_POINTER for null.
    HRESULT add_record(IQvErrorRecord* record) override;
    // The record at `index` (in filing order) with a new reference. E_POINTER, E_BOUNDS.
    HRESULT get_record(LONG index, IQvErrorRecord** record) override;
    // Releases every record.
    HRESULT clear() override;
    // Removes the records from `first` on (in filing order) and hands them over, in one step
    // under the lock; the records before `first` stay where they are.
    std::vector<CAdapt<CComPtr<IQvErrorRecord>>> TakeFrom(std::size_t first);

protected:
    ~CHostErrorService() override;

private:
    std::mutex m_mutex;
    std::vector<CAdapt<CComPtr<IQvErrorRecord>>> m_records;
};
