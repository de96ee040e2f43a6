// The COM runtime: thread initialisation, the class table with context flags, ProgID and
// class-name resolution, class registration files and the in-process test server, with
// exact reference counts.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ComError.h"
#include "platform/ComPtr.h"
#include "platform/Dispatch.h"
#include "platform/Module.h"
#include "platform/TextConvert.h"
#include "platform/Variant.h"
#include "tests/support/TestSupport.h"

namespace {

// {6B1D9E2A-0C41-4F3B-9E55-3A1C2B4D5E01} and ...02 are served by platform_test_comserver;
// ...03 is registered for it but not served.
constexpr CLSID kCounterClsid = MakeGuid(0x6B1D9E2A, 0x0C41, 0x4F3B, 0x9E, 0x55, 0x3A, 0x1C, 0x2B, 0x4D, 0x5E, 0x01);
// Its entry in the registration file has the LocalServer context, so callers that ask for
// in-process servers alone do not get it.
constexpr CLSID kLocalCounterClsid = MakeGuid(0x6B1D9E2A, 0x0C41, 0x4F3B, 0x9E, 0x55, 0x3A, 0x1C, 0x2B, 0x4D, 0x5E, 0x02);
constexpr CLSID kUnservedClsid = MakeGuid(0x6B1D9E2A, 0x0C41, 0x4F3B, 0x9E, 0x55, 0x3A, 0x1C, 0x2B, 0x4D, 0x5E, 0x03);

// A class of the test process itself, counting its live objects.
std::atomic<int> g_liveLocal{0};

// Answers to IUnknown and nothing else, which lets tests provoke E_NOINTERFACE with another
// interface. Constructor and destructor keep g_liveLocal in step, so a leaked reference shows up
// as a count above 0.
class LocalObject final : public IUnknown {
public:
    LocalObject() { ++g_liveLocal; }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(this);
            // The pointer handed out carries a reference that the caller must release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        // The output was set to null first, so a caller never finds a stale pointer after a
        // failure.
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The result of the decrement is kept in a local variable, because the member must not be
        // read again once the object may have been deleted.
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

private:
    // Private, so that the object can be destroyed through Release alone and cannot be put on the
    // stack.
    ~LocalObject() { --g_liveLocal; }
    // Starts at 1: the reference of whoever called new.
    std::atomic<ULONG> m_refs{1};
};

// Counts the calls that reach CreateLocal with an outer object. It is expected to stay 0, as the
// runtime turns aggregation down before calling a create function.
std::atomic<int> g_outerSeen{0};

// The new object has count 1, a successful QueryInterface makes it 2, and the Release brings it
// back to the caller's 1. If QueryInterface fails, the same Release takes the count to 0 and
// deletes the object, so no separate clean-up is needed.
HRESULT CreateLocal(IUnknown* outer, REFIID riid, void** object)
{
    if (outer) ++g_outerSeen;
    auto* created = new LocalObject;
    const HRESULT hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
}

// A CLSID of its own for each registration a test makes, so tests never see each other's.
CLSID TestClsid(std::uint32_t n) { return MakeGuid(0x51A7E000u + n, 0x1111, 0x4222, 0x83, 0x33, 0, 0, 0, 0, 0, 0x44); }

std::string ServerPath() { return nyxtest::PluginPath("platform_test_comserver"); }

// The counters the test server exports, read through the real loader.
struct ServerCounters {
    using Counter = int (*)();
    Counter live = nullptr, factories = nullptr, addRefs = nullptr, releases = nullptr, loads = nullptr;

    // GetModuleHandleW finds a library that is already loaded and does not load one. A test must
    // therefore have created a server object earlier in the process, or Bind returns false.
    bool Bind()
    {
        HMODULE server = GetModuleHandleW(Utf8ToWide(ServerPath()).c_str());
        if (!server) return false;
        live = reinterpret_cast<Counter>(GetProcAddress(server, "PlatformTestServer_LiveObjects"));
        factories = reinterpret_cast<Counter>(GetProcAddress(server, "PlatformTestServer_LiveFactories"));
        addRefs = reinterpret_cast<Counter>(GetProcAddress(server, "PlatformTestServer_AddRefs"));
        releases = reinterpret_cast<Counter>(GetProcAddress(server, "PlatformTestServer_Releases"));
        loads = reinterpret_cast<Counter>(GetProcAddress(server, "PlatformTestServer_Loads"));
        // A single missing export makes the binding fail, so callers can use each pointer after a
        // true result.
        return live && factories && addRefs && releases && loads;
    }
};

// The object's reference count, asked through IDispatch so that asking changes nothing.
LONG RefCountOf(IDispatch* object)
{
    // An array and not a literal, because LPOLESTR points to writable characters.
    wchar_t name[] = L"RefCount";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    // A failure gives -1, which no real reference count equals, so the caller's comparison fails.
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return -1;
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    if (FAILED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr)))
        return -1;
    // A result of another type also gives -1 instead of reading the wrong member of the union.
    return result.vt == VT_I4 ? result.lVal : -1;
}

