// CNyxuiProcess: runs nyxui (or another program) as a child process and collects its exit
// code, standard output and standard error.
//
// Invariant: the child sees the test's environment without any NYX_* variable, plus the
// variables a test names (in place of the test's own of that name), so that a developer's settings never reach a test; a child that
// runs longer than the time limit is killed and reported with exit code -1.
#pragma once

#include <string>
#include <utility>
#include <vector>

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
