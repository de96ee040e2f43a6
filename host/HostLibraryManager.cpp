// CHostLibraryManager: the search for procedure libraries and their loading.
#include "host/HostLibraryManager.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "host/HostLog.h"
#include "host/HostSettings.h"
#include "host/LibraryResolutions.h"
#include "host/SdkVersion.h"
#include "platform/Module.h"
#include "platform/TextConvert.h"

namespace {

// The three forms in which a bare name is looked for.
std::vector<std::wstring> NameForms(const std::wstring& name)
{
    return {name, name + L".so", L"lib" + name + L".so"};
}

bool IsRegularFile(const std::wstring& path)
{
    struct stat info {};
    return ::stat(WideToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsUsableName(const std::wstring& name) { return !name.empty() && name.find(L'\0') == std::wstring::npos; }

HRESULT NotFound()
{
    SetLastError(ERROR_MOD_NOT_FOUND);
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

// The SDK version that `module` itself exports (not one of its dependencies), or null when it
// declares none.
const NyxSdkVersion* DeclaredSdkVersion(HMODULE module)
{
    void* symbol = ::dlsym(module, NYX_PLUGIN_SDK_VERSION_SYMBOL);
    if (!symbol || NyxModuleFromAddress(symbol) != module) return nullptr;
    return static_cast<const NyxSdkVersion*>(symbol);
}

// Hands `loaded` out through `module`, unless it declares a newer major SDK version than this
// host runs: such a library is refused with NYX_E_PLUGIN_SDK_TOO_NEW (last error
// ERROR_REVISION_MISMATCH) and a log line, and the reference this load took is given back.
HRESULT Accept(HMODULE loaded, const std::wstring& name, bool loadedHere, HMODULE* module)
{
    const NyxSdkVersion* declared = DeclaredSdkVersion(loaded);
    if (!declared || declared->major <= NYX_SDK_VERSION_MAJOR) {
        *module = loaded;
        return S_OK;
    }
    NyxHostLog().Print(1, L"---- CHostLibraryManager::load_library refused %s: built for SDK %u.%u, this host runs %u.%u\n",
                       name.c_str(), declared->major, declared->minor, static_cast<unsigned>(NYX_SDK_VERSION_MAJOR),
                       static_cast<unsigned>(NYX_SDK_VERSION_MINOR));
    if (loadedHere) FreeLibrary(loaded);
    SetLastError(ERROR_REVISION_MISMATCH);
    return NYX_E_PLUGIN_SDK_TOO_NEW;
}

}  // namespace

CHostLibraryManager::CHostLibraryManager() = default;
CHostLibraryManager::~CHostLibraryManager() = default;

HRESULT CHostLibraryManager::Create(IUnknown* outer, REFIID riid, void** object)
{
    return CreateInstance<CHostLibraryManager>(outer, riid, object);
}

std::vector<std::wstring> CHostLibraryManager::FolderCandidates(const std::wstring& name,
                                                                 const std::vector<std::wstring>& addedFolders)
{
    std::vector<std::wstring> folders = CHostSettings::GetPluginPaths();
    folders.insert(folders.end(), addedFolders.begin(), addedFolders.end());
    std::vector<std::wstring> candidates;
    for (const std::wstring& folder : folders) {
        if (folder.empty()) continue;
        const std::wstring base = folder.back() == L'/' ? folder : folder + L"/";
        for (const std::wstring& form : NameForms(name))
            if (IsRegularFile(base + form)) candidates.push_back(base + form);
    }
    return candidates;
}

HRESULT CHostLibraryManager::Load(std::string_view name, const std::wstring* wideName,
                                  const std::vector<std::wstring>& addedFolders, HMODULE* module)
{
    // A name resolved before names the same library while that library is loaded, as on
    // Windows, where a loaded module answers for its name.
    CLibraryResolutions& resolutions = CLibraryResolutions::Process();
    CLibraryResolutions::Resolution known;
    if (resolutions.Find(name, known)) {
        if (known.ownReference) {
            *module = known.module;
            return S_OK;
        }
        // Only a handle value that a library loaded elsewhere has now: it may be another
        // library than the one checked before, so it is checked as a fresh search would.
        const HRESULT hr = Accept(known.module, Utf8ToWide(known.loaderName), false, module);
        if (FAILED(hr)) resolutions.Forget(name, known.module);
        return hr;
    }
    const std::wstring text = wideName ? *wideName : Utf8ToWide(std::string(name));
    // Hands a found library out and remembers how the name resolved.
    const auto found = [&](HMODULE loaded, const std::wstring& loaderName, bool loadedHere) {
        const HRESULT hr = Accept(loaded, loaderName, loadedHere, module);
        if (SUCCEEDED(hr)) resolutions.Remember(name, loaded, WideToUtf8(loaderName), loadedHere);
        return hr;
    };
    if (text.find(L'/') != std::wstring::npos) {
        HMODULE loaded = LoadLibraryW(text.c_str());
        return loaded ? found(loaded, text, true) : NotFound();
    }
    // A candidate that exists but does not load (not a library, a missing dependency)
    // does not stop the search.
    for (const std::wstring& candidate : FolderCandidates(text, addedFolders)) {
        if (HMODULE loaded = LoadLibraryW(candidate.c_str())) return found(loaded, candidate, true);
    }
    // A library already in the process under one of the names is that library, as on
    // Windows, wherever it was loaded from.
    for (const std::wstring& form : NameForms(text)) {
        if (HMODULE loaded = GetModuleHandleW(form.c_str())) return found(loaded, form, false);
    }
    for (const std::wstring& form : NameForms(text)) {
        if (HMODULE loaded = LoadLibraryW(form.c_str())) return found(loaded, form, true);
    }
    return NotFound();
}

HRESULT CHostLibraryManager::load_library(BSTR name, HMODULE* module)
{
    if (!module) return E_POINTER;
    *module = nullptr;
    return Guarded([&]() -> HRESULT {
        const std::wstring text = TextOf(name);
        if (!IsUsableName(text)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return E_INVALIDARG;
        }
        return Load(WideToUtf8(text), &text, m_searchPaths, module);
    });
}

HRESULT CHostLibraryManager::LoadWithoutInstance(std::string_view name, HMODULE* module)
{
    if (!module) return E_POINTER;
    *module = nullptr;
    return Guarded([&]() -> HRESULT {
        if (name.empty() || name.find('\0') != std::string_view::npos) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return E_INVALIDARG;
        }
        static const std::vector<std::wstring> kNoAddedFolders;
        return Load(name, nullptr, kNoAddedFolders, module);
    });
}

HRESULT CHostLibraryManager::get_libraryPath(BSTR name, BSTR* path)
{
    if (!path) return E_POINTER;
    *path = nullptr;
    return Guarded([&]() -> HRESULT {
        const std::wstring text = TextOf(name);
        if (!IsUsableName(text)) return E_INVALIDARG;
        if (text.find(L'/') != std::wstring::npos)
            return IsRegularFile(text) ? ReturnText(text, path) : NotFound();
        const std::vector<std::wstring> candidates = FolderCandidates(text, m_searchPaths);
        if (!candidates.empty()) return ReturnText(candidates.front(), path);
        for (const std::wstring& form : NameForms(text)) {
            HMODULE loaded = GetModuleHandleW(form.c_str());
            if (!loaded) continue;
            std::wstring file(4096, L'\0');
            const DWORD length = GetModuleFileNameW(loaded, file.data(), static_cast<DWORD>(file.size()));
            if (length > 0 && length < file.size()) return ReturnText(file.substr(0, length), path);
        }
        return NotFound();
    });
}

HRESULT CHostLibraryManager::add_searchPath(BSTR folder)
{
    const std::wstring text = TextOf(folder);
    if (!IsUsableName(text)) return E_INVALIDARG;
    return Guarded([&] {
        m_searchPaths.push_back(text);
        return S_OK;
    });
}
