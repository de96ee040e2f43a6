// Start-up of the host runtime: class registration files and re-registration of the host's
// own classes.
#include <gtest/gtest.h>

#include <string>

#include "host/HostInterfaces.h"
#include "host/HostRuntime.h"
#include "host/HostSettings.h"
#include "host/StringHelper.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"
#include "tests/support/TestSupport.h"

namespace {

// A registration file of one class with a new CLSID under `progId`. The library is loaded
// only when an object is created, which these tests never do.
std::string RegistrationFile(const std::string& progId)
{
    const std::string clsid = WideToUtf8(CStringHelper::CreateUUIDString());
    return "{\"classes\": [{\"clsid\": \"{" + clsid + "}\", \"progid\": \"" + progId +
           "\", \"library\": \"libnot_loaded_here.so\"}]}";
}

bool Resolves(const std::string& progId)
{
    CLSID clsid = GUID_NULL;
    return SUCCEEDED(CLSIDFromProgID(Utf8ToWide(progId).c_str(), &clsid)) && clsid != GUID_NULL;
}

HRESULT RefuseEverything(IUnknown*, REFIID, void** object)
{
    if (object) *object = nullptr;
    return E_NOTIMPL;
}

}  // namespace

TEST(HostRuntime, StartupLoadsRegistrationFilesAndRetriesRefusedOnes)
{
    nyxtest::ScopedCoInit com;
    nyxtest::TempDir dir;
    const std::string suffix = WideToUtf8(CStringHelper::CreateUUIDString()).substr(0, 8);
    const std::string first = "HostTest.First" + suffix;
    const std::string second = "HostTest.Second" + suffix;
    const std::wstring good = dir.wwrite("good.json", RegistrationFile(first));
    const std::wstring bad = dir.wwrite("bad.json", "{\"classes\": [");
    CHostSettings::SetClassRegistrationFiles({bad, good});

    EXPECT_TRUE(FAILED(NyxHostStartup()));
    EXPECT_TRUE(Resolves(first));  // the refused file does not stop the others
    EXPECT_FALSE(Resolves(second));

    dir.write("bad.json", RegistrationFile(second));
    EXPECT_EQ(NyxHostStartup(), S_OK);
    EXPECT_TRUE(Resolves(second));
    EXPECT_EQ(NyxHostStartup(), S_OK);
    CHostSettings::Reset();
}

TEST(HostRuntime, HostClassesCanBeRegisteredAgain)
{
    nyxtest::ScopedCoInit com;
    ASSERT_EQ(NyxRegisterClass(CLSID_QvTextList, L"NYX.TextList", CLSCTX_INPROC_SERVER, &RefuseEverything), S_OK);
    CComPtr<IQvTextList> list;
    EXPECT_EQ(list.CoCreateInstance(CLSID_QvTextList, nullptr, CLSCTX_ALL), E_NOTIMPL);

    EXPECT_EQ(NyxRegisterHostClasses(), S_OK);
    EXPECT_EQ(list.CoCreateInstance(CLSID_QvTextList, nullptr, CLSCTX_ALL), S_OK);
    EXPECT_TRUE(list);
}

TEST(HostRuntime, HostClassesAnswerInProcessCreationOnly)
{
    nyxtest::ScopedCoInit com;
    CComPtr<IQvNYXUIElement> element;
    EXPECT_EQ(element.CoCreateInstance(CLSID_QvNYXUIElement, nullptr, CLSCTX_LOCAL_SERVER), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(element.CoCreateInstance(CLSID_QvNYXUIElement, nullptr, CLSCTX_INPROC_SERVER), S_OK);
}
