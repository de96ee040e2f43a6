// CLibraryResolutions: the process-wide table of resolved library names.
#include "host/LibraryResolutions.h"

#include <dlfcn.h>

#include "platform/TextConvert.h"

CLibraryResolutions& CLibraryResolutions::Process()
{
    static CLibraryResolutions resolutions;
    return resolutions;
}

HMODULE CLibraryResolutions::Find(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(name);
    if (found == m_entries.end()) return nullptr;
    const Entry& entry = found->second;
    if (entry.ownReference) return entry.module;
    // Loaded by someone else, who may have unloaded it since: ask the loader without taking a
    // reference, and only trust the same handle.
    void* handle = ::dlopen(entry.loaderName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    if (handle == entry.module) return entry.module;
    m_entries.erase(found);
    return nullptr;
}

void CLibraryResolutions::Remember(const std::wstring& name, HMODULE module, const std::wstring& loaderName,
                                   bool ownReference)
{
    if (!module) return;
    Entry entry;
    entry.module = module;
    entry.loaderName = WideToUtf8(loaderName);
    entry.ownReference = ownReference;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[name] = std::move(entry);
}

void CLibraryResolutions::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}
