// CProcessSnapshot: stopping the threads of a process with ptrace and copying what a
// minidump holds.
//
// Runs in nyxdump, a separate process: a thread cannot ptrace another thread of its own
// process. Memory is read with process_vm_readv while the threads are stopped, so registers
// and stacks belong to one moment.
#include "diagnostics/dumper/ProcessSnapshot.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/UniqueDir.h"
#include "platform/UniqueFd.h"

namespace nyxdump {
namespace {

// The red zone below rsp that leaf functions may use without moving rsp.
constexpr std::uint64_t kRedZoneBytes = 128;
// A process whose threads keep appearing after this many scans is given up.
constexpr int kMaxTaskScans = 1000;
constexpr std::uint64_t kMaxNoteBytes = 1u << 20;

std::string ReadWholeFile(const std::string& path)
{
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd.IsValid()) return text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

std::vector<pid_t> ListTasks(pid_t pid)
{
    std::vector<pid_t> tasks;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    CUniqueDir dir(folder.c_str());
    if (!dir.IsValid()) return tasks;
    while (const dirent* entry = ::readdir(dir.Get())) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && tid > 0) tasks.push_back(static_cast<pid_t>(tid));
    }
    return tasks;
}

// Field 48 of /proc/PID/stat: where the argument strings start, the lowest of the strings
// the kernel puts at the top of the main thread's stack (arguments, then environment).
std::uint64_t ReadArgStart(pid_t pid)
{
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int number = 3; fields >> field; ++number)
        if (number == 48) return std::strtoull(field.c_str(), nullptr, 10);
    return 0;
}

bool ReadExact(int fd, void* buffer, std::size_t size, off_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Reads the GNU build id from the program headers of an ELF file. False when the file is
// not a 64-bit ELF file (a mapped data file); true with an empty id when it has none.
bool ReadElfBuildId(const std::string& path, std::vector<std::uint8_t>& buildId)
{
    buildId.clear();
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsValid()) return false;
    Elf64_Ehdr header;
    if (!ReadExact(fd.Get(), &header, sizeof header, 0)) return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum > 4096) return true;

    std::vector<Elf64_Phdr> programHeaders(header.e_phnum);
    if (!ReadExact(fd.Get(), programHeaders.data(), programHeaders.size() * sizeof(Elf64_Phdr),
                   static_cast<off_t>(header.e_phoff)))
        return true;
    for (const Elf64_Phdr& segment : programHeaders) {
        if (segment.p_type != PT_NOTE || segment.p_filesz == 0 || segment.p_filesz > kMaxNoteBytes) continue;
        std::vector<std::uint8_t> notes(segment.p_filesz);
        if (!ReadExact(fd.Get(), notes.data(), notes.size(), static_cast<off_t>(segment.p_offset))) continue;
        const std::uint64_t alignment = segment.p_align == 8 ? 8 : 4;
        std::uint64_t at = 0;
        while (at + sizeof(Elf64_Nhdr) <= notes.size()) {
            Elf64_Nhdr note;
            std::memcpy(&note, notes.data() + at, sizeof note);
            const std::uint64_t name = at + sizeof note;
            const std::uint64_t desc = name + AlignUp(note.n_namesz, alignment);
            const std::uint64_t next = desc + AlignUp(note.n_descsz, alignment);
            if (desc + note.n_descsz > notes.size() || next <= at) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                std::memcmp(notes.data() + name, "GNU", 4) == 0) {
                buildId.assign(notes.begin() + static_cast<std::ptrdiff_t>(desc),
                               notes.begin() + static_cast<std::ptrdiff_t>(desc + note.n_descsz));
                return true;
            }
            at = next;
        }
    }
    return true;
}

}  // namespace

CProcessSnapshot::CProcessSnapshot(pid_t pid) : m_pid(pid) {}

CProcessSnapshot::~CProcessSnapshot() { ReleaseAllThreads(); }

bool CProcessSnapshot::StopThread(pid_t tid, bool& denied)
{
    denied = false;
    if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
        denied = errno == EPERM;
        return false;
    }
    StoppedThread stopped{tid, 0};
    if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
        // Seized but already exiting: the kernel reports its end below.
    }
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(tid, &status, __WALL);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || WIFEXITED(status) || WIFSIGNALED(status)) return false;
        if (!WIFSTOPPED(status)) continue;
        // A stop for a signal being delivered comes before the interrupt's own stop; the
        // thread is stopped either way, and the signal is handed back on release.
        if ((status >> 16) != PTRACE_EVENT_STOP) stopped.pendingSignal = WSTOPSIG(status);
        m_stopped.push_back(stopped);
        return true;
    }
}

bool CProcessSnapshot::StopAllThreads(std::string& error)
{
    std::set<pid_t> seen;
    for (int scan = 0; scan < kMaxTaskScans; ++scan) {
        bool foundNew = false;
        for (const pid_t tid : ListTasks(m_pid)) {
            if (!seen.insert(tid).second) continue;
            foundNew = true;
            bool denied = false;
            if (!StopThread(tid, denied) && denied) {
                error = "ptrace of thread " + std::to_string(tid) + " refused";
                return false;
            }
        }
        if (!foundNew) {
            if (m_stopped.empty()) error = "no thread of process " + std::to_string(m_pid) + " could be stopped";
            return !m_stopped.empty();
        }
    }
    error = "threads keep appearing";
    return false;
}

