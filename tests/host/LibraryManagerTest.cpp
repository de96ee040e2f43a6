// The library manager's search and CProcedureExecutor::Execute, with the test procedure
// library loaded for real.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/HostInterfaces.h"
#include "host/HostSettings.h"
#include "host/StringHelper.h"
#include "host/ProcedureExecutor.h"
#include "platform/ComPtr.h"
#include "platform/Module.h"
#include "platform/TextConvert.h"
#include "tests/support/TestSupport.h"

namespace {

// The bare name, with neither prefix nor extension. PluginPath turns it into the full path of the
// file, while the executor tests pass it on as it is and leave finding the file to the search.
const char kPlugin[] = "host_test_procedures";

// COM initialised, the plugin folder as the host's only procedure-library folder.
class LibraryManagerTest : public ::testing::Test {
protected:
    // m_com is a member, so COM is already initialised when this body runs and is still up while
    // the destructor body resets the settings. Pointers local to a test are released before
    // either.
    LibraryManagerTest()
    {
        // The settings are reached through static calls and outlive a fixture, so they are reset
        // on both sides of a test. Several tests replace the plugin paths set here.
        CHostSettings::Reset();
        CHostSettings::SetPluginPaths({Utf8ToWide(nyxtest::PluginDir())});
    }
    ~LibraryManagerTest() override { CHostSettings::Reset(); }

    static CComPtr<IQvLibraryManager> Manager()
    {
        CComPtr<IQvLibraryManager> manager;
        EXPECT_EQ(manager.CoCreateInstance(CLSID_QvLibraryManager, nullptr, CLSCTX_ALL), S_OK);
        return manager;
    }

    // Overwrites whatever the caller put in module with a non-null marker. A null seen after a
    // failed load therefore proves that the manager wrote it.
    static HRESULT Load(IQvLibraryManager* manager, const std::wstring& name, HMODULE& module)
    {
        module = reinterpret_cast<HMODULE>(1);  // the manager must reset it
        // Built from the whole wstring instead of a null-terminated pointer, because one test
        // passes a name with a null character in the middle.
        CComBSTR text(name);
        return manager->load_library(text, &module);
    }

    nyxtest::ScopedCoInit m_com;
};

// Pastes both names into the JSON text without escaping, so they must not contain quotes or
// backslashes.
std::shared_ptr<CProcedureBody> Body(const std::wstring& library, const std::wstring& procedure)
{
    auto body = std::make_shared<CProcedureBody>();
    body->CreateFrom(L"{\"BodyType\":\"C++DLL\",\"BodyName\":\"" + library + L"\",\"ProcedureName\":\"" + procedure +
                     L"\"}");
    return body;
}

}  // namespace

TEST_F(LibraryManagerTest, FindsTheLibraryByEveryNameForm)
{
    const std::wstring folder = Utf8ToWide(nyxtest::PluginDir());
    const std::wstring file = Utf8ToWide(nyxtest::PluginPath(kPlugin));
    const std::vector<std::wstring> names = {
        L"host_test_procedures",           // "lib" + name + ".so"
        L"libhost_test_procedures",        // name + ".so"
        L"libhost_test_procedures.so",     // as given
        file,                              // a path
    };
    CComPtr<IQvLibraryManager> manager = Manager();
    HMODULE expected = nullptr;
    for (const std::wstring& name : names) {
        HMODULE module = nullptr;
        ASSERT_EQ(Load(manager, name, module), S_OK) << WideToUtf8(name);
        ASSERT_NE(module, nullptr);
        EXPECT_NE(GetProcAddress(module, "EchoValue"), nullptr);
        // The first name sets the reference. Its own comparison is trivial; the three later names
        // are the ones really checked against it.
        if (!expected) expected = module;
        // Loaded once: every name leads to the same library.
        EXPECT_EQ(GetProcAddress(module, "EchoValue"), GetProcAddress(expected, "EchoValue"));

        // Declared inside the loop so that each name starts with an empty string and cannot pass
        // on the path found for the one before.
        CComBSTR path;
        ASSERT_EQ(manager->get_libraryPath(CComBSTR(name), &path), S_OK);
        EXPECT_EQ(path.ToWString(), file);
    }
}

