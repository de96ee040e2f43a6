// Helpers of the executor tests: bodies and JSON objects from text, selections of real host
// elements, class overrides, and the executor with its protected operations opened up. The
// fakes of the host's element and parameter are in tests/support.
//
// Invariant: every helper that creates COM objects needs a thread initialised for COM (the
// fixture holds a ScopedCoInit).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "execution/NYXUIProcedureExecutor.h"
#include "host/HostInterfaces.h"
#include "host/JsonObject.h"
#include "host/ProcedureBody.h"
#include "module/ModuleEntry.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/Variant.h"
#include "tests/support/FakeElement.h"
#include "tests/support/FakeParameter.h"
#include "tests/support/TestSupport.h"

namespace nyxtest {

// The executor with the protected operations callable from tests.
class TestExecutor : public CNYXUIProcedureExecutor {
public:
    using CNYXUIProcedureExecutor::BatchExecuteDll;
    using CNYXUIProcedureExecutor::ExecuteDll;
    using CNYXUIProcedureExecutor::ParseParameter;
    using CNYXUIProcedureExecutor::RemoveParameter;
};

// A procedure body parsed from JSON text (UTF-8).
std::unique_ptr<CProcedureBody> MakeBody(const std::string& json);
// A native body of the test procedure library.
std::unique_ptr<CProcedureBody> NativeBody(const std::string& procedure, const std::string& extraMembers = "");
// A JSON object parsed from JSON text (UTF-8).
std::shared_ptr<CJsonObject> MakeJson(const std::string& json);
// The compact JSON text of `object`'s member `name`, or "" when it has none.
std::wstring MemberText(const CJsonObject& object, const std::string& name);
// The member names of `object` in order.
std::vector<std::wstring> Keys(const CJsonObject& object);
// A line formatted with the C library's wide printf (%ls for texts).
std::wstring Line(const wchar_t* format, ...);

// A real host UI element, named, with `data` (may be null) as its related data.
CComPtr<IQvNYXUIElement> MakeElement(const std::wstring& name, std::shared_ptr<CJsonObject> data);
// A real host command parameter whose selected elements are `elements`.
CComPtr<IQvCmdParameter> MakeParameter(const std::vector<CComPtr<IQvNYXUIElement>>& elements);
// The parameter's execution result and result text.
LONG ExecutionResult(IQvCmdParameter* parameter);
std::wstring ResultText(IQvCmdParameter* parameter);

// Selected elements made from related-data texts (null: an element without related data).
struct Selection {
    std::vector<std::shared_ptr<CJsonObject>> data;
    std::vector<CComPtr<IQvNYXUIElement>> elements;
    CComPtr<IQvCmdParameter> parameter;
};
Selection MakeSelection(const std::vector<const char*>& relatedData);

// Replaces the class `clsid` with `create` for the scope and registers the host's classes
// again afterwards.
class ScopedClassOverride {
public:
    ScopedClassOverride(REFCLSID clsid, ClassCreateFn create);
    ~ScopedClassOverride();
    ScopedClassOverride(const ScopedClassOverride&) = delete;
    ScopedClassOverride& operator=(const ScopedClassOverride&) = delete;
};

// A class creation that always fails with E_OUTOFMEMORY.
HRESULT FailingCreate(IUnknown* outer, REFIID riid, void** object);

// COM on the thread, the test plugin folder on the library manager's search path, and the
// module log's lines.
class ExecutionTest : public ::testing::Test {
protected:
    ExecutionTest();

    nyxtest::ScopedCoInit m_com;
    nyxtest::ScopedEnv m_pluginPath;
    nyxtest::LogCapture m_log;
};

}  // namespace nyxtest
