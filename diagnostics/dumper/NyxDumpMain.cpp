// nyxdump: writes a minidump of the process that started it.
//
// Runs as a child of the process it dumps (libNYXUICommand's dump thread starts it and
// waits); see DumpProtocol.h for its arguments and descriptors. It never runs longer than
// its time limit: the alarm ends it, and the kernel then lets go of any thread it stopped.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics/DumpProtocol.h"
#include "diagnostics/dumper/MinidumpWriter.h"
#include "diagnostics/dumper/ProcessSnapshot.h"

namespace {

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int Report(const std::string& status, int exitCode)
{
    WriteAll(nyxdump::kStatusFd, status.data(), status.size());
    return exitCode;
}

bool ParseId(const char* text, pid_t& id)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 0x3FFFFFFF) return false;
    id = static_cast<pid_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    ::alarm(nyxdump::kHelperTimeLimitSeconds);

    pid_t pid = 0;
    pid_t tid = 0;
    if (argc != 3 || !ParseId(argv[1], pid) || !ParseId(argv[2], tid))
        return Report("error: usage: nyxdump <pid> <tid>\n", 2);
    if (pid != ::getppid()) return Report("error: nyxdump dumps only the process that started it\n", 2);

    char go = 0;
    ssize_t got;
    do {
        got = ::read(nyxdump::kControlFd, &go, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) return Report("error: no start signal\n", 1);

    std::string error;
    nyxdump::CProcessSnapshot snapshot(pid);
    if (!snapshot.Capture(tid, error)) return Report("error: " + error + "\n", 1);
    nyxdump::CMinidumpWriter writer(snapshot);
    if (!writer.Build(error)) return Report("error: " + error + "\n", 1);
    if (!WriteAll(nyxdump::kDumpFd, writer.Bytes().data(), writer.Bytes().size()))
        return Report(std::string("error: writing the dump: ") + std::strerror(errno) + "\n", 1);
    return Report("ok\n", 0);
}
