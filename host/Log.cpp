// CLog: a log channel writing whole lines under its lock to a file or standard error and to
// its observers.
//
// Invariant: m_fd is -1 or open; it is closed here only when m_ownsFd (standard error is never
// closed). A destination file is opened with O_APPEND, so each write() lands whole at the end
// of the file even when other processes append to it too. Every member is read and written
// under m_mutex.
#include "host/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/LogHelper.h"
#include "platform/TextConvert.h"
#include "platform/WideFormat.h"

namespace {

// Writes the bytes with one write(), which O_APPEND makes land whole at the end of the file.
// Only a short write (a full disk, a signal) makes it go on with the rest; a failure drops
// what is left of the line.
void WriteWhole(int fd, const std::string& bytes) noexcept
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (written == 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

CLog::CLog() = default;

CLog::~CLog()
{
    CLogHelper::ForgetChannel(this);
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
}

void CLog::PrintArgs(int level, const wchar_t* format, const CFormatArg* args, std::size_t count) noexcept
{
    try {
        // Formatting is skipped for lines that nobody would see.
        if (!Accepts(level)) return;
    } catch (...) {
        return;
    }
    std::wstring line;
    try {
        line = FormatWindowsEscapedArgs(format, args, count);
    } catch (...) {
        // Out of memory while formatting: the line is dropped.
        return;
    }
    Write(level, line);
}

void CLog::PrintLog(int level, const wchar_t* text) noexcept
{
    if (!text) return;
    try {
        Write(level, text);
    } catch (...) {
        // The text could not be copied: the line is dropped.
    }
}

int CLog::AddObserver(Observer observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int id = m_nextObserverId++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void CLog::RemoveObserver(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
        if (it->first == id) {
            m_observers.erase(it);
            return;
        }
    }
}

bool CLog::IsInitialized() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_initialized;
}

void CLog::Initialize(const std::wstring& destination, int maxLevel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
    m_openError = 0;
    if (destination == L"-") {
        m_fd = STDERR_FILENO;
    } else if (!destination.empty() && destination.find(L'\0') == std::wstring::npos) {
        m_fd = ::open(WideToUtf8(destination).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd >= 0) m_ownsFd = true;
        else m_openError = errno ? errno : EIO;
    } else if (!destination.empty()) {
        m_openError = EINVAL;
    }
    m_maxLevel = maxLevel;
    m_initialized = true;
}

int CLog::GetDestinationError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openError;
}

void CLog::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
}

void CLog::CloseLocked() noexcept
{
    if (m_fd >= 0 && m_ownsFd) ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
    m_initialized = false;
}

bool CLog::Accepts(int level) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_initialized && level <= m_maxLevel;
}

void CLog::Write(int level, const std::wstring& line) noexcept
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_initialized || level > m_maxLevel) return;
        if (m_fd >= 0) WriteWhole(m_fd, WideToUtf8(line));
        for (const auto& observer : m_observers) {
            try {
                observer.second(level, line);
            } catch (...) {
                // An observer that fails does not keep the line from the others.
            }
        }
    } catch (...) {
        // Out of memory (or a lock error) while writing: the line is dropped.
    }
}