// Writes a registration file for the test server into `dir`, naming the library by a path
// relative to that folder.
std::wstring WriteServerRegistration(const nyxtest::TempDir& dir)
{
    // The path is relative to the folder of the registration file and not to the working
    // directory, so the loader of these files has to resolve it from there.
    const std::string relative = std::filesystem::relative(ServerPath(), dir.path()).string();
    // The entries differ on purpose: the CLSID is written with and without braces and in both
    // cases, the context is left out or given, and the last entry has no ProgID.
    const std::string json = R"({"classes": [
        {"clsid": "{6B1D9E2A-0C41-4F3B-9E55-3A1C2B4D5E01}", "progid": "NyxTest.Counter", "library": ")" + relative + R"("},
        {"clsid": "6b1d9e2a-0c41-4f3b-9e55-3a1c2b4d5e02", "progid": "NyxTest.LocalCounter", "library": ")" + relative +
                             R"(", "context": "LocalServer"},
        {"clsid": "{6B1D9E2A-0C41-4F3B-9E55-3A1C2B4D5E03}", "library": ")" + relative + R"("}
    ]})";
    return dir.wwrite("classes.json", json);
}

// Gives each test a registration file that has just been loaded and a thread with COM initialised.
// The registrations are not taken back afterwards, so loading the same classes again for the next
// test must succeed.
class ComServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const HRESULT hr = NyxLoadClassRegistrationFile(WriteServerRegistration(m_dir));
        // The reason text of the runtime is added to the message, since the status alone does not
        // say which entry was refused.
        ASSERT_EQ(hr, S_OK) << std::string(WideToUtf8(NyxGetClassRegistrationError()));
    }
    nyxtest::TempDir m_dir;
    // Declared after the folder and therefore destroyed before it.
    nyxtest::ScopedCoInit m_com;
};

}  // namespace

TEST(ComInit, CountsPerThreadAndRefusesAnotherModel)
{
    // A fresh thread for each check, so the test thread's own state never leaks in.
    std::thread([] {
        EXPECT_FALSE(CoIsThreadInitialized());
        // The first call on a thread gives S_OK; repeated calls for the same model give S_FALSE,
        // which is a success and has to be balanced too.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        // The refused call does not count. Three calls succeeded, so the thread is still
        // initialised after two CoUninitialize calls and no longer after the third.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        CoUninitialize();
        EXPECT_TRUE(CoIsThreadInitialized());
        CoUninitialize();
        EXPECT_FALSE(CoIsThreadInitialized());
        CoUninitialize();  // one too many does nothing
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // the model is free again
        CoUninitialize();
        // The first parameter is reserved and must be null; the refused call leaves the thread
        // uninitialised.
        int reserved = 0;
        EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
        EXPECT_FALSE(CoIsThreadInitialized());
    }).join();
}

// The new thread sees no initialisation although the thread that started it has one.
TEST(ComInit, InitialisationIsPerThread)
{
    nyxtest::ScopedCoInit com;
    std::thread([] { EXPECT_FALSE(CoIsThreadInitialized()); }).join();
    EXPECT_TRUE(CoIsThreadInitialized());
}

TEST(ComInit, CreationOnAnUninitialisedThreadFails)
{
    const CLSID clsid = TestClsid(1);
    // Registering needs no initialised thread; creating does, as the thread below shows.
    ASSERT_EQ(NyxRegisterClass(clsid, nullptr, CLSCTX_INPROC_SERVER, CreateLocal), S_OK);
    std::thread([&] {
        // Starting from a value that is not null proves that the failing call itself sets the
        // output to null.
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &object), CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
        object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IID_IClassFactory, &object), CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
    }).join();
    NyxUnregisterClass(clsid);
}

