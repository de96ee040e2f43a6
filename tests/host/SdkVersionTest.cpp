// The SDK version a procedure library declares: the library manager loads libraries built
// for this host's major version or declaring none, and refuses one built for a newer one.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/HostInterfaces.h"
#include "host/HostLog.h"
#include "host/HostSettings.h"
#include "host/SdkVersion.h"
#include "platform/Bstr.h"
#include "platform/ComPtr.h"
#include "platform/Module.h"
#include "platform/TextConvert.h"
#include "tests/support/TestSupport.h"

namespace {

class SdkVersionTest : public ::testing::Test {
protected:
    SdkVersionTest()
    {
        CHostSettings::Reset();
        CHostSettings::SetPluginPaths({Utf8ToWide(nyxtest::PluginDir())});
        m_observer = NyxHostLog().AddObserver([this](int level, const std::wstring& line) {
            m_lines.push_back(std::to_wstring(level) + L" " + line);
        });
    }
    ~SdkVersionTest() override
    {
        NyxHostLog().RemoveObserver(m_observer);
        CHostSettings::Reset();
    }

    HRESULT Load(const std::wstring& name, HMODULE& module)
    {
        CComPtr<IQvLibraryManager> manager;
        EXPECT_EQ(manager.CoCreateInstance(CLSID_QvLibraryManager), S_OK);
        module = reinterpret_cast<HMODULE>(1);
        CComBSTR text(name);
        return manager->load_library(text, &module);
    }

    nyxtest::ScopedCoInit m_com;
    int m_observer = 0;
    std::vector<std::wstring> m_lines;
};

TEST_F(SdkVersionTest, LoadsLibrariesOfThisMajorVersionOrWithoutDeclaration)
{
    for (const wchar_t* name : {L"host_test_sdk_current", L"host_test_procedures"}) {
        HMODULE module = nullptr;
        EXPECT_EQ(Load(name, module), S_OK) << name;
        EXPECT_NE(module, nullptr) << name;
    }
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(SdkVersionTest, RefusesALibraryBuiltForANewerMajorVersion)
{
    HMODULE module = nullptr;
    EXPECT_EQ(Load(L"host_test_sdk_newer", module), NYX_E_PLUGIN_SDK_TOO_NEW);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_REVISION_MISMATCH);
    ASSERT_EQ(m_lines.size(), 1u);
    const std::wstring expected = L"built for SDK " + std::to_wstring(NYX_SDK_VERSION_MAJOR + 1) + L".0, this host runs " +
                                  std::to_wstring(NYX_SDK_VERSION_MAJOR) + L"." + std::to_wstring(NYX_SDK_VERSION_MINOR);
    EXPECT_EQ(m_lines[0].rfind(L"1 ---- CHostLibraryManager::load_library refused ", 0), 0u) << m_lines[0];
    EXPECT_NE(m_lines[0].find(L"libhost_test_sdk_newer.so: " + expected + L"\n"), std::wstring::npos) << m_lines[0];
    // The refused library is not left loaded.
    EXPECT_EQ(GetModuleHandleW(L"libhost_test_sdk_newer.so"), nullptr);
}

TEST_F(SdkVersionTest, ALibraryLoadedElsewhereIsCheckedAgainWhenAnotherTakesItsHandle)
{
    // The host loads a library itself, and the manager finds it by its loader name.
    nyxtest::TempDir host;
    nyxtest::TempDir noFolder;
    CHostSettings::SetPluginPaths({noFolder.wpath()});
    const std::string path = host.write("libhost_test_sdk_reused.so",
                                        nyxtest::ReadFile(nyxtest::PluginPath("host_test_sdk_reused_current")));
    void* first = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(first, nullptr) << ::dlerror();
    HMODULE module = nullptr;
    ASSERT_EQ(Load(L"host_test_sdk_reused", module), S_OK);
    EXPECT_EQ(module, first);

    // The host unloads it and loads a build for a newer SDK from the same path, at once: the
    // loader then usually hands out the same handle value again (not under a sanitizer's
    // allocator, which keeps freed memory back).
    const std::string newer = host.write("newer.so", nyxtest::ReadFile(nyxtest::PluginPath("host_test_sdk_reused_newer")));
    ASSERT_EQ(std::rename(newer.c_str(), path.c_str()), 0);
    ASSERT_EQ(::dlclose(first), 0);
    void* second = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(second, nullptr) << ::dlerror();
    const auto* declared = static_cast<const NyxSdkVersion*>(::dlsym(second, NYX_PLUGIN_SDK_VERSION_SYMBOL));
    ASSERT_NE(declared, nullptr);
    ASSERT_EQ(declared->major, NYX_SDK_VERSION_MAJOR + 1u) << "the first library stayed loaded";
    if (second != first) std::printf("note: the loader gave another handle; the case runs without a reused one\n");

    // A fresh process refuses it, and so does this one, whatever the handle.
    m_lines.clear();
    EXPECT_EQ(Load(L"host_test_sdk_reused", module), NYX_E_PLUGIN_SDK_TOO_NEW);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_REVISION_MISMATCH);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_NE(m_lines[0].find(L"refused libhost_test_sdk_reused.so: built for SDK "), std::wstring::npos) << m_lines[0];
    // Refused again on the next load, and the host's reference is still its own.
    EXPECT_EQ(Load(L"host_test_sdk_reused", module), NYX_E_PLUGIN_SDK_TOO_NEW);
    EXPECT_EQ(::dlclose(second), 0);
    EXPECT_EQ(GetModuleHandleW(L"libhost_test_sdk_reused.so"), nullptr);
}

}  // namespace
