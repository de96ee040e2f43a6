// Modules over the real loader: loading, symbols, module handles and file names, and the
// handle of the module an address lies in, also from inside a library's own load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

#include "platform/Bstr.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tests/support/TestSupport.h"

namespace {

std::wstring PlainPath() { return Utf8ToWide(nyxtest::PluginPath("platform_test_plain")); }

// The kernel's own link to the running program, a reference for the file names that does not pass
// through the module functions under test.
std::string ExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink writes no terminator, so the string is built from the returned length. A failure
    // returns -1 and becomes an empty string.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Exists for its address, which lies in the test program itself and not in a library.
int FunctionOfTheExecutable() { return 1; }

}  // namespace

TEST(Module, LoadsLibrariesAndFindsTheirSymbols)
{
    HMODULE module = LoadLibraryW(PlainPath().c_str());
    ASSERT_NE(module, nullptr) << WideToUtf8(GetLastLoaderError());
    EXPECT_TRUE(GetLastLoaderError().empty());
    // GetProcAddress returns an untyped function pointer; the cast must match the exported
    // function's real signature, since nothing checks it.
    auto answer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "PlatformPlain_Answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // The wording belongs to the system's loader, so only the symbol name is looked for in it.
    EXPECT_NE(GetLastLoaderError().find(L"NoSuchFunction"), std::wstring::npos);
    EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "PlatformPlain_Answer"), nullptr);

    // Without an extension ".so" is tried, as Windows tries ".dll".
    std::wstring bare = PlainPath();
    // Cuts the three characters of ".so" from the end, so the loader has to add them back to find
    // the file.
    bare.resize(bare.size() - 3);
    HMODULE again = LoadLibraryW(bare.c_str());
    // Loading the same library again gives the same handle but counts another reference, hence the
    // two FreeLibrary calls that follow.
    EXPECT_EQ(again, module);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(Module, LoadFailuresKeepTheLoaderText)
{
    nyxtest::TempDir dir;
    const std::wstring missing = dir.wfile("libmissing.so");
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(missing.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_NE(GetLastLoaderError().find(L"libmissing.so"), std::wstring::npos) << WideToUtf8(GetLastLoaderError());

    // This file exists, so the failure comes from its content and not from the path.
    const std::wstring notElf = dir.wwrite("libjunk.so", "not a shared library");
    EXPECT_EQ(LoadLibraryW(notElf.c_str()), nullptr);
    EXPECT_FALSE(GetLastLoaderError().empty());

    SetLastError(0);
    // dlopen would take a null name as the main program; LoadLibraryW has to refuse it before it
    // gets that far.
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(LoadLibraryW(L""), nullptr);
}

TEST(Module, HandlesAndFileNames)
{
    HMODULE executable = GetModuleHandleW(nullptr);
    ASSERT_NE(executable, nullptr);

    wchar_t buffer[MAX_PATH];
    // The returned length leaves out the terminator, so it can be used directly as the string's
    // length.
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    EXPECT_EQ(WideToUtf8(std::wstring(buffer, length)), ExecutablePath());
    EXPECT_EQ(GetModuleFileNameW(executable, buffer, MAX_PATH), length);
    EXPECT_EQ(WideToUtf8(buffer), ExecutablePath());

    wchar_t small[8];
    SetLastError(0);
    // Eight places hold seven characters and the terminator. The result is 8 and not 7, which is
    // how a caller tells a cut name from one that fits.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);  // cut: the size, terminated
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(small), std::wstring(buffer, 7));
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 0), 0u);

    HMODULE plain = LoadLibraryW(PlainPath().c_str());
    ASSERT_NE(plain, nullptr);
    ASSERT_GT(GetModuleFileNameW(plain, buffer, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(buffer), PlainPath());
    // The lookup needs the library to be loaded already, by the call above. It accepts the full
    // path as well as the bare file name.
    EXPECT_EQ(GetModuleHandleW(PlainPath().c_str()), plain);
    EXPECT_EQ(GetModuleHandleW(L"libplatform_test_plain.so"), plain);  // by file name
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleW(L"libnot_loaded_anywhere.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    FreeLibrary(plain);
}

TEST(Module, ModuleFromAddress)
{
    EXPECT_EQ(NyxModuleFromAddress(reinterpret_cast<const void*>(&FunctionOfTheExecutable)), GetModuleHandleW(nullptr));
    // SysAllocString lives in the platform library, so its address must lead to that module and
    // not to the program calling it.
    HMODULE platform = NyxModuleFromAddress(reinterpret_cast<const void*>(&SysAllocString));
    ASSERT_NE(platform, nullptr);
    EXPECT_NE(platform, GetModuleHandleW(nullptr));
    wchar_t buffer[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(platform, buffer, MAX_PATH), 0u);
    // Only the file name is searched for, because the folder depends on where the build put the
    // library.
    EXPECT_NE(std::wstring(buffer).find(L"libnyxplatform.so"), std::wstring::npos);
    EXPECT_EQ(NyxModuleFromAddress(nullptr), nullptr);
    // A valid address that belongs to no loaded module, so the answer is null, as it is for a null
    // address.
    int onTheStack = 0;
    EXPECT_EQ(NyxModuleFromAddress(&onTheStack), nullptr);
}

TEST(Module, ModuleFromAddressWorksDuringTheLibrarysOwnLoad)
{
    const std::wstring path = Utf8ToWide(nyxtest::PluginPath("platform_test_selfmodule"));
    // The library's static constructor runs only on a real load. Had it been loaded before,
    // LoadLibraryW would just add a reference, and the handle read below would come from that
    // earlier load.
    ASSERT_EQ(GetModuleHandleW(path.c_str()), nullptr) << "only this test loads the library";
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr) << WideToUtf8(GetLastLoaderError());
    // The library keeps the handle its constructor found; this exported function reads it back
    // once loading is over.
    auto handleAtLoad = reinterpret_cast<HMODULE (*)()>(GetProcAddress(module, "PlatformSelfModule_HandleAtLoad"));
    ASSERT_NE(handleAtLoad, nullptr);
    // The static constructor, running inside dlopen, found the very handle dlopen returned.
    EXPECT_EQ(handleAtLoad(), module);
    // ... and took no lasting reference: one FreeLibrary unloads the library.
    EXPECT_TRUE(FreeLibrary(module));
    // A handle here would mean that a reference was still held, for instance one taken by the
    // constructor's lookup and never given back.
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
}