// Tries 4 registered contexts against 7 requests, 28 pairs in all. A class is created when the two
// masks share at least one flag.
TEST(ComClassTable, ContextFlagsDecideWhetherAClassIsCreated)
{
    nyxtest::ScopedCoInit com;
    const DWORD registered[] = {CLSCTX_INPROC_SERVER, CLSCTX_INPROC_HANDLER, CLSCTX_LOCAL_SERVER, CLSCTX_REMOTE_SERVER};
    const DWORD asked[] = {CLSCTX_INPROC_SERVER, CLSCTX_INPROC_HANDLER, CLSCTX_LOCAL_SERVER, CLSCTX_REMOTE_SERVER,
                           CLSCTX_SERVER,        CLSCTX_ALL,            CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER};
    // Numbers from 100 on, one for each registered context, keep these CLSIDs apart from those of
    // the other tests.
    std::uint32_t n = 100;
    for (DWORD reg : registered) {
        const CLSID clsid = TestClsid(n++);
        ASSERT_EQ(NyxRegisterClass(clsid, nullptr, reg, CreateLocal), S_OK);
        for (DWORD ask : asked) {
            CComPtr<IUnknown> object;
            const HRESULT hr = CoCreateInstance(clsid, nullptr, ask, IID_IUnknown, reinterpret_cast<void**>(&object));
            // CLSCTX_SERVER lacks only the in-process handler; CLSCTX_ALL has everything.
            const bool expected = (reg & ask) != 0;
            EXPECT_EQ(SUCCEEDED(hr), expected) << "registered 0x" << std::hex << reg << " asked 0x" << ask;
            EXPECT_EQ(object != nullptr, expected);
            if (!expected) {
                // A class that exists under other contexts is reported just like one that was
                // never registered.
                EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
            }
        }
        NyxUnregisterClass(clsid);
    }
    // The smart pointers released their objects at the end of each pass, so none may be left.
    EXPECT_EQ(g_liveLocal, 0);
}

// Does the same as CreateLocal but has an address of its own, so that a test can tell which of the
// two the table returned.
HRESULT CreateOtherLocal(IUnknown* outer, REFIID riid, void** object) { return CreateLocal(outer, riid, object); }

// Guards against stale answers: if lookups are remembered, a new registration or a removal must
// make them invalid on each thread.
TEST(ComClassTable, CreateFunctionFollowsEveryChangeOfTheTable)
{
    const CLSID clsid = TestClsid(150);
    EXPECT_EQ(NyxFindClassCreateFunction(clsid, CLSCTX_ALL), nullptr);
    ASSERT_EQ(NyxRegisterClass(clsid, nullptr, CLSCTX_INPROC_SERVER, CreateLocal), S_OK);
    // Asked twice, as a caller on a hot path does: the second answer is the first one.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(NyxFindClassCreateFunction(clsid, CLSCTX_ALL), &CreateLocal);
        // The context still counts after a successful lookup of the same class: a request for a
        // local server must not get the in-process answer.
        EXPECT_EQ(NyxFindClassCreateFunction(clsid, CLSCTX_LOCAL_SERVER), nullptr);
    }
    // Another registration is seen at once, on this thread and on another.
    ASSERT_EQ(NyxRegisterClass(clsid, nullptr, CLSCTX_INPROC_SERVER, CreateOtherLocal), S_OK);
    EXPECT_EQ(NyxFindClassCreateFunction(clsid, CLSCTX_ALL), &CreateOtherLocal);
    ClassCreateFn seenElsewhere = nullptr;
    // The join comes before the result is read, so the plain variable needs no lock.
    std::thread([&] { seenElsewhere = NyxFindClassCreateFunction(clsid, CLSCTX_SERVER); }).join();
    EXPECT_EQ(seenElsewhere, &CreateOtherLocal);
    ASSERT_EQ(NyxUnregisterClass(clsid), S_OK);
    // After the removal the old function must no longer be returned, even though it was the latest
    // answer.
    EXPECT_EQ(NyxFindClassCreateFunction(clsid, CLSCTX_ALL), nullptr);
}

TEST(ComClassTable, RefusesBadArgumentsAndOuterObjects)
{
    nyxtest::ScopedCoInit com;
    const CLSID clsid = TestClsid(2);
    // A registration needs a create function and at least one context flag.
    EXPECT_EQ(NyxRegisterClass(clsid, nullptr, CLSCTX_INPROC_SERVER, nullptr), E_INVALIDARG);
    EXPECT_EQ(NyxRegisterClass(clsid, nullptr, 0, CreateLocal), E_INVALIDARG);
    ASSERT_EQ(NyxRegisterClass(clsid, L"NyxTest.Outer", CLSCTX_INPROC_SERVER, CreateLocal), S_OK);

    // Any live object serves as the outer one; what matters is that the pointer is not null.
    CComPtr<IUnknown> outer;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&outer)), S_OK);
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(clsid, outer, CLSCTX_ALL, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(g_outerSeen, 0);  // the class never saw the outer object

    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, 0, IID_IUnknown, &object), E_INVALIDARG);
    // The next two failures differ in where they arise. An unknown class is refused by the table,
    // while E_NOINTERFACE comes from the object itself, which was created and has to be destroyed
    // again; the live count at the end would show a leak.
    EXPECT_EQ(CoCreateInstance(TestClsid(3), nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    EXPECT_EQ(NyxUnregisterClass(clsid), S_OK);
    // Removing a class twice is reported, not ignored.
    EXPECT_EQ(NyxUnregisterClass(clsid), REGDB_E_CLASSNOTREG);
    CLSID found;
    // The ProgID goes away together with its class.
    EXPECT_EQ(CLSIDFromProgID(L"NyxTest.Outer", &found), CO_E_CLASSSTRING);
    // The object outlives its registration and stays valid until this last release.
    outer.Release();
    EXPECT_EQ(g_liveLocal, 0);
}

// The class has just a create function, so the runtime must supply a class object that passes
// CreateInstance on to it.
TEST(ComClassTable, ClassObjectOfAProcessClassCreatesInstances)
{
    nyxtest::ScopedCoInit com;
    const CLSID clsid = TestClsid(4);
    ASSERT_EQ(NyxRegisterClass(clsid, nullptr, CLSCTX_INPROC_SERVER, CreateLocal), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<IUnknown> object;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_EQ(g_liveLocal, 1);
    object.Release();
    EXPECT_EQ(g_liveLocal, 0);
    void* none = nullptr;
    // The class object is subject to the same context check as creation.
    EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, &none), REGDB_E_CLASSNOTREG);
    NyxUnregisterClass(clsid);
}

