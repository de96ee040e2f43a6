// The engine tests' fixture and helpers for host objects.
#include "tests/engine/EngineTestSupport.h"

#include "host/HostSettings.h"
#include "host/JsonObject.h"
#include "platform/TextConvert.h"
#include "platform/Variant.h"

// Prepares the surroundings of an engine test and builds the host objects it works with. The free
// functions report failed COM calls through EXPECT checks, which record a failure but let the test
// continue, so callers may receive a null element or a parameter without selected elements.
// Elements from MakeElement can be passed to MakeParameter, which packs them into an object list
// and stores that list in the parameter as a VARIANT.
void EngineTest::SetUp()
{
    CHostSettings::Reset();
    m_root.mkdir("app/bin");
    m_root.mkdir("UICfg/EnableBlock");
    m_root.mkdir("sys/UICfg/EnableBlock");
    CHostSettings::SetApplicationConfigPath(Utf8ToWide(AppConfigPath()));
    CHostSettings::SetSystemConfigPath(Utf8ToWide(m_root.file("sys")));
    CHostSettings::SetApplicationName(L"EngineTest");
    CHostSettings::SetFamilyApplication(false);
}

void EngineTest::TearDown() { CHostSettings::Reset(); }

std::wstring EngineTest::WriteFile(const std::string& relative, const std::string& json) const
{
    return m_root.wwrite(relative, json);
}

std::string ProcedureJson(const std::string& tag, const std::string& procedure, const std::string& parameterJson)
{
    // The arguments are pasted in without escaping, so the caller must escape quotes and
    // backslashes. `parameterJson` gets no quotes and must be a complete JSON value: "{}" yields a
    // body ending in `, "Parameter": {}}`.
    std::string body = "{\"BodyType\": \"C++DLL\", \"BodyName\": \"" + nyxtest::PluginPath("nyx_engine_procedures") +
                       "\", \"ProcedureName\": \"" + procedure + "\", \"Tag\": \"" + tag + "\"";
    if (!parameterJson.empty()) body += ", \"Parameter\": " + parameterJson;
    return body + "}";
}

CComPtr<IQvNYXUIElement> MakeElement(const char* dataJson, const std::wstring& name)
{
    CComPtr<IQvNYXUIElement> element;
    HRESULT hr = element.CoCreateInstance(CLSID_QvNYXUIElement);
    EXPECT_EQ(hr, S_OK) << "cannot create a UI element";
    if (FAILED(hr)) return element;
    if (!name.empty()) {
        EXPECT_EQ(element->put_name(CComBSTR(name)), S_OK);
    }
    // Only a null pointer skips the related data; an empty string is still passed to CreateFrom.
    if (dataJson) {
        auto data = std::make_shared<CJsonObject>();
        data->CreateFrom(Utf8ToWide(dataJson));
        EXPECT_EQ(element->put_relateddata_ptr(&data), S_OK);
    }
    return element;
}

CComPtr<IQvCmdParameter> MakeParameter(const std::vector<CComPtr<IQvNYXUIElement>>& selected)
{
    CComPtr<IQvCmdParameter> parameter;
    HRESULT hr = parameter.CoCreateInstance(CLSID_QvCmdParameter);
    EXPECT_EQ(hr, S_OK) << "cannot create a command parameter";
    // With nothing selected, varUIElements is never set, which differs from storing an empty list.
    if (FAILED(hr) || selected.empty()) return parameter;

    CComPtr<IQvObjectList> list;
    EXPECT_EQ(list.CoCreateInstance(CLSID_QvObjectList), S_OK);
    if (!list) return parameter;
    for (const CComPtr<IQvNYXUIElement>& element : selected) {
        EXPECT_EQ(list->add_item(element), S_OK);
    }
    VARIANT elements;
    // The checks below do not stop the function, so if store fails without writing, the put and
    // VariantClear still see VT_EMPTY rather than uninitialised memory.
    VariantInit(&elements);
    EXPECT_EQ(list->store(&elements), S_OK);
    EXPECT_EQ(parameter->put_varUIElements(elements), S_OK);
    VariantClear(&elements);
    return parameter;
}

std::wstring ResultText(IQvCmdParameter* parameter)
{
    CComBSTR text;
    EXPECT_EQ(parameter->get_resultText(&text), S_OK);
    return text.ToWString();
}
