// Filing error records in one call and reading them back through the host's error service.
#include <gtest/gtest.h>

#include "host/ErrorReport.h"
#include "host/HostInterfaces.h"
#include "host/HostRuntime.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/StatusCodes.h"
#include "tests/support/CountingObject.h"
#include "tests/support/TestSupport.h"

namespace {

// Exercises filing, reading, taking and clearing error records, first against the library's own
// error service and then against a replacement. The fixture tests start and end with an empty
// record list, because records outlive the call that files them and would shift the indexes the
// next test relies on. The plain TEST cases do without the fixture, so they can run before COM is
// initialised or with a service of their own. The last case swaps a process-wide class
// registration and has to put it back before its service object goes away.
class ErrorReportTest : public ::testing::Test {
protected:
    ErrorReportTest() { NyxClearErrorRecords(); }
    ~ErrorReportTest() override { NyxClearErrorRecords(); }

    // Members are built before the constructor body and destroyed after the destructor body, so
    // both clears run with COM initialised; without it NyxClearErrorRecords returns
    // CO_E_NOTINITIALIZED.
    nyxtest::ScopedCoInit m_com;
};

TEST_F(ErrorReportTest, FilesCodeMessageAndTheCallersLocation)
{
    // The call has to stay on the very next line, because its location defaults to the place of
    // the call.
    const int line = __LINE__ + 1;
    EXPECT_EQ(NyxReportError(E_INVALIDARG, L"nothing selected"), E_INVALIDARG);
    // An explicit file and line replace the caller's, and the folders are dropped, which gives
    // Notes.cpp:7.
    EXPECT_EQ(NyxReportError(S_FALSE, L"only a note", "some/folder/Notes.cpp", 7), S_FALSE);

    ASSERT_EQ(NyxGetErrorRecordCount(), 2);
    const std::vector<NyxErrorRecordInfo> records = NyxGetErrorRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].code, E_INVALIDARG);
    EXPECT_EQ(records[0].location, L"ErrorReportTest.cpp:" + std::to_wstring(line));
    EXPECT_EQ(records[0].parameters, std::vector<std::wstring>{L"nothing selected"});
    EXPECT_EQ(records[1].location, L"Notes.cpp:7");

    // Reading from an index gives the records filed since then.
    const std::vector<NyxErrorRecordInfo> later = NyxGetErrorRecords(1);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].parameters, std::vector<std::wstring>{L"only a note"});
    EXPECT_TRUE(NyxGetErrorRecords(5).empty());

    EXPECT_EQ(NyxClearErrorRecords(), S_OK);
    EXPECT_EQ(NyxGetErrorRecordCount(), 0);
}

TEST(ErrorReport, WithoutComNothingIsFiledAndTheCodeStands)
{
    EXPECT_EQ(NyxReportError(E_FAIL, L"lost"), E_FAIL);
    EXPECT_EQ(NyxGetErrorRecordCount(), 0);
    EXPECT_TRUE(NyxGetErrorRecords().empty());
    EXPECT_EQ(NyxClearErrorRecords(), CO_E_NOTINITIALIZED);
    nyxtest::ScopedCoInit com;
    // COM is up now and the count is still 0, so the earlier report was dropped, not held back for
    // later.
    EXPECT_EQ(NyxGetErrorRecordCount(), 0);
}

}  // namespace

namespace {

TEST_F(ErrorReportTest, TakingLeavesTheEarlierRecordsWhereTheyWere)
{
    NyxReportError(E_FAIL, L"earlier");
    // One record is filed so far, so first is 1 and the next two get the indexes 1 and 2.
    const LONG first = NyxGetErrorRecordCount();
    NyxReportError(E_INVALIDARG, L"one");
    NyxReportError(E_POINTER, L"two");

    const std::vector<NyxErrorRecordInfo> taken = NyxTakeErrorRecords(first);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].code, E_INVALIDARG);
    EXPECT_EQ(taken[1].parameters, std::vector<std::wstring>{L"two"});
    const std::vector<NyxErrorRecordInfo> left = NyxGetErrorRecords();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].parameters, std::vector<std::wstring>{L"earlier"});

    // Nothing filed since, or an index past the end: nothing taken, nothing moved.
    EXPECT_TRUE(NyxTakeErrorRecords(first).empty());
    EXPECT_TRUE(NyxTakeErrorRecords(7).empty());
    EXPECT_EQ(NyxGetErrorRecordCount(), 1);
    // A negative index takes everything.
    EXPECT_EQ(NyxTakeErrorRecords(-3).size(), 1u);
    EXPECT_EQ(NyxGetErrorRecordCount(), 0);
}

TEST(ErrorReport, TakingWithoutComTakesNothing)
{
    EXPECT_TRUE(NyxTakeErrorRecords(0).empty());
}

}  // namespace

namespace {

// An error service of the host's own in place of the library's: keeps its records in a list.
class CListErrorService final : public nyxtest::CountingObject<IQvErrorService> {
public:
    HRESULT get_count(LONG* count) override
    {
        *count = static_cast<LONG>(records.size());
        return S_OK;
    }
    HRESULT add_record(IQvErrorRecord* record) override
    {
        // The list holds its own reference to the record until it is cleared.
        records.emplace_back(record);
        return S_OK;
    }
    HRESULT get_record(LONG index, IQvErrorRecord** record) override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return E_BOUNDS;
        return records[static_cast<std::size_t>(index)].CopyTo(record);
    }
    HRESULT clear() override
    {
        records.clear();
        return S_OK;
    }

    std::vector<CComPtr<IQvErrorRecord>> records;
};

// The creation function has no context argument, so the test hands over its service through this
// pointer, which is set only while that test runs.
CListErrorService* g_listService = nullptr;

HRESULT CreateListService(IUnknown*, REFIID riid, void** object)
{
    // Every creation yields the same object, and QueryInterface adds the reference the caller will
    // release.
    return g_listService->QueryInterface(riid, object);
}

TEST(ErrorReport, AServiceOfTheHostsOwnIsReadNotEmptied)
{
    nyxtest::ScopedCoInit com;
    CListErrorService service;
    g_listService = &service;
    ASSERT_EQ(NyxRegisterClass(CLSID_QvErrorService, L"NYX.ErrorService", CLSCTX_INPROC_SERVER, &CreateListService),
              S_OK);
    NyxReportError(E_FAIL, L"one");
    NyxReportError(E_FAIL, L"two");
    const std::vector<NyxErrorRecordInfo> taken = NyxTakeErrorRecords(1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].parameters, std::vector<std::wstring>{L"two"});
    // Taking from the library's own service removes the records; here both stay, although the
    // second was returned.
    EXPECT_EQ(service.records.size(), 2u);
    service.records.clear();
    // Registers the library's service again, so later tests do not reach the local object. The
    // count of 1 then shows that only the test's own reference is left before the object goes out
    // of scope.
    EXPECT_EQ(NyxRegisterHostClasses(), S_OK);
    EXPECT_EQ(service.References(), 1u);
    g_listService = nullptr;
}

}  // namespace
