// Helpers of the diagnostics tests.
#include "tests/diagnostics/DiagnosticsTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

// Runs child programs under a deadline with their output captured through a pipe, parses what the
// raise probe prints, and decodes minidump files with bounds checks. A probe host first builds a
// private folder around a copy of the probe; each run then passes that folder's documents path to
// the child and turns the printed text into thread ids and raises. Probe output that breaks the
// expected format throws, whereas a child that cannot start or a damaged dump shows in the
// returned result or the validity flag.
extern char** environ;

namespace nyxtest {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                         int timeoutSeconds, bool joinStandardError)
{
    ProcessResult result;
    std::vector<std::string> environmentText;
    // An inherited variable that the caller also sets is dropped here, so the child sees one value
    // per overridden name: "PATH=/bin" has the name "PATH" and is skipped when the map holds
    // "PATH".
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (!environment.count(name)) environmentText.push_back(text);
    }
    for (const auto& entry : environment) environmentText.push_back(entry.first + "=" + entry.second);
    std::vector<char*> argvPointers;
    for (const std::string& argument : argv) argvPointers.push_back(const_cast<char*>(argument.c_str()));
    argvPointers.push_back(nullptr);
    std::vector<char*> environmentPointers;
    // These pointers lead into environmentText, so they are taken only once it is complete; a
    // later push_back could move the strings and leave them dangling.
    for (const std::string& entry : environmentText) environmentPointers.push_back(const_cast<char*>(entry.c_str()));
    environmentPointers.push_back(nullptr);

    int output[2];
    // Close-on-exec keeps both pipe ends out of the child, apart from the duplicates made below as
    // descriptors 1 and 2.
    if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (joinStandardError) ::posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    else ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                                      environmentPointers.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(output[0]);
        // The defaults stand for a failed start: exit status -1, no timeout and no output.
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        // Recomputed in each round against a fixed deadline, so a child that keeps printing cannot
        // extend its time. When poll runs out, the loop comes back here, finds nothing left and
        // kills the child.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        pollfd entry{output[0], POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[65536];
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of file arrives once no process holds the write end, which is why the parent closed
        // its own copy right after the spawn.
        if (got <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    int status = 0;
    // Also reached after the kill, so that the child is reaped and leaves no zombie. A killed
    // child did not exit normally and gets status -1.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CProbeHost::CProbeHost(const std::string& fileName) : m_fileName(fileName)
{
    // Only the last extension is cut: "host.exe" gives "host" and "a.b.exe" gives "a.b"; a name
    // without a dot stays whole.
    const std::size_t dot = fileName.rfind('.');
    m_baseName = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    std::filesystem::copy_file(NYX_RAISE_PROBE_PATH, m_folder.file(m_fileName));
    std::filesystem::permissions(m_folder.file(m_fileName), std::filesystem::perms::owner_all);
    // Documents has to exist because the dump path climbs out of it with "..", which resolves only
    // through a real folder.
    m_folder.mkdir("Public/Documents");
    m_folder.mkdir("Public/Norv/NORV NYX/1.0/Log");
}

void CProbeHost::AddMarker(const std::string& suffix) const { m_folder.write(m_baseName + suffix, ""); }

void CProbeHost::RemoveLogFolder() const { std::filesystem::remove_all(m_folder.file("Public/Norv/NORV NYX/1.0/Log")); }

std::string CProbeHost::ApplicationDumpFolder() const
{
    // Kept as plain text with its ".." unresolved, so it suits comparison with a path string but
    // not with a normalised path.
    return PublicDocuments() + "/../Norv/NORV NYX/1.0/Log/Dump/" + m_baseName + "/";
}

ProbeOutput CProbeHost::Run(const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment) const
{
    std::vector<std::string> argv{m_folder.file(m_fileName)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::map<std::string, std::string> variables = environment;
    // Set after the copy, so this folder wins over a value the caller passed under the same name.
    variables["NYX_PUBLIC_DOCUMENTS"] = PublicDocuments();
    // Standard error stays out of the output, since the parser below rejects lines it does not
    // know. A run stopped at the time limit shows as exit status -1.
    const ProcessResult process = RunProcess(argv, variables, 120);
    ProbeOutput output;
    output.exitStatus = process.exitStatus;
    output.raw = process.output;

    const std::string& text = process.output;
    std::size_t at = 0;
    // Reads "<name> <length>\n" and then exactly that many bytes and a line feed.
    auto readBlock = [&](const char* name, std::string& block) {
        const std::size_t end = text.find('\n', at);
        const std::string header = text.substr(at, end - at);
        const std::string prefix = std::string(name) + " ";
        if (end == std::string::npos || header.compare(0, prefix.size(), prefix) != 0)
            throw std::runtime_error("probe output lacks " + prefix);
        const std::size_t length = std::stoul(header.substr(prefix.size()));
        block = text.substr(end + 1, length);
        // For "message 5\nhello\n" read from 0, the line feed is at 9, the block starts at 10 and
        // the next item at 9 + 1 + 5 + 1 = 16. Going by length lets a message contain line feeds
        // of its own.
        at = end + 1 + length + 1;
    };
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, 7, "thread ") == 0) {
            output.threads.push_back(static_cast<pid_t>(std::stoi(line.substr(7))));
            at = end + 1;
        } else if (line.compare(0, 6, "raise ") == 0) {
            ProbeRaise raise;
            int tid = 0;
            unsigned code = 0;
            int has = 0;
            // All five fields must convert. The code is read as hexadecimal, so "code=1f" gives
            // 31, while the other numbers are decimal.
            if (std::sscanf(line.c_str(), "raise %d tid=%d code=%x has=%d line=%d", &raise.index, &tid, &code, &has,
                            &raise.line) != 5)
                throw std::runtime_error("bad probe line: " + line);
            raise.tid = static_cast<pid_t>(tid);
            raise.code = code;
            raise.hasStackInfo = has != 0;
            at = end + 1;
            // The two blocks must be read in this order, because each call starts where the
            // previous one left the position.
            readBlock("message", raise.message);
            readBlock("info", raise.stackInfo);
            output.raises.push_back(raise);
        } else {
            throw std::runtime_error("unexpected probe output: " + line);
        }
    }
    return output;
}

