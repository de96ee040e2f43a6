// CLibraryResolutions: how the library managers of this process resolved each library name,
// remembered for the life of the process.
//
// Invariant: an entry is made only for a name that resolved to a library that was handed out
// (it passed the SDK check) and is keyed by that exact name (UTF-8). An entry whose library a
// manager loaded itself holds that load's reference, which is never given back, so its handle
// stays valid and names that library for good. An entry for a library found already loaded
// elsewhere holds no reference: the library may be unloaded and another one loaded under the
// same handle value, so such an entry is re-checked with the loader on every use, forgotten
// once that library is gone, and handed out only as a candidate that the caller checks again.
// Safe to use from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

class CLibraryResolutions {
public:
    // What a name resolved to, as Find reports it.
    struct Resolution {
        HMODULE module = nullptr;
        // Whether the table holds a reference on the module: then the handle is the library
        // that was checked when the name resolved. Otherwise it is only the handle of a library
        // loaded now under the loader name, which may be another one than was checked.
        bool ownReference = false;
        std::string loaderName;  // UTF-8; filled only when there is no own reference
    };

    // The one table of the process.
    static CLibraryResolutions& Process();

    // Whether `name` is remembered and its library still loaded; fills `found` when it is.
    bool Find(std::string_view name, Resolution& found);
    // Remembers that `name` resolved to `module`, found as `loaderName` (UTF-8);
    // `ownReference` when the load that found it took a reference of its own (never freed).
    void Remember(std::string_view name, HMODULE module, std::string_view loaderName, bool ownReference);
    // Forgets `name` when it still resolves to `module` without a reference of its own.
    void Forget(std::string_view name, HMODULE module);
    // Forgets every name (for tests of the search itself).
    void Clear();

private:
    struct Entry {
        HMODULE module = nullptr;
        std::string loaderName;  // UTF-8, for the loader's is-it-loaded test
        bool ownReference = false;
    };

    std::mutex m_mutex;
    std::map<std::string, Entry, std::less<>> m_entries;
};
