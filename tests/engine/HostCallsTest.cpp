// The engine's calls for hosts: the commands in declaration order with their custom data, a
// run for a selection in one call, and the UTF-8 entry points, on real command files, the
// engine test plugin and the host's COM objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/NYXUICommands.h"
#include "engine/NYXUICommandEngine.h"
#include "host/ErrorReport.h"
#include "host/SelectedElements.h"
#include "module/ModuleEntry.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FakeElement.h"

namespace {

constexpr HRESULT kProcedureFailure = MakeHResult(0x8004F001u);  // DescribeAndReport's status

// The names of the entries, in their order.
std::vector<std::wstring> NamesOf(const std::vector<CNYXUICommandEngine::CommandEntry>& entries)
{
    std::vector<std::wstring> names;
    for (const CNYXUICommandEngine::CommandEntry& entry : entries) names.push_back(entry.name);
    return names;
}

class DeclarationOrderTest : public EngineTest {
protected:
    // Two command files: the second repeats "Alpha" (its declaration is skipped) and declares
    // a "CustomData" that is no array; names are in no sorted order and differ by case.
    void WriteFiles()
    {
        m_first = WriteFile("first.json", R"({"Commands": {
            "Zeta": {"Enable": "Block.Z", "CustomData": [{"Label": "Last letter"}, {"Icon": "z.png"}]},
            "Alpha": {"CustomData": []},
            "alpha": {"Enable": 5},
            "Mid": {"Enable": "Block.M"}}})");
        m_second = WriteFile("second.json", R"({"Commands": {
            "Beta": {"CustomData": [{"Label": "Second file"}]},
            "Alpha": {"Enable": "Block.Other", "CustomData": [{"Label": "skipped"}]},
            "Omega": {"Enable": "Block.O", "CustomData": "not an array"}}})");
    }

    std::wstring m_first;
    std::wstring m_second;
};

TEST_F(DeclarationOrderTest, FilesInMergeOrderCommandsInMemberOrderWithOwnedCustomData)
{
    WriteFiles();
    std::vector<CNYXUICommandEngine::CommandEntry> entries;
    {
        CNYXUICommandEngine engine;
        ASSERT_EQ(engine.AddCommandFile(CString(m_first)), S_OK);
        ASSERT_EQ(engine.AddCommandFile(CString(m_second)), S_OK);
        entries = engine.GetCommandsInDeclarationOrder();
        // The lookups keep their key order.
        EXPECT_EQ(engine.GetRegistry()->GetCommandNames(),
                  (std::vector<std::wstring>{L"Alpha", L"Beta", L"Mid", L"Omega", L"Zeta", L"alpha"}));
    }
    // The engine and its registry are gone: every entry owns what it holds.
    ASSERT_EQ(NamesOf(entries), (std::vector<std::wstring>{L"Zeta", L"Alpha", L"alpha", L"Mid", L"Beta", L"Omega"}));

    const CNYXUICommandEngine::CommandEntry& zeta = entries[0];
    EXPECT_EQ(zeta.utf8Name, "Zeta");
    EXPECT_EQ(zeta.enableBlock, L"Block.Z");
    EXPECT_EQ(zeta.customDataStatus, S_OK);
    ASSERT_EQ(zeta.customData.size(), 2u);
    EXPECT_EQ(zeta.customData[0]->GetPropertyStringValue(L"Label").second, L"Last letter");
    EXPECT_EQ(zeta.customData[1]->GetPropertyStringValue(L"Icon").second, L"z.png");

    // The first registration of "Alpha" wins: its empty "CustomData" and no "Enable".
    EXPECT_EQ(entries[1].enableBlock, L"");
    EXPECT_TRUE(entries[1].customData.empty());
    EXPECT_EQ(entries[1].customDataStatus, S_OK);
    EXPECT_EQ(entries[2].enableBlock, L"");  // an "Enable" that is no text names nothing
    EXPECT_EQ(entries[4].customData.at(0)->GetPropertyStringValue(L"Label").second, L"Second file");

    // A "CustomData" that is no array costs the command nothing but its custom data.
    const CNYXUICommandEngine::CommandEntry& omega = entries[5];
    EXPECT_EQ(omega.enableBlock, L"Block.O");
    EXPECT_TRUE(omega.customData.empty());
    EXPECT_EQ(omega.customDataStatus, NYX_E_JSON_MEMBER_WRONG_TYPE);
}

TEST_F(DeclarationOrderTest, AnEngineWithoutRegistryListsNothingAndMakesNone)
{
    CNYXUICommandEngine engine;  // the enable-block folders are empty: no registry
    ASSERT_EQ(engine.GetRegistry(), nullptr);
    EXPECT_TRUE(engine.GetCommandsInDeclarationOrder().empty());
    EXPECT_EQ(engine.GetRegistry(), nullptr);
}

