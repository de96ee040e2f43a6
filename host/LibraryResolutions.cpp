// CLibraryResolutions: the process-wide table of resolved library names.
#include "host/LibraryResolutions.h"

#include <dlfcn.h>

CLibraryResolutions& CLibraryResolutions::Process()
{
    static CLibraryResolutions resolutions;
    return resolutions;
}

bool CLibraryResolutions::Find(std::string_view name, Resolution& found)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto entry = m_entries.find(name);
    if (entry == m_entries.end()) return false;
    const Entry& remembered = entry->second;
    if (remembered.ownReference) {
        found.module = remembered.module;
        found.ownReference = true;
        return true;
    }
    // Loaded by someone else, who may have unloaded it since: ask the loader without taking a
    // reference. A different handle is another library; the same handle may be one too, which
    // the caller finds out by checking it again.
    void* handle = ::dlopen(remembered.loaderName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    if (handle != remembered.module) {
        m_entries.erase(entry);
        return false;
    }
    found.module = remembered.module;
    found.ownReference = false;
    found.loaderName = remembered.loaderName;
    return true;
}

void CLibraryResolutions::Remember(std::string_view name, HMODULE module, std::string_view loaderName,
                                   bool ownReference)
{
    if (!module) return;
    Entry entry;
    entry.module = module;
    entry.loaderName = std::string(loaderName);
    entry.ownReference = ownReference;
    std::string key(name);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[std::move(key)] = std::move(entry);
}

void CLibraryResolutions::Forget(std::string_view name, HMODULE module)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto entry = m_entries.find(name);
    if (entry != m_entries.end() && entry->second.module == module && !entry->second.ownReference)
        m_entries.erase(entry);
}

void CLibraryResolutions::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}
