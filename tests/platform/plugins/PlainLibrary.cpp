// A plain shared library for the loader tests: one exported function and no COM entry point.
//
// Invariant: nothing here runs at load; the library may be loaded and unloaded freely.
#include "platform/WinTypes.h"

extern "C" __attribute__((visibility("default"))) HRESULT PlatformPlain_Answer() { return 42; }
