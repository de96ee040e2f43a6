// CSourceFileCache: the lexically normalised path of the file that registered an enable
// block, kept per thread for the registry state it was found in.
//
// Invariant: an entry is keyed by the registry's state number (CNYXUICommands::
// GetGeneration, which no two states of any registries share) and the block's address, which
// cannot name another block while that state lasts; so a path kept is never handed out once
// the registry has changed. Each thread keeps a few entries of its own: no locks.
#pragma once

#include <string>

#include "config/NYXUICommands.h"

class CSourceFileCache {
public:
    // The file that registered `entry` (a block or body of `registry`) with "." and ".."
    // steps folded away and links not followed; empty when no recorded file carries its tag.
    // The reference holds until the next call on this thread.
    static const std::wstring& NormalFileOf(const CNYXUICommands& registry, const CJsonObject& entry);

    // Folds `path` in place, as written, with "." and ".." steps folded away.
    static void Normalise(std::wstring& path);
};
