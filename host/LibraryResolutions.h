// CLibraryResolutions: how the library managers of this process resolved each library name,
// remembered for the life of the process.
//
// Invariant: an entry is made only for a name that resolved to a library that was handed out
// (it passed the SDK check) and is keyed by that exact name. An entry whose library a manager
// loaded itself holds that load's reference, which is never given back, so its handle stays
// valid; an entry for a library found already loaded elsewhere is re-checked with the loader
// on every use and forgotten once that library is gone. Safe to use from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/WinTypes.h"

class CLibraryResolutions {
public:
    // The one table of the process.
    static CLibraryResolutions& Process();

    // The library `name` resolved to, when it is remembered and still loaded; null otherwise.
    HMODULE Find(const std::wstring& name);
    // Remembers that `name` resolved to `module`, found as `loaderName`; `ownReference` when
    // the load that found it took a reference of its own (never freed).
    void Remember(const std::wstring& name, HMODULE module, const std::wstring& loaderName, bool ownReference);
    // Forgets every name (for tests of the search itself).
    void Clear();

private:
    struct Entry {
        HMODULE module = nullptr;
        std::string loaderName;  // UTF-8, for the loader's is-it-loaded test
        bool ownReference = false;
    };

    std::mutex m_mutex;
    std::map<std::wstring, Entry, std::less<>> m_entries;
};
