// The COM runtime: per-thread initialisation, the process-wide class table, object creation
// with context flags, ProgID resolution, class registration files and in-process servers.
//
// Invariant: the class table's lock is held only to read or change the table, never while
// a class's create function, a server's DllGetClassObject or a server library's static
// constructors run (these may register or create classes themselves). Server libraries are
// loaded under a separate recursive lock and never unloaded.
#include "platform/ComRuntime.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/Module.h"
#include "platform/TextConvert.h"
#include "platform/WideFormat.h"

namespace {

// An entry is served by `create` or by `library`: NyxRegisterClass sets the first, registration
// files and NyxRegisterServerClass the second. FindClass relies on this, since a null `create`
// sends the caller to the library text, which is then dereferenced.
struct ClassEntry {
    DWORD context = 0;
    std::wstring progId;             // as registered; empty for none
    ClassCreateFn create = nullptr;  // a class of this process
    // or the server library (absolute or ./ path), shared so that a lookup takes no copy of it
    std::shared_ptr<const std::string> library;
};

// What creating an object of a class needs, read out of its entry: its function, or its
// server library.
struct ClassTarget {
    ClassCreateFn create = nullptr;
    std::shared_ptr<const std::string> library;
};

// Lock order is `loadMutex` before `mutex`: a library's static constructors run while `loadMutex`
// is held and may register classes, which takes `mutex`. Calling ServerLibrary with `mutex` held
// would invite a deadlock.
struct ClassTable {
    std::mutex mutex;
    std::map<GUID, ClassEntry> classes;
    // Two classes may carry the same ProgID in their entries while this map names the one
    // registered last, so compare the mapped CLSID before erasing a key.
    std::map<std::wstring, GUID> progIds;  // key: ProgID with ASCII letters lower-cased
    // Counts the changes of `classes`; raised under the lock with each change, so a thread that
    // reads the same count has seen no change since (see NyxFindClassCreateFunction).
    std::atomic<unsigned long> changes{0};