TEST(ComClassTable, ProgIdsMatchWithoutAsciiCaseAndFollowTheLastRegistration)
{
    const CLSID first = TestClsid(5), second = TestClsid(6);
    ASSERT_EQ(NyxRegisterClass(first, L"NyxTest.Case\u00C4", CLSCTX_INPROC_SERVER, CreateLocal), S_OK);
    CLSID found{};
    // ASCII letters match in either case, while U+00C4 has to be the same character; its small
    // form U+00E4 is refused below.
    EXPECT_EQ(CLSIDFromProgID(L"nyxtest.CASE\u00C4", &found), S_OK);
    EXPECT_EQ(found, first);
    // Only ASCII letters fold, as on Windows' registry lookups of ProgIDs.
    EXPECT_EQ(CLSIDFromProgID(L"NyxTest.Case\u00E4", &found), CO_E_CLASSSTRING);

    // Two classes now claim one ProgID, and the later registration wins.
    ASSERT_EQ(NyxRegisterClass(second, L"NyxTest.Case\u00C4", CLSCTX_INPROC_SERVER, CreateLocal), S_OK);
    EXPECT_EQ(CLSIDFromProgID(L"NYXTEST.CASE\u00C4", &found), S_OK);
    EXPECT_EQ(found, second);

    // Re-registering a CLSID under a new ProgID drops its old one.
    ASSERT_EQ(NyxRegisterClass(second, L"NyxTest.Renamed", CLSCTX_INPROC_SERVER, CreateLocal), S_OK);
    // The name is not given back to the first class, although that one is still registered and
    // once had it.
    EXPECT_EQ(CLSIDFromProgID(L"NyxTest.Case\u00C4", &found), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(L"nyxtest.renamed", &found), S_OK);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &found), E_INVALIDARG);
    NyxUnregisterClass(first);
    NyxUnregisterClass(second);
}

TEST(ComClassTable, ClassNamesResolveAsBraceTextOrProgId)
{
    const CLSID clsid = TestClsid(7);
    ASSERT_EQ(NyxRegisterClass(clsid, L"NyxTest.Resolve", CLSCTX_INPROC_SERVER, CreateLocal), S_OK);
    const std::wstring brace = GuidToString(clsid);
    // The text in braces has 38 characters; the 36 between them are 32 hex digits and 4 hyphens.
    const std::wstring bare = brace.substr(1, 36);
    struct Case {
        std::wstring text;
        HRESULT hr;
        CLSID clsid;
    };
    // Never registered. TestClsid(8) starts with 51A7E008, which is the CLSID that one row spells
    // out in small letters.
    const CLSID unregistered = TestClsid(8);
    const Case cases[] = {
        {L"NyxTest.Resolve", S_OK, clsid},
        {L"nyxtest.RESOLVE", S_OK, clsid},
        {brace, S_OK, clsid},
        {GuidToString(unregistered), S_OK, unregistered},  // a brace text is parsed, not looked up
        {L"{51a7e008-1111-4222-8333-000000000044}", S_OK, unregistered},
        {bare, CO_E_CLASSSTRING, {}},  // no brace: read as a ProgID
        {L"{" + bare, CO_E_CLASSSTRING, {}},
        {brace + L"x", CO_E_CLASSSTRING, {}},
        {L"{51A7E007-1111-4222-8333-00000000004G}", CO_E_CLASSSTRING, {}},
        {L"NyxTest.Unknown", CO_E_CLASSSTRING, {}},
        {L"", CO_E_CLASSSTRING, {}},
    };
    for (const Case& c : cases) {
        // Reset for each row, so that a result left over from an earlier row cannot make a check
        // pass.
        CLSID found = GUID_NULL;
        EXPECT_EQ(AfxGetClassIDFromString(c.text.c_str(), &found), c.hr) << WideToUtf8(c.text);
        // Rows that fail carry an empty CLSID, which is not compared.
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(found, c.clsid) << WideToUtf8(c.text);
        }
    }
    CLSID found;
    EXPECT_EQ(AfxGetClassIDFromString(nullptr, &found), E_INVALIDARG);
    NyxUnregisterClass(clsid);
}

