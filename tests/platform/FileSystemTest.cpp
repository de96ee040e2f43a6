// Path tests, one-level folder creation with Win32 error codes, special folders and the
// reported system version, on real folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tests/support/TestSupport.h"

namespace {

// Restores the process-wide special folder when a test is done with it.
struct ScopedSpecialFolder {
    // Only records which folder to reset and sets nothing itself, so a test can create the guard
    // before its first NyxSetSpecialFolderPath.
    explicit ScopedSpecialFolder(int folder) : csidl(folder) {}
    // An empty path clears the setting instead of storing an empty folder. It runs even when a
    // failed ASSERT leaves the test early, so no path set here reaches a later test in the same
    // process.
    ~ScopedSpecialFolder() { NyxSetSpecialFolderPath(csidl, std::wstring()); }
    int csidl;
};

// Folds the BOOL result and the buffer into one string, so each expectation is a single
// comparison. The failure text is not a path that any test sets, so it cannot be mistaken for a
// real result.
std::wstring SpecialFolder(int csidl, BOOL create = FALSE)
{
    // SHGetSpecialFolderPathW takes no buffer length, so the caller has to supply room for
    // MAX_PATH characters.
    wchar_t buffer[MAX_PATH] = {};
    return SHGetSpecialFolderPathW(nullptr, buffer, csidl, create) ? std::wstring(buffer) : std::wstring(L"<failed>");
}

}  // namespace

TEST(FileSystem, PathTests)
{
    nyxtest::TempDir dir;
    const std::wstring file = dir.wwrite("file.txt", "x");
    const std::wstring folder = Utf8ToWide(dir.mkdir("folder"));
    // Each path is put to both functions. A plain file exists but is no directory, a trailing
    // slash does not hide a folder, and ".." is followed through a folder that really exists. A
    // file used as a parent makes the path below it missing.
    const struct {
        std::wstring path;
        BOOL exists;
        BOOL directory;
    } cases[] = {
        {file, TRUE, FALSE},
        {folder, TRUE, TRUE},
        {folder + L"/", TRUE, TRUE},
        {folder + L"/../file.txt", TRUE, FALSE},
        {dir.wfile("missing"), FALSE, FALSE},
        {file + L"/below", FALSE, FALSE},
        {dir.wfile("\u4E2D\u6587"), FALSE, FALSE},
        {L"", FALSE, FALSE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathFileExistsW(c.path.c_str()), c.exists) << WideToUtf8(c.path);
        EXPECT_EQ(PathIsDirectoryW(c.path.c_str()), c.directory) << WideToUtf8(c.path);
    }
    EXPECT_FALSE(PathFileExistsW(nullptr));
    EXPECT_FALSE(PathIsDirectoryW(nullptr));
    // The bytes E4 B8 AD are UTF-8 for U+4E2D. The file is created under its byte name and looked
    // up under the wide one, so the lookup succeeds only if the conversion yields the same bytes.
    // Being empty does not make it missing.
    const std::wstring unicode = Utf8ToWide(dir.write("\xE4\xB8\xAD.txt", ""));
    EXPECT_TRUE(PathFileExistsW(unicode.c_str()));
}