TEST_F(DeclarationOrderTest, RemovalTakesTheFilesCommandsOutOfTheOrder)
{
    WriteFiles();
    const std::wstring third = WriteFile("third.json", R"({"Commands": {"Zeta": {}, "First": {}}})");
    CNYXUICommands registry;
    std::wstring tag;
    for (const std::wstring& path : {m_first, m_second, third}) {
        tag.clear();
        ASSERT_EQ(registry.MergeCommandFile(CString(path), tag), S_OK);
    }
    const auto order = [&registry] {
        std::vector<std::string> names;
        registry.ForEachCommandInDeclarationOrder(
            [&names, &registry](std::string_view name, const CNYXUICommandBody& body) {
                EXPECT_EQ(registry.FindCommandBody(name), &body);
                names.emplace_back(name);
            });
        return names;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"Zeta", "Alpha", "alpha", "Mid", "Beta", "Omega", "First"}));

    // Without the first file its "Zeta" is gone; the third file's "Zeta" was a duplicate and
    // stays unregistered, as the lookups say too.
    ASSERT_EQ(registry.RemoveCommandFile(CString(m_first)), S_OK);
    EXPECT_EQ(order(), (std::vector<std::string>{"Beta", "Omega", "First"}));
    EXPECT_EQ(registry.FindCommandBody(std::string_view("Zeta")), nullptr);

    // Merged again, the first file's commands come last.
    tag.clear();
    ASSERT_EQ(registry.MergeCommandFile(CString(m_first), tag), S_OK);
    EXPECT_EQ(order(), (std::vector<std::string>{"Beta", "Omega", "First", "Zeta", "Alpha", "alpha", "Mid"}));
}

class RunInOneCallTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        NyxClearErrorRecords();
        const std::wstring path = WriteFile("run.json", R"({"Commands": {
            "Describe": {"Procedures": [)" + ProcedureJson("d", "DescribeAndReport") + R"(]},
            "Record": {"Procedures": [)" + ProcedureJson("r", "RecordBody") + R"(]},
            "Malformed": {"Procedures": "not an array"},
            "Größe": {"Procedures": [)" + ProcedureJson("g", "RecordBody") + R"(]}}})");
        ASSERT_EQ(m_engine.AddCommandFile(CString(path)), S_OK);
    }
    void TearDown() override
    {
        NyxClearErrorRecords();
        EngineTest::TearDown();
    }

    CNYXUICommandEngine m_engine;
};

TEST_F(RunInOneCallTest, GivesStatusResultsAndOnlyTheRecordsTheRunFiled)
{
    NyxReportError(E_FAIL, L"filed before");
    CUIElementList elements;
    for (const char* json : {R"({"Name": "Ada"})", R"({"Name": "Alan"})"}) {
        CComPtr<IQvNYXUIElement> element;
        ASSERT_EQ(NyxCreateUIElementFromJson(json, element), S_OK);
        elements.emplace_back(element);
    }
    CComPtr<IQvNYXUIElement> parent = MakeElement(nullptr, L"Sheet");

    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8 name" : "wide name");
        const CNYXUICommandEngine::RunResult run =
            utf8 ? m_engine.Run(std::string_view("Describe"), parent, elements) : m_engine.Run(L"Describe", parent, elements);
        EXPECT_EQ(run.status, kProcedureFailure);
        EXPECT_EQ(run.executionResult, 7);
        EXPECT_EQ(run.resultText, L"2 selected, parent Sheet");
        ASSERT_EQ(run.errorRecords.size(), 1u);
        EXPECT_EQ(run.errorRecords[0].code, kProcedureFailure);
        EXPECT_EQ(run.errorRecords[0].parameters, std::vector<std::wstring>{L"cannot describe Ada"});
        // The record filed before stays, alone, where it was.
        const std::vector<NyxErrorRecordInfo> left = NyxGetErrorRecords();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].parameters, std::vector<std::wstring>{L"filed before"});
    }

    // Without a parent the procedures see none, and the element argument is null.
    const CNYXUICommandEngine::RunResult orphan = m_engine.Run(L"Record", nullptr, elements);
    EXPECT_EQ(orphan.status, S_OK);
    EXPECT_EQ(orphan.resultText, L"r;");
    EXPECT_TRUE(orphan.errorRecords.empty());
    // The parent is RunCommand's element argument too.
    EXPECT_EQ(m_engine.Run(L"Record", parent, {}).resultText, L"r@Sheet;");
}

