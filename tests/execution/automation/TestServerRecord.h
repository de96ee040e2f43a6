// What the test automation server saw of the calls made to it, shared between the server
// library and the tests, which read it through the exported NyxTestServerGetRecord.
//
// Invariant: written only by the server's methods on the calling thread; a test resets it
// before each case and reads it after the call returned.
#pragma once

#include <string>

#include "host/HostInterfaces.h"
#include "platform/Dispatch.h"

// Class identifiers and program identifiers of the server's classes.
// {6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F01}: a raw IDispatch that records each call exactly.
inline constexpr CLSID CLSID_NyxTestRecorder = MakeGuid(0x6E0C9A51, 0x2F4B, 0x4D7E, 0x9C, 0x11, 0x0A, 0x8B, 0x5D, 0x3E, 0x7F, 0x01);
// {6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F02}: a class written with CNyxAutomationObject.
inline constexpr CLSID CLSID_NyxTestEcho = MakeGuid(0x6E0C9A51, 0x2F4B, 0x4D7E, 0x9C, 0x11, 0x0A, 0x8B, 0x5D, 0x3E, 0x7F, 0x02);
// {6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F03}: served by the library, registered only as a handler.
inline constexpr CLSID CLSID_NyxTestHandlerOnly = MakeGuid(0x6E0C9A51, 0x2F4B, 0x4D7E, 0x9C, 0x11, 0x0A, 0x8B, 0x5D, 0x3E, 0x7F, 0x03);
// {6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F04}: registered for the library, which does not serve it.
inline constexpr CLSID CLSID_NyxTestNotServed = MakeGuid(0x6E0C9A51, 0x2F4B, 0x4D7E, 0x9C, 0x11, 0x0A, 0x8B, 0x5D, 0x3E, 0x7F, 0x04);

// The codes the server's failing methods report.
constexpr HRESULT kTestNegativeScode = MakeHResult(0x80041234u);   // "FailNegative", echo "Fail"
constexpr HRESULT kTestDeferredScode = MakeHResult(0x80047777u);   // "FailDeferred"
constexpr HRESULT kTestComErrorCode = MakeHResult(0x80045678u);    // "ThrowComError"
constexpr HRESULT kTestPositiveScode = MakeHResult(0x00040001u);   // "FailPositive"
constexpr WORD kTestErrorWCode = 1001;                              // "FailCode", echo "FailWithCode"
constexpr WORD kTestLastUncappedWCode = 0xFDFF;                     // "FailCodeLast"; "FailCodeMax" 0xFFFF

struct NyxTestServerRecord {
    // GetIDsOfNames of the recording class.
    int namesCalls = 0;
    bool namesRiidNull = false;
    LCID namesLcid = 0;
    UINT namesCount = 0;
    std::wstring name;
    // Invoke of the recording class.
    int invokeCalls = 0;
    bool invokeRiidNull = false;
    LCID invokeLcid = 0;
    WORD flags = 0;
    UINT argumentCount = 0;
    UINT namedArgumentCount = 0;
    VARTYPE types[2] = {VT_EMPTY, VT_EMPTY};
    IDispatch* objects[2] = {nullptr, nullptr};
    bool resultNull = false;
    bool argErrNull = false;
    bool excepInfoGiven = false;
    bool excepInfoCleared = false;
    // The echo class: the arguments its methods received.
    int echoCalls = 0;
    std::wstring echoMethod;
    IQvNYXUIElement* element = nullptr;
    IQvCmdParameter* parameter = nullptr;
};

extern "C" {
// The server's record (never null).
using NyxTestServerGetRecordFn = NyxTestServerRecord* (*)();
// The number of live automation objects of the server.
using NyxTestServerObjectCountFn = LONG (*)();
}
