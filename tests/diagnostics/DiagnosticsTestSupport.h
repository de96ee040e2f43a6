// Helpers of the diagnostics tests: child processes with a time limit, copies of the raise
// probe beside their own marker files, and reading of minidump files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "diagnostics/dumper/MinidumpFormat.h"
#include "tests/support/TestSupport.h"

namespace nyxtest {

struct ProcessResult {
    int exitStatus = -1;  // exit code, or -1 when the process did not exit normally
    bool timedOut = false;
    std::string output;   // standard output (standard error joins it when asked)
};

// Runs `argv` (argv[0] is a path) with this process's environment plus `environment`
// (name to value), standard input from /dev/null and standard error discarded unless it
// joins the output. Kills it after `timeoutSeconds`.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                         int timeoutSeconds, bool joinStandardError = false);

struct ProbeRaise {
    int index = -1;
    pid_t tid = 0;
    std::uint32_t code = 0;
    bool hasStackInfo = false;
    int line = 0;
    std::string message;
    std::string stackInfo;
};

struct ProbeOutput {
    int exitStatus = -1;
    std::vector<pid_t> threads;
    std::vector<ProbeRaise> raises;
    std::string raw;
};

// A copy of nyx_raise_probe in a temporary folder of its own, so that the marker files of
// one test never lie next to an executable that another test runs. The folder also holds a
// public documents folder (Public/Documents) whose dump folder parent (Public/Norv/NORV
// NYX/1.0/Log) exists.
class CProbeHost {
public:
    // `fileName` is the copy's name (its base name names the markers).
    explicit CProbeHost(const std::string& fileName = "host");

    // Creates the marker directory + "/" + base name + suffix (".dump" or ".pdb").
    void AddMarker(const std::string& suffix) const;
    // Removes the parent of the dump folder, so that no dump folder can be made.
    void RemoveLogFolder() const;
    // Runs the copy with `arguments`, the public documents folder and `environment` added to
    // this process's environment.
    ProbeOutput Run(const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment = {}) const;

    const nyxtest::TempDir& Folder() const { return m_folder; }
    std::string PublicDocuments() const { return m_folder.file("Public/Documents"); }
    // The dump folder as the library builds it for this copy, with its trailing "/".
    std::string ApplicationDumpFolder() const;

private:
    nyxtest::TempDir m_folder;
    std::string m_fileName;
    std::string m_baseName;
};

// Voluntary context switches of the calling thread so far (getrusage with RUSAGE_THREAD): the
// times it gave up the processor to wait or sleep. Involuntary ones (preemption) depend on the
// machine's load and are left out.
long ThreadContextSwitches();

// The most context switches a capture may cost its raising thread: the helper thread's start
// and end, the wake-up when the step ends and a poll or two. A raising thread that slept and
// polled while the helper worked would take one per poll: hundreds per trace, a dozen or more
// per dump.
constexpr long kMaxContextSwitchesPerCapture = 12;

// The lines of a trace, split at "\n".
std::vector<std::string> SplitLines(const std::string& text);

// A minidump file read into memory, with access to its streams.
class CMinidumpFile {
public:
    explicit CMinidumpFile(const std::string& path);
    bool IsValid() const { return m_valid; }
    const nyxdump::Header& Header() const { return m_header; }
    // The bytes of the first stream of `type`; empty when it has none.
    std::string Stream(std::uint32_t type) const;
    // The stream directory in file order.
    const std::vector<nyxdump::Directory>& Directory() const { return m_directory; }
    std::string At(const nyxdump::LocationDescriptor& location) const;
    // A MINIDUMP_STRING at `rva`, converted to UTF-8 (ASCII only; others become '?').
    std::string StringAt(std::uint32_t rva) const;

private:
    std::string m_bytes;
    nyxdump::Header m_header{};
    std::vector<nyxdump::Directory> m_directory;
    bool m_valid = false;
};

// `lldb -P`, or empty when lldb is not installed.
std::string LldbPythonPath();

}  // namespace nyxtest