// The counter is cumulative, so a caller subtracts two readings taken on the same thread.
long ThreadContextSwitches()
{
    struct rusage usage {};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0) throw std::runtime_error("getrusage failed");
    return usage.ru_nvcsw;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        // Text that ends in a line feed gives a last empty line: "a\nb\n" becomes "a", "b" and "".
        // Empty text gives one empty line.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

CMinidumpFile::CMinidumpFile(const std::string& path) : m_bytes(nyxtest::ReadFile(path))
{
    if (m_bytes.size() < sizeof m_header) return;
    std::memcpy(&m_header, m_bytes.data(), sizeof m_header);
    // Summed in 64 bits so that a corrupt header cannot wrap past the size check: offset
    // 0xFFFFFFF0 plus three 12-byte entries would come to 20 in 32 bits.
    const std::uint64_t end =
        std::uint64_t{m_header.StreamDirectoryRva} + std::uint64_t{m_header.NumberOfStreams} * sizeof(nyxdump::Directory);
    if (m_header.Signature != nyxdump::kMinidumpSignature || end > m_bytes.size()) return;
    m_directory.resize(m_header.NumberOfStreams);
    std::memcpy(m_directory.data(), m_bytes.data() + m_header.StreamDirectoryRva,
                m_directory.size() * sizeof(nyxdump::Directory));
    // One stream reaching past the end of the file makes the whole dump invalid, although the
    // header and directory stay loaded.
    for (const nyxdump::Directory& entry : m_directory)
        if (std::uint64_t{entry.Location.Rva} + entry.Location.DataSize > m_bytes.size()) return;
    m_valid = true;
}

std::string CMinidumpFile::Stream(std::uint32_t type) const
{
    for (const nyxdump::Directory& entry : m_directory)
        if (entry.StreamType == type) return At(entry.Location);
    return std::string();
}

std::string CMinidumpFile::At(const nyxdump::LocationDescriptor& location) const
{
    // Checked again because callers also pass locations found inside streams, such as a thread's
    // context, which the constructor did not examine.
    if (std::uint64_t{location.Rva} + location.DataSize > m_bytes.size()) return std::string();
    return m_bytes.substr(location.Rva, location.DataSize);
}

std::string CMinidumpFile::StringAt(std::uint32_t rva) const
{
    if (std::uint64_t{rva} + 4 > m_bytes.size()) return std::string();
    std::uint32_t length = 0;
    std::memcpy(&length, m_bytes.data() + rva, 4);
    if (std::uint64_t{rva} + 4 + length > m_bytes.size()) return std::string();
    std::string text;
    // The length counts bytes, not characters: 10 gives five UTF-16 units, starting 4 bytes after
    // the offset. An odd last byte is ignored, and a surrogate pair becomes two question marks.
    for (std::uint32_t i = 0; i + 1 < length; i += 2) {
        char16_t unit = 0;
        std::memcpy(&unit, m_bytes.data() + rva + 4 + i, 2);
        text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return text;
}

std::string LldbPythonPath()
{
    for (const char* candidate : {"/usr/bin/lldb", "/usr/local/bin/lldb"}) {
        // The first executable candidate decides: if it prints nothing, the result is empty and
        // the second is not tried. Full paths are needed because posix_spawn does not search PATH.
        if (::access(candidate, X_OK) != 0) continue;
        ProcessResult result = RunProcess({candidate, "-P"}, {}, 60);
        std::string path = result.output;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        return path;
    }
    return std::string();
}

}  // namespace nyxtest
