// Shared test helpers.
#include "tests/support/TestSupport.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"

namespace nyxtest {

// Ties test state to C++ scopes: constructors create a folder, change the environment, initialise
// COM, observe a log or start a timer, and destructors undo it. LogCapture and Watchdog each share
// a heap State, guarded by its mutex, with a callback or thread that holds a plain pointer to it.
// Their destructors therefore detach the observer or join the thread before they delete the State.
TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/nyxtest-XXXXXX";
    // mkdtemp overwrites the six X characters in place with the name it chose, so it needs the
    // writable buffer, and the path is stored only afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload is used because a destructor must not throw; a failed removal is
    // ignored.
    std::filesystem::remove_all(m_path, ec);
}

std::wstring TempDir::wpath() const { return Utf8ToWide(m_path); }
std::wstring TempDir::wfile(const std::string& relative) const { return Utf8ToWide(file(relative)); }

std::string TempDir::write(const std::string& relative, const std::string& content) const
{
    const std::string full = file(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

std::wstring TempDir::wwrite(const std::string& relative, const std::string& content) const
{
    return Utf8ToWide(write(relative, content));
}

std::string TempDir::mkdir(const std::string& relative) const
{
    const std::string full = file(relative);
    std::filesystem::create_directories(full);
    return full;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ScopedCoInit::ScopedCoInit() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
ScopedCoInit::~ScopedCoInit() { CoUninitialize(); }

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name)
{
    if (const char* old = std::getenv(name)) {
        m_hadValue = true;
        // Copied before the variable is changed, because setenv or unsetenv may invalidate the
        // pointer getenv returned.
        m_oldValue = old;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

// An originally unset variable is unset again, not left empty. Nested overrides of one name must
// end in reverse order, as scopes do, to get the first value back.
ScopedEnv::~ScopedEnv()
{
    if (m_hadValue) ::setenv(m_name.c_str(), m_oldValue.c_str(), 1);
    else ::unsetenv(m_name.c_str());
}

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<std::pair<int, std::wstring>> lines;
};

LogCapture::LogCapture(CLog& log) : m_log(log), m_state(new State)
{
    State* state = m_state;
    m_id = m_log.AddObserver([state](int level, const std::wstring& line) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->lines.emplace_back(level, line);
    });
}

LogCapture::~LogCapture()
{
    // The observer writes through the State pointer, so it must be gone before the State is
    // deleted.
    m_log.RemoveObserver(m_id);
    delete m_state;
}

std::vector<std::pair<int, std::wstring>> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->lines;
}

std::vector<std::wstring> LogCapture::at(int level) const
{
    std::vector<std::wstring> result;
    // lines() returns a copy made under the lock, so the scan runs unlocked. Taking the mutex here
    // as well would deadlock, since std::mutex is not recursive.
    for (const auto& line : lines())
        if (line.first == level) result.push_back(line.second);
    return result;
}

bool LogCapture::contains(const std::wstring& text) const
{
    for (const auto& line : lines())
        if (line.second.find(text) != std::wstring::npos) return true;
    return false;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->lines.clear();
}

struct Watchdog::State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

Watchdog::Watchdog(const std::string& what, int seconds) : m_state(new State)
{
    State* state = m_state;
    state->thread = std::thread([state, what, seconds] {
        std::unique_lock<std::mutex> lock(state->mutex);
        // The predicate covers spurious wake-ups and a finish that came before the wait began.
        // With 5 seconds and a scope that ends after 2, it turns true and the thread returns
        // quietly; wait_for gives false only when `finished` is still unset at the timeout.
        if (!state->done.wait_for(lock, std::chrono::seconds(seconds), [state] { return state->finished; })) {
            std::fprintf(stderr, "watchdog: %s did not finish within %d s\n", what.c_str(), seconds);
            std::fflush(stderr);
            std::abort();
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Set under the mutex, so the change cannot fall between the thread's test of `finished`
        // and its going to sleep, where the notification would be lost.
        m_state->finished = true;
    }
    m_state->done.notify_all();
    // The thread still uses the State's mutex when it wakes, and destroying a joinable std::thread
    // would terminate the program.
    m_state->thread.join();
    delete m_state;
}

std::string PluginDir() { return NYX_TEST_PLUGIN_DIR_VALUE; }
std::string PluginPath(const std::string& name) { return PluginDir() + "/lib" + name + ".so"; }

}  // namespace nyxtest
