// CHostLibraryManager: the host's library manager (CLSID_QvLibraryManager,
// "NYX.LibraryManager"), which finds and loads procedure libraries by name.
//
// Invariant: a library it loaded is never unloaded (handles are not freed), so function
// addresses taken from it stay valid for the life of the process. The search folders are
// the host's procedure-library folders (CHostSettings::GetPluginPaths, read at every search)
// followed by the folders this instance was given with add_searchPath. How a name resolved
// is remembered for the process (CLibraryResolutions) and searched again only when that
// library is no longer loaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/HostComObject.h"
#include "host/HostInterfaces.h"

class CHostLibraryManager : public CHostComObject<IQvLibraryManager> {
public:
    // The class-table entry (see CHostComObject::CreateInstance).
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object);

    // Objects are made with a count of 0 and destroyed by their last Release only.
    CHostLibraryManager();

    // A name with a "/" is a path, loaded as it stands. A bare name is tried in each search
    // folder as folder + "/" + name, + ".so" and as "lib" + name + ".so" (existing regular
    // files only), then as a library already loaded under one of those file names, then
    // through the standard loader search in the same three forms. On
    // success *module is the handle; on failure *module is null, the thread's last error is
    // ERROR_MOD_NOT_FOUND and the result HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND). E_POINTER
    // for a null `module`; E_INVALIDARG (last error ERROR_INVALID_PARAMETER) for an empty
    // name or one holding a NUL character. A library that exports a NyxPluginSdkVersion
    // (host/SdkVersion.h) with a newer major version than this host's is refused:
    // NYX_E_PLUGIN_SDK_TOO_NEW, last error ERROR_REVISION_MISMATCH, a level-1 line on the
    // host log, and the search stops there. A name that loaded before (in any manager of the
    // process) gives the same library without a search while that library is loaded, even
    // when the search folders have changed since; a library that was found already loaded
    // elsewhere is checked for its SDK version again on every such use, since another library
    // may have been loaded under its handle since.
    HRESULT load_library(BSTR name, HMODULE* module) override;
    // The file that the search finds for `name`, without loading anything: the first
    // matching file of the search folders, the path itself for a name with a "/", or the
    // file of an already loaded library found by the loader search. A new BSTR in *path;
    // HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) (and *path null) when none is found,
    // E_INVALIDARG for an empty name, E_POINTER for a null `path`.
    HRESULT get_libraryPath(BSTR name, BSTR* path) override;
    // Adds a folder searched after the ones before it. E_INVALIDARG for an empty folder.
    HRESULT add_searchPath(BSTR folder) override;

    // What load_library does on a new instance (no added folders), for `name` in UTF-8,
    // without making one. E_POINTER for a null `module`.
    static HRESULT LoadWithoutInstance(std::string_view name, HMODULE* module);

protected:
    ~CHostLibraryManager() override;

private:
    // load_library for a `name` in UTF-8 (`wideName`, when given, is the same text as the
    // caller had it) with `addedFolders` searched after the host's.
    static HRESULT Load(std::string_view name, const std::wstring* wideName,
                        const std::vector<std::wstring>& addedFolders, HMODULE* module);
    // The candidate files of a bare name in the host's folders and then `addedFolders`, in
    // search order, that exist.
    static std::vector<std::wstring> FolderCandidates(const std::wstring& name,
                                                      const std::vector<std::wstring>& addedFolders);

    std::vector<std::wstring> m_searchPaths;
};