TEST_F(ComServerTest, CreatesServerObjectsByClsidAndByProgId)
{
    CComPtr<IDispatch> byClsid;
    ASSERT_EQ(byClsid.CoCreateInstance(kCounterClsid, nullptr, CLSCTX_SERVER), S_OK);
    CComPtr<IDispatch> byProgId;
    ASSERT_EQ(byProgId.CoCreateInstance(L"nyxtest.COUNTER", nullptr, CLSCTX_INPROC_SERVER), S_OK);
    // Two separate requests must give two objects, not one shared instance.
    EXPECT_NE(byClsid.p, byProgId.p);
    ServerCounters counters;
    // The objects created above have loaded the library, which Bind relies on.
    ASSERT_TRUE(counters.Bind());
    EXPECT_EQ(counters.live(), 2);
    EXPECT_EQ(counters.factories(), 0);  // the runtime released the class factory again
    CLSID clsid;
    ASSERT_EQ(AfxGetClassIDFromString(L"NyxTest.LocalCounter", &clsid), S_OK);
    EXPECT_EQ(clsid, kLocalCounterClsid);
}

// The class is registered, yet the lookup of a create function gives null: its objects come from a
// class factory in a library, not from a function of this process.
TEST_F(ComServerTest, ServerClassesHaveNoCreateFunctionOfTheProcess)
{
    EXPECT_EQ(NyxFindRegisteredClass(kCounterClsid, CLSCTX_ALL), S_OK);
    EXPECT_EQ(NyxFindClassCreateFunction(kCounterClsid, CLSCTX_ALL), nullptr);
}

