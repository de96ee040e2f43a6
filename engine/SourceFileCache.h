// CSourceFileCache: the file tag and the lexically normalised file path of an enable block,
// kept per thread for the registry state they were found in.
//
// Invariant: an entry is keyed by the registry's state number (CNYXUICommands::
// GetGeneration, which no two states of any registries share) and the block's address, which
// cannot name another block while that state lasts; so what is kept is never handed out once
// the registry has changed. Each thread keeps a few entries of its own: no locks.
#pragma once

#include <string>

#include "config/NYXUICommands.h"

class CSourceFileCache {
public:
    // Where a block or body comes from.
    struct Source {
        std::wstring fileTag;     // the tag it was registered under, as its member reads
        std::wstring normalFile;  // the file of that tag (GetSourceFile) with "." and ".."
                                  // steps folded away, links not followed; empty when unknown
    };

    // The source of `entry`, a block or body of `registry`. The reference holds until the
    // next call on this thread.
    static const Source& Of(const CNYXUICommands& registry, const CJsonObject& entry);
};
