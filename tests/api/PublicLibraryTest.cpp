// The public libNYXUICommand as a host loads it: the documented API is found by name, the
// internals are not, and the library unloads again.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "host/HostRuntime.h"
#include "platform/StatusCodes.h"

namespace {

// Internals of the module frame, the raise step and the parameter binding.
const char* const kInternals[] = {
    "_Z19NYXIsModuleAttachedv",
    "_Z15NYXGetModuleLogv",
    "_ZN10nyx_detail19MakeJsonMemberErrorEiRKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEEPKw",
    "_ZN10nyx_detail18CopyPropertyObjectER11CJsonObjectRKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEE",
};

TEST(PublicLibrary, ExportsTheApiHidesTheInternalsAndUnloads)
{
    ASSERT_EQ(NyxHostStartup(), S_OK);
    void* library = dlopen(NYX_PUBLIC_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    // CNYXUICommandEngine::AddCommandFile(CString const&) and the engine's constructor.
    EXPECT_NE(dlsym(library, "_ZN19CNYXUICommandEngine14AddCommandFileERK7CString"), nullptr);
    EXPECT_NE(dlsym(library, "_ZN19CNYXUICommandEngineC1Ev"), nullptr);
    for (const char* internal : kInternals) EXPECT_EQ(dlsym(library, internal), nullptr) << internal;

    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(dlopen(NYX_PUBLIC_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(PublicLibrary, TheInternalBuildOffersWhatTheTestsOfInternalsUse)
{
    // The same symbols are there in the build the tests of internals link, so the check above
    // would find them if they leaked.
    void* library = dlopen(NYX_INTERNAL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* internal : kInternals) EXPECT_NE(dlsym(library, internal), nullptr) << internal;
    ASSERT_EQ(dlclose(library), 0);
}

}  // namespace
