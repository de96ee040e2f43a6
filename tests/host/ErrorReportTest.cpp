// Filing error records in one call and reading them back through the host's error service.
#include <gtest/gtest.h>

#include "host/ErrorReport.h"
#include "platform/ComRuntime.h"
#include "platform/StatusCodes.h"
#include "tests/support/TestSupport.h"

namespace {

class ErrorReportTest : public ::testing::Test {
protected:
    ErrorReportTest() { NyxClearErrorRecords(); }
    ~ErrorReportTest() override { NyxClearErrorRecords(); }

    nyxtest::ScopedCoInit m_com;
};

TEST_F(ErrorReportTest, FilesCodeMessageAndTheCallersLocation)
{
    const int line = __LINE__ + 1;
    EXPECT_EQ(NyxReportError(E_INVALIDARG, L"nothing selected"), E_INVALIDARG);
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
    EXPECT_EQ(NyxGetErrorRecordCount(), 0);
}

}  // namespace