TEST_F(ComServerTest, LocalServerClassIsNotCreatedInProcessOnly)
{
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(kLocalCounterClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // Each of these masks contains the local server flag, alone or among others.
    for (DWORD context : {CLSCTX_LOCAL_SERVER, CLSCTX_SERVER, CLSCTX_ALL}) {
        CComPtr<IDispatch> created;
        EXPECT_EQ(created.CoCreateInstance(kLocalCounterClsid, nullptr, context), S_OK) << context;
    }
}

TEST_F(ComServerTest, ServerFailuresAreReported)
{
    void* object = reinterpret_cast<void*>(0x1);
    // The library is there and loads, but it does not serve this CLSID; its refusal reaches the
    // caller as it is.
    EXPECT_EQ(CoCreateInstance(kUnservedClsid, nullptr, CLSCTX_ALL, IID_IDispatch, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // Here the class is served, but its object does not have the interface asked for.
    EXPECT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_ALL, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    CComPtr<IDispatch> outer;
    ASSERT_EQ(outer.CoCreateInstance(kCounterClsid), S_OK);
    EXPECT_EQ(CoCreateInstance(kCounterClsid, outer, CLSCTX_ALL, IID_IDispatch, &object), CLASS_E_NOAGGREGATION);

    nyxtest::TempDir dir;
    const std::string plainLibrary = nyxtest::PluginPath("platform_test_plain");
    dir.write("broken.json", R"({"classes": [
        {"clsid": "{51A7E101-1111-4222-8333-000000000044}", "library": "no-such-server.so"},
        {"clsid": "{51A7E102-1111-4222-8333-000000000044}", "library": ")" + plainLibrary + R"("}]})");
    // Loading the file succeeds although one library does not exist, so libraries are not looked
    // for before an object is asked for.
    ASSERT_EQ(NyxLoadClassRegistrationFile(dir.wfile("broken.json")), S_OK);
    // TestClsid(0x101) is 51A7E101 in its first field, the CLSID written in the first entry. The
    // missing library gives CO_E_DLLNOTFOUND, whereas the second entry names one that can be
    // loaded but yields no class object.
    EXPECT_EQ(CoCreateInstance(TestClsid(0x101), nullptr, CLSCTX_ALL, IID_IUnknown, &object), CO_E_DLLNOTFOUND);
    EXPECT_FALSE(GetLastLoaderError().empty());
    EXPECT_EQ(CoCreateInstance(TestClsid(0x102), nullptr, CLSCTX_ALL, IID_IUnknown, &object), CO_E_ERRORINDLL);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComServerTest, ReferenceCountsAreExact)
{
    {
        CComPtr<IDispatch> warmUp;  // loads the server, so its counters can be bound
        ASSERT_EQ(warmUp.CoCreateInstance(kCounterClsid), S_OK);
    }
    ServerCounters counters;
    ASSERT_TRUE(counters.Bind());
    ASSERT_EQ(counters.live(), 0);
    // The server's totals run on for the life of the process, so later values are compared with
    // these and not with 0.
    const int addRefsBefore = counters.addRefs(), releasesBefore = counters.releases();
    {
        CComPtr<IDispatch> object;
        ASSERT_EQ(object.CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        EXPECT_EQ(RefCountOf(object), 1);
        {
            CComPtr<IDispatch> copy(object);
            EXPECT_EQ(RefCountOf(object), 2);
            // A move takes the reference over without an AddRef, so the count stays at 2. At the
            // end of the block one release brings it to 1, as the emptied copy has nothing to
            // release.
            CComPtr<IDispatch> moved(std::move(copy));
            EXPECT_EQ(RefCountOf(object), 2);
        }
        EXPECT_EQ(RefCountOf(object), 1);

        VARIANT held;
        VariantInit(&held);
        held.vt = VT_DISPATCH;
        // CopyTo adds a reference for the variant, which then owns it and gives it back when it is
        // cleared.
        ASSERT_EQ(object.CopyTo(&held.pdispVal), S_OK);
        EXPECT_EQ(RefCountOf(object), 2);
        VARIANT copy;
        VariantInit(&copy);
        ASSERT_EQ(VariantCopy(&copy, &held), S_OK);
        EXPECT_EQ(RefCountOf(object), 3);
        // Copying over a variant that already holds the object adds one reference and drops one,
        // so the count stays at 3.
        ASSERT_EQ(VariantCopy(&copy, &held), S_OK);  // the old content is released first
        EXPECT_EQ(RefCountOf(object), 3);
        EXPECT_EQ(VariantClear(&copy), S_OK);
        EXPECT_EQ(RefCountOf(object), 2);
        EXPECT_EQ(VariantClear(&held), S_OK);
        EXPECT_EQ(RefCountOf(object), 1);
        EXPECT_EQ(held.vt, VT_EMPTY);

        // Obtained through QueryInterface, which adds a reference of its own until the pointer is
        // released.
        CComQIPtr<IUnknown> unknown(object.p);
        EXPECT_EQ(RefCountOf(object), 2);
        unknown.Release();
        EXPECT_EQ(RefCountOf(object), 1);
        EXPECT_EQ(counters.live(), 1);
    }
    EXPECT_EQ(counters.live(), 0);
    EXPECT_EQ(counters.factories(), 0);
    // Every reference taken was given back: the object's own first reference plus each
    // AddRef equals the Releases.
    EXPECT_EQ(1 + (counters.addRefs() - addRefsBefore), counters.releases() - releasesBefore);
}

// The file of the fixture names the library by a relative path and the second file by an absolute
// one. Both must lead to one loaded library, whatever number of objects is created.
TEST_F(ComServerTest, ServerLibraryIsLoadedOnceAndNeverUnloaded)
{
    for (int i = 0; i < 5; ++i) {
        CComPtr<IDispatch> object;
        ASSERT_EQ(object.CoCreateInstance(kCounterClsid), S_OK);
    }
    // A second registration file naming the library by its absolute path.
    m_dir.write("again.json", R"({"classes": [{"clsid": "{6B1D9E2A-0C41-4F3B-9E55-3A1C2B4D5E01}", "progid": "NyxTest.Counter", "library": ")" +
                                  ServerPath() + R"("}]})");
    ASSERT_EQ(NyxLoadClassRegistrationFile(m_dir.wfile("again.json")), S_OK);
    CComPtr<IDispatch> object;
    ASSERT_EQ(object.CoCreateInstance(kCounterClsid), S_OK);
    object.Release();
    ServerCounters counters;
    ASSERT_TRUE(counters.Bind());
    // The count also covers tests that ran earlier in this process, so it shows as well that the
    // library was never loaded a second time between them.
    EXPECT_EQ(counters.loads(), 1);
    EXPECT_EQ(counters.live(), 0);
    // Still loaded although no object is alive, so the addresses bound from it stay valid.
    EXPECT_NE(GetModuleHandleW(Utf8ToWide(ServerPath()).c_str()), nullptr);
}

