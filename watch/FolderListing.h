// CFolderListing: the files of a folder as enable-block discovery lists them, with their
// status, and the order of that listing.
//
// Invariant: the same files in the same order as the host's folder listing with subfolders
// (CFileHelper::GetFilesOfDir, recursive): regular files and links to regular files, in
// subfolders that are not links, names sorted by their bytes within each folder and a
// subfolder's files where its name sorts; names that are not valid UTF-8 are left out, as are
// FIFOs, sockets, devices and dangling links. Every name counts, editors' temporary and backup
// files included, since discovery loads every file it lists.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

class CFolderListing {
public:
    struct SListedFile {
        // The path below the listed folder, its components joined by "/".
        std::string relativePath;
        // The file's status, links followed.
        struct stat status;
    };

    // Called with each folder (its full path and its path below the listed folder, "" for
    // the listed folder itself) just before it is read, so that a watch armed there sees every
    // change the read does not.
    using BeforeReading = std::function<void(const std::string& folder, const std::string& relativeFolder)>;

    // Lists `folder` into `files` (replaced). False when `folder` itself cannot be read; a
    // subfolder that cannot be read lists nothing.
    static bool List(const std::string& folder, const BeforeReading& beforeReading,
                     std::vector<SListedFile>& files);

    // Whether `left` comes before `right` in the listing: component by component, by bytes.
    static bool Before(const std::string& left, const std::string& right) noexcept;
    // A name discovery lists (valid UTF-8).
    static bool ListableName(const std::string& name);

    // The comparison of Before, for ordered containers.
    struct SOrder {
        bool operator()(const std::string& left, const std::string& right) const noexcept
        {
            return Before(left, right);
        }
    };
};
