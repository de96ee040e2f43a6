// CContentFingerprint: what the file watcher knows of one file's content: its size, its
// modification time and a 64-bit hash of its bytes.
//
// Invariant: two fingerprints of the same bytes have the same size and hash; the modification
// time and the file's identity (device, inode, change time) only tell whether the bytes need
// reading again. Taking a fingerprint only opens the file for reading (no write access, so no
// modification event), and never blocks on a FIFO or a device.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class CContentFingerprint {
public:
    // What is at a path (Link only from TakeUnlessLink).
    enum class EPresence { Absent, File, Link };

    // Fingerprints the regular file at `path` (links followed), reading its bytes through
    // `buffer` (grown as needed, kept for the next call). Absent when there is no regular
    // file there (missing, a folder, a FIFO, a dangling link). A regular file that cannot be
    // opened (no read access) is present, unreadable, with the size and time its status
    // gives and no hash.
    static EPresence Take(const std::string& path, std::vector<char>& buffer, CContentFingerprint& out);
    // The same, leaving in `content` the whole bytes the fingerprint was taken of (empty when
    // the file is absent or unreadable).
    static EPresence Take(const std::string& path, std::string& content, CContentFingerprint& out);
    // The same, except that a link at the path itself is not followed: Link then, and nothing
    // is read (the path's last name is checked by the open itself, so no status is taken first).
    static EPresence TakeUnlessLink(const std::string& path, std::string& content, CContentFingerprint& out);

    // The same bytes (and readability); the modification time is not compared, since a file
    // written again with the same bytes loads the same.
    bool SameContent(const CContentFingerprint& other) const noexcept
    {
        return m_readable == other.m_readable && m_size == other.m_size && m_hash == other.m_hash;
    }
    // Whether `status` (of the same path, taken since) shows the file untouched: same device,
    // inode, size, modification and change time. A write always moves the change time, but
    // two writes within one tick of the file system's clock may not, so this is a hint for
    // files without an event, never a proof.
    bool SameIdentity(const struct stat& status) const noexcept;

    std::uint64_t Size() const noexcept { return m_size; }
    const timespec& ModificationTime() const noexcept { return m_modified; }
    std::uint64_t Hash() const noexcept { return m_hash; }
    bool Readable() const noexcept { return m_readable; }

    // The hash of `size` bytes, as Take computes it over a file's bytes.
    static std::uint64_t HashOf(const char* bytes, std::size_t size) noexcept;

private:
    void TakeStatus(const struct stat& status) noexcept;
    void TakeContent(const char* bytes, std::size_t size) noexcept;
    static void TakeStatusOf(CContentFingerprint& out, const struct stat& status) noexcept { out.TakeStatus(status); }
    static void TakeContentOf(CContentFingerprint& out, const char* bytes, std::size_t size) noexcept
    {
        out.TakeContent(bytes, size);
    }

    std::uint64_t m_size = 0;
    timespec m_modified{};
    timespec m_changed{};
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::uint64_t m_hash = 0;
    bool m_readable = false;
};
