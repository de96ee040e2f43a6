// CStringHelper, CFileHelper and CCommandParamCache.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/CommandParamCache.h"
#include "host/FileHelper.h"
#include "host/StringHelper.h"
#include "platform/StatusCodes.h"
#include "tests/support/TestSupport.h"

namespace {

// Returns the paths in the order GetFilesOfDir produced them, so comparisons check sorting as well
// as content. The status is handed out only when the caller passes a pointer for it.
std::vector<std::wstring> Listing(const std::wstring& folder, bool recursive, HRESULT* status = nullptr)
{
    std::list<CString> files;
    const HRESULT hr = CFileHelper::GetFilesOfDir(CString(folder), recursive, files);
    if (status) *status = hr;
    std::vector<std::wstring> result;
    for (const CString& file : files) result.push_back(file.str());
    return result;
}

}  // namespace

TEST(StringHelper, ConvertsBetweenWideAndUtf8)
{
    // The characters after the ASCII part need two, three and four bytes in UTF-8, covering each
    // sequence length. The ANSI functions are expected to give the same bytes as the UTF-8 ones.
    const std::wstring wide = L"ASCII \u00e4\u4e2d\U0001F600";
    const std::string utf8 = "ASCII \xC3\xA4\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(CStringHelper::UnicodeToUTF8(wide), utf8);
    EXPECT_EQ(CStringHelper::UTF8ToUnicode(utf8), wide);
    EXPECT_EQ(CStringHelper::ANSIToUnicode(utf8), wide);
    EXPECT_EQ(CStringHelper::UnicodeToANSI(wide), utf8);
    EXPECT_EQ(CStringHelper::CString2WString(CString(wide)), wide);
    EXPECT_EQ(CStringHelper::String2CString(wide).str(), wide);

    // The explicit length 3 keeps the embedded zero; without it the string would end after "a".
    // The BSTR must carry its length along for the text to survive the round trip.
    const std::wstring withNul(L"a\0b", 3);
    const CComBSTR bstr = CStringHelper::String2CComBSTR(withNul);
    EXPECT_EQ(bstr.Length(), 3u);
    EXPECT_EQ(CStringHelper::CComBSTR2WString(bstr), withNul);
    EXPECT_EQ(CStringHelper::CComBSTR2WString(CComBSTR()), L"");
}

TEST(StringHelper, ToLowerFoldsAsciiLettersOnly)
{
    // "@" comes directly before "A" and "[" directly after "Z", so an off-by-one in the letter
    // range would change them. The two umlauts must stay in upper case.
    std::wstring text = L"AND Or \u00c4\u00d6 XYZ[]@";
    CStringHelper::ToLower(text);
    EXPECT_EQ(text, L"and or \u00c4\u00d6 xyz[]@");
}

TEST(StringHelper, BstrCompareTreatsNullAsEmpty)
{
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        int ignoreCase;
        int sign;
    } cases[] = {
        {nullptr, L"", 0, 0}, {L"", nullptr, 0, 0}, {nullptr, nullptr, 0, 0}, {L"abc", L"abc", 0, 0},
        {L"abc", L"ABC", 0, 1}, {L"abc", L"ABC", 1, 0}, {L"ab", L"abc", 0, -1}, {L"b", L"a", 0, 1},
        {L"x", L"", 0, 1}, {L"\u00e4", L"\u00c4", 1, 1},
    };
    for (const auto& c : cases) {
        const int result = CStringHelper::BSTRCompare(c.a, c.b, c.ignoreCase);
        // Reduces the result to its sign, so only the direction counts: 32 becomes 1 - 0 = 1, and
        // -5 becomes 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << (c.a ? c.a : L"(null)") << " vs " << (c.b ? c.b : L"(null)");
    }
}

