// Registering an automation server's classes by ProgID alone, at run time and through class
// registration files: the CLSID comes from the server library itself (its
// DllGetClassIdFromProgId, which NYX_AUTOMATION_SERVER exports), loaded with the real loader.
#include <string>

#include <gtest/gtest.h>

#include "AutomationTestSupport.h"
#include "EchoAutomationObject.h"
#include "TestServerRecord.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"
#include "support/TestSupport.h"

namespace {

// Checks that a class can be registered by ProgID alone, with the server library supplying the
// CLSID, either through a direct call or through a JSON registration file. Each route has a
// success test, which resolves the ProgID back to a CLSID, and a table of refusals, which expects
// a given status and a ProgID that still does not resolve. Registrations are looked up through
// process-wide calls, so the checks for absence use ProgIDs that no other test here registers.
std::wstring ServerPath() { return Utf8ToWide(nyxtest::PluginPath("nyx_automation_test_server")); }

// A fresh ProgID for a test's registration, so tests never see each other's.
std::wstring FreshProgId(const char* test) { return L"NyxRegistrationTest." + Utf8ToWide(test); }

class ServerRegistrationTest : public ::testing::Test {
protected:
    // Declared before m_dir, so COM is initialised first and stays up until m_dir has been
    // destroyed.
    nyxtest::ScopedCoInit m_com;
    nyxtest::TempDir m_dir;
};

TEST_F(ServerRegistrationTest, TheLibraryNamesTheClassOfAProgIdInAnyLetterCase)
{
    CLSID clsid{};
    // The spelling differs in letter case from both lookups below, so case has to be ignored when
    // the library is asked and again when the ProgID is resolved.
    ASSERT_EQ(NyxRegisterServerClass(ServerPath(), L"nyxtest.ECHO", CLSCTX_INPROC_SERVER, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_NyxTestEcho);
    // The ProgID resolves as one from a registration file, as registered here.
    CLSID resolved{};
    ASSERT_EQ(CLSIDFromProgID(L"NyxTest.Echo", &resolved), S_OK);
    EXPECT_EQ(resolved, CLSID_NyxTestEcho);
    ASSERT_EQ(AfxGetClassIDFromString(L"NYXTEST.echo", &resolved), S_OK);
    EXPECT_EQ(resolved, CLSID_NyxTestEcho);
    CComPtr<IDispatch> echo;
    // Creating the object shows that the registration leads to the library, not only from the
    // ProgID to a CLSID.
    EXPECT_EQ(echo.CoCreateInstance(CLSID_NyxTestEcho), S_OK);

    // Another class of the same library, without an out-argument.
    ASSERT_EQ(NyxRegisterServerClass(ServerPath(), L"NyxTest.HandlerOnly"), S_OK);
    ASSERT_EQ(CLSIDFromProgID(L"NyxTest.HandlerOnly", &resolved), S_OK);
    EXPECT_EQ(resolved, CLSID_NyxTestHandlerOnly);
}

TEST_F(ServerRegistrationTest, RefusalsRegisterNothing)
{
    const std::wstring progId = FreshProgId("Refused");
    const std::string plain = nyxtest::PluginPath("platform_test_plain");
    struct Case {
        const char* what;
        std::wstring library;
        std::wstring progId;
        DWORD context;
        HRESULT status;
    };
    // Each row spoils one input and leaves the others usable, so the status points to a single
    // cause. The explicit length 14 in the NUL row keeps the 12 characters of NyxTest.Echo, the
    // NUL and the x; without it the string would end at the NUL and be a valid ProgID.
    const Case cases[] = {
        {"no class of that ProgID", ServerPath(), progId, CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE},
        {"no such library", L"/no/such/libserver.so", progId, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
        {"no DllGetClassIdFromProgId", Utf8ToWide(plain), progId, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
        {"empty ProgID", ServerPath(), L"", CLSCTX_INPROC_SERVER, E_INVALIDARG},
        {"empty library", L"", progId, CLSCTX_INPROC_SERVER, E_INVALIDARG},
        {"NUL in the ProgID", ServerPath(), std::wstring(L"NyxTest.Echo\0x", 14), CLSCTX_INPROC_SERVER, E_INVALIDARG},
        {"no context", ServerPath(), L"NyxTest.Echo", 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset to a CLSID that no row asks for, so a write to the out-argument on failure would
        // show.
        CLSID clsid = CLSID_NyxTestRecorder;
        EXPECT_EQ(NyxRegisterServerClass(c.library, c.progId, c.context, &clsid), c.status);
        EXPECT_EQ(clsid, CLSID_NyxTestRecorder);  // untouched
        CLSID resolved{};
        // The fresh ProgID is looked up in every round, even where the row passes another one,
        // because NyxTest.Echo may already be registered by a different test in this process.
        EXPECT_EQ(CLSIDFromProgID(progId.c_str(), &resolved), CO_E_CLASSSTRING);
    }
}

TEST_F(ServerRegistrationTest, AFileEntryWithoutClsidAsksTheLibrary)
{
    const std::string server = nyxtest::PluginPath("nyx_automation_test_server");
    // The second entry's CLSID is none of the server's own, so the value resolved for it below can
    // only come from the file.
    m_dir.write("by-progid.json", R"({"classes": [
        {"progid": "NyxTest.Echo", "library": ")" + server + R"("},
        {"clsid": "{51A7E201-1111-4222-8333-000000000044}", "progid": ")" + WideToUtf8(FreshProgId("Written")) +
                                      R"(", "library": ")" + server + R"("}]})");
    ASSERT_EQ(NyxLoadClassRegistrationFile(m_dir.wfile("by-progid.json")), S_OK) << NyxGetClassRegistrationError();
    CLSID resolved{};
    ASSERT_EQ(CLSIDFromProgID(L"NyxTest.Echo", &resolved), S_OK);
    EXPECT_EQ(resolved, CLSID_NyxTestEcho);
    // A written CLSID is taken as written, as before.
    ASSERT_EQ(CLSIDFromProgID(FreshProgId("Written").c_str(), &resolved), S_OK);
    EXPECT_EQ(resolved, MakeGuid(0x51A7E201, 0x1111, 0x4222, 0x83, 0x33, 0, 0, 0, 0, 0, 0x44));
}

TEST_F(ServerRegistrationTest, AFileWhoseLibraryGivesNoClsidIsRefusedWhole)
{
    const std::string server = nyxtest::PluginPath("nyx_automation_test_server");
    const std::string kept = WideToUtf8(FreshProgId("KeptOut"));
    struct Case {
        const char* what;
        std::string entry;  // the second entry; the first is always well formed
        HRESULT status;
        const wchar_t* reason;
    };
    // The reasons are matched as substrings, and classes[1] is the zero-based index of the entry
    // under test. In the last row the library answers nyxtest.echo with CLSID_NyxTestEcho, the
    // same value ending in 7F02 that the first entry writes out, so the clash can be seen only
    // after the library has been asked.
    const Case cases[] = {
        {"unknown ProgID", R"({"progid": "NyxTest.Nothing", "library": ")" + server + R"("})",
         CLASS_E_CLASSNOTAVAILABLE, L"classes[1]: the library gives no CLSID for the ProgID (0x80040111)"},
        {"missing library", R"({"progid": "NyxTest.Echo", "library": "no-such-server.so"})", CO_E_DLLNOTFOUND,
         L"classes[1]: the library gives no CLSID"},
        {"neither clsid nor progid", R"({"library": ")" + server + R"("})", REGDB_E_INVALIDVALUE,
         L"classes[1].clsid is missing or not a text"},
        {"the library's CLSID repeats", R"({"progid": "nyxtest.echo", "library": ")" + server + R"("})",
         REGDB_E_INVALIDVALUE, L"classes[1]: the library's CLSID for the ProgID repeats an earlier entry"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "refused" + std::to_string(index++) + ".json";
        m_dir.write(file, R"({"classes": [{"clsid": "{6E0C9A51-2F4B-4D7E-9C11-0A8B5D3E7F02}", "progid": ")" + kept +
                              R"(", "library": ")" + server + R"("}, )" + c.entry + "]}");
        EXPECT_EQ(NyxLoadClassRegistrationFile(m_dir.wfile(file)), c.status);
        EXPECT_NE(NyxGetClassRegistrationError().find(c.reason), std::wstring::npos) << NyxGetClassRegistrationError();
        CLSID resolved{};
        // The first entry would be acceptable alone, yet its ProgID must not resolve: one bad
        // entry keeps the whole file out.
        EXPECT_EQ(CLSIDFromProgID(Utf8ToWide(kept).c_str(), &resolved), CO_E_CLASSSTRING);
    }
}

}  // namespace
