// CEchoAutomationObject and CHandlerOnlyObject: test classes written with the automation
// object SDK; their methods record the arguments they receive.
//
// Invariant: methods run on the caller's thread and write only the server's record and
// the parameter object's result text.
#pragma once

#include "TestServerRecord.h"
#include "host/AutomationObject.h"

namespace nyxtest {

class CEchoAutomationObject : public CNyxAutomationObject<CEchoAutomationObject> {
public:
    static constexpr CLSID kClassId = CLSID_NyxTestEcho;
    static constexpr const wchar_t* kProgId = L"NyxTest.Echo";
    static NyxAutomationMethodList<CEchoAutomationObject> Methods()
    {
        static const NyxAutomationMethod<CEchoAutomationObject> methods[] = {
            {L"Echo", &CEchoAutomationObject::Echo},
            {L"Fail", &CEchoAutomationObject::FailNegative},
            {L"FailWithCode", &CEchoAutomationObject::FailApplicationCode},
            {L"ReturnFailure", &CEchoAutomationObject::ReturnFailure},
        };
        return methods;
    }

    // Records the arguments and sets the parameter's result text (when there is a
    // parameter) to "element=" and the element's name, or "element=null".
    HRESULT Echo(IQvNYXUIElement* element, IQvCmdParameter* parameter);
    // Fails with kTestNegativeScode and the description "broken".
    HRESULT FailNegative(IQvNYXUIElement* element, IQvCmdParameter* parameter);
    // Fails with the application code kTestErrorWCode.
    HRESULT FailApplicationCode(IQvNYXUIElement* element, IQvCmdParameter* parameter);
    // Returns E_ACCESSDENIED without describing it.
    HRESULT ReturnFailure(IQvNYXUIElement* element, IQvCmdParameter* parameter);

private:
    void Note(const wchar_t* method, IQvNYXUIElement* element, IQvCmdParameter* parameter);
};

// Served by the library but registered for the in-process handler context only, so the
// system, which asks for server contexts, must not create it.
class CHandlerOnlyObject : public CNyxAutomationObject<CHandlerOnlyObject> {
public:
    static constexpr CLSID kClassId = CLSID_NyxTestHandlerOnly;
    static constexpr const wchar_t* kProgId = L"NyxTest.HandlerOnly";
    static NyxAutomationMethodList<CHandlerOnlyObject> Methods()
    {
        static const NyxAutomationMethod<CHandlerOnlyObject> methods[] = {
            {L"Echo", &CHandlerOnlyObject::Echo},
        };
        return methods;
    }

    // Counts as an echo call.
    HRESULT Echo(IQvNYXUIElement* element, IQvCmdParameter* parameter);
};

}  // namespace nyxtest
