// The SDK version a plugin is built against, and the optional symbol through which a
// procedure library declares it.
//
// Invariant: NYX_SDK_VERSION_MAJOR is the major version of the installed package; a plugin
// built for a newer major version is refused by the library manager, one built for the same
// or an older major version, or declaring nothing, is loaded.
#pragma once

#include <cstdint>

#define NYX_SDK_VERSION_MAJOR 1
#define NYX_SDK_VERSION_MINOR 0

// The layout of the declared version; never changes, so that every host can read it.
struct NyxSdkVersion {
    std::uint32_t major;
    std::uint32_t minor;
};

// The name of the exported object that holds a plugin's NyxSdkVersion.
#define NYX_PLUGIN_SDK_VERSION_SYMBOL "NyxPluginSdkVersion"

// Written once in a plugin library, at namespace scope: exports the SDK version it was built
// against.
#define NYX_DECLARE_PLUGIN_SDK_VERSION()                                                  \
    extern "C" __attribute__((visibility("default"))) const NyxSdkVersion NyxPluginSdkVersion = { \
        NYX_SDK_VERSION_MAJOR, NYX_SDK_VERSION_MINOR}
