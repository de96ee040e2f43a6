// CNyxuiProcess: runs nyxui (or another program) as a child process and collects its exit
// code, standard output and standard error.
//
// Invariant: the child sees the test's environment without any NYX_* variable, plus the
// variables a test names (in place of the test's own of that name), so that a developer's settings never reach a test; a child that
// runs longer than the time limit is killed and reported with exit code -1.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "tests/support/TestSupport.h"

struct NyxuiResult {
    int exitCode = -1;  // the child's exit status; -1 when it was killed or did not exit
    std::string out;
    std::string err;
};

class CNyxuiProcess {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // The nyxui built by this build.
    static std::string Executable();
    // Runs the program argv[0] (a path) with its arguments.
    static NyxuiResult RunProgram(const std::vector<std::string>& argv, const Environment& env = {});
    // Runs `executable` (default: the built nyxui) with `args`.
    static NyxuiResult Run(const std::vector<std::string>& args, const Environment& env = {},
                           const std::string& executable = Executable());
};

// The built nyxui running on while a test reads its output line by line: for subcommands
// that do not end by themselves. Standard error goes to a file; the child is killed when the
// object goes, if it still runs.
class CNyxuiChild {
public:
    CNyxuiChild(const std::vector<std::string>& args, const CNyxuiProcess::Environment& env = {});
    ~CNyxuiChild();
    CNyxuiChild(const CNyxuiChild&) = delete;
    CNyxuiChild& operator=(const CNyxuiChild&) = delete;

    // The next line of its standard output, without the line feed; nothing when none came
    // within `timeout` or the output ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Sends `signal` and waits for the end: the exit code, or -1 when it did not exit (a
    // signal ended it, or it ran past the time limit and was killed).
    int Stop(int signal);
    // What it wrote to standard error so far.
    std::string Err() const;

private:
    nyxtest::TempDir m_capture;
    std::string m_errPath;
    pid_t m_pid = 0;
    int m_out = -1;
    std::string m_pending;
};
