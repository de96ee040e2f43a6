// CFuzzInputFile: one fuzz input written to a temporary file, removed again on destruction.
// Invariant: Path() names a file holding exactly the bytes given, or Ok() is false and no
// file is left behind.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>

#include "platform/CString.h"
#include "platform/TextConvert.h"

class CFuzzInputFile {
public:
    CFuzzInputFile(const void* data, std::size_t size)
    {
        const int fd = ::mkstemp(m_path);
        if (fd < 0) return;
        m_ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
        ::close(fd);
        if (!m_ok) ::unlink(m_path);
    }
    ~CFuzzInputFile()
    {
        if (m_ok) ::unlink(m_path);
    }
    CFuzzInputFile(const CFuzzInputFile&) = delete;
    CFuzzInputFile& operator=(const CFuzzInputFile&) = delete;

    bool Ok() const { return m_ok; }
    CString Path() const { return CString(Utf8ToWide(m_path)); }

private:
    char m_path[32] = "/tmp/nyx-fuzz-XXXXXX";
    bool m_ok = false;
};
