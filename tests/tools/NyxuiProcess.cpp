// CNyxuiProcess: runs nyxui as a child process.
#include "tests/tools/NyxuiProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/TestSupport.h"

// POSIX leaves it to the program to declare this variable; the headers need not do it.
extern char** environ;

namespace {

// Shared by RunProgram() and Stop(), which both poll for the end of the child. It keeps a hanging
// child from blocking the test run for good; ReadLine() has its own timeout.
constexpr auto kTimeLimit = std::chrono::seconds(120);

// Owns the actions of one spawn.
class CSpawnActions {
public:
    CSpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~CSpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    // A copy would hold the same actions and destroy them a second time.
    CSpawnActions(const CSpawnActions&) = delete;
    CSpawnActions& operator=(const CSpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// The child's environment: the test's without any NYX_* variable and without those `env`
// names, then `env`.
std::vector<std::string> ChildEnvironment(const CNyxuiProcess::Environment& env)
{
    std::vector<std::string> environment;
    // The '=' check makes the whole name count: "LANG" drops "LANG=C" but keeps "LANGUAGE=en".
    // Reading entry[name.size()] stays inside the text, because the comparison before it has
    // matched that many characters.
    const auto named = [&env](const char* entry) {
        for (const auto& [name, value] : env)
            if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') return true;
        return false;
    };
    // Old entries are left out before the new ones are added, so no name occurs twice and the
    // child cannot pick up the wrong value. With NYX_LANG=1028 in the test's environment and 2052
    // in `env`, the child sees 2052 alone.
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "NYX_", 4) != 0 && !named(*entry)) environment.emplace_back(*entry);
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    return environment;
}

// Pointers to the texts, ending with a null pointer, as exec wants them.
std::vector<char*> Pointers(const std::vector<std::string>& texts)
{
    // The pointers lead into `texts`, which must therefore stay alive and unchanged until the
    // spawn is done. Callers keep the list in a named variable for this reason.
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::string CNyxuiProcess::Executable() { return std::string(NYX_BINARY_DIR) + "/bin/nyxui"; }

NyxuiResult CNyxuiProcess::RunProgram(const std::vector<std::string>& argv, const Environment& env)
{
    // Output goes to files, not pipes: nobody reads while the child runs, and a full pipe would
    // block it. The folder must last until both files have been read at the end.
    nyxtest::TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");

    const std::vector<std::string> environment = ChildEnvironment(env);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(environment);

    CSpawnActions actions;
    // Standard input is empty, so a child that reads from it gets the end of input at once instead
    // of waiting on the terminal.
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(actions.get(), 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] has to be a path. It returns the error number
    // instead of setting errno, hence strerror(spawned) below; at(0) throws when argv is empty.
    const int spawned = posix_spawn(&pid, argv.at(0).c_str(), actions.get(), nullptr, argvPointers.data(),
                                    envPointers.data());
    if (spawned != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));

    NyxuiResult result;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which leaves room for the deadline check;
        // a blocking wait could not be given up.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An exit with 3 gives 3. After a timeout or a death by signal exitCode keeps its default of
    // -1, and what the child had written by then is still returned.
    if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = nyxtest::ReadFile(outPath);
    result.err = nyxtest::ReadFile(errPath);
    return result;
}

NyxuiResult CNyxuiProcess::Run(const std::vector<std::string>& args, const Environment& env,
                               const std::string& executable)
{
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, env);
}

// ---- a child that runs on while the test reads its output ------------------------------------

CNyxuiChild::CNyxuiChild(const std::vector<std::string>& args, const CNyxuiProcess::Environment& env)
{
    std::vector<std::string> argv{CNyxuiProcess::Executable()};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> environment = ChildEnvironment(env);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(environment);

    int out[2];
    // The flag keeps both ends out of the child and of any other program started meanwhile; a
    // stray copy of the write end would keep the reader from ever seeing the end of output. The
    // dup2 below makes descriptor 1 without the flag, so that one survives the exec.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    m_out = out[0];
    m_errPath = m_capture.file("stderr");
    CSpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out[1], 1);
    posix_spawn_file_actions_addopen(actions.get(), 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned =
        posix_spawn(&m_pid, argv[0].c_str(), actions.get(), nullptr, argvPointers.data(), envPointers.data());
    ::close(out[1]);
    // No destructor runs for an object whose constructor throws, so the read end has to be closed
    // here. The write end is already closed, on success too: the child must be its only holder.
    if (spawned != 0) {
        ::close(m_out);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
    }
}

CNyxuiChild::~CNyxuiChild()
{
    // Stop() sets m_pid to 0 once it has waited for the child. Without that mark the signal could
    // hit an unrelated process that was given the same number. The wait after the kill keeps the
    // child from staying behind as a zombie.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    ::close(m_out);
}

std::optional<std::string> CNyxuiChild::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The text already read is searched first, since one read can bring several lines. With
        // "a\nb\nc" pending, two calls return "a" and "b" without reading, and "c" stays until its
        // line feed comes. A line that is already here is returned even with a timeout of 0.
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd wait{m_out, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the top, where the time left decides
        // whether to go on.
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
        char bytes[4096];
        const ssize_t got = ::read(m_out, bytes, sizeof bytes);
        if (got <= 0) return std::nullopt;  // the child closed its output
        m_pending.append(bytes, static_cast<std::size_t>(got));
    }
}

// Call this at most once: afterwards m_pid is 0, and a signal sent to process 0 goes to the
// caller's whole process group.
int CNyxuiChild::Stop(int signal)
{
    ::kill(m_pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = 0;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = 0;
    // A child that catches the signal and exits with 0 gives 0; one that is ended by that same
    // signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CNyxuiChild::Err() const { return nyxtest::ReadFile(m_errPath); }
