// CProcessSnapshot: what nyxdump copies out of the process it dumps: every thread's registers
// and stack, the loaded ELF modules with their build ids, and the process's maps and status.
//
// Invariant: threads are stopped (ptrace seize and interrupt) only inside Capture, and every
// thread that Capture stopped runs again before it returns, on every path; the destructor
// lets go of any thread still held, should Capture be left by an exception.
#pragma once

#include <sys/types.h>
#include <sys/user.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nyxdump {

struct ThreadSnapshot {
    pid_t tid = 0;
    user_regs_struct regs{};
    user_fpregs_struct fpregs{};
    std::uint64_t stackStart = 0;     // address of stack[0]
    std::vector<std::uint8_t> stack;  // from 128 bytes below rsp towards the top of the stack
};

struct ModuleSnapshot {
    std::string path;                   // full path, as the process maps it
    std::uint64_t base = 0;             // start of the mapping of file offset 0
    std::uint64_t size = 0;             // to the end of the module's last mapping
    std::vector<std::uint8_t> buildId;  // GNU build id; empty when the file has none
};

class CProcessSnapshot {
public:
    // `pid` is the process to copy; nothing happens before Capture.
    explicit CProcessSnapshot(pid_t pid);
    ~CProcessSnapshot();
    CProcessSnapshot(const CProcessSnapshot&) = delete;
    CProcessSnapshot& operator=(const CProcessSnapshot&) = delete;

    // Stops every thread of the process (rescanning its task list until no new thread
    // appears), copies registers, stacks, modules, maps and status (and reads /proc/cpuinfo), and lets the threads run
    // again. `firstThread` (a thread id, or 0) is placed first in Threads() when it is found.
    // False, with `error` set, when a thread cannot be stopped or nothing could be read.
    bool Capture(pid_t firstThread, std::string& error);

    pid_t Pid() const noexcept { return m_pid; }
    const std::vector<ThreadSnapshot>& Threads() const noexcept { return m_threads; }
    const std::vector<ModuleSnapshot>& Modules() const noexcept { return m_modules; }
    const std::string& MapsText() const noexcept { return m_maps; }
    const std::string& StatusText() const noexcept { return m_status; }
    // The text of /proc/cpuinfo; empty when it could not be read.
    const std::string& CpuInfoText() const noexcept { return m_cpuInfo; }

    // Largest stack copied for one thread, in bytes.
    static constexpr std::uint64_t kMaxStackBytes = 8u << 20;

private:
    struct StoppedThread {
        pid_t tid;
        int pendingSignal;  // a signal whose delivery the stop intercepted, re-sent on release
    };
    // Seizes and interrupts one thread and waits for its stop. False when the thread is gone;
    // `denied` tells a refused attach from a vanished thread.
    bool StopThread(pid_t tid, bool& denied);
    bool StopAllThreads(std::string& error);
    void ReleaseAllThreads() noexcept;
    void ReadThreads(pid_t firstThread);
    void ReadStack(ThreadSnapshot& thread, std::uint64_t argStart) const;
    void ReadModules();

    struct Mapping {
        std::uint64_t start;
        std::uint64_t end;
        std::uint64_t offset;
        std::string path;
    };

    pid_t m_pid;
    std::vector<StoppedThread> m_stopped;
    std::vector<ThreadSnapshot> m_threads;
    std::vector<ModuleSnapshot> m_modules;
    std::vector<Mapping> m_mappings;
    std::string m_maps;
    std::string m_status;
    std::string m_cpuInfo;
};

}  // namespace nyxdump
