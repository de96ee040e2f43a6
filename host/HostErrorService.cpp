// CHostErrorService: the process-wide collection of error records.
#include "host/HostErrorService.h"

namespace {

// The one service; made on first creation, released when libnyxhost is unloaded.
CComPtr<CHostErrorService>& TheService()
{
    // Starts out empty; Create fills it while holding ServiceCreationLock.
    static CComPtr<CHostErrorService> service;
    return service;
}

std::mutex& ServiceCreationLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

CHostErrorService::CHostErrorService() = default;
CHostErrorService::~CHostErrorService() = default;

HRESULT CHostErrorService::Create(IUnknown* outer, REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    CComPtr<CHostErrorService> service;
    {
        // Held across both the test and the creation, so that two threads creating at once cannot
        // each make a service.
        std::lock_guard<std::mutex> lock(ServiceCreationLock());
        CComPtr<CHostErrorService>& instance = TheService();
        if (!instance) {
            // On failure the static pointer stays empty, so a later Create tries again.
            HRESULT hr = MakeInstance(instance);
            if (FAILED(hr)) return hr;
        }
        // This own reference lets the query run after the creation lock is released.
        service = instance;
    }
    return service->QueryInterface(riid, object);
}

HRESULT CHostErrorService::get_count(LONG* count)
{
    if (!count) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    *count = static_cast<LONG>(m_records.size());
    return S_OK;
}

HRESULT CHostErrorService::add_record(IQvErrorRecord* record)
{
    if (!record) return E_POINTER;
    return Guarded([&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Duplicates are not checked: a record added twice takes two positions and is referenced
        // twice.
        m_records.emplace_back(CComPtr<IQvErrorRecord>(record));
        return S_OK;
    });
}

HRESULT CHostErrorService::get_record(LONG index, IQvErrorRecord** record)
{
    if (!record) return E_POINTER;
    *record = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // With three records, indexes 0 to 2 pass, while -1 and 3 give E_BOUNDS and leave *record
    // null.
    if (index < 0 || static_cast<std::size_t>(index) >= m_records.size()) return E_BOUNDS;
    // The caller's reference is taken under the lock, so a concurrent clear cannot release the
    // record first.
    return m_records[static_cast<std::size_t>(index)].m_T.CopyTo(record);
}

HRESULT CHostErrorService::clear()
{
    // Released outside the lock: a record's destruction may call back into the service.
    std::vector<CAdapt<CComPtr<IQvErrorRecord>>> records;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        records.swap(m_records);
    }
    return S_OK;
}

std::vector<CAdapt<CComPtr<IQvErrorRecord>>> CHostErrorService::TakeFrom(std::size_t first)
{
    std::vector<CAdapt<CComPtr<IQvErrorRecord>>> taken;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Also covers a list that clear has shortened since the caller chose `first`.
    if (first >= m_records.size()) return taken;
    const auto from = m_records.begin() + static_cast<std::ptrdiff_t>(first);
    // With five records and `first` 3, records 3 and 4 go to `taken` and 0 to 2 stay. This must
    // precede the erase, which destroys those slots; if the allocation throws, the exception
    // reaches the caller and the list is unchanged.
    taken.assign(std::make_move_iterator(from), std::make_move_iterator(m_records.end()));
    m_records.erase(from, m_records.end());
    return taken;
}
