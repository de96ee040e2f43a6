// CUniqueDir: the move-only owner of one open directory stream.
//
// Invariant: a stream held here is closed exactly once, by Reset or the destructor; null means
// "none". Header-only, like CUniqueFd.
#pragma once

#include <dirent.h>

class CUniqueDir {
public:
    CUniqueDir() noexcept = default;
    // Opens `path`; IsValid() is false (and errno tells why) when it cannot be opened.
    explicit CUniqueDir(const char* path) noexcept : m_dir(::opendir(path)) {}
    ~CUniqueDir() { Reset(); }
    CUniqueDir(CUniqueDir&& other) noexcept : m_dir(other.m_dir) { other.m_dir = nullptr; }
    CUniqueDir& operator=(CUniqueDir&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_dir = other.m_dir;
            other.m_dir = nullptr;
        }
        return *this;
    }
    CUniqueDir(const CUniqueDir&) = delete;
    CUniqueDir& operator=(const CUniqueDir&) = delete;

    DIR* Get() const noexcept { return m_dir; }
    bool IsValid() const noexcept { return m_dir != nullptr; }
    // Closes the held stream, if any.
    void Reset() noexcept
    {
        if (m_dir) ::closedir(m_dir);
        m_dir = nullptr;
    }

private:
    DIR* m_dir = nullptr;
};
