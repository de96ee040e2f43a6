// A native procedure library for the run benchmarks: one procedure that does nothing.
#include "host/HostInterfaces.h"
#include "platform/StatusCodes.h"

extern "C" __attribute__((visibility("default"))) HRESULT Noop(IQvNYXUIElement*, IQvCmdParameter*) { return S_OK; }