TEST(FileSystem, CreateDirectoryMakesOneLevelWithWin32Errors)
{
    nyxtest::TempDir dir;
    const std::wstring file = dir.wwrite("file.txt", "x");
    const std::wstring created = dir.wfile("new");
    // The rows run in order and depend on it: the first creates the folder that the second finds
    // in place. In "missing/../new2" the first component does not exist, so the call fails,
    // whereas collapsing the text to "new2" beforehand would have succeeded. The 300-letter name
    // exceeds the 255-byte limit that common Linux file systems put on one component.
    const struct {
        const char* name;
        std::wstring path;
        BOOL result;
        DWORD error;
    } cases[] = {
        {"one new level", created, TRUE, ERROR_SUCCESS},
        {"exists already", created, FALSE, ERROR_ALREADY_EXISTS},
        {"a file of that name", file, FALSE, ERROR_ALREADY_EXISTS},
        {"parent missing", dir.wfile("a/b"), FALSE, ERROR_PATH_NOT_FOUND},
        {"parent is a file", file + L"/sub", FALSE, ERROR_PATH_NOT_FOUND},
        {"not normalised", dir.wfile("missing/../new2"), FALSE, ERROR_PATH_NOT_FOUND},
        {"name too long", dir.wfile(std::string(300, 'n')), FALSE, ERROR_FILENAME_EXCED_RANGE},
        {"empty", L"", FALSE, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Cleared before each row, so an error code left by the previous row cannot satisfy this
        // one.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateDirectoryW(c.path.c_str(), nullptr), c.result) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_TRUE(PathIsDirectoryW(created.c_str()));
    EXPECT_FALSE(PathFileExistsW(dir.wfile("a").c_str()));  // parents are never made
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    if (::geteuid() != 0) {  // root passes every permission check
        // Mode 0555 removes the write permission that adding an entry to the folder needs, so
        // mkdir is refused although the parent exists.
        const std::string locked = dir.mkdir("locked");
        ::chmod(locked.c_str(), 0555);
        SetLastError(0);
        EXPECT_FALSE(CreateDirectoryW(Utf8ToWide(locked + "/sub").c_str(), nullptr));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        ::chmod(locked.c_str(), 0755);
    }
}

TEST(FileSystem, CommonDocumentsFollowsSettingThenEnvironmentThenDefault)
{
    // Declared before the environment guards and therefore destroyed after them.
    ScopedSpecialFolder restore(CSIDL_COMMON_DOCUMENTS);
    {
        // A null value stands for an unset variable. The block ends this guard before the next one
        // sets the same variable.
        nyxtest::ScopedEnv unset("NYX_PUBLIC_DOCUMENTS", nullptr);
        EXPECT_EQ(SpecialFolder(CSIDL_COMMON_DOCUMENTS), L"/var/lib/nyx/Public/Documents");
    }
    nyxtest::ScopedEnv env("NYX_PUBLIC_DOCUMENTS", "/srv/public docs");
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_DOCUMENTS), L"/srv/public docs");
    // The variable is still set at this point, so this shows that the host's setting wins over it.
    // Clearing the setting below brings the variable's value back.
    NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, L"/opt/set/by/host");
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_DOCUMENTS), L"/opt/set/by/host");
    NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, L"");
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_DOCUMENTS), L"/srv/public docs");

    // The path must fit MAX_PATH with its terminator.
    NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, L"/" + std::wstring(MAX_PATH - 2, L'p'));
    // The slash and MAX_PATH - 2 letters make MAX_PATH - 1 characters; with MAX_PATH at 260 that
    // is 259, and the terminator fills the last place.
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_DOCUMENTS).size(), MAX_PATH - 1);
    // One letter more leaves no room for the terminator, and the call fails instead of returning a
    // cut path.
    NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, L"/" + std::wstring(MAX_PATH - 1, L'p'));
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_DOCUMENTS), L"<failed>");

    EXPECT_EQ(SpecialFolder(0x7777), L"<failed>");
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, nullptr, CSIDL_COMMON_DOCUMENTS, FALSE));
}

TEST(FileSystem, SpecialFolderIsCreatedOnlyWhenAsked)
{
    ScopedSpecialFolder restore(CSIDL_COMMON_DOCUMENTS);
    nyxtest::TempDir dir;
    const std::wstring folder = dir.wfile("Public/Documents");
    NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, folder);
    // Without the create flag the path is returned although nothing exists there, so success does
    // not mean that the folder can be used.
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_DOCUMENTS, FALSE), folder);
    EXPECT_FALSE(PathFileExistsW(folder.c_str()));
    // Both missing levels, "Public" and "Documents", are made here, unlike CreateDirectoryW, which
    // makes one.
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_DOCUMENTS, TRUE), folder);
    EXPECT_TRUE(PathIsDirectoryW(folder.c_str()));

    const std::wstring file = dir.wwrite("plain", "x");
    // The parent is a regular file, so the folder cannot be made, and that failure becomes the
    // result of the whole call.
    NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, file + L"/below");
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_DOCUMENTS, TRUE), L"<failed>");
}

TEST(FileSystem, ApplicationDataFollowsXdgThenHome)
{
    ScopedSpecialFolder restore(CSIDL_APPDATA);
    nyxtest::ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/config");
    EXPECT_EQ(SpecialFolder(CSIDL_APPDATA), L"/xdg/config");
    // Two guards now cover the same variable. They are destroyed in reverse order, so the outer
    // one acts on it last.
    nyxtest::ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
    nyxtest::ScopedEnv home("HOME", "/home/someone");
    // The XDG value is used as it stands, while HOME gets "/.config" appended.
    EXPECT_EQ(SpecialFolder(CSIDL_APPDATA), L"/home/someone/.config");
    nyxtest::ScopedEnv noHome("HOME", nullptr);
    EXPECT_EQ(SpecialFolder(CSIDL_APPDATA), L"<failed>");
}

TEST(FileSystem, VersionIsReportedAsWindows10OnLinux)
{
    // The caller states the structure size before the call, and it is checked: 276 and the size of
    // the structure as built here are both accepted, while the 12 further down is refused with
    // ERROR_INSUFFICIENT_BUFFER.
    for (DWORD size : {DWORD{276}, static_cast<DWORD>(sizeof(OSVERSIONINFOW))}) {
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = size;
        ASSERT_TRUE(GetVersionExW(&info)) << size;
        EXPECT_EQ(info.dwMajorVersion, 10u);
        EXPECT_EQ(info.dwMinorVersion, 0u);
        // Searching backwards from position 0 can match only at the start, so 0 means that the
        // text begins with "Linux"; anything else gives npos.
        EXPECT_EQ(std::wstring(info.szCSDVersion).rfind(L"Linux", 0), 0u);
    }
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = 12;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(&info));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_FALSE(GetVersionExW(nullptr));
}
