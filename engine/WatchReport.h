// CWatchReport: what one dispatch of the engine's watch applied: the files, the commands and
// enable blocks whose definition changed, the commands to check again, and the load warnings.
#pragma once

#include <string>
#include <vector>

#include "platform/StatusCodes.h"
#include "watch/FileChange.h"

// One file a dispatch looked at.
struct CWatchFileReport {
    std::wstring path;
    EFileChangeKind change = EFileChangeKind::Modified;
    // S_OK: the file's content is applied (for a deleted file: its entries are gone). A failure:
    // the file was refused (it cannot be read or parsed); its last good content stays, or,
    // never loaded, it is left out.
    HRESULT status = S_OK;
    // For a refused file, the reader's message with the line and column.
    std::wstring reason;
};

struct CWatchReport {
    // 0 for the state when the watch started; one more for each dispatch that applied a file.
    unsigned long long generation = 0;
    // The files, in the order they rank (the enable-block folders' files in listing order,
    // then the command files in the order they were first merged). At generation 0, the files
    // refused when the watch started.
    std::vector<CWatchFileReport> files;
    // The commands and enable blocks added, removed or declared otherwise, in name order.
    std::vector<std::wstring> commands;
    std::vector<std::wstring> blocks;
    // The commands whose enabled answer may differ (in name order): every command of
    // `commands` and every command whose block reaches, through nested "enable" items, a
    // block of `blocks`.
    std::vector<std::wstring> recheck;
    // The registry's load warnings as they are after the dispatch (CNYXUICommands::
    // GetLoadWarnings): the current version of the files only.
    std::vector<std::wstring> warnings;
};
