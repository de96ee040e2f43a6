// CDumpHelperProcess: starting nyxdump with posix_spawn and collecting its report.
//
// Runs on the library's dump thread while the raising thread waits for it. The helper gets a
// clean signal state and an empty environment, so that neither the host's blocked or ignored
// signals (its alarm must fire) nor its environment reach it.
#include "diagnostics/DumpHelperProcess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>


namespace nyxdump {
namespace {

// Any function of this library: its address names the library to dladdr.
void LibraryAnchor() {}

// Moves a descriptor to 10 or above (close-on-exec), out of the way of the numbers the helper
// inherits, so that one dup2 of the child cannot overwrite the source of the next.
CUniqueFd MoveHigh(CUniqueFd fd)
{
    if (!fd.IsValid() || fd.Get() >= 10) return fd;
    return CUniqueFd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 10));
}

// Owns the spawn attributes and file actions for the length of one posix_spawn.
class CSpawnSetup {
public:
    CSpawnSetup()
    {
        m_attrOk = ::posix_spawnattr_init(&m_attr) == 0;
        m_actionsOk = ::posix_spawn_file_actions_init(&m_actions) == 0;
    }
    ~CSpawnSetup()
    {
        if (m_actionsOk) ::posix_spawn_file_actions_destroy(&m_actions);
        if (m_attrOk) ::posix_spawnattr_destroy(&m_attr);
    }
    CSpawnSetup(const CSpawnSetup&) = delete;
    CSpawnSetup& operator=(const CSpawnSetup&) = delete;

    bool Prepare(int controlRead, int dumpFd, int statusWrite)
    {
        if (!m_attrOk || !m_actionsOk) return false;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        return ::posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
               ::posix_spawnattr_setsigmask(&m_attr, &none) == 0 &&
               ::posix_spawnattr_setsigdefault(&m_attr, &all) == 0 &&
               ::posix_spawn_file_actions_adddup2(&m_actions, controlRead, kControlFd) == 0 &&
               ::posix_spawn_file_actions_addopen(&m_actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               ::posix_spawn_file_actions_addopen(&m_actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
               ::posix_spawn_file_actions_adddup2(&m_actions, dumpFd, kDumpFd) == 0 &&
               ::posix_spawn_file_actions_adddup2(&m_actions, statusWrite, kStatusFd) == 0;
    }

    posix_spawnattr_t* Attributes() { return &m_attr; }
    posix_spawn_file_actions_t* Actions() { return &m_actions; }

private:
    posix_spawnattr_t m_attr;
    posix_spawn_file_actions_t m_actions;
    bool m_attrOk = false;
    bool m_actionsOk = false;
};

}  // namespace

CDumpHelperProcess::~CDumpHelperProcess() { Reap(true); }

std::string CDumpHelperProcess::HelperPath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LibraryAnchor), &info) == 0 || !info.dli_fname) return std::string();
    std::string library = info.dli_fname;
    if (library.empty() || library[0] != '/') {
        char resolved[PATH_MAX];
        if (!::realpath(library.c_str(), resolved)) return std::string();
        library = resolved;
    }
    const std::size_t slash = library.rfind('/');
    return library.substr(0, slash + 1) + kHelperFileName;
}

bool CDumpHelperProcess::Start(const std::string& helperPath, int dumpFd, pid_t raisingThread)
{
    if (m_pid > 0 || helperPath.empty() || dumpFd < 0) return false;
    // The control channel is a socket pair so that the start byte can be sent without
    // SIGPIPE, should the helper have ended already: that signal would end the host.
    int control[2];
    int status[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) return false;
    CUniqueFd controlRead(control[0]);
    m_control.Reset(control[1]);
    if (::pipe2(status, O_CLOEXEC) != 0) return false;
    m_status.Reset(status[0]);
    CUniqueFd statusWrite(status[1]);

    controlRead = MoveHigh(std::move(controlRead));
    statusWrite = MoveHigh(std::move(statusWrite));
    CUniqueFd dumpCopy = MoveHigh(CUniqueFd(::fcntl(dumpFd, F_DUPFD_CLOEXEC, 10)));
    CSpawnSetup setup;
    if (!controlRead.IsValid() || !statusWrite.IsValid() || !dumpCopy.IsValid() ||
        !setup.Prepare(controlRead.Get(), dumpCopy.Get(), statusWrite.Get()))
        return false;

    const std::string pidText = std::to_string(::getpid());
    const std::string tidText = std::to_string(raisingThread);
    char* argv[] = {const_cast<char*>(helperPath.c_str()), const_cast<char*>(pidText.c_str()),
                    const_cast<char*>(tidText.c_str()), nullptr};
    char* envp[] = {nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, helperPath.c_str(), setup.Actions(), setup.Attributes(), argv, envp) != 0) return false;
    m_pid = child;

    // Under Yama a process may trace only its descendants unless the traced process names
    // its tracer. EINVAL means there is no Yama; then nothing needs allowing.
    ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
    const char go = 1;
    ssize_t written;
    do {
        written = ::send(m_control.Get(), &go, 1, MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
    m_control.Reset();
    return written == 1;
}

bool CDumpHelperProcess::Wait(unsigned milliseconds)
{
    if (m_pid <= 0) return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::string report;
    while (!m_statusClosed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd entry{m_status.Get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[256];
        const ssize_t got = ::read(m_status.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            m_statusClosed = true;
            break;
        }
        if (report.size() < 4096) report.append(buffer, static_cast<std::size_t>(got));
    }
    Reap(!m_statusClosed);
    return report.compare(0, 3, "ok\n") == 0;
}

void CDumpHelperProcess::Reap(bool kill) noexcept
{
    if (m_pid <= 0) return;
    if (kill && !m_statusClosed && m_status.IsValid()) {
        // A hang-up on the status pipe means the helper has ended after all.
        pollfd entry{m_status.Get(), POLLIN, 0};
        if (::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR))) m_statusClosed = true;
    }
    if (kill && !m_statusClosed) ::kill(m_pid, SIGKILL);
    int status = 0;
    // Blocks at most until the helper has ended, which is imminent (its status pipe is closed,
    // or it was just killed). ECHILD: the host reaps children itself or ignores SIGCHLD.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

}  // namespace nyxdump
