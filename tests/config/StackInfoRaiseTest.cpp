// The raise step with a symbol marker next to the host executable: the JSON member error
// carries a stack trace besides its code and message.
//
// Invariant: the marker never lies next to an executable that other tests run from. The test
// copies its own executable into a temporary folder, puts the marker beside the copy, and runs
// the copy, which does the raise (marked by NYX_STACK_INFO_CHILD in its environment).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ConfigTestHelpers.h"
#include "config/NYXUICommandEnableBlock.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr char kChildVariable[] = "NYX_STACK_INFO_CHILD";

std::string ExecutablePath()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// In the copy: raises with the marker present, then again after removing it.
void RaiseBesideTheMarker()
{
    const std::string marker = ExecutablePath() + ".pdb";
    ASSERT_TRUE(std::filesystem::exists(marker));
    auto block = nyxtest::FromJson<CNYXUICommandEnableBlock>(L"{\"Relation\": \"and\"}");
    try {
        block->GetEnableItems();
        ADD_FAILURE() << "no raise";
    } catch (const CNYXException& exception) {
        EXPECT_EQ(exception.GetCode(), NYX_E_JSON_MEMBER_NOT_EXIST);
        EXPECT_EQ(exception.GetMessage(), L"json member [EnableItems] not exist!");
        EXPECT_TRUE(exception.HasStackInfo());
        EXPECT_NE(exception.GetStackInfo().find(L'\n'), std::wstring::npos) << "a trace has one frame per line";
    }

    // Without the marker the next raise carries code and message only.
    std::filesystem::remove(marker);
    try {
        block->GetEnableItems();
        ADD_FAILURE() << "no raise";
    } catch (const CNYXException& exception) {
        EXPECT_EQ(exception.GetCode(), NYX_E_JSON_MEMBER_NOT_EXIST);
        EXPECT_FALSE(exception.HasStackInfo());
    }
}

}  // namespace

TEST(StackInfoRaiseTest, SymbolMarkerAttachesATraceToTheMemberError)
{
    if (std::getenv(kChildVariable)) {
        RaiseBesideTheMarker();
        return;
    }
    nyxtest::TempDir dir;
    // The executable has no extension, so its base name is its whole file name.
    const std::string copy = dir.file("raise_host");
    std::filesystem::copy_file(ExecutablePath(), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    dir.write("raise_host.pdb", "");
    const std::string output = dir.file("output.txt");
    const std::string command = std::string(kChildVariable) + "=1 '" + copy +
                                "' --gtest_filter=StackInfoRaiseTest.* > '" + output + "' 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << nyxtest::ReadFile(output);
    EXPECT_EQ(WEXITSTATUS(status), 0) << nyxtest::ReadFile(output);
    EXPECT_NE(nyxtest::ReadFile(output).find("[  PASSED  ] 1 test"), std::string::npos) << nyxtest::ReadFile(output);
}