    // Recursive because a library's static constructors may create an object from another server
    // library, which comes back into ServerLibrary on the same thread.
    std::recursive_mutex loadMutex;
    std::map<std::string, HMODULE> libraries;  // guarded by loadMutex
};

// Never destroyed: hosts create objects from static destructors and other threads.
ClassTable& Table()
{
    static ClassTable* table = new ClassTable;
    return *table;
}

// `model` has meaning only while `count` is above zero; the next first initialisation overwrites
// it.
struct ThreadComState {
    unsigned count = 0;
    DWORD model = COINIT_MULTITHREADED;
};
thread_local ThreadComState t_com;

thread_local std::wstring t_registrationError;

// Lower-cases A to Z alone, independent of the locale: "Vendor.Class" becomes "vendor.class", and
// other letters stay as they are. Every access to `progIds` must go through this key.
std::wstring ProgIdKey(const std::wstring& progId)
{
    std::wstring key = progId;
    for (wchar_t& ch : key)
        if (ch >= L'A' && ch <= L'Z') ch = static_cast<wchar_t>(ch - L'A' + L'a');
    return key;
}

// Enters one class under the table's lock, replacing an earlier registration of the CLSID.
void InsertLocked(ClassTable& table, const GUID& clsid, ClassEntry entry)
{
    // Raising the count before the maps change is enough, because a reader that sees the new count
    // drops its kept answers and then waits for the lock, which is held until the change is
    // complete.
    table.changes.fetch_add(1, std::memory_order_release);
    auto old = table.classes.find(clsid);
    if (old != table.classes.end() && !old->second.progId.empty()) {
        auto mapped = table.progIds.find(ProgIdKey(old->second.progId));
        // If A and then B registered "Lib.X", the key names B; registering A again must not take
        // the name away from B.
        if (mapped != table.progIds.end() && mapped->second == clsid) table.progIds.erase(mapped);
    }
    // This may take the ProgID from another class, which stays in the table and can still be
    // created by CLSID. It has to come before the move below, which empties `entry`.
    if (!entry.progId.empty()) table.progIds[ProgIdKey(entry.progId)] = clsid;
    table.classes[clsid] = std::move(entry);
}

// Reads what creating a class registered for one of the contexts in `context` needs. Under the
// lock only a function pointer and a shared reference are taken: no text is copied.
HRESULT FindClass(REFCLSID clsid, DWORD context, ClassTarget& target)
{
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.classes.find(clsid);
    // One shared bit is enough: an entry for 0x1 matches CLSCTX_ALL, as 0x1 & 0x17 is 0x1, but not
    // CLSCTX_LOCAL_SERVER, as 0x1 & 0x4 is 0. A context mismatch gives the same status as an
    // unknown class.
    if (it == table.classes.end() || (it->second.context & context) == 0) return REGDB_E_CLASSNOTREG;
    target.create = it->second.create;
    // The shared reference keeps the path alive after the lock is released, even if another thread
    // replaces or removes the class meanwhile.
    if (!target.create) target.library = it->second.library;
    return S_OK;
}

// The server library `library`, loaded on first use and kept for good; null when it cannot
// be loaded.
HMODULE ServerLibrary(const std::string& library)
{
    ClassTable& table = Table();
    // Held across the load, so a second thread asking for the same library waits and then finds it
    // in the map.
    std::lock_guard<std::recursive_mutex> load(table.loadMutex);
    auto it = table.libraries.find(library);
    if (it != table.libraries.end()) return it->second;
    HMODULE module = LoadLibraryW(Utf8ToWide(library).c_str());
    // A failed load is not remembered, so the next request tries again. The key is the path text
    // as given; two spellings of one path make two entries.
    if (module) table.libraries.emplace(library, module);
    return module;
}

// Asks a server library (loaded on first use) for its class object.
HRESULT ServerClassObject(const ClassTarget& target, REFCLSID clsid, REFIID riid, void** object)
{
    // Requires a target whose `create` is null, as only then does FindClass fill in `library`.
    HMODULE module = ServerLibrary(*target.library);
    if (!module) return CO_E_DLLNOTFOUND;
    auto entryPoint = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
    if (!entryPoint) return CO_E_ERRORINDLL;
    return entryPoint(clsid, riid, object);
}

// The class object handed out for a class of this process: creates instances through the
// registered function.
class FunctionClassFactory final : public CUnknownImpl<IClassFactory> {
public:
    explicit FunctionClassFactory(ClassCreateFn create) : m_create(create) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return m_create(nullptr, riid, object);
    }
    // Nothing is counted, since the factory holds no more than a function pointer.
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    // Private, so the factory cannot live on the stack or be deleted from outside; its life is
    // governed by its reference count.
    ~FunctionClassFactory() override = default;

    ClassCreateFn m_create;
};

// The CLSID that the server library `library` gives for its class `progId`, loading the
// library: S_OK, CO_E_DLLNOTFOUND, CO_E_ERRORINDLL (no DllGetClassIdFromProgId) or the
// library's own status.
HRESULT ServerClassId(const std::string& library, const std::wstring& progId, GUID& clsid)
{
    HMODULE module = ServerLibrary(library);
    if (!module) return CO_E_DLLNOTFOUND;
    auto entryPoint = reinterpret_cast<DllGetClassIdFromProgIdFn>(GetProcAddress(module, "DllGetClassIdFromProgId"));
    if (!entryPoint) return CO_E_ERRORINDLL;
    // Received in a local so that `clsid` stays untouched when the library reports a failure,
    // whatever it wrote.
    GUID answer{};
    const HRESULT hr = entryPoint(progId.c_str(), &answer);
    if (FAILED(hr)) return hr;
    clsid = answer;
    return S_OK;
}

// ---- class registration files ------------------------------------------------------------

// The library-wide member rule: same byte length, equal after lower-casing ASCII letters,
// first match in document order.
const rapidjson::Value* FindMember(const rapidjson::Value& object, const char* name)
{
    // `object` must be a JSON object, which callers check first. With both "Library" and "library"
    // present, the earlier one is used and the other is ignored.
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        if (NyxEqualsAsciiNoCase(std::string_view(it->name.GetString(), it->name.GetStringLength()), name))
            return &it->value;
    return nullptr;
}

struct FileEntry {
    GUID clsid;
    ClassEntry entry;
};

// Records the reason for this thread and hands `hr` back, so that a caller can refuse in a single
// return statement.
HRESULT Refuse(const std::wstring& path, HRESULT hr, const std::wstring& reason)
{
    t_registrationError = path + L": " + reason;
    return hr;
}

