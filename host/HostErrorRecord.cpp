// CHostErrorRecord: the fields of one error record.
#include "host/HostErrorRecord.h"

// Keeps the fields of an error record behind COM getters and setters, sharing the parameter list
// by reference and handing the location out as a new string; nothing here takes a lock.
CHostErrorRecord::CHostErrorRecord() = default;
CHostErrorRecord::~CHostErrorRecord() = default;

HRESULT CHostErrorRecord::Create(IUnknown* outer, REFIID riid, void** object)
{
    return CreateInstance<CHostErrorRecord>(outer, riid, object);
}

HRESULT CHostErrorRecord::get_code(LONG* code)
{
    if (!code) return E_POINTER;
    *code = m_code;
    return S_OK;
}
HRESULT CHostErrorRecord::put_code(LONG code)
{
    m_code = code;
    return S_OK;
}

HRESULT CHostErrorRecord::get_severity(LONG* severity)
{
    if (!severity) return E_POINTER;
    *severity = m_severity;
    return S_OK;
}
HRESULT CHostErrorRecord::put_severity(LONG severity)
{
    m_severity = severity;
    return S_OK;
}

HRESULT CHostErrorRecord::get_parameters(IQvTextList** texts)
{
    if (!texts) return E_POINTER;
    HRESULT hr = m_spParameters.CopyTo(texts);
    if (FAILED(hr)) return hr;
    // S_FALSE passes SUCCEEDED, so a caller must still test the returned list for null.
    return m_spParameters ? S_OK : S_FALSE;
}
HRESULT CHostErrorRecord::put_parameters(IQvTextList* texts)
{
    // The list is shared, so changes the caller makes to it later show up in this record.
    m_spParameters = texts;
    return S_OK;
}

HRESULT CHostErrorRecord::get_location(BSTR* location) { return ReturnText(m_location, location); }
HRESULT CHostErrorRecord::put_location(const wchar_t* location)
{
    // A wstring cannot be assigned from a null pointer, hence the empty literal; the assignment
    // may allocate, hence Guarded.
    return Guarded([&] { m_location = location ? location : L""; return S_OK; });
}
