// The raise step with a symbol marker next to the test executable: the JSON member error
// carries a stack trace besides its code and message.
//
// Invariant: this executable holds this one test, because the marker changes every raise
// of the process; the marker is removed when the test ends, however it ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "ConfigTestHelpers.h"
#include "config/NYXUICommandEnableBlock.h"

namespace {

std::string ExecutablePath()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// Creates <executable folder>/<executable base name>.pdb for its scope.
class SymbolMarker {
public:
    SymbolMarker()
    {
        const std::string exe = ExecutablePath();
        const size_t slash = exe.rfind('/');
        std::string base = exe.substr(slash + 1);
        if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
        m_path = exe.substr(0, slash) + "/" + base + ".pdb";
        std::ofstream(m_path) << "marker";
    }
    ~SymbolMarker() { std::remove(m_path.c_str()); }
    SymbolMarker(const SymbolMarker&) = delete;
    SymbolMarker& operator=(const SymbolMarker&) = delete;

private:
    std::string m_path;
};

}  // namespace

TEST(StackInfoRaiseTest, SymbolMarkerAttachesATraceToTheMemberError)
{
    auto block = configtest::FromJson<CNYXUICommandEnableBlock>(L"{\"Relation\": \"and\"}");
    CNYXException caught(0, L"");
    bool raised = false;
    {
        SymbolMarker marker;
        try {
            block->GetEnableItems();
        } catch (const CNYXException& exception) {
            caught = exception;
            raised = true;
        }
    }
    ASSERT_TRUE(raised);
    EXPECT_EQ(caught.GetCode(), NYX_E_JSON_MEMBER_NOT_EXIST);
    EXPECT_EQ(caught.GetMessage(), L"json member [EnableItems] not exist!");
    EXPECT_TRUE(caught.HasStackInfo());
    EXPECT_FALSE(caught.GetStackInfo().empty());
    EXPECT_NE(caught.GetStackInfo().find(L'\n'), std::wstring::npos) << "a trace has one frame per line";

    // Without the marker the next raise carries code and message only.
    try {
        block->GetEnableItems();
        ADD_FAILURE() << "no raise";
    } catch (const CNYXException& exception) {
        EXPECT_FALSE(exception.HasStackInfo());
    }
}
