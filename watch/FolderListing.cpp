// CFolderListing: discovery's recursive listing, reproduced over POSIX calls with each file's
// status kept for the watcher.
#include "watch/FolderListing.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "platform/TextConvert.h"
#include "platform/UniqueDir.h"

namespace {

// The names in `folder` (without "." and ".."), sorted by bytes; false when it cannot be read.
bool ReadNames(const std::string& folder, std::vector<std::string>& names)
{
    CUniqueDir stream(folder.c_str());
    if (!stream.IsValid()) return false;
    while (const dirent* entry = ::readdir(stream.Get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool ListInto(const std::string& folder, const std::string& relative,
              const CFolderListing::BeforeReading& beforeReading, std::vector<CFolderListing::SListedFile>& files)
{
    if (beforeReading) beforeReading(folder, relative);
    std::vector<std::string> names;
    // Closed before descending, so deep trees do not hold one descriptor per level.
    if (!ReadNames(folder, names)) return false;
    for (const std::string& name : names) {
        if (!CFolderListing::ListableName(name)) continue;
        const std::string path = folder + "/" + name;
        const std::string relativePath = relative.empty() ? name : relative + "/" + name;
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) continue;  // dangling, or gone meanwhile
        if (S_ISREG(status.st_mode)) {
            files.push_back({relativePath, status});
        } else if (S_ISDIR(status.st_mode)) {
            struct stat linkStatus {};
            if (::lstat(path.c_str(), &linkStatus) != 0 || S_ISLNK(linkStatus.st_mode)) continue;
            (void)ListInto(path, relativePath, beforeReading, files);
        }
    }
    return true;
}

}  // namespace

bool CFolderListing::List(const std::string& folder, const BeforeReading& beforeReading,
                          std::vector<SListedFile>& files)
{
    files.clear();
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return ListInto(base, std::string(), beforeReading, files);
}

bool CFolderListing::Before(const std::string& left, const std::string& right) noexcept
{
    // "/" ends a component, so it sorts before every byte a name can hold.
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t at = 0; at < common; ++at) {
        const auto l = static_cast<unsigned char>(left[at]);
        const auto r = static_cast<unsigned char>(right[at]);
        if (l == r) continue;
        if (l == '/') return true;
        if (r == '/') return false;
        return l < r;
    }
    return left.size() < right.size();
}

bool CFolderListing::ListableName(const std::string& name)
{
    std::wstring wide;
    return Utf8ToWideStrict(name, wide);
}
