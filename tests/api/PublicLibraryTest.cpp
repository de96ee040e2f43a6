// The public libNYXUICommand as a host loads it: the documented API is found by name, the
// internals are not, and the library unloads again; and the exceptions of the public
// libnyxplatform and libnyxhost, linked with their export map, are caught by type here.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "host/HostRuntime.h"
#include "host/JsonObject.h"
#include "host/JsonReadError.h"
#include "platform/ComError.h"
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

// The typeinfo of the exception classes leaves their libraries: a catch by type and a
// dynamic_cast in another module find them.
TEST(PublicLibrary, ExceptionsRaisedInOneLibraryAreCaughtByTypeInAnother)
{
    try {
        _com_issue_error(E_FAIL);
        FAIL() << "no _com_error raised";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_FAIL);
    }

    try {
        CJsonObject object;
        object.CreateFrom(L"{\"unterminated\": ");
        FAIL() << "no read error raised";
    } catch (const CNYXException& error) {
        const auto* readError = dynamic_cast<const CJsonReadError*>(&error);
        ASSERT_NE(readError, nullptr) << "caught as CNYXException only";
        EXPECT_EQ(readError->GetLine(), 1u);
    }
}

}  // namespace