TEST_F(LibraryManagerTest, UnknownLibrariesFailWithModuleNotFound)
{
    nyxtest::TempDir dir;
    // Has the right file name but unusable content, which separates a failed search from a failed
    // load.
    dir.write("libbroken.so", "this is not a shared library");
    // A directory whose name matches the pattern "lib" + name + ".so". The search must not take it
    // for a library file.
    dir.mkdir("libfolder.so");
    // The temporary folder comes first, so its two decoys are met before the real plugin folder.
    CHostSettings::SetPluginPaths({dir.wpath(), Utf8ToWide(nyxtest::PluginDir())});
    CComPtr<IQvLibraryManager> manager = Manager();
    for (const std::wstring& name : {std::wstring(L"no_such_library_nyx"), std::wstring(L"broken"),
                                     std::wstring(L"folder"), dir.wfile("missing.so")}) {
        // Clears the thread's error code, so that the value checked after the load must have been
        // set by this load and not by the previous pass.
        SetLastError(ERROR_SUCCESS);
        HMODULE module = nullptr;
        EXPECT_EQ(Load(manager, name, module), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)) << WideToUtf8(name);
        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
        CComBSTR path;
        if (name == L"broken") {
            // The search finds the file; only loading it fails.
            EXPECT_EQ(manager->get_libraryPath(CComBSTR(name), &path), S_OK);
            EXPECT_EQ(path.ToWString(), dir.wfile("libbroken.so"));
        } else {
            EXPECT_EQ(manager->get_libraryPath(CComBSTR(name), &path), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
        }
    }

    HMODULE module = nullptr;
    EXPECT_EQ(Load(manager, L"", module), E_INVALIDARG);
    // The length counts 9 characters, the null and 10 more. Without it the string would end at the
    // null, and the test would only ask for "host_test".
    EXPECT_EQ(Load(manager, std::wstring(L"host_test\0procedures", 20), module), E_INVALIDARG);
    // Calls the manager directly, since Load always supplies a valid address for the module.
    EXPECT_EQ(manager->load_library(CComBSTR(L"x"), nullptr), E_POINTER);
}

TEST_F(LibraryManagerTest, AddedSearchFoldersBelongToTheirInstance)
{
    // A copy of the procedure library under a name of its own, never loaded before.
    nyxtest::TempDir dir;
    // The unique name matters because a library already loaded in the process can be found by its
    // file name even when no search folder holds it.
    const std::wstring name = L"copy_" + CStringHelper::CreateUUIDString();
    const std::wstring file = dir.wwrite("lib" + WideToUtf8(name) + ".so", nyxtest::ReadFile(nyxtest::PluginPath(kPlugin)));
    // With no host folders left, only a folder added to the manager can supply the file.
    CHostSettings::SetPluginPaths({});

    CComPtr<IQvLibraryManager> manager = Manager();
    CComPtr<IQvLibraryManager> other = Manager();
    HMODULE module = nullptr;
    // Fails first to show that the added folder makes the difference, and that an earlier failure
    // does not stick to the name.
    EXPECT_EQ(Load(manager, name, module), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    // The trailing slash is deliberate: the path found below must still equal the one the file was
    // written to.
    EXPECT_EQ(manager->add_searchPath(CComBSTR(dir.wpath() + L"/")), S_OK);
    EXPECT_EQ(manager->add_searchPath(CComBSTR(L"")), E_INVALIDARG);

    CComBSTR path;
    EXPECT_EQ(manager->get_libraryPath(CComBSTR(name), &path), S_OK);
    EXPECT_EQ(path.ToWString(), file);
    CComBSTR none;
    // Asks the second manager before the library is loaded, and only for the path, so the result
    // depends on its search folders alone.
    EXPECT_EQ(other->get_libraryPath(CComBSTR(name), &none), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));

    ASSERT_EQ(Load(manager, name, module), S_OK);
    EXPECT_NE(GetProcAddress(module, "EchoValue"), nullptr);
}

