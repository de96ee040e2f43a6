// The entry points of the test automation server library.
#include "EchoAutomationObject.h"
#include "RecordingDispatch.h"
#include "TestServerRecord.h"
#include "host/AutomationObject.h"

using nyx_test_server::CEchoAutomationObject;
using nyx_test_server::CHandlerOnlyObject;
using nyx_test_server::CRecordingDispatch;

NYX_AUTOMATION_SERVER(CRecordingDispatch, CEchoAutomationObject, CHandlerOnlyObject)

NYX_AUTOMATION_EXPORT NyxTestServerRecord* NyxTestServerGetRecord() { return &nyx_test_server::Record(); }

NYX_AUTOMATION_EXPORT LONG NyxTestServerObjectCount()
{
    return NyxAutomationObjectCount() + nyx_test_server::RecordingDispatchCount();
}