void CProcessSnapshot::ReleaseAllThreads() noexcept
{
    for (const StoppedThread& thread : m_stopped)
        ::ptrace(PTRACE_DETACH, thread.tid, nullptr,
                 reinterpret_cast<void*>(static_cast<std::intptr_t>(thread.pendingSignal)));
    m_stopped.clear();
}

void CProcessSnapshot::ReadStack(ThreadSnapshot& thread, std::uint64_t argStart) const
{
    const std::uint64_t rsp = thread.regs.rsp;
    const auto mapping = std::find_if(m_mappings.begin(), m_mappings.end(),
                                      [rsp](const Mapping& m) { return m.start <= rsp && rsp < m.end; });
    if (mapping == m_mappings.end()) return;
    const std::uint64_t start = rsp - mapping->start >= kRedZoneBytes ? rsp - kRedZoneBytes : mapping->start;
    std::uint64_t end = mapping->end;
    // The argument and environment strings above the main thread's frames are not stack
    // frames and may hold secrets: the copy stops below them.
    if (argStart > rsp && argStart < end) end = argStart;
    end = std::min(end, start + kMaxStackBytes);

    thread.stack.resize(end - start);
    std::size_t copied = 0;
    while (copied < thread.stack.size()) {
        iovec local{thread.stack.data() + copied, thread.stack.size() - copied};
        iovec remote{reinterpret_cast<void*>(start + copied), thread.stack.size() - copied};
        const ssize_t got = ::process_vm_readv(m_pid, &local, 1, &remote, 1, 0);
        if (got <= 0) break;
        copied += static_cast<std::size_t>(got);
    }
    thread.stack.resize(copied);
    thread.stackStart = copied ? start : 0;
}

void CProcessSnapshot::ReadThreads(pid_t firstThread)
{
    const std::uint64_t argStart = ReadArgStart(m_pid);
    for (const StoppedThread& stopped : m_stopped) {
        ThreadSnapshot thread;
        thread.tid = stopped.tid;
        if (::ptrace(PTRACE_GETREGS, stopped.tid, nullptr, &thread.regs) != 0) continue;
        if (::ptrace(PTRACE_GETFPREGS, stopped.tid, nullptr, &thread.fpregs) != 0) thread.fpregs = {};
        ReadStack(thread, argStart);
        m_threads.push_back(std::move(thread));
    }
    const auto first = std::find_if(m_threads.begin(), m_threads.end(),
                                    [firstThread](const ThreadSnapshot& t) { return t.tid == firstThread; });
    if (first != m_threads.end()) std::rotate(m_threads.begin(), first, first + 1);
}

void CProcessSnapshot::ReadModules()
{
    for (std::size_t i = 0; i < m_mappings.size(); ++i) {
        const Mapping& head = m_mappings[i];
        if (head.offset != 0 || head.path.empty() || head.path[0] != '/') continue;
        ModuleSnapshot module;
        if (!ReadElfBuildId(head.path, module.buildId)) continue;
        module.path = head.path;
        module.base = head.start;
        std::uint64_t end = head.end;
        // The module's later segments follow with the same path; an anonymous mapping (its
        // zero-filled data) may lie between them.
        for (std::size_t j = i + 1; j < m_mappings.size(); ++j) {
            const Mapping& next = m_mappings[j];
            if (next.path == head.path && next.offset != 0) end = next.end;
            else if (!(next.path.empty() && j + 1 < m_mappings.size() && m_mappings[j + 1].path == head.path &&
                       m_mappings[j + 1].offset != 0))
                break;
        }
        module.size = end - head.start;
        m_modules.push_back(std::move(module));
    }
}

bool CProcessSnapshot::Capture(pid_t firstThread, std::string& error)
{
    const bool stopped = StopAllThreads(error);
    if (stopped) {
        m_maps = ReadWholeFile("/proc/" + std::to_string(m_pid) + "/maps");
        m_status = ReadWholeFile("/proc/" + std::to_string(m_pid) + "/status");
        std::istringstream lines(m_maps);
        std::string line;
        while (std::getline(lines, line)) {
            Mapping mapping{};
            int pathAt = -1;
            if (std::sscanf(line.c_str(), "%lx-%lx %*s %lx %*s %*s %n", &mapping.start, &mapping.end, &mapping.offset,
                            &pathAt) < 3)
                continue;
            if (pathAt > 0 && static_cast<std::size_t>(pathAt) < line.size()) mapping.path = line.substr(static_cast<std::size_t>(pathAt));
            m_mappings.push_back(std::move(mapping));
        }
        ReadThreads(firstThread);
    }
    ReleaseAllThreads();
    if (!stopped) return false;
    // Not the process's own state: read while its threads run again.
    m_cpuInfo = ReadWholeFile("/proc/cpuinfo");
    if (m_threads.empty()) {
        error = "no thread's registers could be read";
        return false;
    }
    ReadModules();
    return true;
}

}  // namespace nyxdump
