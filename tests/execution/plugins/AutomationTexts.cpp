// An automation server for the executor tests of JSON execution: methods that set the three
// output texts, report what the call was handed, or fail.
//
// Invariant: every observation goes to the objects of the call (the parameter's result text,
// the selected element's texts and related data), never to state of the library.
#include "host/AutomationObject.h"
#include "tests/execution/plugins/PluginSupport.h"

using namespace nyxtest;

namespace nyxtest {

class CExecTexts : public CNyxAutomationObject<CExecTexts> {
public:
    // {6A1B6C1E-3D0F-4C55-9E0B-2F6C8B1D7A01}
    static constexpr CLSID kClassId = MakeGuid(0x6A1B6C1E, 0x3D0F, 0x4C55, 0x9E, 0x0B, 0x2F, 0x6C, 0x8B, 0x1D, 0x7A, 0x01);
    static constexpr const wchar_t* kProgId = L"NyxExecTest.Texts";
    static NyxAutomationMethodList<CExecTexts> Methods()
    {
        static const NyxAutomationMethod<CExecTexts> methods[] = {
            {L"SetResultText", &CExecTexts::SetResultText},
            {L"SetOutputText", &CExecTexts::SetOutputText},
            {L"SetText", &CExecTexts::SetText},
            {L"SetAllTexts", &CExecTexts::SetAllTexts},
            {L"Report", &CExecTexts::Report},
            {L"SetBadJson", &CExecTexts::SetBadJson},
            {L"Fail", &CExecTexts::FailCall},
            {L"Nothing", &CExecTexts::Nothing},
        };
        return methods;
    }

    HRESULT SetResultText(IQvNYXUIElement*, IQvCmdParameter* parameter)
    {
        return PutResultText(parameter, L"{\"from\":\"resultText\"}");
    }
    HRESULT SetOutputText(IQvNYXUIElement*, IQvCmdParameter* parameter)
    {
        return PutElementText(parameter, true, L"{\"from\":\"outputText\"}");
    }
    HRESULT SetText(IQvNYXUIElement*, IQvCmdParameter* parameter)
    {
        return PutElementText(parameter, false, L"{\"from\":\"text\"}");
    }
    HRESULT SetAllTexts(IQvNYXUIElement* element, IQvCmdParameter* parameter)
    {
        PutElementText(parameter, false, L"{\"from\":\"text\"}");
        PutElementText(parameter, true, L"{\"from\":\"outputText\"}");
        return SetResultText(element, parameter);
    }
    // Result text {"elementArg":<null or "given">,"selected":<count>}; writes "SeenBy" into
    // the first selected element's related data.
    HRESULT Report(IQvNYXUIElement* element, IQvCmdParameter* parameter)
    {
        std::vector<CComPtr<IQvNYXUIElement>> selected = SelectedElements(parameter);
        if (!selected.empty()) {
            if (std::shared_ptr<CJsonObject> data = RelatedData(selected.front()))
                data->SetStringValue(L"SeenBy", L"automation");
        }
        return PutResultText(parameter, std::wstring(L"{\"elementArg\":") + (element ? L"\"given\"" : L"null") +
                                            L",\"selected\":" + std::to_wstring(selected.size()) + L"}");
    }
    HRESULT SetBadJson(IQvNYXUIElement*, IQvCmdParameter* parameter) { return PutResultText(parameter, L"{not json"); }
    HRESULT FailCall(IQvNYXUIElement*, IQvCmdParameter*) { return Fail(MakeHResult(0x8004A003u), L"failed on purpose"); }
    HRESULT Nothing(IQvNYXUIElement*, IQvCmdParameter*) { return S_OK; }

private:
    static HRESULT PutElementText(IQvCmdParameter* parameter, bool outputText, const wchar_t* text)
    {
        std::vector<CComPtr<IQvNYXUIElement>> selected = SelectedElements(parameter);
        if (selected.empty()) return E_FAIL;
        CComBSTR value(text);
        return outputText ? selected.front()->put_outputText(value) : selected.front()->put_text(value);
    }
};

}  // namespace nyxtest

NYX_AUTOMATION_SERVER(nyxtest::CExecTexts)
