// A first pass over every piece of the platform layer, to show that it links and works end
// to end: one call per header, with the detailed cases in the other files.
#include <gtest/gtest.h>

#include "platform/Bstr.h"
#include "platform/CString.h"
#include "platform/ComError.h"
#include "platform/ComPtr.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/Sync.h"
#include "platform/TextConvert.h"
#include "platform/Thread.h"
#include "platform/Variant.h"
#include "tests/support/TestSupport.h"

// Pins the width and sign of status codes at compile time, then takes the platform pieces through
// one short exchange each at run time. The steps pass no data to one another, so a failed
// expectation points at its own piece.
static_assert(sizeof(HRESULT) == 4, "status codes are 32-bit");
static_assert(FAILED(MakeHResult(0x83250001u)), "the system's own codes are failures");

TEST(PlatformSmoke, EveryPieceAnswers)
{
    EXPECT_TRUE(FAILED(static_cast<HRESULT>(0x83250001u)));

    CString text;
    text.Format(L"%s=%d", L"answer", 42);
    EXPECT_EQ(text, L"answer=42");

    CComBSTR bstr(L"abc");
    EXPECT_EQ(bstr.Length(), 3u);

    GUID guid;
    // Asserted because guid holds no value if parsing fails. The input is lower case without
    // braces; the text form comes back in upper case with them.
    ASSERT_EQ(UuidFromStringW(L"7ca8589b-945e-4942-8b09-bdf1daabf705", &guid), RPC_S_OK);
    EXPECT_EQ(GuidToString(guid), L"{7CA8589B-945E-4942-8B09-BDF1DAABF705}");

    // The bytes carry the bits 4, 38 and 2D (hex), which join to 0x4000 + 0xE00 + 0x2D = 0x4E2D.
    EXPECT_EQ(Utf8ToWide("\xE4\xB8\xAD"), L"\u4E2D");

    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);

    CCriticalSection section;
    {
        // The inner block destroys the lock before the section it points to.
        CSingleLock lock(&section, TRUE);
        EXPECT_TRUE(lock.IsLocked());
    }

    HANDLE thread = CreateThread(nullptr, 0, [](void*) -> DWORD { return 7; }, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The wait comes before the exit code is read, since a running thread would report
    // STILL_ACTIVE instead of 7.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(thread));

    nyxtest::TempDir dir;
    EXPECT_TRUE(PathFileExistsW(dir.wpath().c_str()));

    EXPECT_STREQ(_com_error(E_FAIL).ErrorMessage(), L"Unspecified error");

    nyxtest::ScopedCoInit com;
    CLSID clsid;
    EXPECT_EQ(AfxGetClassIDFromString(L"Nyx.Smoke.NoSuchClass", &clsid), CO_E_CLASSSTRING);
}
