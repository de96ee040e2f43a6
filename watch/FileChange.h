// SFileChange: one change the file watcher reports, and the vocabulary of change kinds.
#pragma once

#include <memory>
#include <string>

// The watcher's handle of one watched target (a file or a folder); never 0.
using WatchTargetId = unsigned;

// What became of a file since the watcher last reported on it.
enum class EFileChangeKind { Modified, Created, Deleted };

// The kinds and their names, as hosts and tools show them.
struct SFileChangeKindName {
    EFileChangeKind kind;
    const wchar_t* name;
};
inline constexpr SFileChangeKindName kFileChangeKindNames[] = {
    {EFileChangeKind::Modified, L"modified"},
    {EFileChangeKind::Created, L"created"},
    {EFileChangeKind::Deleted, L"deleted"},
};

// The name of `kind` ("modified", "created" or "deleted").
inline const wchar_t* FileChangeKindName(EFileChangeKind kind) noexcept
{
    for (const SFileChangeKindName& entry : kFileChangeKindNames)
        if (entry.kind == kind) return entry.name;
    return L"";
}

struct SFileChange {
    // The target the file belongs to.
    WatchTargetId target = 0;
    // The file: a file target's path as it was added; for a folder target, the folder's path
    // as added + "/" + the file's path below it (no separator added when the folder's path
    // ends with "/"), the form the enable-block listing gives its files.
    std::wstring path;
    EFileChangeKind kind = EFileChangeKind::Modified;
    // The whole bytes the watcher read of the file to tell that it changed, so that a reader
    // of the change need not read the file again; null for a file that went away or could
    // not be read.
    std::shared_ptr<const std::string> content;
};
