// The entry points of the test automation server library.
#include "EchoAutomationObject.h"
#include "RecordingDispatch.h"
#include "TestServerRecord.h"
#include "host/AutomationObject.h"

using nyxtest::CEchoAutomationObject;
using nyxtest::CHandlerOnlyObject;
using nyxtest::CRecordingDispatch;

// Makes the library an automation server for three classes and exports what the tests use to
// inspect it.
NYX_AUTOMATION_SERVER(CRecordingDispatch, CEchoAutomationObject, CHandlerOnlyObject)

NYX_AUTOMATION_EXPORT NyxTestServerRecord* NyxTestServerGetRecord() { return &nyxtest::Record(); }

// CRecordingDispatch implements IDispatch directly and has its own count, so the two are added.
NYX_AUTOMATION_EXPORT LONG NyxTestServerObjectCount()
{
    return NyxAutomationObjectCount() + nyxtest::RecordingDispatchCount();
}