HRESULT ReadWholeFile(const std::string& path, std::string& content)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        const int error = errno;
        if (error == EACCES || error == EPERM) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // Opening a folder for reading can succeed, so the kind of file is checked on the open handle.
    // Anything but a regular file is reported as not found.
    struct stat st;
    if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(file);
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
    // The read loop ends alike at the end of the file and on an error; the error flag tells them
    // apart and must be read before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : S_OK;
}

std::wstring LineAndColumn(const std::string& text, std::size_t offset)
{
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return FormatWindows(L"line %u, column %u", line, column);
}

// The server library's path: a relative one is taken relative to the file's folder.
std::string ResolveLibrary(const std::string& filePath, const std::string& library)
{
    // `library` must not be empty, which ParseEntries ensures. With "libs.so", the file
    // "conf/a.json" gives "conf/libs.so", "a.json" gives "./libs.so" and "/a.json" gives
    // "/libs.so". The result always holds a slash, so it names a place and is not looked up as a
    // bare library name.
    if (library[0] == '/') return library;
    const std::size_t slash = filePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : filePath.substr(0, slash);
    return (folder.empty() ? std::string("/") : folder + "/") + library;
}

// Fills `entries` without touching the class table. After a refusal `entries` may hold the items
// before the bad one, and the caller must drop them. Libraries loaded on the way to ask for a
// CLSID stay loaded even then.
HRESULT ParseEntries(const std::wstring& path, const std::string& narrowPath, const rapidjson::Document& doc,
                     std::vector<FileEntry>& entries)
{
    if (!doc.IsObject()) return Refuse(path, REGDB_E_INVALIDVALUE, L"the document is not a JSON object");
    const rapidjson::Value* classes = FindMember(doc, "classes");
    if (!classes) return Refuse(path, REGDB_E_INVALIDVALUE, L"member \"classes\" is missing");
    if (!classes->IsArray()) return Refuse(path, REGDB_E_INVALIDVALUE, L"member \"classes\" is not an array");
    // Both maps serve as sets, to find repeats within this file; a class already in the table is
    // no repeat and gets replaced later.
    std::map<GUID, bool> seenClsids;
    std::map<std::wstring, bool> seenProgIds;
    for (rapidjson::SizeType i = 0; i < classes->Size(); ++i) {
        const rapidjson::Value& item = (*classes)[i];
        const std::wstring where = FormatWindows(L"classes[%u]", i);
        if (!item.IsObject()) return Refuse(path, REGDB_E_INVALIDVALUE, where + L" is not an object");

        FileEntry result{};
        const rapidjson::Value* clsid = FindMember(item, "clsid");
        const rapidjson::Value* progId = FindMember(item, "progid");
        // Without "clsid" the entry names its class by ProgID alone and the library says
        // which CLSID that is (below, once the entry is otherwise checked).
        const bool askLibrary = !clsid && progId;
        // An entry with neither member also comes here and is refused for its "clsid". A "clsid"
        // of the wrong type is refused too, even when a ProgID is given.
        if (!askLibrary) {
            if (!clsid || !clsid->IsString())
                return Refuse(path, REGDB_E_INVALIDVALUE, where + L".clsid is missing or not a text");
            const std::wstring clsidText = Utf8ToWide(std::string(clsid->GetString(), clsid->GetStringLength()));
            if (!GuidFromString(clsidText, result.clsid))
                return Refuse(path, REGDB_E_INVALIDVALUE, where + L".clsid is not a UUID text: " + clsidText);
            // Compared as parsed values, so the brace form and the bare form of one UUID count as
            // a repeat.
            if (seenClsids.count(result.clsid))
                return Refuse(path, REGDB_E_INVALIDVALUE, where + L".clsid repeats an earlier entry: " + clsidText);
            seenClsids[result.clsid] = true;
        }

        if (progId) {
            if (!progId->IsString() || progId->GetStringLength() == 0)
                return Refuse(path, REGDB_E_INVALIDVALUE, where + L".progid is not a non-empty text");
            result.entry.progId = Utf8ToWide(std::string(progId->GetString(), progId->GetStringLength()));
            // ProgIDs are passed on and looked up as NUL-terminated text, so one with a NUL inside
            // would be cut short and never match its key.
            if (result.entry.progId.find(L'\0') != std::wstring::npos)
                return Refuse(path, REGDB_E_INVALIDVALUE, where + L".progid holds a NUL character");
            const std::wstring key = ProgIdKey(result.entry.progId);
            if (seenProgIds.count(key))
                return Refuse(path, REGDB_E_INVALIDVALUE, where + L".progid repeats an earlier entry: " + result.entry.progId);
            seenProgIds[key] = true;
        }

        const rapidjson::Value* library = FindMember(item, "library");
        if (!library || !library->IsString() || library->GetStringLength() == 0)
            return Refuse(path, REGDB_E_INVALIDVALUE, where + L".library is missing or not a non-empty text");
        const std::string libraryText(library->GetString(), library->GetStringLength());
        if (libraryText.find('\0') != std::string::npos)
            return Refuse(path, REGDB_E_INVALIDVALUE, where + L".library holds a NUL character");
        result.entry.library = std::make_shared<const std::string>(ResolveLibrary(narrowPath, libraryText));

        // The context decides which requests find the class, not how it is created: an entry
        // marked "LocalServer" is also served through its library's DllGetClassObject.
        result.entry.context = CLSCTX_INPROC_SERVER;
        if (const rapidjson::Value* context = FindMember(item, "context")) {
            if (!context->IsString()) return Refuse(path, REGDB_E_INVALIDVALUE, where + L".context is not a text");
            const std::string contextText(context->GetString(), context->GetStringLength());
            if (NyxEqualsAsciiNoCase(contextText, "InprocServer")) result.entry.context = CLSCTX_INPROC_SERVER;
            else if (NyxEqualsAsciiNoCase(contextText, "InprocHandler")) result.entry.context = CLSCTX_INPROC_HANDLER;
            else if (NyxEqualsAsciiNoCase(contextText, "LocalServer")) result.entry.context = CLSCTX_LOCAL_SERVER;
            else if (NyxEqualsAsciiNoCase(contextText, "RemoteServer")) result.entry.context = CLSCTX_REMOTE_SERVER;
            else
                return Refuse(path, REGDB_E_INVALIDVALUE,
                              where + L".context is not one of InprocServer, InprocHandler, LocalServer, RemoteServer: " +
                                  Utf8ToWide(contextText));
        }
        // Left until the other members are checked, so a malformed entry does not get its library
        // loaded. The table's lock is not held here, as the library's constructors may register
        // classes.
        if (askLibrary) {
            const HRESULT hr = ServerClassId(*result.entry.library, result.entry.progId, result.clsid);
            if (FAILED(hr))
                return Refuse(path, hr,
                              where + FormatWindows(L": the library gives no CLSID for the ProgID (0x%08x): ",
                                                    static_cast<unsigned>(hr)) +
                                  Utf8ToWide(*result.entry.library));
            // The answer can collide with a CLSID written out earlier or given by another library.
            // Recording it below also lets a later written "clsid" be caught.
            if (seenClsids.count(result.clsid))
                return Refuse(path, REGDB_E_INVALIDVALUE,
                              where + L": the library's CLSID for the ProgID repeats an earlier entry: " +
                                  GuidToString(result.clsid));
            seenClsids[result.clsid] = true;
        }
        entries.push_back(std::move(result));
    }
    return S_OK;
}

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD coInit)
{
    if (reserved) return E_INVALIDARG;
    // Only the apartment bit selects the model; other flags in `coInit` are ignored.
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    // The count is not raised here, so a caller that gets this status must not call CoUninitialize
    // for it. Once the count is back at zero, the thread may choose the other model.
    if (t_com.count > 0 && t_com.model != model) return RPC_E_CHANGED_MODE;
    if (t_com.count == 0) t_com.model = model;
    return ++t_com.count == 1 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize()
{
    if (t_com.count > 0) --t_com.count;
}

bool CoIsThreadInitialized() { return t_com.count > 0; }

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (context == 0) return E_INVALIDARG;
    if (!CoIsThreadInitialized()) return CO_E_NOTINITIALIZED;
    ClassTarget target;
    // The lock is released again when this returns, so the create function or server below may
    // itself register or create classes.
    HRESULT hr = FindClass(clsid, context, target);
    if (FAILED(hr)) return hr;
    // Checked after the lookup, so an unknown class with an outer object reports
    // REGDB_E_CLASSNOTREG.
    if (outer) return CLASS_E_NOAGGREGATION;
    if (target.create) return target.create(nullptr, riid, object);
    CComPtr<IClassFactory> factory;
    hr = ServerClassObject(target, clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // Covers a server that reports success but stores no class object.
    if (!factory) return E_NOINTERFACE;
    return factory->CreateInstance(nullptr, riid, object);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object)
{
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (context == 0 || reserved) return E_INVALIDARG;
    if (!CoIsThreadInitialized()) return CO_E_NOTINITIALIZED;
    ClassTarget target;
    HRESULT hr = FindClass(clsid, context, target);
    if (FAILED(hr)) return hr;
    // A server gets the caller's `riid` directly and may offer interfaces other than
    // IClassFactory.
    if (!target.create) return ServerClassObject(target, clsid, riid, object);
    auto* factory = new (std::nothrow) FunctionClassFactory(target.create);
    if (!factory) return E_OUTOFMEMORY;
    // `owner` keeps the factory alive through the query and gives its reference back on return,
    // leaving the caller with the one the query added.
    CComPtr<IClassFactory> owner(factory);
    return owner->QueryInterface(riid, object);
}

HRESULT CLSIDFromProgID(const wchar_t* progId, CLSID* clsid)
{
    if (!progId || !clsid) return E_INVALIDARG;
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.progIds.find(ProgIdKey(progId));
    if (it == table.progIds.end()) return CO_E_CLASSSTRING;
    *clsid = it->second;
    return S_OK;
}

HRESULT AfxGetClassIDFromString(const wchar_t* text, CLSID* clsid)
{
    if (!text || !clsid) return E_INVALIDARG;
    // The opening brace settles the choice: a malformed brace text is not retried as a ProgID, and
    // a bare UUID without braces is looked up as one. Every parse failure becomes
    // CO_E_CLASSSTRING.
    if (text[0] == L'{') return SUCCEEDED(CLSIDFromString(text, clsid)) ? S_OK : CO_E_CLASSSTRING;
    return CLSIDFromProgID(text, clsid);
}

// malloc(0) may return null, which a caller would take for lack of memory, so an empty request
// asks for one byte.
void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size ? size : 1); }

