// CNyxuiProcess: runs nyxui as a child process.
#include "tests/tools/NyxuiProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(120);

// Owns the actions of one spawn.
class CSpawnActions {
public:
    CSpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~CSpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    CSpawnActions(const CSpawnActions&) = delete;
    CSpawnActions& operator=(const CSpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

}  // namespace

std::string CNyxuiProcess::Executable() { return std::string(NYX_BINARY_DIR) + "/bin/nyxui"; }

NyxuiResult CNyxuiProcess::RunProgram(const std::vector<std::string>& argv, const Environment& env)
{
    nyxtest::TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");

    std::vector<std::string> environment;
    const auto named = [&env](const char* entry) {
        for (const auto& [name, value] : env)
            if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') return true;
        return false;
    };
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "NYX_", 4) != 0 && !named(*entry)) environment.emplace_back(*entry);
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);

    std::vector<char*> argvPointers;
    for (const std::string& arg : argv) argvPointers.push_back(const_cast<char*>(arg.c_str()));
    argvPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (const std::string& entry : environment) envPointers.push_back(const_cast<char*>(entry.c_str()));
    envPointers.push_back(nullptr);

    CSpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(actions.get(), 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv.at(0).c_str(), actions.get(), nullptr, argvPointers.data(),
                                    envPointers.data());
    if (spawned != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));

    NyxuiResult result;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int status = 0;
    for (;;) {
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
