// The UI language, string tables, the resource handle and the extension-module frame.
//
// Invariant: string tables are keyed by the module handle with null standing for the
// executable (both spellings reach the same tables). All registries here are process-wide,
// guarded by one lock, and never destroyed, since modules unregister during static
// destruction in any order.
#include "platform/Resources.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Module.h"

namespace {

// A view of a module's string table in one language. The entries are not copied, so the pointer
// stays good only as long as the registering module keeps its array alive.
struct Table {
    const StringTableEntry* entries;
    std::size_t count;
};

// `tables` is keyed by module and language together, so a module has at most one table per
// language. `libraries` lists the live CDynLinkLibrary objects in construction order; the
// constructor adds and the destructor removes. The mutex guards both and is not recursive, so no
// function here may call another one that locks while holding it.
struct ResourceRegistry {
    std::mutex mutex;
    std::map<std::pair<HINSTANCE, LANGID>, Table> tables;
    std::vector<CDynLinkLibrary*> libraries;
};

// Created on first use, so a module may register from its own static constructors whatever the
// load order. The object is allocated and never deleted, which keeps it usable while other modules
// are being torn down.
ResourceRegistry& Registry()
{
    static ResourceRegistry* registry = new ResourceRegistry;
    return *registry;
}

// 0 means no language was set explicitly, which sends NyxGetUILanguage to the environment. Both
// globals are atomics and are read and written without the registry lock.
std::atomic<LANGID> g_uiLanguage{0};
std::atomic<HINSTANCE> g_resourceHandle{nullptr};

HINSTANCE TableKey(HINSTANCE module) { return module ? module : GetModuleHandleW(nullptr); }

// A locale or language name ("zh_CN.UTF-8", "zh-Hant", "de_DE") to one of the three
// languages; 0 when the text names no language at all.
LANGID LanguageFromLocaleName(const char* name)
{
    if (!name || !*name) return 0;
    std::string text;
    // The codeset and modifier are cut off, case is folded and "-" becomes "_", so "zh-Hant" and
    // "zh_CN.UTF-8" arrive below as "zh_hant" and "zh_cn". A name such as ".UTF-8" leaves nothing
    // and yields 0.
    for (const char* p = name; *p && *p != '.' && *p != '@'; ++p)
        text += static_cast<char>(std::tolower(static_cast<unsigned char>(*p == '-' ? '_' : *p)));
    if (text.empty()) return 0;
    if (text.rfind("zh_", 0) == 0) {
        // Regions match by prefix, so "zh_hant_hk" is read as "hant" and gives 1028. A bare "zh"
        // or an unlisted region falls through to English.
        const std::string region = text.substr(3);
        for (const char* simplified : {"cn", "sg", "hans"})
            if (region.rfind(simplified, 0) == 0) return LANG_CHINESE_SIMPLIFIED;
        for (const char* traditional : {"tw", "hk", "mo", "hant"})
            if (region.rfind(traditional, 0) == 0) return LANG_CHINESE_TRADITIONAL;
    }
    return LANG_ENGLISH_US;
}

// $NYX_LANG holds a language id ("2052") or a locale name ("zh_TW").
LANGID LanguageFromNyxLang(const char* value)
{
    if (!value || !*value) return 0;
    char* end = nullptr;
    const unsigned long id = std::strtoul(value, &end, 10);
    // The text counts as a number only if strtoul consumed all of it. "2052" gives 2052, while "0"
    // and "70000" lie outside 1 to 65535 and give 0, so the caller moves on to the locale
    // variables. Something like "2052x" is treated as a locale name instead.
    if (end && *end == '\0' && end != value) return id > 0 && id <= 0xFFFF ? static_cast<LANGID>(id) : 0;
    return LanguageFromLocaleName(value);
}

LANGID LanguageFromEnvironment()
{
    if (LANGID id = LanguageFromNyxLang(std::getenv("NYX_LANG"))) return id;
    // The POSIX order of precedence for message texts.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first variable that is set and not empty decides, even if it names no Chinese
        // locale: with LC_ALL=C and LANG=zh_CN the result is English.
        if (value && *value) {
            const LANGID id = LanguageFromLocaleName(value);
            return id ? id : LANG_ENGLISH_US;
        }
    }
    return LANG_ENGLISH_US;
}

// Linear search in which the first entry with the id wins. An entry whose text is null looks the
// same as a missing one, so FindString goes on to its next candidate.
const wchar_t* FindIn(const Table& table, UINT id)
{
    for (std::size_t i = 0; i < table.count; ++i)
        if (table.entries[i].id == id) return table.entries[i].text;
    return nullptr;
}