void CoTaskMemFree(void* memory) { std::free(memory); }

HRESULT NyxRegisterClass(REFCLSID clsid, const wchar_t* progId, DWORD context, ClassCreateFn create)
{
    if (!create || context == 0) return E_INVALIDARG;
    ClassEntry entry;
    entry.context = context;
    entry.progId = progId ? progId : L"";
    entry.create = create;
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    InsertLocked(table, clsid, std::move(entry));
    return S_OK;
}

HRESULT NyxFindRegisteredClass(REFCLSID clsid, DWORD context)
{
    ClassTarget target;
    return FindClass(clsid, context, target);
}

ClassCreateFn NyxFindClassCreateFunction(REFCLSID clsid, DWORD context)
{
    // Asked for the same few classes on every run of a procedure: each thread keeps its last
    // answers with the change count they were read at, and trusts them while the table has not
    // changed, without taking the lock.
    struct Answer {
        GUID clsid;
        DWORD context = 0;
        unsigned long changes = 0;
        ClassCreateFn create = nullptr;
        bool valid = false;
    };
    constexpr std::size_t kAnswers = 4;
    thread_local Answer t_answers[kAnswers];
    thread_local std::size_t t_nextAnswer = 0;

    ClassTable& table = Table();
    // Pairs with the release increments made under the lock. An answer kept at count 7 is used
    // while the count still reads 7; after a registration makes it 8, the loop finds no match and
    // the table is read again.
    const unsigned long changes = table.changes.load(std::memory_order_acquire);
    // `context` must match exactly, so asking for one class with 0x1 and with 0x17 takes two
    // slots.
    for (const Answer& answer : t_answers)
        if (answer.valid && answer.changes == changes && answer.context == context && answer.clsid == clsid)
            return answer.create;

    Answer answer;
    answer.clsid = clsid;
    answer.context = context;
    answer.valid = true;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        // Read again under the lock so that count and answer belong together: a change may have
        // come in since the first read. Relaxed order suffices, as the mutex already orders this
        // read after the changes.
        answer.changes = table.changes.load(std::memory_order_relaxed);
        auto it = table.classes.find(clsid);
        // When nothing matches, or a server library implements the class, `create` stays null and
        // that null is kept as an answer too.
        if (it != table.classes.end() && (it->second.context & context) != 0) answer.create = it->second.create;
    }
    // Slots are reused in turn: with four of them, the fifth new answer overwrites the first.
    t_answers[t_nextAnswer] = answer;
    t_nextAnswer = (t_nextAnswer + 1) % kAnswers;
    return answer.create;
}

