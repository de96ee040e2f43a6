// Filing and reading error records through the host's error service.
#include "host/ErrorReport.h"

#include "host/HostErrorService.h"
#include "host/HostInterfaces.h"
#include "host/StringHelper.h"
#include "platform/Bstr.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"

namespace {

// Gives null instead of a status when the service cannot be created, so the callers here test the
// pointer before use. The one caller that must hand back the HRESULT, NyxClearErrorRecords,
// creates the service itself.
CComPtr<IQvErrorService> ErrorService()
{
    CComPtr<IQvErrorService> service;
    if (FAILED(service.CoCreateInstance(CLSID_QvErrorService))) service.Release();
    return service;
}

// "File.cpp:line", the file without its folders.
std::wstring LocationText(const char* file, int line)
{
    std::string name = file ? file : "";
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    return CStringHelper::ANSIToUnicode(name) + L":" + std::to_wstring(line);
}

// What a host reads of one filed record; a part the record does not give stays empty.
NyxErrorRecordInfo RecordInfo(IQvErrorRecord* filed)
{
    // Each part is read on its own, so one failing getter leaves its default and does not lose the
    // others.
    NyxErrorRecordInfo record;
    LONG code = 0;
    if (SUCCEEDED(filed->get_code(&code))) record.code = code;
    CComBSTR location;
    if (SUCCEEDED(filed->get_location(&location))) record.location = location.ToWString();
    CComPtr<IQvTextList> texts;
    LONG size = 0;
    if (SUCCEEDED(filed->get_parameters(&texts)) && texts && SUCCEEDED(texts->get_size(&size))) {
        for (LONG t = 0; t < size; ++t) {
            CComBSTR text;
            // A text that cannot be read is skipped, so later texts move up and their index may
            // differ from the one in the filed record.
            if (SUCCEEDED(texts->get_item(t, &text))) record.parameters.push_back(text.ToWString());
        }
    }
    return record;
}

}  // namespace

HRESULT NyxReportError(HRESULT code, const std::wstring& message, const char* file, int line)
{
    try {
        CComPtr<IQvErrorService> service = ErrorService();
        if (!service) return code;
        CComPtr<IQvErrorRecord> record;
        CComPtr<IQvTextList> texts;
        if (FAILED(record.CoCreateInstance(CLSID_QvErrorRecord)) || FAILED(texts.CoCreateInstance(CLSID_QvTextList)))
            return code;
        if (FAILED(texts->add_item(message.c_str()))) return code;
        // The record is filled completely before add_record; a failure up to here returns with
        // nothing half-filled in the service.
        if (FAILED(record->put_code(code)) || FAILED(record->put_location(LocationText(file, line).c_str())) ||
            FAILED(record->put_parameters(texts)))
            return code;
        // The result is ignored because `code` is returned either way.
        service->add_record(record);
    } catch (...) {
        // Out of memory while filing: the caller's code still stands.
    }
    return code;
}

LONG NyxGetErrorRecordCount()
{
    CComPtr<IQvErrorService> service = ErrorService();
    LONG count = 0;
    if (!service || FAILED(service->get_count(&count))) return 0;
    return count;
}

std::vector<NyxErrorRecordInfo> NyxGetErrorRecords(LONG first)
{
    std::vector<NyxErrorRecordInfo> records;
    CComPtr<IQvErrorService> service = ErrorService();
    LONG count = 0;
    if (!service || FAILED(service->get_count(&count))) return records;
    // With `first` 3 and a count of 5, records 3 and 4 are read; `first` at or past the count
    // gives an empty vector. The count is taken once, so a record that can no longer be fetched is
    // skipped.
    for (LONG i = first < 0 ? 0 : first; i < count; ++i) {
        CComPtr<IQvErrorRecord> filed;
        if (FAILED(service->get_record(i, &filed)) || !filed) continue;
        records.push_back(RecordInfo(filed));
    }
    return records;
}

std::vector<NyxErrorRecordInfo> NyxTakeErrorRecords(LONG first)
{
    // Must come before the cast to size_t below, where -1 would turn into a huge index.
    if (first < 0) first = 0;
    // The library's own service, when the class table makes it: taken out under its lock.
    if (NyxFindClassCreateFunction(CLSID_QvErrorService, CLSCTX_ALL) == &CHostErrorService::Create) {
        CComPtr<IQvErrorService> service = ErrorService();
        if (!service) return {};
        // Create hands out the one CHostErrorService, queried for its only interface.
        auto* own = static_cast<CHostErrorService*>(service.p);
        std::vector<NyxErrorRecordInfo> records;
        for (const CAdapt<CComPtr<IQvErrorRecord>>& filed : own->TakeFrom(static_cast<std::size_t>(first)))
            if (filed.m_T) records.push_back(RecordInfo(filed.m_T));
        return records;
    }
    return NyxGetErrorRecords(first);
}

HRESULT NyxClearErrorRecords()
{
    CComPtr<IQvErrorService> service;
    const HRESULT hr = service.CoCreateInstance(CLSID_QvErrorService);
    if (FAILED(hr)) return hr;
    return service->clear();
}
