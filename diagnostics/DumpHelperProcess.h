// CDumpHelperProcess: the library's side of nyxdump, the helper process that writes a
// minidump of this process.
//
// Invariant: a helper started here is reaped before the owner is gone, and it is killed only
// while its status pipe is still open, that is while it certainly still runs, so that a
// process id the system has handed on is never signalled.
#pragma once

#include <sys/types.h>

#include <string>

#include "diagnostics/DumpProtocol.h"
#include "platform/UniqueFd.h"

namespace nyxdump {

class CDumpHelperProcess {
public:
    CDumpHelperProcess() = default;
    // Kills a helper that has not finished and reaps it.
    ~CDumpHelperProcess();
    CDumpHelperProcess(const CDumpHelperProcess&) = delete;
    CDumpHelperProcess& operator=(const CDumpHelperProcess&) = delete;

    // The helper executable in the folder of the library that holds this code; empty when
    // that folder cannot be told.
    static std::string HelperPath();

    // Starts the helper at `helperPath` on this process: it writes the dump into `dumpFd`
    // (open for writing) and lists `raisingThread` (a kernel thread id, or 0) first. Allows
    // the helper to trace this process where the kernel asks for that (Yama). False when
    // the helper cannot be started; a helper can be started only once per object.
    bool Start(const std::string& helperPath, int dumpFd, pid_t raisingThread);

    // Waits for the helper's report, at most `milliseconds`, then reaps it (killing it first
    // if it has not ended by then). True only when it reported a complete dump. The report
    // is read from a pipe, not from the exit status, which is lost when the host ignores
    // SIGCHLD.
    bool Wait(unsigned milliseconds = kLibraryWaitMilliseconds);

private:
    void Reap(bool kill) noexcept;

    pid_t m_pid = -1;
    bool m_statusClosed = false;  // the helper's end of the status pipe is closed: it has ended
    CUniqueFd m_control;          // our end of the control channel (write)
    CUniqueFd m_status;           // our end of the status pipe (read)
};

}  // namespace nyxdump
