// A plugin that asks for its own module handle from a static object's constructor, while
// the loader is still inside dlopen, the way libNYXUICommand finds its instance handle.
//
// Invariant: the lookup runs exactly once, at load; the exported function only reports it.
#include "platform/Module.h"

extern "C" __attribute__((visibility("default"))) HMODULE PlatformSelfModule_HandleAtLoad();

namespace {

struct SelfLookup {
    SelfLookup() : handle(NyxModuleFromAddress(reinterpret_cast<const void*>(&PlatformSelfModule_HandleAtLoad))) {}
    HMODULE handle;
} g_lookup;

}  // namespace

extern "C" __attribute__((visibility("default"))) HMODULE PlatformSelfModule_HandleAtLoad() { return g_lookup.handle; }
