// A native procedure library whose functions have long names around the longest one a run looks
// up (258 bytes), each marking the command parameter when it is called.
#include "host/HostInterfaces.h"

#define NYX_LONG_X50 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
#define NYX_LONG_X250 NYX_LONG_X50 NYX_LONG_X50 NYX_LONG_X50 NYX_LONG_X50 NYX_LONG_X50
#define NYX_LONG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

HRESULT Mark(IQvCmdParameter* parameter, LONG mark)
{
    if (parameter) parameter->put_executionResult(mark);
    return S_OK;
}

}  // namespace

// 258 bytes: looked up and called.
NYX_LONG_EXPORT HRESULT NyxLongName258(IQvNYXUIElement*, IQvCmdParameter*) __asm__(NYX_LONG_X250 "Name0258");
HRESULT NyxLongName258(IQvNYXUIElement*, IQvCmdParameter* parameter) { return Mark(parameter, 258); }
// 259 bytes: exported, but longer than a run looks up.
NYX_LONG_EXPORT HRESULT NyxLongName259(IQvNYXUIElement*, IQvCmdParameter*) __asm__(NYX_LONG_X250 "Name00259");
HRESULT NyxLongName259(IQvNYXUIElement*, IQvCmdParameter* parameter) { return Mark(parameter, 259); }
// 300 bytes: exported, far longer.
NYX_LONG_EXPORT HRESULT NyxLongName300(IQvNYXUIElement*, IQvCmdParameter*) __asm__(NYX_LONG_X250 NYX_LONG_X50);
HRESULT NyxLongName300(IQvNYXUIElement*, IQvCmdParameter* parameter) { return Mark(parameter, 300); }