TEST_F(RunInOneCallTest, FailuresAndExceptionsBecomeTheStatus)
{
    struct Case {
        const char* name;
        HRESULT status;
        const wchar_t* logged;  // a text of a level-1 line, or null for none of Run's
    };
    const Case cases[] = {
        {"", S_OK, nullptr},
        {"NoSuchCommand", NYX_E_NO_PROCEDURES, nullptr},
        {"Malformed", NYX_E_JSON_MEMBER_WRONG_TYPE, L"CNYXUICommandEngine::Run command<Malformed> raised CNYXException<0x85040002>"},
        {"Gr\xC3\xB6\xC3\x9F" "e", S_OK, nullptr},
        {"Gr\xF6\xDF" "e", E_INVALIDARG, nullptr},  // Latin-1 bytes: no UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nyxtest::LogCapture log(NYXGetModuleLog());
        const CNYXUICommandEngine::RunResult run = m_engine.Run(std::string_view(c.name), nullptr, {});
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.errorRecords.empty());
        if (c.logged) EXPECT_TRUE(log.contains(c.logged));
        else EXPECT_FALSE(log.contains(L"CNYXUICommandEngine::Run "));
    }
}

TEST_F(RunInOneCallTest, GivesBackEveryReferenceItTook)
{
    nyxtest::CFakeElement parent(L"P");
    nyxtest::CFakeElement first(L"A");
    nyxtest::CFakeElement second(L"B");
    {
        CUIElementList elements;
        elements.emplace_back(&first);
        elements.emplace_back(&second);
        const CNYXUICommandEngine::RunResult run = m_engine.Run(L"Describe", &parent, elements);
        EXPECT_EQ(run.resultText, L"2 selected, parent P");
        EXPECT_EQ(first.References(), 2u);  // the test's and the list's
        EXPECT_EQ(second.References(), 2u);
    }
    EXPECT_EQ(parent.References(), 1u);
    EXPECT_GT(parent.Peak(), 1u);  // the parameter held it during the run
    EXPECT_EQ(first.References(), 1u);
    EXPECT_EQ(second.References(), 1u);
    EXPECT_EQ(parent.OverReleases() + first.OverReleases() + second.OverReleases(), 0);
}

TEST_F(RunInOneCallTest, Utf8EntryPointsAnswerAsTheWideOnes)
{
    const std::wstring blocks = WriteFile("blocks.json", R"({"Commands": {"Named": {"Enable": "Has.Name"}},
        "Enable": {"Has.Name": {"EnableItems": [
            {"ConditionType": "attributevalue", "Class": "Person", "Property": "Name", "Operator": "!=", "Value": ""}]}}})");
    ASSERT_EQ(m_engine.AddCommandFile(WideToUtf8(blocks)), S_OK);
    EXPECT_EQ(m_engine.AddCommandFile(std::string_view("/no/such/file.json")), NYX_E_FILE_NOT_EXIST);
    EXPECT_EQ(m_engine.AddCommandFile(std::string_view("/bad\xFF.json")), E_INVALIDARG);

    CComPtr<IQvNYXUIElement> named = MakeElement(R"({"Person": {"Name": "Ada"}})");
    CComPtr<IQvNYXUIElement> unnamed = MakeElement(R"({"Person": {"Name": ""}})");
    for (IQvNYXUIElement* element : {named.p, unnamed.p}) {
        const CUIElementList elements{element};
        int wide = -1;
        int utf8 = -1;
        int withParent = -1;
        m_engine.CheckEnable(L"Named", elements, wide);
        EXPECT_EQ(m_engine.CheckEnable("Named", elements, utf8), S_OK);
        EXPECT_EQ(m_engine.CheckEnable("Named", nullptr, elements, withParent), S_OK);
        EXPECT_EQ(wide, element == named.p ? 1 : 0);
        EXPECT_EQ(utf8, wide);
        EXPECT_EQ(withParent, wide);
    }
    int untouched = -1;
    EXPECT_EQ(m_engine.CheckEnable("Na\x80med", {}, untouched), E_INVALIDARG);
    EXPECT_EQ(untouched, -1);

    CComPtr<IQvCmdParameter> parameter = MakeParameter();
    EXPECT_EQ(m_engine.RunCommand("Gr\xC3\xB6\xC3\x9F" "e", nullptr, parameter), S_OK);
    EXPECT_EQ(ResultText(parameter), L"g;");
    EXPECT_EQ(m_engine.RunCommand("Gr\xC3\xB6\xC3", nullptr, parameter), E_INVALIDARG);  // cut short
    EXPECT_EQ(ResultText(parameter), L"g;");
}

}  // namespace
