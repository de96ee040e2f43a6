// Reading the host's error service.
#include "tools/nyxui/ErrorRecords.h"

#include "host/HostInterfaces.h"
#include "platform/ComPtr.h"

namespace {

CComPtr<IQvErrorService> Service()
{
    CComPtr<IQvErrorService> service;
    service.CoCreateInstance(CLSID_QvErrorService);
    return service;
}

std::wstring Text(const CComBSTR& text) { return text.ToWString(); }

}  // namespace

CErrorRecords::CErrorRecords()
{
    if (CComPtr<IQvErrorService> service = Service()) {
        if (FAILED(service->get_count(&m_first))) m_first = 0;
    }
}

std::vector<CErrorRecord> CErrorRecords::Filed() const
{
    std::vector<CErrorRecord> records;
    CComPtr<IQvErrorService> service = Service();
    LONG count = 0;
    if (!service || FAILED(service->get_count(&count))) return records;
    for (LONG i = m_first; i < count; ++i) {
        CComPtr<IQvErrorRecord> filed;
        if (FAILED(service->get_record(i, &filed)) || !filed) continue;
        CErrorRecord record;
        LONG code = 0;
        if (SUCCEEDED(filed->get_code(&code))) record.code = code;
        CComBSTR location;
        if (SUCCEEDED(filed->get_location(&location))) record.location = Text(location);
        CComPtr<IQvTextList> texts;
        LONG size = 0;
        if (SUCCEEDED(filed->get_parameters(&texts)) && texts && SUCCEEDED(texts->get_size(&size))) {
            for (LONG t = 0; t < size; ++t) {
                CComBSTR text;
                if (SUCCEEDED(texts->get_item(t, &text))) record.parameters.push_back(Text(text));
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}