TEST(ComRegistrationFile, RefusedFilesRegisterNothing)
{
    // Each file starts with a valid entry whose ProgID must not appear after the refusal.
    const std::string good = R"({"clsid": "{51A7E201-1111-4222-8333-000000000044}", "progid": "NyxTest.Refused", "library": "x.so"})";
    struct Case {
        const char* name;
        std::string content;
        HRESULT hr;
    };
    // A file is taken as a whole or not at all, so each entry must be checked before the first is
    // registered. Duplicates are found by meaning and not by spelling: the repeated CLSID lacks
    // the braces and uses small letters, and the repeated ProgID differs in case. The NUL is added
    // as a counted string, since a literal would end there.
    const Case cases[] = {
        {"not JSON", "{\"classes\": [" + good + ",]}", NYX_E_JSON_SYNTAX},
        {"trailing text", "{\"classes\": [" + good + "]} x", NYX_E_JSON_SYNTAX},
        {"NUL byte", std::string("{\"classes\": [") + good + "]}" + std::string(1, '\0'), NYX_E_JSON_SYNTAX},
        {"invalid UTF-8", "{\"classes\": [" + good + ", {\"clsid\": \"\xC3\x28\"}]}", NYX_E_JSON_ENCODING},
        {"root not an object", "[" + good + "]", REGDB_E_INVALIDVALUE},
        {"classes missing", "{\"class\": [" + good + "]}", REGDB_E_INVALIDVALUE},
        {"classes not an array", "{\"classes\": " + good + "}", REGDB_E_INVALIDVALUE},
        {"entry not an object", "{\"classes\": [" + good + ", 3]}", REGDB_E_INVALIDVALUE},
        {"clsid missing", "{\"classes\": [" + good + ", {\"library\": \"x.so\"}]}", REGDB_E_INVALIDVALUE},
        {"clsid not a UUID", "{\"classes\": [" + good + ", {\"clsid\": \"{51A7E202}\", \"library\": \"x.so\"}]}",
         REGDB_E_INVALIDVALUE},
        {"clsid repeated", "{\"classes\": [" + good + ", {\"clsid\": \"51a7e201-1111-4222-8333-000000000044\", \"library\": \"y.so\"}]}",
         REGDB_E_INVALIDVALUE},
        {"progid repeated",
         "{\"classes\": [" + good + ", {\"clsid\": \"{51A7E203-1111-4222-8333-000000000044}\", \"progid\": \"nyxtest.refused\", \"library\": \"y.so\"}]}",
         REGDB_E_INVALIDVALUE},
        {"progid empty",
         "{\"classes\": [" + good + ", {\"clsid\": \"{51A7E203-1111-4222-8333-000000000044}\", \"progid\": \"\", \"library\": \"y.so\"}]}",
         REGDB_E_INVALIDVALUE},
        {"library missing", "{\"classes\": [" + good + ", {\"clsid\": \"{51A7E203-1111-4222-8333-000000000044}\"}]}",
         REGDB_E_INVALIDVALUE},
        {"library empty", "{\"classes\": [" + good + ", {\"clsid\": \"{51A7E203-1111-4222-8333-000000000044}\", \"library\": \"\"}]}",
         REGDB_E_INVALIDVALUE},
        {"context unknown",
         "{\"classes\": [" + good + ", {\"clsid\": \"{51A7E203-1111-4222-8333-000000000044}\", \"library\": \"y.so\", \"context\": \"Remote\"}]}",
         REGDB_E_INVALIDVALUE},
    };
    nyxtest::TempDir dir;
    for (const Case& c : cases) {
        // The same file is written again for each row, so the path in the reason text stays the
        // same while the content changes.
        const std::wstring path = dir.wwrite("classes.json", c.content);
        EXPECT_EQ(NyxLoadClassRegistrationFile(path), c.hr) << c.name;
        const std::wstring reason = NyxGetClassRegistrationError();
        // A match at position 0 means that the reason begins with the full path.
        EXPECT_EQ(reason.rfind(path, 0), 0u) << c.name << ": the reason names the file";
        CLSID clsid;
        EXPECT_EQ(CLSIDFromProgID(L"NyxTest.Refused", &clsid), CO_E_CLASSSTRING) << c.name;
    }
    EXPECT_EQ(NyxLoadClassRegistrationFile(dir.wfile("missing.json")), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // A folder is reported as a missing file, not as a read error.
    EXPECT_EQ(NyxLoadClassRegistrationFile(dir.wpath()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));  // a folder
}

TEST(ComRegistrationFile, SyntaxErrorsNameLineAndColumn)
{
    nyxtest::TempDir dir;
    const std::wstring path = dir.wwrite("classes.json", "{\"classes\": [\n  {\"clsid\" \"x\"}\n]}");
    EXPECT_EQ(NyxLoadClassRegistrationFile(path), NYX_E_JSON_SYNTAX);
    // In the second line two blanks, the brace and the seven characters of "clsid" with its quotes
    // fill columns 1 to 10, and a blank takes 11. The parser expects a colon and meets the quote
    // of "x" in column 12.
    EXPECT_NE(NyxGetClassRegistrationError().find(L"line 2, column 12"), std::wstring::npos)
        << WideToUtf8(NyxGetClassRegistrationError());

    const std::wstring entryPath = dir.wwrite("entry.json", R"({"classes": [{"clsid": "{51A7E301-1111-4222-8333-000000000044}"}]})");
    EXPECT_EQ(NyxLoadClassRegistrationFile(entryPath), REGDB_E_INVALIDVALUE);
    // When the JSON is well formed but an entry is not acceptable, the reason gives the path of
    // the member, counted from 0, in place of line and column.
    EXPECT_NE(NyxGetClassRegistrationError().find(L"classes[0].library"), std::wstring::npos);
}

TEST(ComRegistrationFile, AcceptsByteOrderMarkAndMembersInAnyCase)
{
    nyxtest::TempDir dir;
    // The three bytes at the start are the UTF-8 byte order mark. Member names and the context
    // value are matched without regard to case, and the member "note", which the runtime does not
    // know, is ignored.
    const std::wstring path = dir.wwrite(
        "classes.json", "\xEF\xBB\xBF{\"Classes\": [{\"CLSID\": \"{51A7E401-1111-4222-8333-000000000044}\", "
                        "\"ProgId\": \"NyxTest.Bom\", \"Library\": \"x.so\", \"Context\": \"remoteserver\", \"note\": 1}]}");
    ASSERT_EQ(NyxLoadClassRegistrationFile(path), S_OK) << WideToUtf8(NyxGetClassRegistrationError());
    // A successful load leaves the error text empty, so nothing remains from an earlier refusal.
    EXPECT_TRUE(NyxGetClassRegistrationError().empty());
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"NyxTest.Bom", &clsid), S_OK);
    nyxtest::ScopedCoInit com;
    void* object = nullptr;
    // Registered for the remote context only: in-process creation is refused before the
    // (missing) library is ever looked for.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    // With a matching context the runtime goes on to the library, and its absence shows as a
    // different error.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_REMOTE_SERVER, IID_IUnknown, &object), CO_E_DLLNOTFOUND);
    NyxUnregisterClass(clsid);
}

