// Helpers of the automation procedure tests.
#include "AutomationTestSupport.h"

#include <cwchar>

#include <gtest/gtest.h>

#include "platform/Bstr.h"
#include "platform/ComRuntime.h"
#include "platform/Variant.h"

namespace nyxtest {

// These helpers drive the host's COM classes and hand back plain values or smart pointers.
// Failures are noted with non-fatal EXPECTs, so a helper carries on and may return null or an
// incomplete result. This one pastes its arguments into the JSON unescaped, so the names must not
// contain quotation marks or backslashes. Class A.B, method Run and parameter {"n":1} give
// {"BodyType":"COM","BodyName":"A.B","ProcedureName":"Run","Parameter":{"n":1}}.
std::unique_ptr<CProcedureBody> MakeComBody(const std::wstring& className, const std::wstring& method,
                                            const std::wstring& parameterJson)
{
    std::wstring json = L"{\"BodyType\":\"COM\",\"BodyName\":\"" + className + L"\",\"ProcedureName\":\"" + method + L"\"";
    if (!parameterJson.empty()) json += L",\"Parameter\":" + parameterJson;
    json += L"}";
    auto body = std::make_unique<CProcedureBody>();
    body->CreateFrom(json);
    return body;
}

// Lower case without prefix or padding: E_INVALIDARG gives "80070057" and S_OK gives "0". Eight
// digits and the terminator fit easily into 16 characters.
std::wstring Hex(HRESULT code)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%x", static_cast<unsigned>(code));
    return text;
}

namespace {

// Returns null when creation fails, so both callers test the pointer before using it.
CComPtr<IQvErrorService> ErrorService()
{
    CComPtr<IQvErrorService> service;
    EXPECT_EQ(service.CoCreateInstance(CLSID_QvErrorService, nullptr, CLSCTX_ALL), S_OK);
    return service;
}

}  // namespace

std::vector<FiledRecord> FiledRecords()
{
    std::vector<FiledRecord> records;
    CComPtr<IQvErrorService> service = ErrorService();
    if (!service) return records;
    LONG count = 0;
    EXPECT_EQ(service->get_count(&count), S_OK);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQvErrorRecord> record;
        EXPECT_EQ(service->get_record(i, &record), S_OK);
        // A record that cannot be fetched is skipped, which leaves the result shorter than the
        // count.
        if (!record) continue;
        FiledRecord filed;
        LONG code = 0;
        record->get_code(&code);
        filed.code = code;
        CComBSTR location;
        record->get_location(&location);
        filed.location = location.ToWString();
        CComPtr<IQvTextList> texts;
        record->get_parameters(&texts);
        // Stays 0 when the record has no text list, so the loop below does nothing.
        LONG size = 0;
        if (texts) texts->get_size(&size);
        for (LONG t = 0; t < size; ++t) {
            CComBSTR text;
            texts->get_item(t, &text);
            filed.texts.push_back(text.ToWString());
        }
        records.push_back(filed);
    }
    return records;
}

void ClearErrorRecords()
{
    CComPtr<IQvErrorService> service = ErrorService();
    if (service) {
        EXPECT_EQ(service->clear(), S_OK);
    }
}

// data is written only when related data was attached; with empty JSON or a failed creation it
// keeps its old value.
CComPtr<IQvNYXUIElement> MakeElement(const std::wstring& name, const std::wstring& relatedJson,
                                     std::shared_ptr<CJsonObject>* data)
{
    CComPtr<IQvNYXUIElement> element;
    EXPECT_EQ(element.CoCreateInstance(CLSID_QvNYXUIElement, nullptr, CLSCTX_ALL), S_OK);
    if (!element) return element;
    CComBSTR text(name);
    EXPECT_EQ(element->put_name(text), S_OK);
    if (!relatedJson.empty()) {
        auto related = std::make_shared<CJsonObject>();
        related->CreateFrom(relatedJson);
        EXPECT_EQ(element->put_relateddata_ptr(&related), S_OK);
        // The test gets the same shared object whose address was handed to the element.
        if (data) *data = related;
    }
    return element;
}

// The selection travels as a VARIANT: the elements go into a list, the list stores itself in the
// variant, and the parameter receives that. If either object cannot be created, the parameter is
// returned without a selection, or null.
CComPtr<IQvCmdParameter> MakeParameter(const std::vector<CComPtr<IQvNYXUIElement>>& elements)
{
    CComPtr<IQvCmdParameter> parameter;
    EXPECT_EQ(parameter.CoCreateInstance(CLSID_QvCmdParameter, nullptr, CLSCTX_ALL), S_OK);
    CComPtr<IQvObjectList> list;
    EXPECT_EQ(list.CoCreateInstance(CLSID_QvObjectList, nullptr, CLSCTX_ALL), S_OK);
    if (!parameter || !list) return parameter;
    for (const auto& element : elements) EXPECT_EQ(list->add_item(element), S_OK);
    VARIANT stored;
    VariantInit(&stored);
    EXPECT_EQ(list->store(&stored), S_OK);
    EXPECT_EQ(parameter->put_varUIElements(stored), S_OK);
    // The caller still owns the variant after the put, so its contents are released here.
    VariantClear(&stored);
    return parameter;
}

std::wstring ResultText(IQvCmdParameter* parameter)
{
    CComBSTR text;
    EXPECT_EQ(parameter->get_resultText(&text), S_OK);
    return text.ToWString();
}

}  // namespace nyxtest
