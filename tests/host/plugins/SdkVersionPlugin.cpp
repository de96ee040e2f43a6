// A procedure library that declares the SDK version it was built for: this host's through the
// SDK macro, or (NYX_TEST_SDK_NEWER) the next major version.
#include "host/HostInterfaces.h"
#include "host/SdkVersion.h"

#ifdef NYX_TEST_SDK_NEWER
extern "C" __attribute__((visibility("default"))) const NyxSdkVersion NyxPluginSdkVersion = {
    NYX_SDK_VERSION_MAJOR + 1, 0};
#else
NYX_DECLARE_PLUGIN_SDK_VERSION();
#endif

extern "C" __attribute__((visibility("default"))) HRESULT SdkProcedure(IQvNYXUIElement*, IQvCmdParameter*)
{
    return S_OK;
}
