// The executable path and its splits: directory and file name at the last "/", the base name
// at the last ".".
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/PathNames.h"
#include "platform/TextConvert.h"

namespace {

TEST(ExecutablePath, SplitsAtTheLastSlashOnly)
{
    // On Linux a backslash is an ordinary character of a file name.
    struct Case {
        const wchar_t* path;
        const wchar_t* directory;
        const wchar_t* fileName;
        const wchar_t* baseName;
    };
    const Case cases[] = {
        {L"/opt/app/host.exe", L"/opt/app", L"host.exe", L"host"},
        {L"/opt/tools/my.app.exe", L"/opt/tools", L"my.app.exe", L"my.app"},
        {L"/opt/a\\b/host", L"/opt/a\\b", L"host", L"host"},                      // no extension
        {L"/opt/a/b\\host.bin", L"/opt/a", L"b\\host.bin", L"b\\host"},          // backslash in the name
        {L"C:\\App\\host.exe", L"", L"C:\\App\\host.exe", L"C:\\App\\host"},  // no slash at all
        {L"host.exe", L"", L"host.exe", L"host"},                                    // no separator
        {L"/host", L"", L"host", L"host"},
        {L"/opt/dir.d/", L"/opt/dir.d", L"", L""},
        {L"/opt/.hidden", L"/opt", L".hidden", L""},
    };
    for (const Case& c : cases) {
        std::wstring directory = L"stale";
        std::wstring fileName = L"stale";
        NyxSplitPath(c.path, directory, fileName);
        EXPECT_EQ(directory, c.directory) << WideToUtf8(c.path);
        EXPECT_EQ(fileName, c.fileName) << WideToUtf8(c.path);
        EXPECT_EQ(NyxGetBaseName(fileName), c.baseName) << WideToUtf8(c.path);
    }
}

TEST(ExecutablePath, IsTheRunningProgram)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    EXPECT_EQ(NyxGetExecutablePath(), Utf8ToWide(self.string()));
}

}  // namespace