TEST_F(LibraryManagerTest, HostFoldersComeBeforeTheManagersOwnAndEachInTheirOrder)
{
    // The same file name in four folders: two of the host's, then two added to the manager.
    nyxtest::TempDir host1, host2, own1, own2;
    const std::string file = "libordered_" + WideToUtf8(CStringHelper::CreateUUIDString()) + ".so";
    // Strips "lib" and ".so", three characters each. For "libordered_X.so", 15 characters long,
    // this keeps 9 from position 3: "ordered_X".
    const std::wstring name = Utf8ToWide(file.substr(3, file.size() - 6));
    // Plain text is enough as content, because this test asks only for paths and never loads the
    // file.
    for (nyxtest::TempDir* dir : {&host1, &host2, &own1, &own2}) dir->write(file, "not loaded");
    CHostSettings::SetPluginPaths({host1.wpath(), host2.wpath()});
    CComPtr<IQvLibraryManager> manager = Manager();
    ASSERT_EQ(manager->add_searchPath(CComBSTR(own1.wpath())), S_OK);
    ASSERT_EQ(manager->add_searchPath(CComBSTR(own2.wpath())), S_OK);

    // Each folder is tried in turn: remove the file where it was found, and the next one wins.
    for (nyxtest::TempDir* expected : {&host1, &host2, &own1, &own2}) {
        CComBSTR path;
        ASSERT_EQ(manager->get_libraryPath(CComBSTR(name), &path), S_OK);
        EXPECT_EQ(path.ToWString(), expected->wfile(file));
        std::remove(expected->file(file).c_str());
    }
    CComBSTR none;
    EXPECT_EQ(manager->get_libraryPath(CComBSTR(name), &none), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

TEST_F(LibraryManagerTest, LibraryLoadedElsewhereIsFoundByItsFileName)
{
    CComPtr<IQvLibraryManager> manager = Manager();
    HMODULE first = nullptr;
    // Loads by full path, so this step needs no search folder. Nothing here frees the module,
    // which keeps it in the process for the second load.
    ASSERT_EQ(Load(manager, Utf8ToWide(nyxtest::PluginPath(kPlugin)), first), S_OK);
    // No search folder holds it any more; the process does.
    CHostSettings::SetPluginPaths({});
    HMODULE again = nullptr;
    ASSERT_EQ(Load(manager, L"libhost_test_procedures.so", again), S_OK);
    EXPECT_EQ(GetProcAddress(again, "EchoValue"), GetProcAddress(first, "EchoValue"));
}

TEST_F(LibraryManagerTest, ANameKeepsItsLibraryWhileThatLibraryIsLoaded)
{
    // Two different libraries under one new name: the procedure library in a later folder,
    // and, once the name has resolved, the SDK test library in a folder searched first.
    nyxtest::TempDir later;
    nyxtest::TempDir earlier;
    const std::wstring name = L"resolved_" + CStringHelper::CreateUUIDString();
    const std::string file = "lib" + WideToUtf8(name) + ".so";
    later.write(file, nyxtest::ReadFile(nyxtest::PluginPath(kPlugin)));
    // The first folder is still empty at this point, so the search falls through to the second
    // one.
    CHostSettings::SetPluginPaths({earlier.wpath(), later.wpath()});

    HMODULE first = nullptr;
    // Each Manager() call creates a new instance that is released at the end of its statement. The
    // name must therefore stay bound beyond the life of the manager that resolved it.
    ASSERT_EQ(Load(Manager(), name, first), S_OK);
    ASSERT_NE(GetProcAddress(first, "EchoValue"), nullptr);

    // Same file name but a different library, now in the folder searched first. A load that simply
    // repeated the search would return another module.
    earlier.write(file, nyxtest::ReadFile(nyxtest::PluginPath("host_test_sdk_current")));
    HMODULE again = nullptr;
    ASSERT_EQ(Load(Manager(), name, again), S_OK);
    EXPECT_EQ(again, first);
    // The search itself, which does not load, finds the new file.
    CComBSTR path;
    EXPECT_EQ(Manager()->get_libraryPath(CComBSTR(name), &path), S_OK);
    EXPECT_EQ(path.ToWString(), earlier.wfile(file));
}

TEST_F(LibraryManagerTest, ExecutorRunsTheJsonProcedure)
{
    CProcedureExecutor executor;
    auto input = std::make_shared<CJsonObject>();
    // The non-ASCII letter shows that text passes through the procedure and back unchanged.
    input->SetStringValue(L"value", L"w\u00e4rt");
    auto output = std::make_shared<CJsonObject>();
    auto body = Body(Utf8ToWide(kPlugin), L"EchoValue");
    EXPECT_EQ(executor.Execute(body, input, output), S_OK);
    EXPECT_EQ(output->GetPropertyStringValue(L"echo").second, L"w\u00e4rt");
    // The procedure reports through the input object whether it was given an output. The pair
    // compared holds a success flag first and the value second.
    EXPECT_EQ(input->GetPropertyBoolValue(L"sawOutput"), std::make_pair(true, true));

    // No output wanted: the procedure receives null.
    std::shared_ptr<CJsonObject> none;
    EXPECT_EQ(executor.Execute(body, input, none), S_OK);
    // The input is reused, so the flag still held true from the first run. Reading false proves
    // that the procedure ran again and overwrote it.
    EXPECT_EQ(input->GetPropertyBoolValue(L"sawOutput"), std::make_pair(true, false));
}

TEST_F(LibraryManagerTest, ExecutorResults)
{
    // Each row names a library, a procedure and the result Execute must return. A positive result
    // is folded into S_OK, a failure code comes back unchanged, and a missing function is told
    // apart from a missing library.
    const struct {
        const char* name;
        std::wstring library;
        std::wstring procedure;
        HRESULT expected;
    } cases[] = {
        {"positive result", Utf8ToWide(kPlugin), L"ReturnPositive", S_OK},
        {"failure passes on", Utf8ToWide(kPlugin), L"FailWithCode", NYX_E_COMMAND_NOT_FOUND},
        {"missing function", Utf8ToWide(kPlugin), L"NoSuchProcedure", NYX_E_PROC_NOT_FOUND},
        {"empty function name", Utf8ToWide(kPlugin), L"", NYX_E_PROC_NOT_FOUND},
        {"missing library", L"no_such_library_nyx", L"EchoValue", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
    };
    CProcedureExecutor executor;
    for (const auto& c : cases) {
        auto input = std::make_shared<CJsonObject>();
        auto output = std::make_shared<CJsonObject>();
        auto body = Body(c.library, c.procedure);
        EXPECT_EQ(executor.Execute(body, input, output), c.expected) << c.name;
    }

    auto input = std::make_shared<CJsonObject>();
    auto output = std::make_shared<CJsonObject>();
    std::shared_ptr<CProcedureBody> noBody;
    std::shared_ptr<CJsonObject> noInput;
    auto body = Body(Utf8ToWide(kPlugin), L"EchoValue");
    // A null body or a null input is refused, unlike a null output, which the test above shows to
    // be allowed.
    EXPECT_EQ(executor.Execute(noBody, input, output), E_INVALIDARG);
    EXPECT_EQ(executor.Execute(body, noInput, output), E_INVALIDARG);

    // An exception thrown by the procedure reaches the caller, whose guard handles it.
    auto throwing = Body(Utf8ToWide(kPlugin), L"ThrowError");
    EXPECT_THROW(executor.Execute(throwing, input, output), std::runtime_error);
}
