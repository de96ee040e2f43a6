// Helpers shared by the tests: temporary folders, files, COM initialisation, environment
// overrides and capture of log lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/Log.h"

namespace nyxtest {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::wstring wpath() const;
    // The path of `relative` inside the folder.
    std::string file(const std::string& relative) const { return m_path + "/" + relative; }
    std::wstring wfile(const std::string& relative) const;
    // Writes `content` (bytes as given) to `relative`, creating folders on the way; returns
    // the full path.
    std::string write(const std::string& relative, const std::string& content) const;
    std::wstring wwrite(const std::string& relative, const std::string& content) const;
    // Creates the folder `relative` and its parents; returns the full path.
    std::string mkdir(const std::string& relative) const;

private:
    std::string m_path;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Initialises COM on the current thread for the scope.
class ScopedCoInit {
public:
    ScopedCoInit();
    ~ScopedCoInit();
    ScopedCoInit(const ScopedCoInit&) = delete;
    ScopedCoInit& operator=(const ScopedCoInit&) = delete;
};

// Sets (or, with a null value, unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_hadValue = false;
    std::string m_oldValue;
};

// Records every line a log channel writes while it lives.
class LogCapture {
public:
    explicit LogCapture(CLog& log);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::pair<int, std::wstring>> lines() const;
    // The texts of the lines written at `level`.
    std::vector<std::wstring> at(int level) const;
    // Whether some line contains `text`.
    bool contains(const std::wstring& text) const;
    void clear();

private:
    CLog& m_log;
    int m_id;
    struct State;
    State* m_state;
};

// Aborts the test program, naming `what`, when it is still alive `seconds` after it was made:
// a step that would block for ever fails the test instead of hanging it.
class Watchdog {
public:
    Watchdog(const std::string& what, int seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct State;
    State* m_state;
};

// The folder of plugin libraries built for tests.
std::string PluginDir();
std::string PluginPath(const std::string& name);  // PluginDir() + "/lib" + name + ".so"

}  // namespace nyxtest
