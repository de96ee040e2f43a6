// Modules over the dynamic loader, and the thread's last-error value.
//
// Invariant: a module handle is a dlopen handle. Lookups that hand out a handle without
// loading anything (GetModuleHandleW, NyxModuleFromAddress) open the module with
// RTLD_NOLOAD and close that reference again at once, so they leave the module's reference
// count as it was, like Windows' GetModuleHandle.
#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;
thread_local std::string t_loaderError;

void RememberLoaderError()
{
    const char* text = ::dlerror();
    t_loaderError = text ? text : "";
}

// The handle of an already loaded module by its loader name, without a lasting reference.
HMODULE HandleOfLoaded(const char* name)
{
    void* handle = ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);  // the module stays loaded through whoever loaded it
    return handle;
}

std::string ExecutablePath()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string AbsolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/') return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
    return path;
}

// The path of the module behind `module` (null: the executable), empty when unknown.
std::string ModulePath(HMODULE module)
{
    if (!module) return ExecutablePath();
    struct link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        RememberLoaderError();
        return std::string();
    }
    // The main program's link map carries an empty name.
    if (!map->l_name || !*map->l_name) return ExecutablePath();
    return AbsolutePath(map->l_name);
}

// Windows' buffer contract shared by the A and W forms.
template <class Char>
DWORD DeliverPath(const std::basic_string<Char>& path, Char* buffer, DWORD size)
{
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), (size - 1) * sizeof(Char));
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.data(), path.size() * sizeof(Char));
    buffer[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

bool HasExtension(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

}  // namespace

HMODULE LoadLibraryW(const wchar_t* path)
{
    if (!path || !*path) {
        t_loaderError = "empty library name";
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string name = WideToUtf8(path);
    ::dlerror();
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && !HasExtension(name)) {
        // Like Windows, which appends ".dll" to a name without extension.
        RememberLoaderError();
        const std::string firstError = t_loaderError;
        handle = ::dlopen((name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) t_loaderError = firstError;
    } else if (!handle) {
        RememberLoaderError();
    }
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    t_loaderError.clear();
    return handle;
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (::dlclose(module) != 0) {
        RememberLoaderError();
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (!module || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ::dlerror();
    void* symbol = ::dlsym(module, name);
    if (!symbol) {
        RememberLoaderError();
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleW(const wchar_t* name)
{
    if (!name) return HandleOfLoaded(nullptr);
    const std::string narrow = WideToUtf8(name);
    HMODULE handle = narrow.empty() ? nullptr : HandleOfLoaded(narrow.c_str());
    if (!handle && !narrow.empty()) {
        // Match a loaded module by file name or by full path, as Windows does.
        struct Search {
            const std::string* wanted;
            std::string path;
        } search{&narrow, std::string()};
        ::dl_iterate_phdr(
            [](struct dl_phdr_info* info, std::size_t, void* data) -> int {
                auto* s = static_cast<Search*>(data);
                if (!info->dlpi_name || !*info->dlpi_name) return 0;
                const std::string loaded = info->dlpi_name;
                const std::size_t slash = loaded.rfind('/');
                const std::string file = slash == std::string::npos ? loaded : loaded.substr(slash + 1);
                if (loaded == *s->wanted || file == *s->wanted) {
                    s->path = loaded;
                    return 1;
                }
                return 0;
            },
            &search);
        if (!search.path.empty()) handle = HandleOfLoaded(search.path.c_str());
    }
    if (!handle) SetLastError(ERROR_MOD_NOT_FOUND);
    return handle;
}

DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size)
{
    const std::string path = ModulePath(module);
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return DeliverPath(Utf8ToWide(path), buffer, size);
}

HMODULE NyxModuleFromAddress(const void* address)
{
    if (!address) return nullptr;
    Dl_info info{};
    struct link_map* map = nullptr;
    // dladdr1 works while the module is still running its static constructors inside
    // dlopen: the loader has linked it into its list before it runs them.
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) return nullptr;
    if (!map->l_name || !*map->l_name) return HandleOfLoaded(nullptr);
    return HandleOfLoaded(map->l_name);
}

std::wstring GetLastLoaderError() { return Utf8ToWide(t_loaderError); }

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }
