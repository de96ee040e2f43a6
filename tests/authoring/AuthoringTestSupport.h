// The fixture of the authoring tests: a temporary configuration root laid out as a host's
// (application configuration path "app/bin/", its enable-block folder "UICfg/EnableBlock",
// the system one "sys/UICfg/EnableBlock"), COM initialised on the test's thread, and an
// engine made from it the way a host makes one.
//
// Invariant: every test starts and ends with the host settings reset, so discovery never
// reads anything outside the test's own folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/NYXUICommandEngine.h"
#include "tests/support/TestSupport.h"

class AuthoringTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lays the configuration out afresh in the folder `base` below the temporary folder, and
    // points the host settings at it; the helpers below then work in that folder.
    void UseFolder(const std::string& base);
    // The full path of `relative` below the current folder.
    std::string Path(const std::string& relative) const { return m_root.file(m_base + relative); }

    // Writes `text` to `relative` below the current folder, with "@PLUGIN@" replaced by the path of the
    // test plugin of native procedures; returns the full path.
    std::wstring Write(const std::string& relative, const std::string& text) const;
    // A new engine (discovery runs now) to which the command files are added in order.
    std::unique_ptr<CNYXUICommandEngine> MakeEngine(const std::vector<std::wstring>& commandFiles) const;

    nyxtest::TempDir m_root;
    std::string m_base;

private:
    nyxtest::ScopedCoInit m_coInit;
};
