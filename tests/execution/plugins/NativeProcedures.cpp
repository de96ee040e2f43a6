// Native procedures that the executor tests load through the host's library manager: command
// procedures, a parameter-only procedure, batch procedures and JSON procedures.
//
// Invariant: procedures report what they saw only through the objects they are handed (the
// command parameter's result text and execution result, the data sets, the output), so a
// test reads every observation from the host objects of its own run.
#include <list>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/NYXException.h"
#include "tests/execution/plugins/PluginSupport.h"

using namespace nyxtest;

// Long export names: the executor finds a function only when its name fits 258 bytes.
#define NYX_X50 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
#define NYX_X250 NYX_X50 NYX_X50 NYX_X50 NYX_X50 NYX_X50
#define NYX_E10 "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
#define NYX_E120 NYX_E10 NYX_E10 NYX_E10 NYX_E10 NYX_E10 NYX_E10 NYX_E10 NYX_E10 NYX_E10 NYX_E10 NYX_E10 NYX_E10
#define NYX_E129 NYX_E120 "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"

namespace {

HRESULT MarkRun(IQvCmdParameter* parameter, LONG mark)
{
    if (parameter) parameter->put_executionResult(mark);
    return S_OK;
}

}  // namespace

// ---- command procedures (LPCOMMONFUNC) ------------------------------------------------------

// Succeeds and sets the execution result to 7.
NYX_TEST_EXPORT HRESULT NyxTestSucceed(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    return MarkRun(parameter, 7);
}

// Sets the execution result to 8 and returns a positive value.
NYX_TEST_EXPORT HRESULT NyxTestPositive(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    MarkRun(parameter, 8);
    return 5;
}

// Fails with 0x8004A001.
NYX_TEST_EXPORT HRESULT NyxTestFail(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    MarkRun(parameter, 9);
    return MakeHResult(0x8004A001u);
}

NYX_TEST_EXPORT HRESULT NyxTestThrow(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    throw std::runtime_error("the procedure gave up");
}

NYX_TEST_EXPORT HRESULT NyxTestThrowNyx(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    throw CNYXException(MakeHResult(0x8504A0A0u), L"raised by the procedure");
}

// Writes {"element":<name of the element argument, or null>,"ext":[<"ExtParameter" of each
// selected element, or null>]} as the result text.
NYX_TEST_EXPORT HRESULT NyxTestReport(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    std::wstring text = L"{\"element\":";
    if (element) {
        CComBSTR name;
        element->get_name(&name);
        text += L"\"" + name.ToWString() + L"\"";
    } else {
        text += L"null";
    }
    text += L",\"ext\":[";
    bool first = true;
    for (const CComPtr<IQvNYXUIElement>& selected : SelectedElements(parameter)) {
        if (!first) text += L",";
        first = false;
        text += MemberJson(RelatedData(selected), L"ExtParameter");
    }
    text += L"]}";
    return PutResultText(parameter, text);
}

// Adds "Touched": true to the first selected element's "ExtParameter" and fails, so that the
// bindings of every element stay for the test to look at.
NYX_TEST_EXPORT HRESULT NyxTestTouchExtAndFail(IQvNYXUIElement* element, IQvCmdParameter* parameter)
{
    std::vector<CComPtr<IQvNYXUIElement>> selected = SelectedElements(parameter);
    if (!selected.empty()) {
        if (std::shared_ptr<CJsonObject> data = RelatedData(selected.front())) {
            if (JsonValue* ext = CJsonObject::FindMember(*data->GetValue(), "ExtParameter"))
                CJsonObject(data->Share(), ext).SetBoolValue(L"Touched", true);
        }
    }
    return MakeHResult(0x8004A001u);
}

// Found: its name has 258 bytes.
NYX_TEST_EXPORT HRESULT NyxTestName258(IQvNYXUIElement* element, IQvCmdParameter* parameter) __asm__(NYX_X250 "Accepted");
HRESULT NyxTestName258(IQvNYXUIElement* element, IQvCmdParameter* parameter) { return MarkRun(parameter, 258); }
// Exported, but not found: its name has 259 bytes.
NYX_TEST_EXPORT HRESULT NyxTestName259(IQvNYXUIElement* element, IQvCmdParameter* parameter) __asm__(NYX_X250 "Rejected1");
HRESULT NyxTestName259(IQvNYXUIElement* element, IQvCmdParameter* parameter) { return MarkRun(parameter, 259); }
// 129 two-byte characters: 258 bytes, found.
NYX_TEST_EXPORT HRESULT NyxTestWide258(IQvNYXUIElement* element, IQvCmdParameter* parameter) __asm__(NYX_E129);
HRESULT NyxTestWide258(IQvNYXUIElement* element, IQvCmdParameter* parameter) { return MarkRun(parameter, 1258); }
// 130 characters but 259 bytes: not found.
NYX_TEST_EXPORT HRESULT NyxTestWide259(IQvNYXUIElement* element, IQvCmdParameter* parameter) __asm__(NYX_E129 "x");
HRESULT NyxTestWide259(IQvNYXUIElement* element, IQvCmdParameter* parameter) { return MarkRun(parameter, 1259); }

// ---- parameter-only procedure (LPPARAMFUNC) -----------------------------------------------

NYX_TEST_EXPORT HRESULT NyxTestParameterOnly(IQvCmdParameter* parameter) { return MarkRun(parameter, 11); }

// ---- batch procedures (LPBATCHFUNC) -------------------------------------------------------

// Sets "BatchIndex" on every data set, in list order, and returns their number.
NYX_TEST_EXPORT HRESULT NyxTestBatchMark(std::list<std::shared_ptr<CUIJsonDataSet>>* dataSets)
{
    HRESULT index = 0;
    for (const std::shared_ptr<CUIJsonDataSet>& dataSet : *dataSets)
        dataSet->SetStringValue(L"BatchIndex", std::to_wstring(index++));
    return index;
}

NYX_TEST_EXPORT HRESULT NyxTestBatchFail(std::list<std::shared_ptr<CUIJsonDataSet>>* dataSets)
{
    return MakeHResult(0x8004A002u);
}

NYX_TEST_EXPORT HRESULT NyxTestBatchThrow(std::list<std::shared_ptr<CUIJsonDataSet>>* dataSets)
{
    throw std::runtime_error("the batch gave up");
}

NYX_TEST_EXPORT HRESULT NyxTestBatchThrowNyx(std::list<std::shared_ptr<CUIJsonDataSet>>* dataSets)
{
    throw CNYXException(MakeHResult(0x8504A0A1u), L"raised by the batch");
}

// ---- JSON procedures (NyxJsonProcedure) ---------------------------------------------------

// Fills the output with {"echo": <input>}.
NYX_TEST_EXPORT HRESULT NyxTestJsonEcho(CJsonObject* input, CJsonObject* output)
{
    if (output) output->CreateFrom(L"{\"echo\":" + input->ToJson() + L"}");
    return 3;
}

NYX_TEST_EXPORT HRESULT NyxTestJsonThrow(CJsonObject* input, CJsonObject* output)
{
    throw std::runtime_error("the JSON procedure gave up");
}
