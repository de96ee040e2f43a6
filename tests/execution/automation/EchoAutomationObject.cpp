// The test classes written with the automation object SDK.
#include "EchoAutomationObject.h"

#include <string>

#include "RecordingDispatch.h"
#include "platform/Bstr.h"

namespace nyxtest {

// Methods a test server exposes through the automation SDK. They write to the shared Record() and
// then end in different ways, so a test can compare the arguments and the outcome with what the
// caller saw.
void CEchoAutomationObject::Note(const wchar_t* method, IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    NyxTestServerRecord& record = Record();
    ++record.echoCalls;
    record.echoMethod = method;
    record.element = element;
    record.parameter = parameter;
}

HRESULT CEchoAutomationObject::Echo(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    Note(L"Echo", element, parameter);
    // Note has already counted the call, so a call without a parameter succeeds but leaves no
    // text.
    if (!parameter) return S_OK;
    std::wstring text = L"element=";
    if (element) {
        CComBSTR name;
        element->get_name(&name);
        text += name.ToWString();
    } else {
        text += L"null";
    }
    CComBSTR value(text);
    return parameter->put_resultText(value);
}

HRESULT CEchoAutomationObject::FailNegative(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    // Stores the automation name from the Methods table, which differs from the C++ name.
    Note(L"Fail", element, parameter);
    return Fail(kTestNegativeScode, L"broken");
}

HRESULT CEchoAutomationObject::FailApplicationCode(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    Note(L"FailWithCode", element, parameter);
    return FailWithCode(kTestErrorWCode, L"application code");
}

HRESULT CEchoAutomationObject::ReturnFailure(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    Note(L"ReturnFailure", element, parameter);
    return E_ACCESSDENIED;
}

HRESULT CHandlerOnlyObject::Echo(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    // Only the count changes; the method name and arguments in the record stay as they were.
    ++Record().echoCalls;
    return S_OK;
}

}  // namespace nyxtest
