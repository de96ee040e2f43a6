// CResolvedPath: where a path leads, and the folder entries that decide it (each symbolic link
// on the way, the last entry, or the first entry that is missing).
//
// Invariant: a change of any recorded entry (the name created, removed, renamed, a link
// pointed elsewhere) is the only way, short of renaming a folder above the last one, that
// the path can come to lead elsewhere; so watching the recorded folders for those names sees
// every such change. Folders are absolute and free of links, ".", ".." and repeated "/".
#pragma once

#include <string>
#include <utility>
#include <vector>

class CResolvedPath {
public:
    // One entry that the resolution looked up: a folder (resolved) and a name in it.
    using Entry = std::pair<std::string, std::string>;

    // Resolves `path` (absolute) component by component, as the kernel would open it.
    static CResolvedPath Resolve(const std::string& path);
    // `path` made absolute against the current folder (nothing else of it changes).
    static std::string MakeAbsolute(const std::string& path);

    // Whether the path leads to something (of any type).
    bool Exists() const noexcept { return m_exists; }
    // What the path leads to, free of links; empty when it does not exist.
    const std::string& Target() const noexcept { return m_target; }
    // The entries looked up, in the order of the resolution.
    const std::vector<Entry>& Entries() const noexcept { return m_entries; }

    bool operator==(const CResolvedPath& other) const
    {
        return m_exists == other.m_exists && m_target == other.m_target && m_entries == other.m_entries;
    }
    bool operator!=(const CResolvedPath& other) const { return !(*this == other); }

private:
    bool m_exists = false;
    std::string m_target;
    std::vector<Entry> m_entries;
};
