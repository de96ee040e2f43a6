// CProcedureLibraryLoader: the library manager of one run of a native procedure, which loads
// the procedure's library by the body's name.
//
// Invariant: behaves as a new instance of the class registered as CLSID_QvLibraryManager,
// created with CoCreateInstance (CLSCTX_ALL) and held until the loader is destroyed. While that
// class is the host's own and the thread is initialised for COM, no instance is made: a new
// instance of it has no folders of its own, so its search is the host's alone, and the name is
// handed on as UTF-8 without a wide or BSTR copy.
#pragma once

#include "platform/Export.h"

#include <string_view>

#include "host/HostInterfaces.h"
#include "host/ProcedureBody.h"
#include "platform/ComPtr.h"

class NYX_API CProcedureLibraryLoader {
public:
    CProcedureLibraryLoader();
    ~CProcedureLibraryLoader();
    CProcedureLibraryLoader(const CProcedureLibraryLoader&) = delete;
    CProcedureLibraryLoader& operator=(const CProcedureLibraryLoader&) = delete;

    // The body's "BodyName", the library's name, as the UTF-8 bytes inside the body's document
    // (empty when absent or no string); valid while the document is unchanged.
    static std::string_view LibraryNameOf(const CProcedureBody& body) noexcept;

    // Makes the library manager: the status of CoCreateInstance, or S_OK when none is needed.
    HRESULT Create();
    // The manager's load_library with `name` (UTF-8): *module (set to null first) and the
    // thread's last error as load_library leaves them, and its status. E_UNEXPECTED when no
    // Create succeeded before.
    HRESULT Load(std::string_view name, HMODULE* module);

private:
    CComPtr<IQvLibraryManager> m_manager;  // the instance, when one was made
    bool m_withoutInstance = false;        // the host's own manager, which needs none
};
