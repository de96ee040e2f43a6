// CContentFingerprint: a file's size, times and the hash of its bytes, read in one pass.
#include "watch/ContentFingerprint.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/UniqueFd.h"

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::size_t kReadSize = 64 * 1024;

std::uint64_t RotateLeft(std::uint64_t value, int bits) noexcept
{
    return (value << bits) | (value >> (64 - bits));
}

// A streaming 64-bit hash over 8-byte words (one multiply-rotate round per word, the last
// partial word padded, the length folded in at the end and the state avalanched). Built for
// telling versions of one file apart, not for resisting chosen collisions.
class CStreamHash {
public:
    void Add(const char* bytes, std::size_t size) noexcept
    {
        m_length += size;
        if (m_pending > 0) {
            const std::size_t take = size < 8 - m_pending ? size : 8 - m_pending;
            std::memcpy(m_tail + m_pending, bytes, take);
            m_pending += take;
            bytes += take;
            size -= take;
            if (m_pending < 8) return;
            Round(m_tail);
            m_pending = 0;
        }
        for (; size >= 8; bytes += 8, size -= 8) Round(bytes);
        std::memcpy(m_tail, bytes, size);
        m_pending = size;
    }
    std::uint64_t Finish() noexcept
    {
        if (m_pending > 0) {
            std::memset(m_tail + m_pending, 0, 8 - m_pending);
            Round(m_tail);
        }
        std::uint64_t hash = m_state ^ (m_length * kPrime3);
        hash ^= hash >> 33;
        hash *= kPrime2;
        hash ^= hash >> 29;
        hash *= kPrime3;
        hash ^= hash >> 32;
        return hash;
    }

private:
    void Round(const char* word) noexcept
    {
        std::uint64_t value = 0;
        std::memcpy(&value, word, 8);
        m_state = RotateLeft(m_state ^ (value * kPrime2), 31) * kPrime1;
    }

    std::uint64_t m_state = kPrime1 ^ kPrime3;
    std::uint64_t m_length = 0;
    char m_tail[8] = {};
    std::size_t m_pending = 0;
};

bool SameTime(const timespec& left, const timespec& right) noexcept
{
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

}  // namespace

std::uint64_t CContentFingerprint::HashOf(const char* bytes, std::size_t size) noexcept
{
    CStreamHash hash;
    hash.Add(bytes, size);
    return hash.Finish();
}

void CContentFingerprint::TakeStatus(const struct stat& status) noexcept
{
    m_size = static_cast<std::uint64_t>(status.st_size);
    m_modified = status.st_mtim;
    m_changed = status.st_ctim;
    m_device = static_cast<std::uint64_t>(status.st_dev);
    m_inode = static_cast<std::uint64_t>(status.st_ino);
}

bool CContentFingerprint::SameIdentity(const struct stat& status) const noexcept
{
    return m_device == static_cast<std::uint64_t>(status.st_dev) &&
           m_inode == static_cast<std::uint64_t>(status.st_ino) &&
           m_size == static_cast<std::uint64_t>(status.st_size) && SameTime(m_modified, status.st_mtim) &&
           SameTime(m_changed, status.st_ctim);
}

CContentFingerprint::EPresence CContentFingerprint::Take(const std::string& path, std::vector<char>& buffer,
                                                         CContentFingerprint& out)
{
    // Non-blocking, so that a FIFO put in a file's place does not hang the open; no access
    // time update is asked for, and read access alone raises no modification event.
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (!fd.IsValid()) {
        if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return EPresence::Absent;
        out = CContentFingerprint();
        out.TakeStatus(status);
        return EPresence::File;
    }
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return EPresence::Absent;
    out = CContentFingerprint();
    out.TakeStatus(status);
    if (buffer.size() < kReadSize) buffer.resize(kReadSize);
    CStreamHash hash;
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return EPresence::File;  // unreadable: present, without a hash
        if (got == 0) break;
        hash.Add(buffer.data(), static_cast<std::size_t>(got));
        total += static_cast<std::uint64_t>(got);
    }
    // The bytes read are the content, even when the file grew or shrank while it was read
    // (the write that did so raises an event of its own, and the file is read again).
    out.m_size = total;
    out.m_hash = hash.Finish();
    out.m_readable = true;
    return EPresence::File;
}