HRESULT NyxUnregisterClass(REFCLSID clsid)
{
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.classes.find(clsid);
    if (it == table.classes.end()) return REGDB_E_CLASSNOTREG;
    if (!it->second.progId.empty()) {
        auto mapped = table.progIds.find(ProgIdKey(it->second.progId));
        // The name is freed, not handed back: if A and then B registered "Lib.X", removing B
        // leaves the name unknown although A is still registered.
        if (mapped != table.progIds.end() && mapped->second == clsid) table.progIds.erase(mapped);
    }
    // Must follow the ProgID step, which still reads the entry through `it`.
    table.classes.erase(it);
    table.changes.fetch_add(1, std::memory_order_release);
    return S_OK;
}

HRESULT NyxLoadClassRegistrationFile(const std::wstring& path)
{
    t_registrationError.clear();
    const std::string narrowPath = WideToUtf8(path);
    if (narrowPath.empty()) return Refuse(path, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"empty path");
    std::string content;
    HRESULT hr = ReadWholeFile(narrowPath, content);
    if (FAILED(hr)) return Refuse(path, hr, L"the file cannot be read");

    std::size_t start = 0;
    // Skips a UTF-8 byte order mark. `compare` looks at no more than the bytes present, so a file
    // shorter than three bytes is handled.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    // The parser reads a NUL as the end of its input, so text behind one could be passed over
    // silently; the file is refused instead.
    const std::size_t nul = content.find('\0', start);
    if (nul != std::string::npos)
        return Refuse(path, NYX_E_JSON_SYNTAX, LineAndColumn(content, nul) + L": NUL byte in the file");

    rapidjson::Document doc;
    // The iterative flag keeps deeply nested input from using up the call stack; the encoding flag
    // makes invalid UTF-8 in strings a parse error.
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(content.data() + start,
                                                                                      content.size() - start);
    if (doc.HasParseError()) {
        const HRESULT code = doc.GetParseError() == rapidjson::kParseErrorStringInvalidEncoding ? NYX_E_JSON_ENCODING
                                                                                                 : NYX_E_JSON_SYNTAX;
        // The parser counts from behind the byte order mark, so `start` is added back to find the
        // position in `content`.
        return Refuse(path, code,
                      LineAndColumn(content, start + doc.GetErrorOffset()) + L": " +
                          Utf8ToWide(rapidjson::GetParseError_En(doc.GetParseError())));
    }

    std::vector<FileEntry> entries;
    hr = ParseEntries(path, narrowPath, doc, entries);
    // ParseEntries has already recorded the reason.
    if (FAILED(hr)) return hr;

    ClassTable& table = Table();
    // One hold of the lock covers all entries, so other threads see either none of the file's
    // classes or the whole set.
    std::lock_guard<std::mutex> lock(table.mutex);
    for (FileEntry& item : entries) InsertLocked(table, item.clsid, std::move(item.entry));
    return S_OK;
}

std::wstring NyxGetClassRegistrationError() { return t_registrationError; }

HRESULT NyxRegisterServerClass(const std::wstring& library, const std::wstring& progId, DWORD context, CLSID* clsid)
{
    if (library.empty() || progId.empty() || context == 0) return E_INVALIDARG;
    if (library.find(L'\0') != std::wstring::npos || progId.find(L'\0') != std::wstring::npos) return E_INVALIDARG;
    ClassEntry entry;
    entry.context = context;
    entry.progId = progId;
    // The path is kept as given, not resolved against a folder as in a registration file.
    entry.library = std::make_shared<const std::string>(WideToUtf8(library));
    GUID found{};
    // Done before taking the table's lock, because loading the library can run constructors that
    // register classes.
    const HRESULT hr = ServerClassId(*entry.library, progId, found);
    if (FAILED(hr)) return hr;
    {
        ClassTable& table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        InsertLocked(table, found, std::move(entry));
    }
    if (clsid) *clsid = found;
    return S_OK;
}
