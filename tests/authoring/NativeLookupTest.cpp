// Lint and a run agree on every native procedure name: with a real library that exports
// functions whose names are around the longest one a run looks up, lint reports exactly the
// procedures that a run of the same configuration cannot call, and why.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "authoring/RuleLinter.h"
#include "host/NativeProcedureLookup.h"
#include "platform/ComPtr.h"
#include "platform/TextConvert.h"
#include "tests/authoring/AuthoringTestSupport.h"

namespace {

using ::testing::HasSubstr;

class NativeLookup : public AuthoringTest {};

TEST_F(NativeLookup, LintReportsWhatARunDoes)
{
    const std::string x250(250, 'x');
    struct Case {
        std::string function;
        const char* finding;  // the lint code for the procedure, or null for none
        HRESULT run;
        LONG mark;            // what the called function marks (0: not called)
    };
    const Case cases[] = {
        {x250 + "Name0258", nullptr, S_OK, 258},
        {x250 + "Name00259", "procedure-name-too-long", NYX_E_PROC_NOT_FOUND, 0},
        {x250 + std::string(50, 'x'), "procedure-name-too-long", NYX_E_PROC_NOT_FOUND, 0},
        {x250 + "Name0257", "function-not-exported", NYX_E_PROC_NOT_FOUND, 0},
        {std::string(300, 'y'), "procedure-name-too-long", NYX_E_PROC_NOT_FOUND, 0},
    };
    const std::string library = nyxtest::PluginPath("nyx_authoring_long_names");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function.size());
        UseFolder(std::to_string(&c - cases));
        const std::wstring commands =
            Write("cmd.json", R"({"Commands": {"Run": {"Procedures": [{"BodyType": "C++DLL", "BodyName": ")" + library +
                                  R"(", "ProcedureName": ")" + c.function + R"("}]}}})");
        const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({commands});

        const std::vector<CLintFinding> findings = CRuleLinter::Lint(*engine, {commands});
        if (!c.finding) {
            EXPECT_TRUE(findings.empty());
        } else {
            ASSERT_EQ(findings.size(), 1u);
            EXPECT_EQ(findings[0].code, c.finding);
            EXPECT_EQ(findings[0].pointer, "/Commands/Run/Procedures/0/ProcedureName");
            EXPECT_THAT(WideToUtf8(findings[0].message), HasSubstr("0x83040715"));
            if (c.function.size() > kMaxNativeProcedureNameBytes) {
                EXPECT_THAT(WideToUtf8(findings[0].message), HasSubstr("longer than 258 bytes"));
            }
        }

        CComPtr<IQvCmdParameter> parameter;
        ASSERT_EQ(parameter.CoCreateInstance(CLSID_QvCmdParameter), S_OK);
        EXPECT_EQ(engine->RunCommand(CString(L"Run"), nullptr, parameter), c.run);
        LONG mark = -1;
        ASSERT_EQ(parameter->get_executionResult(&mark), S_OK);
        EXPECT_EQ(mark, c.mark);
    }
}

}  // namespace
