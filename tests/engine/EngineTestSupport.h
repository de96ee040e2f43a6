// The fixture of the engine tests: a temporary configuration root whose enable-block folders
// exist and are empty, COM initialised on the test's thread, and helpers that make the host's
// UI elements and command parameters and write command files.
//
// Invariant: every test starts and ends with the host settings reset, so no test sees another
// test's configuration paths, whatever the order in which they run.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/HostInterfaces.h"
#include "platform/ComPtr.h"
#include "tests/support/TestSupport.h"

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The application enable-block folder of a non-family application, and the system one.
    std::string AppBlockFolder() const { return m_root.file("UICfg/EnableBlock"); }
    std::string SystemBlockFolder() const { return m_root.file("sys/UICfg/EnableBlock"); }
    // The application configuration path handed to the host (ends with a separator).
    std::string AppConfigPath() const { return m_root.file("app/bin/"); }
    // Writes `json` to `relative` below the root; returns the full path.
    std::wstring WriteFile(const std::string& relative, const std::string& json) const;

    nyxtest::TempDir m_root;

private:
    nyxtest::ScopedCoInit m_coInit;
};

// One procedure body object (JSON text) calling `procedure` of the engine test plugin, with
// "Tag" `tag` and, when `parameterJson` is not empty, that "Parameter" object.
std::string ProcedureJson(const std::string& tag, const std::string& procedure,
                          const std::string& parameterJson = std::string());
// A host UI element named `name` (may be empty); with related data parsed from `dataJson`
// unless it is null.
CComPtr<IQvNYXUIElement> MakeElement(const char* dataJson, const std::wstring& name = std::wstring());
// A host command parameter whose selected elements are `selected` (through an object list).
CComPtr<IQvCmdParameter> MakeParameter(const std::vector<CComPtr<IQvNYXUIElement>>& selected = {});
// The parameter's result text.
std::wstring ResultText(IQvCmdParameter* parameter);
