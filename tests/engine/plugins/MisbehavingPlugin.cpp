// A plugin library that misbehaves on purpose: native procedures and the automation class
// NyxTest.Misbehaving throw C++ exceptions of several types, run out of memory, and return
// negative, meaningless or empty results, so that the engine tests can check that every such
// outcome becomes a clear status and log line and stops (or continues) the command.
//
// Invariant: nothing here keeps state between calls; a procedure that returns normally
// writes at most the command parameter's result text.
#include <new>
#include <stdexcept>
#include <string>

#include "host/AutomationObject.h"
#include "host/HostInterfaces.h"
#include "host/NYXException.h"
#include "platform/Bstr.h"
#include "platform/StatusCodes.h"

#define NYX_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// ---- native procedures (LPCOMMONFUNC) -------------------------------------------------------

NYX_PLUGIN_EXPORT HRESULT ThrowRuntimeError(IQvNYXUIElement*, IQvCmdParameter*)
{
    throw std::runtime_error("the procedure gave up");
}

NYX_PLUGIN_EXPORT HRESULT ThrowOutOfRange(IQvNYXUIElement*, IQvCmdParameter*)
{
    throw std::out_of_range("index 7 of 3");
}

NYX_PLUGIN_EXPORT HRESULT ThrowBadAlloc(IQvNYXUIElement*, IQvCmdParameter*) { throw std::bad_alloc(); }

NYX_PLUGIN_EXPORT HRESULT ThrowInteger(IQvNYXUIElement*, IQvCmdParameter*) { throw 42; }

NYX_PLUGIN_EXPORT HRESULT ThrowText(IQvNYXUIElement*, IQvCmdParameter*) { throw "a C string"; }

NYX_PLUGIN_EXPORT HRESULT ThrowNyxException(IQvNYXUIElement*, IQvCmdParameter*)
{
    throw CNYXException(MakeHResult(0x8504A0A0u), L"raised by the procedure");
}

// Negative: a failure with the procedure's own code.
NYX_PLUGIN_EXPORT HRESULT ReturnNegative(IQvNYXUIElement*, IQvCmdParameter*) { return MakeHResult(0x8004A001u); }

// The most negative value: a failure like any other.
NYX_PLUGIN_EXPORT HRESULT ReturnMostNegative(IQvNYXUIElement*, IQvCmdParameter*) { return MakeHResult(0x80000000u); }

// Positive values mean nothing to the executor: success.
NYX_PLUGIN_EXPORT HRESULT ReturnMeaningless(IQvNYXUIElement*, IQvCmdParameter*) { return 0x7FFFFFFF; }

NYX_PLUGIN_EXPORT HRESULT ReturnFalse(IQvNYXUIElement*, IQvCmdParameter*) { return S_FALSE; }

// Succeeds without writing anything.
NYX_PLUGIN_EXPORT HRESULT ReturnEmpty(IQvNYXUIElement*, IQvCmdParameter*) { return S_OK; }

// Clears the result text: the command's result is then empty.
NYX_PLUGIN_EXPORT HRESULT ClearResult(IQvNYXUIElement*, IQvCmdParameter* parameter)
{
    return parameter ? parameter->put_resultText(CComBSTR(L"")) : E_POINTER;
}

// ---- automation class NyxTest.Misbehaving ---------------------------------------------------

class CMisbehavingObject : public CNyxAutomationObject<CMisbehavingObject> {
public:
    // {6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F21}
    static constexpr CLSID kClassId =
        MakeGuid(0x6E0C9A51, 0x2F4B, 0x4D7E, 0x9C, 0x11, 0x0A, 0x8B, 0x5D, 0x3E, 0x7F, 0x21);
    static constexpr const wchar_t* kProgId = L"NyxTest.Misbehaving";
    static NyxAutomationMethodList<CMisbehavingObject> Methods()
    {
        static const NyxAutomationMethod<CMisbehavingObject> methods[] = {
            {L"ThrowRuntimeError", &CMisbehavingObject::ThrowRuntimeError},
            {L"ThrowBadAlloc", &CMisbehavingObject::ThrowBadAlloc},
            {L"ThrowInteger", &CMisbehavingObject::ThrowInteger},
            {L"ReturnNegative", &CMisbehavingObject::ReturnNegative},
            {L"ReturnFalse", &CMisbehavingObject::ReturnFalse},
            {L"ReturnEmpty", &CMisbehavingObject::ReturnEmpty},
            {L"FailWithZeroScode", &CMisbehavingObject::FailWithZeroScode},
            {L"FailWithCode", &CMisbehavingObject::FailWithApplicationCode},
        };
        return methods;
    }

    HRESULT ThrowRuntimeError(IQvNYXUIElement*, IQvCmdParameter*) { throw std::runtime_error("method gave up"); }
    HRESULT ThrowBadAlloc(IQvNYXUIElement*, IQvCmdParameter*) { throw std::bad_alloc(); }
    HRESULT ThrowInteger(IQvNYXUIElement*, IQvCmdParameter*) { throw 7; }
    HRESULT ReturnNegative(IQvNYXUIElement*, IQvCmdParameter*) { return MakeHResult(0x8004A002u); }
    HRESULT ReturnFalse(IQvNYXUIElement*, IQvCmdParameter*) { return S_FALSE; }
    HRESULT ReturnEmpty(IQvNYXUIElement*, IQvCmdParameter*) { return S_OK; }
    // Reports a failure whose scode is 0: neither negative nor an application code.
    HRESULT FailWithZeroScode(IQvNYXUIElement*, IQvCmdParameter*) { return Fail(S_OK, L"no code at all"); }
    HRESULT FailWithApplicationCode(IQvNYXUIElement*, IQvCmdParameter*) { return FailWithCode(513, L"code 513"); }
};

NYX_AUTOMATION_SERVER(CMisbehavingObject)