TEST(ComError, MessagesForCommonAndUnknownCodes)
{
    struct Case {
        HRESULT hr;
        const wchar_t* text;
    };
    // Codes without a text of their own get a general one with eight hex digits in capitals,
    // unlike the log lines of the module, which use small letters.
    const Case cases[] = {
        {E_FAIL, L"Unspecified error"},
        {E_NOINTERFACE, L"No such interface supported"},
        {E_INVALIDARG, L"The parameter is incorrect."},
        {REGDB_E_CLASSNOTREG, L"Class not registered"},
        {CO_E_CLASSSTRING, L"Invalid class string"},
        {MakeHResult(0x83070249u), L"Unknown error 0x83070249"},
        {MakeHResult(0x8000000Au), L"Unknown error 0x8000000A"},
    };
    for (const Case& c : cases) {
        const _com_error error(c.hr);
        EXPECT_STREQ(error.ErrorMessage(), c.text);
        EXPECT_EQ(error.Error(), c.hr);
        // The error was built from a code alone, so there is no description to report.
        EXPECT_TRUE(error.Description().empty());
    }
    try {
        _com_issue_error(E_ACCESSDENIED);
        // Reached if nothing was thrown; FAIL records the failure and leaves the test.
        FAIL() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_ACCESSDENIED);
    }
}

// Four threads each run 500 rounds of looking up and creating a server object while the class
// table is being changed by the others. Errors are counted in an atomic and checked once the
// threads have ended.
TEST_F(ComServerTest, ConcurrentCreationAndRegistration)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            // Initialisation belongs to a thread, so the one made by the fixture does not help
            // here.
            nyxtest::ScopedCoInit com;
            for (int i = 0; i < 500; ++i) {
                CComPtr<IDispatch> server;
                if (FAILED(server.CoCreateInstance(L"NyxTest.Counter", nullptr, CLSCTX_SERVER))) ++failures;
                // Registrations of other classes go on at the same time.
                const CLSID own = TestClsid(0x1000 + static_cast<std::uint32_t>(t));
                // Each thread has its own CLSID, 0x1000 plus its number, so no thread removes a
                // class that another is about to create.
                if (FAILED(NyxRegisterClass(own, nullptr, CLSCTX_INPROC_SERVER, CreateLocal))) ++failures;
                CComPtr<IUnknown> local;
                if (FAILED(CoCreateInstance(own, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&local))))
                    ++failures;
                // The local object is still alive at this point; it is released at the end of the
                // round, after its class has left the table.
                if (FAILED(NyxUnregisterClass(own))) ++failures;
            }
        });
    }
    // The counts below are final once each thread has been joined.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    ServerCounters counters;
    ASSERT_TRUE(counters.Bind());
    EXPECT_EQ(counters.live(), 0);
    EXPECT_EQ(g_liveLocal, 0);
}
