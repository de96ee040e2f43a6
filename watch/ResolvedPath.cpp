// CResolvedPath: a path resolved one component at a time, recording the entries it depends on.
#include "watch/ResolvedPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <deque>

namespace {

// As the kernel's limit on links followed in one resolution.
constexpr int kMaxLinks = 40;

// The components of `path` ("" and "." left out, ".." kept), in order.
std::deque<std::string> Components(const std::string& path)
{
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string& folder)
{
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

bool ReadLink(const std::string& path, std::string& target)
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (got < 0) return false;
        if (static_cast<std::size_t>(got) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(got));
            target = std::move(buffer);
            return true;
        }
        if (buffer.size() >= PATH_MAX) return false;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string CResolvedPath::MakeAbsolute(const std::string& path)
{
    if (!path.empty() && path.front() == '/') return path;
    std::string folder(PATH_MAX, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr) return "/" + path;
    folder.resize(folder.find('\0'));
    return Join(folder, path);
}

CResolvedPath CResolvedPath::Resolve(const std::string& path)
{
    CResolvedPath resolved;
    std::deque<std::string> pending = Components(path);
    std::string current = "/";
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == "..") {
            current = Parent(current);
            continue;
        }
        const std::string candidate = Join(current, name);
        resolved.m_entries.emplace_back(current, name);
        struct stat status {};
        if (::lstat(candidate.c_str(), &status) != 0) return resolved;  // missing (or not searchable)
        if (S_ISLNK(status.st_mode)) {
            std::string target;
            if (++links > kMaxLinks || !ReadLink(candidate, target)) return resolved;
            std::deque<std::string> linked = Components(target);
            pending.insert(pending.begin(), linked.begin(), linked.end());
            if (!target.empty() && target.front() == '/') current = "/";
            continue;
        }
        if (pending.empty()) {
            resolved.m_exists = true;
            resolved.m_target = candidate;
            return resolved;
        }
        // Only the last component may be anything but a folder.
        if (!S_ISDIR(status.st_mode)) return resolved;
        // A folder on the way: not recorded (its parent is not watched), unless it is the
        // folder of the last entry, which is recorded with that entry.
        resolved.m_entries.pop_back();
        current = candidate;
    }
    // A path of no components (or that ".." leads back to "/") is the root folder.
    resolved.m_exists = true;
    resolved.m_target = current;
    return resolved;
}
