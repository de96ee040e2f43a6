// CRegistryChange: what one live reload of the registry applied: the files read, with their
// outcome, and the commands and enable blocks whose definition changed.
#pragma once

#include <string>
#include <vector>

#include "platform/StatusCodes.h"

struct CRegistryFileResult {
    std::wstring path;
    // S_OK: the file's current content is applied (also for a file that went away: its
    // entries are gone). A failure: the file was refused (it cannot be read or parsed); its last
    // good content stays, or, never loaded, it is left out.
    HRESULT status = S_OK;
    // For a refused file, the reader's message with the line and column (CLoadWarning::Text).
    std::wstring reason;
};

struct CRegistryChange {
    // The files the reload read or dropped, in the order they rank.
    std::vector<CRegistryFileResult> files;
    // The commands and enable blocks added, removed or declared otherwise (the tag member the
    // registry writes is not compared), each once, in name order.
    std::vector<std::wstring> commands;
    std::vector<std::wstring> blocks;
};
