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
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;
constexpr std::size_t kFirstRead = 64 * 1024;

std::uint64_t RotateLeft(std::uint64_t value, int bits) noexcept
{
    return (value << bits) | (value >> (64 - bits));
}

std::uint64_t Word64(const char* bytes) noexcept
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint32_t Word32(const char* bytes) noexcept
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint64_t Round(std::uint64_t accumulator, std::uint64_t word) noexcept
{
    return RotateLeft(accumulator + word * kPrime2, 31) * kPrime1;
}

std::uint64_t MergeLane(std::uint64_t hash, std::uint64_t lane) noexcept
{
    return (hash ^ Round(0, lane)) * kPrime1 + kPrime4;
}

bool SameTime(const timespec& left, const timespec& right) noexcept
{
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

// Reads the whole file open at `fd` into `bytes` (grown as needed, its size then the count
// read): 0, or the errno of the failing read.
template <class Bytes>
int ReadWhole(int fd, std::uint64_t sizeHint, Bytes& bytes)
{
    // One byte more than the size the status gives, so that the end is seen in one read.
    std::size_t room = static_cast<std::size_t>(sizeHint) + 1;
    if (room < kFirstRead) room = kFirstRead;
    bytes.resize(room);
    std::size_t total = 0;
    for (;;) {
        if (total == bytes.size()) bytes.resize(2 * bytes.size());
        const ssize_t got = ::read(fd, &bytes[total], bytes.size() - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    bytes.resize(total);
    return 0;
}

template <class Bytes>
CContentFingerprint::EPresence TakeInto(const std::string& path, Bytes& bytes, CContentFingerprint& out,
                                        void (*takeStatus)(CContentFingerprint&, const struct stat&),
                                        void (*takeContent)(CContentFingerprint&, const char*, std::size_t),
                                        bool followLink = true)
{
    bytes.clear();
    // Non-blocking, so that a FIFO put in a file's place does not hang the open; no access
    // time update is asked for, and read access alone raises no modification event.
    const int noFollow = followLink ? 0 : O_NOFOLLOW;
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noFollow));
    struct stat status {};
    if (!fd.IsValid()) {
        // With O_NOFOLLOW, a link at the path's last name (dangling or not) fails with ELOOP.
        if (!followLink && errno == ELOOP) return CContentFingerprint::EPresence::Link;
        if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return CContentFingerprint::EPresence::Absent;
        out = CContentFingerprint();
        takeStatus(out, status);
        return CContentFingerprint::EPresence::File;
    }
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return CContentFingerprint::EPresence::Absent;
    out = CContentFingerprint();
    takeStatus(out, status);
    if (ReadWhole(fd.Get(), static_cast<std::uint64_t>(status.st_size), bytes) != 0) {
        bytes.clear();
        return CContentFingerprint::EPresence::File;  // unreadable: present, without a hash
    }
    // The bytes read are the content, even when the file grew or shrank while it was read
    // (the write that did so raises an event of its own, and the file is read again).
    takeContent(out, bytes.data(), bytes.size());
    return CContentFingerprint::EPresence::File;
}

}  // namespace

std::uint64_t CContentFingerprint::HashOf(const char* bytes, std::size_t size) noexcept
{
    // Four lanes of 8-byte words, 32 bytes a step, so that the multiplies of one step do not
    // wait on each other; then the rest by words, half-words and bytes, the length folded in,
    // and an avalanche (the xxHash64 scheme).
    const char* const end = bytes + size;
    std::uint64_t hash = 0;
    if (size >= 32) {
        std::uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
        for (; end - bytes >= 32; bytes += 32)
            for (int lane = 0; lane < 4; ++lane) lanes[lane] = Round(lanes[lane], Word64(bytes + 8 * lane));
        hash = RotateLeft(lanes[0], 1) + RotateLeft(lanes[1], 7) + RotateLeft(lanes[2], 12) + RotateLeft(lanes[3], 18);
        for (const std::uint64_t lane : lanes) hash = MergeLane(hash, lane);
    } else {
        hash = kPrime5;
    }
    hash += static_cast<std::uint64_t>(size);
    for (; end - bytes >= 8; bytes += 8) hash = RotateLeft(hash ^ Round(0, Word64(bytes)), 27) * kPrime1 + kPrime4;
    if (end - bytes >= 4) {
        hash = RotateLeft(hash ^ (std::uint64_t(Word32(bytes)) * kPrime1), 23) * kPrime2 + kPrime3;
        bytes += 4;
    }
    for (; bytes != end; ++bytes)
        hash = RotateLeft(hash ^ (std::uint64_t(static_cast<unsigned char>(*bytes)) * kPrime5), 11) * kPrime1;
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return hash;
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

void CContentFingerprint::TakeContent(const char* bytes, std::size_t size) noexcept
{
    m_size = static_cast<std::uint64_t>(size);
    m_hash = HashOf(bytes, size);
    m_readable = true;
}

CContentFingerprint::EPresence CContentFingerprint::Take(const std::string& path, std::vector<char>& buffer,
                                                         CContentFingerprint& out)
{
    return TakeInto(path, buffer, out, &CContentFingerprint::TakeStatusOf, &CContentFingerprint::TakeContentOf);
}

CContentFingerprint::EPresence CContentFingerprint::Take(const std::string& path, std::string& content,
                                                         CContentFingerprint& out)
{
    return TakeInto(path, content, out, &CContentFingerprint::TakeStatusOf, &CContentFingerprint::TakeContentOf);
}

CContentFingerprint::EPresence CContentFingerprint::TakeUnlessLink(const std::string& path, std::string& content,
                                                                   CContentFingerprint& out)
{
    return TakeInto(path, content, out, &CContentFingerprint::TakeStatusOf, &CContentFingerprint::TakeContentOf,
                    false);
}
