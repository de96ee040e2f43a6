// CLog: a log channel. Lines are written as given, encoded in UTF-8, to the destination set
// up by CLogHelper::InitNYXCommonLog, and handed to the channel's observers.
//
// Invariant: a line is written whole, with one write() on a descriptor opened for appending
// and under the channel's lock, so lines from several threads or processes never interleave.
// Before initialisation a channel writes nothing and tells no observer.
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WideFormat.h"

class NYX_API CLog {
public:
    using Observer = std::function<void(int level, const std::wstring& line)>;

    CLog();
    virtual ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // Formats a Windows wide format (where "%s" takes a wide string) and writes the result
    // as one line, adding nothing (the format brings its own line end). Control characters
    // in text and character arguments are written as escapes ("\n", "\u001b"), so that a
    // value cannot forge a line; the format's own text is written as it stands. A null format
    // writes an empty text. Lines at a level above the channel's highest level are dropped.
    // Never throws: a line that cannot be formatted or written (out of memory) is dropped, and
    // an observer that throws is skipped, so that logging a failure never replaces it.
    // The arguments are numbers, pointers and C strings (see platform/WideFormat.h); a status
    // code is passed as it is, and "%x" prints its unsigned form.
    template <class... Args>
    void Print(int level, const wchar_t* format, Args... args) noexcept
    {
        const CFormatArg list[] = {MakeFormatArg(args)..., CFormatArg()};
        PrintArgs(level, format, list, sizeof...(Args));
    }
    // Print over an argument list.
    void PrintArgs(int level, const wchar_t* format, const CFormatArg* args, std::size_t count) noexcept;
    // Writes a finished text (null: nothing) as one line, by the same rules; the text is the
    // caller's own and is written as it stands (escape inserted values before).
    void PrintLog(int level, const wchar_t* text) noexcept;

    // Observers see every line of a level up to the channel's level, whether or not a
    // destination is set. The returned id removes the observer again. Observers run under
    // the channel's lock, one line at a time, and must not write to the same channel.
    int AddObserver(Observer observer);
    void RemoveObserver(int id);

    bool IsInitialized() const;
    // Called by CLogHelper: opens the destination (a file path, opened for appending, "-" for
    // standard error, empty for none) and sets the highest level written. A second call
    // closes the previous destination first. When the file cannot be opened the channel is
    // still initialised and serves its observers; GetDestinationError tells why.
    void Initialize(const std::wstring& destination, int maxLevel);
    // The errno of the last failed open of a destination file, 0 when it opened (or none).
    int GetDestinationError() const;
    // Closes the destination; afterwards the channel writes nothing until initialised again.
    void Close();

private:
    void Write(int level, const std::wstring& line) noexcept;
    bool Accepts(int level) const;
    void CloseLocked() noexcept;

    mutable std::mutex m_mutex;
    bool m_initialized = false;
    int m_maxLevel = 3;
    int m_fd = -1;  // the destination, -1 for none
    bool m_ownsFd = false;
    int m_openError = 0;
    int m_nextObserverId = 1;
    std::vector<std::pair<int, Observer>> m_observers;
};
