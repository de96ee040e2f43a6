// Hostile files handed to the registry: special files, huge and sparse files, deep nesting,
// links, folders, unreadable files and malformed text. Each is refused (or read) quickly,
// with its status, and leaves every other entry of the registry as it was.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "config/NYXUICommandBody.h"
#include "config/NYXUICommandEnableBlock.h"
#include "config/NYXUICommands.h"
#include "module/ModuleEntry.h"
#include "host/JsonObject.h"
#include "host/NYXException.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "../support/TestSupport.h"

namespace {

// Nested(3) gives "[[[]]]", which is valid JSON by itself; a depth of 0 gives no text at all.
std::string Nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// Every entry of the registry as text: "command " or "block " and its name, then its JSON.
std::map<std::string, std::wstring> Snapshot(CNYXUICommands& registry)
{
    std::map<std::string, std::wstring> entries;
    // The "command " and "block " prefixes keep a command and a block of the same name from
    // overwriting each other in the map. The names come from the registry itself, so the lookup
    // result is used without a null check.
    for (const std::wstring& name : registry.GetCommandNames())
        entries["command " + WideToUtf8(name)] = registry.FindCommandBody(name)->ToJson();
    for (const auto& block : registry.GetAllEnableBlock()) entries["block " + WideToUtf8(block.first)] = block.second->ToJson();
    return entries;
}

// A listening Unix socket at `path`, closed on destruction.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be shorter than sun_path because the copy below also takes the terminating
        // NUL. Returning early still leaves the descriptor to the destructor, which closes it if
        // it was opened.
        if (m_fd < 0 || path.size() >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // bind is what creates the socket file at the path.
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) ::listen(m_fd, 1);
    }
    ~ListeningSocket()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

private:
    int m_fd;
};

// Selects the registry call that reads the file: MergeCommandFile or LoadEnableBlock.
enum class Kind { CommandFile, EnableBlockFile };

// One row of the table: how to make the file, and what the registry must return, add, warn and log
// for it.
struct HostileCase {
    const char* name;
    Kind kind;
    // Makes the file in `dir` and returns its path.
    std::function<std::string(const nyxtest::TempDir& dir)> make;
    HRESULT status;
    // Entries the file adds when it is read (the rest of the registry stays as it was).
    std::vector<std::string> added;
    // A part of the load warning or of the level-1 log line, when the case has one.
    std::wstring warning;
    // An empty text is a check as well: the read must then write no level-1 line. An empty
    // warning, by contrast, checks nothing.
    std::wstring logLine;
    bool needsNonRoot = false;
};

// The lambda captures by value because it runs long after the arguments are gone. The bytes are a
// std::string, so a NUL inside them reaches the file.
std::function<std::string(const nyxtest::TempDir&)> Text(const std::string& name, const std::string& bytes)
{
    return [name, bytes](const nyxtest::TempDir& dir) { return dir.write(name, bytes); };
}

// Writes the head, then extends the file to the given size. The added range reads as zero bytes
// without being written, so a case of several GiB costs almost no disk space or time.
std::function<std::string(const nyxtest::TempDir&)> Sparse(const std::string& name, const std::string& head, off_t size)
{
    return [name, head, size](const nyxtest::TempDir& dir) {
        const std::string path = dir.write(name, head);
        EXPECT_EQ(::truncate(path.c_str(), size), 0) << std::strerror(errno);
        return path;
    };
}

std::function<std::string(const nyxtest::TempDir&)> Existing(const std::string& path)
{
    return [path](const nyxtest::TempDir&) { return path; };
}

// Merged before each case. Two cases also use it as the content of the refused file, and the
// duplicate-keys case names Keep.Me again, which must not change the entry that is already there.
const std::string kBaseline =
    R"({"Commands": {"Keep.Me": {"Procedures": [], "Enable": "Keep.Block"}},
        "Enable": {"Keep.Block": {"Relation": "and", "EnableItems": []}}})";

// A command file whose command "Deep" holds arrays nested so that the deepest one is at
// `depth` levels (the root object is level 1).
std::string DeepCommandFile(std::size_t depth)
{
    // The root, "Commands" and "Deep" objects take levels 1 to 3, so the arrays start at level 4:
    // a depth of 512 needs 509 of them. The depth must be at least 3, or the unsigned subtraction
    // wraps round.
    return R"({"Commands":{"Deep":{"Procedures":)" + Nested(depth - 3) + "}}}";
}

}  // namespace