// Returns a pointer into the registered entries, not a copy, or null when neither language has the
// id.
const wchar_t* FindString(HINSTANCE module, UINT id)
{
    const HINSTANCE key = TableKey(module);
    const LANGID language = NyxGetUILanguage();
    ResourceRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The fallback works per string, not per table: an id missing from the Chinese table is still
    // looked up in the English one.
    for (LANGID candidate : {language, LANG_ENGLISH_US}) {
        auto it = registry.tables.find({key, candidate});
        if (it == registry.tables.end()) continue;
        if (const wchar_t* text = FindIn(it->second, id)) return text;
    }
    return nullptr;
}

}  // namespace

LANGID NyxGetUILanguage()
{
    // Without an explicit setting the environment is read again on each call, so nothing is
    // cached.
    const LANGID set = g_uiLanguage.load();
    return set ? set : LanguageFromEnvironment();
}

void NyxSetUILanguage(LANGID language) { g_uiLanguage.store(language); }

void NyxRegisterStringTable(HINSTANCE module, LANGID language, const StringTableEntry* entries, std::size_t count)
{
    // A null array is accepted with a count of 0 and registers an empty table.
    if (!entries && count) return;
    ResourceRegistry& registry = Registry();
    const HINSTANCE key = TableKey(module);
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Registering the same module and language again replaces the earlier table.
    registry.tables[{key, language}] = Table{entries, count};
}

void NyxUnregisterStringTables(HINSTANCE module)
{
    ResourceRegistry& registry = Registry();
    const HINSTANCE key = TableKey(module);
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Drops the module's tables in every language. The iterator is taken from erase, since the
    // erased one is no longer valid.
    for (auto it = registry.tables.begin(); it != registry.tables.end();)
        it = it->first.first == key ? registry.tables.erase(it) : std::next(it);
}

int LoadStringW(HINSTANCE module, UINT id, wchar_t* buffer, int size)
{
    // `size` counts characters including the terminator and must be at least 1, which also keeps
    // `size - 1` below from going negative.
    if (!buffer || size <= 0) return 0;
    const wchar_t* text = FindString(module, id);
    if (!text) {
        buffer[0] = L'\0';
        return 0;
    }
    // Truncates silently: "Settings" with a size of 5 stores "Sett" and returns 4.
    const std::size_t length = std::min(std::wcslen(text), static_cast<std::size_t>(size - 1));
    std::wmemcpy(buffer, text, length);
    buffer[length] = L'\0';
    return static_cast<int>(length);
}

// Unlike LoadStringW, tells an empty string (true) from a missing one (false), and never
// truncates. `text` is left as it was when the id is not found.
bool NyxLoadString(HINSTANCE module, UINT id, std::wstring& text)
{
    const wchar_t* found = FindString(module, id);
    if (!found) return false;
    text = found;
    return true;
}

HINSTANCE AfxGetResourceHandle() { return g_resourceHandle.load(); }

void AfxSetResourceHandle(HINSTANCE module) { g_resourceHandle.store(module); }


BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module)
{
    if (!module) return FALSE;
    state.hModule = module;
    state.hResource = module;
    state.bInitialized = TRUE;
    return TRUE;
}

// With `all` set, every listed object is deleted, whichever module it belongs to; otherwise those
// whose module handle equals the record's. The handles stay in the record and only the initialised
// flag is cleared.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all)
{
    std::vector<CDynLinkLibrary*> doomed;
    {
        ResourceRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (CDynLinkLibrary* library : registry.libraries)
            if (all || library->m_hModule == state.hModule) doomed.push_back(library);
    }
    // Deleted outside the lock: the destructor takes it to leave the list.
    for (CDynLinkLibrary* library : doomed) delete library;
    state.bInitialized = FALSE;
}

// Copies the handles out of the record, so AfxInitExtensionModule has to fill it first. The object
// must come from `new`, because AfxTermExtensionModule deletes what it finds in the list.
CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL systemLibrary)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(systemLibrary)
{
    ResourceRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.libraries.push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary()
{
    ResourceRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Leaving the list here means an object deleted directly is not deleted again by
    // AfxTermExtensionModule.
    registry.libraries.erase(std::remove(registry.libraries.begin(), registry.libraries.end(), this),
                             registry.libraries.end());
}

std::size_t NyxDynLinkLibraryCount()
{
    ResourceRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.libraries.size();
}
