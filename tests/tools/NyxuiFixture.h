// NyxuiTest: the fixture of the nyxui tests: a temporary folder laid out as a host's
// configuration (application and system configuration paths, their enable-block folders)
// and helpers that run nyxui on it and read its JSON output.
//
// Invariant: every run names both configuration paths, so discovery never reads anything
// outside the test's own folder.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "tests/support/TestSupport.h"
#include "tests/tools/NyxuiProcess.h"

class NyxuiTest : public ::testing::Test {
protected:
    // The application configuration path, with a trailing separator so that the folder
    // text of a non-family application ("../../UICfg/EnableBlock") leads to AppBlocks().
    std::string AppConfig() const { return m_dir.file("app/Config/"); }
    std::string SystemConfig() const { return m_dir.file("sys"); }
    // The application enable-block folder of a non-family application.
    std::string AppBlocks() const { return m_dir.file("UICfg/EnableBlock"); }
    std::string SystemBlocks() const { return m_dir.file("sys/UICfg/EnableBlock"); }
    // The folder of the example's native procedure library, NYXDrawProcs.
    static std::string PluginDir() { return std::string(NYX_BINARY_DIR) + "/examples/plugins"; }

    // The global options every run gets: both configuration paths, the application name
    // "Tool" and the plugin folder.
    std::vector<std::string> Host() const;
    // Runs nyxui with Host() and then `args`.
    NyxuiResult Nyxui(const std::vector<std::string>& args, const CNyxuiProcess::Environment& env = {}) const;
    // Writes `content` to `relative` inside the folder; returns the full path.
    std::string Write(const std::string& relative, const std::string& content) const
    {
        return m_dir.write(relative, content);
    }

    void SetUp() override;

    nyxtest::TempDir m_dir;
};

// Whether `out` is exactly one line that holds one JSON value, parsed into `document`.
::testing::AssertionResult ParseJsonLine(const std::string& out, rapidjson::Document& document);
// The text of a string member, or "<missing>" / "<not a string>".
std::string MemberText(const rapidjson::Value& object, const char* name);
