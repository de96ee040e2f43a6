// Loading and unloading libNYXUICommand with the real loader runs process attach and detach.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "host/HostRuntime.h"
#include "platform/Resources.h"
#include "platform/StatusCodes.h"

namespace {

TEST(ModuleLoad, AttachRegistersTheExtensionModuleAndDetachReleasesIt)
{
    // A host has its runtime up before it loads the library.
    ASSERT_EQ(NyxHostStartup(), S_OK);
    const std::size_t before = NyxDynLinkLibraryCount();
    void* library = dlopen(NYX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    using AttachedFn = bool (*)();
    auto attached = reinterpret_cast<AttachedFn>(dlsym(library, "_Z19NYXIsModuleAttachedv"));
    ASSERT_NE(attached, nullptr);
    EXPECT_TRUE(attached());
    EXPECT_EQ(NyxDynLinkLibraryCount(), before + 1);

    ASSERT_EQ(dlclose(library), 0);
    // The library is really gone, and its detach cleaned the extension module up.
    EXPECT_EQ(dlopen(NYX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(NyxDynLinkLibraryCount(), before);
}

}  // namespace
