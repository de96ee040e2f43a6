// CHostErrorRecord: one error filed with the host's error service (CLSID_QvErrorRecord,
// "NYX.ErrorRecord"): a code, a severity, parameter texts and a location text.
#pragma once

#include <string>

#include "host/HostComObject.h"
#include "host/HostInterfaces.h"

class CHostErrorRecord : public CHostComObject<IQvErrorRecord> {
public:
    // The class-table entry (see CHostComObject::CreateInstance).
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object);

    // Objects are made with a count of 0 and destroyed by their last Release only.
    CHostErrorRecord();

    HRESULT get_code(LONG* code) override;  // 0 until set; E_POINTER
    HRESULT put_code(LONG code) override;
    HRESULT get_severity(LONG* severity) override;  // 0 until set; E_POINTER
    HRESULT put_severity(LONG severity) override;
    // The parameter texts with a new reference: S_OK, or S_FALSE and null when none were
    // set. E_POINTER.
    HRESULT get_parameters(IQvTextList** texts) override;
    // Holds one reference on the list (not a copy); null removes it.
    HRESULT put_parameters(IQvTextList* texts) override;
    HRESULT get_location(BSTR* location) override;  // a new BSTR; E_POINTER
    HRESULT put_location(const wchar_t* location) override;  // null: the empty text

protected:
    ~CHostErrorRecord() override;

private:
    LONG m_code = 0;
    LONG m_severity = 0;
    CComPtr<IQvTextList> m_spParameters;
    std::wstring m_location;
};
