// Helpers of the executor tests.
#include "tests/execution/ExecutionTestSupport.h"

#include <cstdarg>
#include <cwchar>

#include "execution/ArrHelper.h"
#include "host/HostRuntime.h"
#include "host/StringHelper.h"
#include "platform/TextConvert.h"

namespace nyxtest {

// Tests write their JSON as narrow UTF-8 literals; CreateFrom takes wide text, so the conversion
// is done here and in MakeJson.
std::unique_ptr<CProcedureBody> MakeBody(const std::string& json)
{
    auto body = std::make_unique<CProcedureBody>();
    body->CreateFrom(Utf8ToWide(json));
    return body;
}

// The spelling "C++DLL" matters: another letter case is not treated as native and runs nothing.
// extraMembers is raw JSON and gets its comma here.
std::unique_ptr<CProcedureBody> NativeBody(const std::string& procedure, const std::string& extraMembers)
{
    return MakeBody(R"({"BodyType":"C++DLL","BodyName":"nyx_exec_procs","ProcedureName":")" + procedure + "\"" +
                    (extraMembers.empty() ? "" : "," + extraMembers) + "}");
}

std::shared_ptr<CJsonObject> MakeJson(const std::string& json)
{
    auto object = std::make_shared<CJsonObject>();
    object->CreateFrom(Utf8ToWide(json));
    return object;
}

std::wstring MemberText(const CJsonObject& object, const std::string& name)
{
    // An object without a value and a missing member both give an empty text, so a test cannot
    // tell them apart.
    JsonValue* member = object.GetValue() ? CJsonObject::FindMember(*object.GetValue(), name) : nullptr;
    return member ? CJsonObject(object.Share(), member).ToJson() : std::wstring();
}

std::vector<std::wstring> Keys(const CJsonObject& object)
{
    // The keys keep the order in which GetAllKey delivers them, so tests can check member order
    // too.
    std::list<std::wstring> keys;
    object.GetAllKey(keys);
    return std::vector<std::wstring>(keys.begin(), keys.end());
}

std::wstring Line(const wchar_t* format, ...)
{
    wchar_t buffer[4096];
    va_list args;
    va_start(args, format);
    // vswprintf returns a negative number when the text and its terminator do not fit, unlike
    // vsnprintf, which returns the needed length. The marker then makes the comparison fail
    // visibly instead of matching a cut text.
    const int length = std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
    va_end(args);
    return length < 0 ? std::wstring(L"<line too long>") : std::wstring(buffer, static_cast<size_t>(length));
}

CComPtr<IQvNYXUIElement> MakeElement(const std::wstring& name, std::shared_ptr<CJsonObject> data)
{
    CComPtr<IQvNYXUIElement> element;
    EXPECT_EQ(element.CoCreateInstance(CLSID_QvNYXUIElement, nullptr, CLSCTX_ALL), S_OK);
    // The ASSERT macros need a void function, so a failed creation is recorded above and the null
    // pointer is returned for the caller to see.
    if (!element) return element;
    CComBSTR text(name);
    EXPECT_EQ(element->put_name(text), S_OK);
    if (data) {
        EXPECT_EQ(element->put_relateddata_ptr(&data), S_OK);
    }
    return element;
}

CComPtr<IQvCmdParameter> MakeParameter(const std::vector<CComPtr<IQvNYXUIElement>>& elements)
{
    CComPtr<IQvCmdParameter> parameter;
    EXPECT_EQ(parameter.CoCreateInstance(CLSID_QvCmdParameter, nullptr, CLSCTX_ALL), S_OK);
    if (!parameter) return parameter;
    UIElementList list(elements.begin(), elements.end());
    VARIANT selection;
    VariantInit(&selection);
    EXPECT_EQ(CArrHelper::List2Var(list, selection), S_OK);
    EXPECT_EQ(parameter->put_varUIElements(selection), S_OK);
    // The variant remains the caller's after the put, as is usual for COM input arguments, so it
    // is cleared here to release the list.
    VariantClear(&selection);
    return parameter;
}

LONG ExecutionResult(IQvCmdParameter* parameter)
{
    // The start value differs from the 0 and 7 that tests expect, so a getter that writes nothing
    // is noticed.
    LONG result = -1;
    EXPECT_EQ(parameter->get_executionResult(&result), S_OK);
    return result;
}

std::wstring ResultText(IQvCmdParameter* parameter)
{
    CComBSTR text;
    EXPECT_EQ(parameter->get_resultText(&text), S_OK);
    return text.ToWString();
}

Selection MakeSelection(const std::vector<const char*>& relatedData)
{
    Selection selection;
    int index = 0;
    for (const char* json : relatedData) {
        std::shared_ptr<CJsonObject> data = json ? MakeJson(json) : nullptr;
        // Null data is stored as well, so data[i] and elements[i] belong together. The returned
        // selection also owns the data for the length of the test.
        selection.data.push_back(data);
        selection.elements.push_back(MakeElement(L"selected" + std::to_wstring(index++), data));
    }
    selection.parameter = MakeParameter(selection.elements);
    return selection;
}

// ---- class overrides ----------------------------------------------------------------------

ScopedClassOverride::ScopedClassOverride(REFCLSID clsid, ClassCreateFn create)
{
    EXPECT_EQ(NyxRegisterClass(clsid, nullptr, CLSCTX_INPROC_SERVER, create), S_OK);
}

// The previous registration is not saved. Registering the host classes again puts the normal one
// back.
ScopedClassOverride::~ScopedClassOverride() { NyxRegisterHostClasses(); }

HRESULT FailingCreate(IUnknown*, REFIID, void** object)
{
    // COM requires a null result pointer on failure, so that the caller does not release a stray
    // value.
    if (object) *object = nullptr;
    return E_OUTOFMEMORY;
}

// This runs before the constructor bodies of derived fixtures, so ExecuteJsonTest loads its class
// file with the plugin path and the log capture already in place.
ExecutionTest::ExecutionTest()
    : m_pluginPath("NYX_PLUGIN_PATH", nyxtest::PluginDir().c_str()), m_log(NYXGetModuleLog())
{
}

}  // namespace nyxtest