TEST(HostileFiles, EachIsRefusedOrReadWithItsStatusAndLeavesTheRestAlone)
{
    const off_t gib = off_t(1) << 30;
    const std::wstring unreadable = L"cannot be read";
    // The columns count from 1 and point at the first offending byte. The sparse document is 28
    // bytes long, so its first NUL is at column 29. In the 513-level file 34 characters precede
    // the arrays, and the 510th array, the first one too deep, opens at column 34 + 510 = 544.
    const std::vector<HostileCase> cases = {
        {"FIFO", Kind::CommandFile, [](const nyxtest::TempDir& dir) {
             // Opening a FIFO for reading normally blocks until a writer opens it, and none does
             // here; a reader that simply opened the path would hang.
             const std::string path = dir.file("fifo.json");
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         }, NYX_E_JSON_FILE_UNREADABLE, {}, L"not a regular file but a FIFO",
         L"---- CNYXUICommands::MergeCommandFile failed at file<"},
        {"FIFO as enable-block file", Kind::EnableBlockFile, [](const nyxtest::TempDir& dir) {
             const std::string path = dir.file("fifo-block.json");
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         }, NYX_E_JSON_FILE_UNREADABLE, {}, L"a FIFO", L"---- CNYXUICommands::LoadEnableBlock failed at file<"},
        {"socket", Kind::CommandFile, [](const nyxtest::TempDir& dir) { return dir.file("socket.json"); },
         NYX_E_JSON_FILE_UNREADABLE, {}, unreadable, unreadable},
        {"/dev/zero", Kind::CommandFile, Existing("/dev/zero"), NYX_E_JSON_FILE_UNREADABLE, {},
         L"a character device", L"failed at file</dev/zero> cannot be read: not a regular file"},
        {"/dev/urandom", Kind::EnableBlockFile, Existing("/dev/urandom"), NYX_E_JSON_FILE_UNREADABLE, {},
         L"a character device", L"failed at file</dev/urandom> cannot be read"},
        {"sparse file over 4 GiB", Kind::CommandFile, Sparse("huge.json", kBaseline, 5 * gib),
         NYX_E_JSON_FILE_UNREADABLE, {}, L"larger than 4 GiB", L"larger than 4 GiB"},
        {"sparse 4,000 MiB file, NUL after the document", Kind::CommandFile,
         Sparse("sparse.json", R"({"Commands": {"Sparse": {}}})", 4000 * (off_t(1) << 20)), NYX_E_JSON_SYNTAX, {},
         L"line 1, column 29", L""},
        {"folder", Kind::CommandFile, [](const nyxtest::TempDir& dir) { return dir.mkdir("folder.json"); },
         NYX_E_JSON_FILE_UNREADABLE, {}, L"Is a directory", L"Is a directory"},
        {"symbolic-link loop", Kind::CommandFile, [](const nyxtest::TempDir& dir) {
             // A link may be made before its target exists, so a can point to b first. Following
             // either one never ends, and the expected status is that of a file that does not
             // exist, not of an unreadable one.
             const std::string a = dir.file("loop-a.json");
             const std::string b = dir.file("loop-b.json");
             EXPECT_EQ(::symlink(b.c_str(), a.c_str()), 0);
             EXPECT_EQ(::symlink(a.c_str(), b.c_str()), 0);
             return a;
         }, NYX_E_FILE_NOT_EXIST, {}, L"", L"not exist"},
        {"unreadable file", Kind::CommandFile, [](const nyxtest::TempDir& dir) {
             const std::string path = dir.write("secret.json", kBaseline);
             EXPECT_EQ(::chmod(path.c_str(), 0), 0);
             return path;
         }, NYX_E_JSON_FILE_UNREADABLE, {}, L"Permission denied", L"Permission denied", true},
        {"100,000 levels in a command file", Kind::CommandFile, Text("deep.json", DeepCommandFile(100000)),
         NYX_E_JSON_TOO_DEEP, {}, L"nested deeper than 512", L""},
        {"100,000 levels in an enable-block file", Kind::EnableBlockFile,
         Text("deep-block.json", R"({"Enable":{"Deep":{"EnableItems":)" + Nested(100000) + "}}}"),
         NYX_E_JSON_TOO_DEEP, {}, L"nested deeper than 512", L""},
        {"512 levels", Kind::CommandFile, Text("depth-512.json", DeepCommandFile(512)), S_OK, {"command Deep"}, L"", L""},
        {"513 levels", Kind::CommandFile, Text("depth-513.json", DeepCommandFile(513)), NYX_E_JSON_TOO_DEEP, {},
         L"line 1, column 544", L""},
        {"invalid UTF-8", Kind::CommandFile, Text("latin1.json", "{\"Commands\": {\"Caf\xE9\": {}}}"),
         NYX_E_JSON_ENCODING, {}, L"line 1, column 19", L""},
        {"invalid UTF-8 in an enable-block file", Kind::EnableBlockFile,
         Text("overlong.json", "{\"Enable\": {\"\xC0\xAF\": {}}}"), NYX_E_JSON_ENCODING, {}, L"line 1, column 14", L""},
        {"NUL in a name", Kind::CommandFile, Text("nul.json", std::string("{\"Commands\": {\"A\0B\": {}}}", 26)),
         NYX_E_JSON_SYNTAX, {}, L"line 1, column 17", L""},
        {"NUL escape in a name", Kind::CommandFile, Text("nul-escape.json", R"({"Commands": {"A\u0000B": {"Procedures": []}}})"),
         S_OK, {std::string("command A\0B", 11)}, L"", L""},
        {"number beyond the double range", Kind::CommandFile,
         Text("huge-number.json", R"({"Commands": {"N": {"Procedures": [], "Size": 1e309}}})"), NYX_E_JSON_SYNTAX, {},
         L"line 1, column", L""},
        {"negative number beyond the double range", Kind::EnableBlockFile,
         Text("tiny-number.json", R"({"Enable": {"N": {"Size": -2e308}}})"), NYX_E_JSON_SYNTAX, {}, L"line 1, column",
         L""},
        {"duplicate keys: the first wins", Kind::CommandFile,
         Text("duplicates.json", R"({"Commands": {"Dup": {"Procedures": [], "N": 1}, "Dup": {"N": 2}, "Keep.Me": {}},
                                     "Commands": {"Second": {}}})"),
         S_OK, {"command Dup"}, L"", L""},
    };

    // Root passes the permission check despite mode 0, so the unreadable-file case cannot fail as
    // expected there.
    const bool root = ::geteuid() == 0;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && root) {
            std::cout << "[ SKIPPED  ] case '" << c.name << "': running as root, which reads any file\n";
            // Only this row is left out; GTEST_SKIP would return from the test and drop the rows
            // after it.
            continue;
        }
        nyxtest::TempDir dir;
        // Made for every case, though only the socket case reads it. It has to stay open during
        // the read, so it lives here and not in that row's make function. Declared after dir, it
        // is closed before dir is destroyed.
        ListeningSocket socket(dir.file("socket.json"));
        const std::string path = c.make(dir);

        CNYXUICommands registry;
        std::wstring baselineTag;
        ASSERT_EQ(registry.MergeCommandFile(CString(dir.wwrite("baseline.json", kBaseline)), baselineTag), S_OK);
        // Taken after the baseline merge, as is the warning count, so that what follows is
        // compared with a registry that already holds entries.
        const std::map<std::string, std::wstring> before = Snapshot(registry);
        const std::size_t warningsBefore = registry.GetLoadWarnings().size();

        nyxtest::LogCapture log(NYXGetModuleLog());
        HRESULT status;
        {
            // The inner scope limits the watchdog to the registry call; status is declared outside
            // it because the checks below need it.
            nyxtest::Watchdog watchdog(std::string("reading the ") + c.name, 60);
            std::wstring tag;
            status = c.kind == Kind::CommandFile ? registry.MergeCommandFile(CString(Utf8ToWide(path)), tag)
                                                 : registry.LoadEnableBlock(CString(Utf8ToWide(path)), L"");
        }
        EXPECT_EQ(status, c.status) << std::hex << status;

        std::map<std::string, std::wstring> after = Snapshot(registry);
        // Each expected entry must be present, and is taken out so that the rest can be compared
        // with the earlier snapshot in one step. An entry that was neither expected nor there
        // before, such as "Second" in the duplicate-keys case, makes that comparison fail.
        for (const std::string& added : c.added) EXPECT_EQ(after.erase(added), 1u) << added;
        EXPECT_EQ(after, before);

        const std::vector<std::wstring> warnings = registry.GetLoadWarnings();
        if (!c.warning.empty()) {
            // Must stop the test when it fails: back() needs a non-empty list, and the last
            // warning belongs to this case only if the count has grown.
            ASSERT_GT(warnings.size(), warningsBefore);
            EXPECT_NE(warnings.back().find(c.warning), std::wstring::npos) << WideToUtf8(warnings.back());
        }
        if (c.logLine.empty()) {
            // The streamed message is evaluated only on failure, so front() is not called on an
            // empty list.
            EXPECT_TRUE(log.at(1).empty()) << WideToUtf8(log.at(1).front());
        } else {
            EXPECT_TRUE(log.contains(c.logLine)) << (log.lines().empty() ? "no log line" : WideToUtf8(log.lines().front().second));
        }
        // A refused file is not recorded, so removal by its path finds nothing.
        if (FAILED(c.status)) {
            EXPECT_EQ(registry.RemoveCommandFile(CString(Utf8ToWide(path))), S_FALSE);
        }
    }
}

// The same depth limit holds for a CJsonObject read from text. Nine characters precede the arrays
// and the root object is level 1, so level 513 is the 512th array, at column 9 + 512 = 521.
TEST(HostileFiles, ElementDataNested100000LevelsIsRefused)
{
    const std::wstring deep = L"{\"Shape\":" + Utf8ToWide(Nested(100000)) + L"}";
    CJsonObject data;
    try {
        data.CreateFrom(deep);
        ADD_FAILURE() << "read element data nested 100,000 levels";
    } catch (const CNYXException& e) {
        EXPECT_EQ(e.GetCode(), NYX_E_JSON_TOO_DEEP);
        EXPECT_NE(e.GetMessage().find(L"line 1, column 521"), std::wstring::npos) << WideToUtf8(e.GetMessage());
    }
    // After the refusal the object must still be usable as an empty JSON object, with nothing left
    // of the part read before the error.
    EXPECT_TRUE(data.IsObject());
    EXPECT_EQ(data.ToJson(), L"{}");
}