TEST(StringHelper, UuidStringsAreNewEveryTime)
{
    std::set<std::wstring> seen;
    for (int i = 0; i < 200; ++i) {
        const std::wstring uuid = CStringHelper::CreateUUIDString();
        // 32 hexadecimal digits and 4 hyphens make 36 characters. A wrong length ends the test
        // before the index below is used.
        ASSERT_EQ(uuid.size(), 36u);
        EXPECT_EQ(uuid[8], L'-');
        EXPECT_EQ(uuid.find_first_not_of(L"0123456789abcdef-"), std::wstring::npos) << uuid;
        seen.insert(uuid);
    }
    // A set drops duplicates, so one repeated value would leave fewer than 200.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(FileHelper, ListsRegularFilesSortedAndDepthFirst)
{
    nyxtest::TempDir dir;
    dir.write("b.json", "{}");
    dir.write("A.json", "{}");
    dir.write("a.json", "{}");
    dir.write("m/inner.json", "{}");
    dir.write("m/deeper/d.json", "{}");
    dir.write("z.json", "{}");
    dir.mkdir("empty");
    // A link to a file is listed under its own name, while a link to a folder is not entered and a
    // dangling one is left out. Not following folder links also keeps a link cycle from causing
    // endless recursion.
    ASSERT_EQ(::symlink(dir.file("a.json").c_str(), dir.file("link-file").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("m").c_str(), dir.file("link-folder").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("link-dangling").c_str()), 0);
    const std::wstring base = dir.wpath() + L"/";

    EXPECT_EQ(Listing(dir.wpath(), false),
              (std::vector<std::wstring>{base + L"A.json", base + L"a.json", base + L"b.json", base + L"link-file",
                                         base + L"z.json"}));
    // Names sort by character code, so "A.json" precedes "a.json". A folder's files appear at the
    // folder's own place in the order: those of "m" come after "link-file" and before "z.json",
    // with "deeper" ahead of "inner.json".
    EXPECT_EQ(Listing(dir.wpath(), true),
              (std::vector<std::wstring>{base + L"A.json", base + L"a.json", base + L"b.json", base + L"link-file",
                                         base + L"m/deeper/d.json", base + L"m/inner.json", base + L"z.json"}));
    // A folder given with its separator gets no second one.
    EXPECT_EQ(Listing(base + L"m/", true), (std::vector<std::wstring>{base + L"m/deeper/d.json", base + L"m/inner.json"}));
    EXPECT_TRUE(Listing(base + L"empty", true).empty());
}

TEST(FileHelper, LeavesOutWhatIsNoRegularFileAndNamesThatAreNotUtf8)
{
    nyxtest::TempDir dir;
    dir.write("a.json", "{}");
    // The byte 0xFF cannot occur in UTF-8. In the next name 0xC3 opens a two-byte sequence, but
    // "(" is no continuation byte. Both files are skipped without failing the listing.
    dir.write("bad\xff.json", "{}");
    dir.write("sub/bad\xc3(.json", "{}");
    dir.write("sub/b.json", "{}");
    // The pipes end in ".json" to show that the file type decides, not the name.
    ASSERT_EQ(::mkfifo(dir.file("fifo.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("sub/fifo.json").c_str(), 0600), 0);
    const std::wstring base = dir.wpath() + L"/";
    EXPECT_EQ(Listing(dir.wpath(), true), (std::vector<std::wstring>{base + L"a.json", base + L"sub/b.json"}));
}

TEST(FileHelper, FolderThatCannotBeListedFailsAndLeavesTheListAlone)
{
    nyxtest::TempDir dir;
    const std::wstring file = dir.wwrite("plain.json", "{}");
    // A missing folder, a path that names a file and an empty path give the same status, and the
    // entry already in the list survives each failure.
    for (const std::wstring& folder : {dir.wfile("missing"), file, std::wstring()}) {
        std::list<CString> files = {CString(L"kept")};
        EXPECT_EQ(CFileHelper::GetFilesOfDir(CString(folder), true, files), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
        EXPECT_EQ(files, (std::list<CString>{CString(L"kept")}));
    }

    // The list is extended, not replaced.
    std::list<CString> files = {CString(L"kept")};
    EXPECT_EQ(CFileHelper::GetFilesOfDir(CString(dir.wpath()), false, files), S_OK);
    EXPECT_EQ(files, (std::list<CString>{CString(L"kept"), CString(file)}));
}

TEST(FileHelper, UnreadableSubfolderFailsTheRecursiveListing)
{
    // Permission bits do not stop root from reading the folder, so the expected failure could not
    // occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    nyxtest::TempDir dir;
    dir.write("a.json", "{}");
    dir.write("locked/b.json", "{}");
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0), 0);
    HRESULT hr = S_OK;
    // One unreadable subfolder fails the whole recursive listing: even a.json, which could be
    // read, is not returned. Without recursion the folder is not opened and a.json is listed.
    EXPECT_TRUE(Listing(dir.wpath(), true, &hr).empty());
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_EQ(Listing(dir.wpath(), false, &hr).size(), 1u);
    EXPECT_EQ(hr, S_OK);
    ::chmod(dir.file("locked").c_str(), 0700);
}

TEST(CommandParamCache, GuardsNestPerThread)
{
    CProcedureBody outer;
    CProcedureBody inner;
    EXPECT_EQ(CCommandParamCache::GetCurrentBody(), nullptr);
    {
        // The guard makes its body the current one until the end of its block, where the previous
        // body becomes current again. Guards must therefore end in the reverse order of their
        // creation, which block scope ensures.
        CCommandParamCache first(&outer);
        EXPECT_EQ(CCommandParamCache::GetCurrentBody(), &outer);
        {
            CCommandParamCache second(&inner);
            EXPECT_EQ(CCommandParamCache::GetCurrentBody(), &inner);
            // Starts as non-null, so the null seen afterwards must have been read by the other
            // thread. It has no guard of its own and does not see this thread's bodies.
            CProcedureBody* seenElsewhere = &outer;
            std::thread([&] { seenElsewhere = CCommandParamCache::GetCurrentBody(); }).join();
            EXPECT_EQ(seenElsewhere, nullptr);
        }
        EXPECT_EQ(CCommandParamCache::GetCurrentBody(), &outer);
    }
    EXPECT_EQ(CCommandParamCache::GetCurrentBody(), nullptr);
}
