// The one-line reason: its text for each kind of deciding item, element and block, and the
// reason of a check against the answer of CheckEnable.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "config/NYXUICommands.h"
#include "engine/NYXUICommandEngine.h"
#include "host/NYXException.h"
#include "platform/TextConvert.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using ElementList = std::list<CAdapt<CComPtr<IQvNYXUIElement>>>;

constexpr const char* kData = R"({"Shape": {"Type": "Line", "Locked": "true", "Z": "10", "Width": 3}, "Flat": "x"})";

std::string Attr(const std::string& property, const std::string& op, const std::string& value,
                 const std::string& extra = std::string(), const std::string& cls = "Shape")
{
    return R"({"ConditionType": "attributevalue", "Class": ")" + cls + R"(", "Property": ")" + property +
           R"(", "Operator": ")" + op + R"(", "Value": ")" + value + "\"" + (extra.empty() ? "" : ", " + extra) + "}";
}

class ReasonTest : public EngineTest {
protected:
    // A new engine on "rules.json": command "Cmd" naming block "B" (`block`), and `more`.
    void Load(const std::string& block, const std::string& more = std::string())
    {
        m_engine = std::make_unique<CNYXUICommandEngine>();
        const std::string json = R"({"Commands": {"Cmd": {"Enable": "B"}, "Free": {}}, "Enable": {"B": )" + block +
                                 R"(, "Inner": {"Relation": "and", "EnableItems": [)" + Attr("Locked", "=", "false") +
                                 R"(]}, "Broken": {"Relation": "and"})" + (more.empty() ? "" : ", " + more) + "}}";
        m_path = WriteFile("rules.json", json);
        ASSERT_EQ(m_engine->AddCommandFile(CString(m_path)), S_OK);
    }

    // The reason of Cmd for `elements`, after checking that its answer is CheckEnable's.
    CEnableReason Reason(const std::vector<CComPtr<IQvNYXUIElement>>& elements, CComPtr<IQvNYXUIElement> parent = nullptr,
                         const wchar_t* name = L"Cmd")
    {
        ElementList list;
        for (const CComPtr<IQvNYXUIElement>& element : elements) list.push_back(element);
        int plain = -7;
        bool raised = false;
        try {
            m_engine->CheckEnable(name, parent, list, plain);
        } catch (const CNYXException&) {
            raised = true;
        }
        int result = -7;
        CEnableReason reason;
        EXPECT_EQ(m_engine->CheckEnable(name, parent, list, result, reason), S_OK);
        EXPECT_EQ(result, plain);
        EXPECT_EQ(reason.cause == CEnableReason::CauseRaised, raised);
        return reason;
    }

    std::unique_ptr<CNYXUICommandEngine> m_engine;
    std::wstring m_path;
};

std::string Block(const std::string& relation, const std::vector<std::string>& items)
{
    std::string json = R"({"Relation": ")" + relation + R"(", "EnableItems": [)";
    for (size_t i = 0; i < items.size(); ++i) json += (i ? ", " : "") + items[i];
    return json + "]}";
}

}  // namespace

TEST_F(ReasonTest, TextNamesTheDecidingElementItemValuesAndBlock)
{
    const std::string multi = R"({"ConditionType": "multiselect"})";
    struct Case {
        const char* name;
        std::string block;
        const char* text;
        const char* more = "";
    };
    const Case cases[] = {
        {"equal", Block("and", {multi, Attr("Locked", "=", "false")}),
         R"(disabled: element 1 (Shape) "Locked" is "true", needs "false" [B, rules.json])"},
        {"not equal", Block("and", {Attr("Type", "!=", "Line")}),
         R"(disabled: element 1 (Shape) "Type" is "Line", needs not "Line" [B, rules.json])"},
        {"reversed equal", Block("and", {Attr("Locked", "=", "true", R"("Reverse": true)")}),
         R"(disabled: element 1 (Shape) "Locked" is "true", needs not "true" [B, rules.json])"},
        {"order", Block("and", {Attr("Z", ">", "9")}),
         R"(disabled: element 1 (Shape) "Z" is "10", needs > "9" [B, rules.json])"},
        {"order reversed", Block("and", {Attr("Z", "<=", "2", R"("Reverse": true)")}),
         R"(disabled: element 1 (Shape) "Z" is "10", needs > "2" [B, rules.json])"},
        {"missing class, default", Block("and", {Attr("Locked", "=", "x", R"("DefaultResult": false)", "Layer")}),
         R"(disabled: element 1 has no "Layer" (default false) [B, rules.json])"},
        {"class no object, default reversed",
         Block("and", {Attr("P", "=", "x", R"("DefaultResult": true, "Reverse": true)", "Flat")}),
         R"(disabled: element 1 "Flat" is no object (default true, reversed) [B, rules.json])"},
        {"missing property", Block("and", {Attr("Colour", "=", "red", R"("DefaultResult": false)")}),
         R"(disabled: element 1 (Shape) has no "Colour" (default false) [B, rules.json])"},
        {"property no text", Block("and", {Attr("Width", "=", "3", R"("DefaultResult": false)")}),
         R"(disabled: element 1 (Shape) "Width" is no text (default false) [B, rules.json])"},
        {"nested block", Block("and", {multi, R"({"ConditionType": "enable", "Class": "Inner"})"}),
         R"(disabled: element 1 (Shape) "Locked" is "true", needs "false" [Inner, rules.json])"},
        {"reversed multiselect", Block("and", {R"({"ConditionType": "multiselect", "Reverse": true})"}),
         R"(disabled: element 1 item 1 "multiselect", reversed [B, rules.json])"},
        {"item without a condition", Block("and", {R"({"ConditionType": "other"})"}),
         R"(disabled: element 1 item 1 has no condition of its own and repeats the item before it [B, rules.json])"},
        {"unregistered nested block", Block("and", {R"({"ConditionType": "enable", "Class": "Nope"})"}),
         R"(disabled: element 1 item 1 names the unregistered block "Nope" and repeats the item before it [B, rules.json])"},
        {"unknown operator", Block("and", {Attr("Type", "~", "Line")}),
         R"(disabled: element 1 (Shape) "Type" is "Line", operator "~" is none of the six [B, rules.json])"},
        {"or: no item holds", Block("or", {Attr("Type", "=", "Arc"), Attr("Type", "=", "Circle")}),
         R"(disabled: element 1: no item holds; the last, (Shape) "Type" is "Line", needs "Circle" [B, rules.json])"},
        {"or: no item counts", Block("or", {Attr("Type", "=", "Arc", "", "Layer")}),
         R"(disabled: element 1: no item counts [B, rules.json])"},
        {"passes", Block("and", {Attr("Type", "=", "Line")}), R"(enabled: every selected element passes [B, rules.json])"},
        {"empty items", Block("and", {}), R"(undecided: the block's "EnableItems" is empty [B, rules.json])"},
        {"raised below", Block("and", {R"({"ConditionType": "enable", "Class": "Broken"})"}),
         R"(undecided: json member [EnableItems] not exist! (0x85040001) [Broken, rules.json])"},
        {"cycle", Block("and", {R"({"ConditionType": "enable", "Class": "B"})"}),
         R"(undecided: the evaluation failed (0x83250003) [B, rules.json])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.block, c.more);
        EXPECT_EQ(WideToUtf8(Reason({MakeElement(kData)}).Text()), c.text);
    }
}

TEST_F(ReasonTest, TheDecidingElementTheParentAndCommandsWithoutABlock)
{
    Load(Block("and", {Attr("Locked", "=", "false"), Attr("Locked", "=", "no", R"("UseParentObject": true)", "Layer")}));
    const CComPtr<IQvNYXUIElement> unlocked = MakeElement(R"({"Shape": {"Locked": "false"}})");
    EXPECT_EQ(Reason({unlocked, unlocked, MakeElement(kData)}).Text(),
              LR"(disabled: element 3 (Shape) "Locked" is "true", needs "false" [B, rules.json])");
    const CEnableReason parent = Reason({unlocked}, MakeElement(R"({"Layer": {"Locked": "yes"}})"));
    EXPECT_TRUE(parent.fromParent);
    EXPECT_EQ(parent.Text(), LR"(disabled: element 1 (parent's Layer) "Locked" is "yes", needs "no" [B, rules.json])");

    Load(Block("or", {Attr("Locked", "=", "false")}));
    EXPECT_EQ(Reason({MakeElement(nullptr)}).Text(), LR"(disabled: element 1 has no related data [B, rules.json])");
    EXPECT_EQ(Reason({CComPtr<IQvNYXUIElement>()}).Text(), LR"(disabled: element 1 is null [B, rules.json])");
    EXPECT_EQ(Reason({}).Text(), LR"(enabled: every selected element passes [B, rules.json])");
    EXPECT_EQ(Reason({}, nullptr, L"Free").Text(), L"enabled: the command names no registered enable block");
    EXPECT_EQ(Reason({}, nullptr, L"").Text(), L"undecided: the command name is empty");
}

TEST_F(ReasonTest, TheDecidingElementIsExplainedAfterOthersTookOtherWaysThroughTheSameBlocks)
{
    // Each element leaves its own way through B and "Two": the reason is that of the element
    // that decided, not of one evaluated before it.
    const std::string two = R"("Two": )" + Block("or", {Attr("Type", "=", "Arc"), Attr("Locked", "=", "false")});
    const std::string nested = R"({"ConditionType": "enable", "Class": "Two"})";
    const CComPtr<IQvNYXUIElement> arc = MakeElement(R"({"Shape": {"Type": "Arc", "Locked": "true"}})");
    const CComPtr<IQvNYXUIElement> unlocked = MakeElement(R"({"Shape": {"Type": "Line", "Locked": "false"}})");
    const CComPtr<IQvNYXUIElement> locked = MakeElement(R"({"Shape": {"Type": "Line", "Locked": "true"}})");
    struct Case {
        const char* name;
        const char* relation;  // of B
        std::vector<CComPtr<IQvNYXUIElement>> elements;
        const char* text;
    };
    const Case cases[] = {
        {"no item holds in the nested block", "and", {arc, unlocked, locked, arc},
         R"(disabled: element 3: no item holds; the last, (Shape) "Locked" is "true", needs "false" [Two, rules.json])"},
        {"no related data", "or", {arc, unlocked, MakeElement(nullptr)},
         "disabled: element 3 has no related data [B, rules.json]"},
        {"null element", "or", {unlocked, arc, CComPtr<IQvNYXUIElement>()}, "disabled: element 3 is null [B, rules.json]"},
        {"every element passes", "and", {arc, unlocked, MakeElement(nullptr)},
         "enabled: every selected element passes [B, rules.json]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Block(c.relation, {nested}), two);
        EXPECT_EQ(WideToUtf8(Reason(c.elements).Text()), c.text);
    }
}

TEST_F(ReasonTest, TheFileIsNormalisedAndThePathToTheDecidingBlockKept)
{
    m_engine = std::make_unique<CNYXUICommandEngine>();
    WriteFile("cfg/rules.json", R"({"Commands": {"Cmd": {"Enable": "B"}}, "Enable": {
        "B": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "Mid", "Reverse": true}]},
        "Mid": {"Relation": "or", "EnableItems": [{"ConditionType": "multiselect"}]}}})");
    WriteFile("other/keep.txt", "");
    const std::wstring winding = Utf8ToWide(m_root.file("other/../cfg/./rules.json"));
    ASSERT_EQ(m_engine->AddCommandFile(CString(winding)), S_OK);
    const CEnableReason reason = Reason({MakeElement(kData)});
    EXPECT_EQ(reason.file, std::filesystem::path(winding).lexically_normal().wstring());
    EXPECT_EQ(reason.file.find(L".."), std::wstring::npos);
    EXPECT_EQ(reason.block, L"Mid");
    EXPECT_EQ(reason.via, std::vector<std::wstring>{L"B"});
    EXPECT_EQ(reason.reversedNesting, 1u);
    EXPECT_EQ(reason.Text(), L"disabled: element 1 item 1 \"multiselect\" [Mid, rules.json]");
}

TEST_F(ReasonTest, OnlyDotStepsAndEmptyStepsOfTheFileAreFolded)
{
    const std::string rules = R"({"Commands": {"Cmd": {"Enable": "B"}}, "Enable": {
        "B": {"Relation": "and", "EnableItems": [{"ConditionType": "multiselect", "Reverse": true}]}}})";
    // Folders whose names start with dots are steps like any other.
    WriteFile("cfg/rules.json", rules);
    WriteFile("cfg/.hidden/rules.json", rules);
    WriteFile("cfg/..twice/rules.json", rules);
    WriteFile("cfg/a.b/rules.json", rules);
    const char* spellings[] = {"cfg/rules.json",           "cfg//rules.json",         "cfg/./rules.json",
                               "cfg/.hidden/../rules.json", "cfg/.hidden/rules.json",  "cfg/..twice/rules.json",
                               "cfg/a.b/rules.json",        "cfg/a.b/./../rules.json", "cfg/.//./rules.json"};
    for (const char* spelling : spellings) {
        SCOPED_TRACE(spelling);
        m_engine = std::make_unique<CNYXUICommandEngine>();
        const std::wstring path = Utf8ToWide(m_root.file(spelling));
        ASSERT_EQ(m_engine->AddCommandFile(CString(path)), S_OK);
        const CEnableReason reason = Reason({MakeElement(kData)});
        EXPECT_EQ(reason.file, std::filesystem::path(path).lexically_normal().wstring());
    }
}

// A reason's file is the registry's source file of the block: found by the block's tag text,
// which is read as wide text and compared whole, whatever letters the tag holds.
TEST(SourceFileTest, TheTagIsComparedWholeAsWideText)
{
    nyxtest::TempDir root;
    const std::string rules = R"({"Enable": {"B": {"Relation": "and", "EnableItems": [{"ConditionType": "multiselect"}]}}})";
    struct Case {
        const wchar_t* tag;
        const wchar_t* other;  // a tag merged first for another file, close to `tag`
    };
    const Case cases[] = {
        {L"abc", L"ab"},                        // ASCII, a prefix of the other
        {L"ab", L"abc"},                        // ASCII, the other a prefix of it
        {L"\u00e9tiquette-\u4e2d", L"\u00e9tiquette-\u4e2e"},  // beyond ASCII, one letter apart
        {L"tag-\U0001F600", L"tag-\U0001F601"},  // beyond the basic plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.tag));
        CNYXUICommands registry;
        const std::wstring otherPath = root.wwrite("a/other.json", R"({"Enable": {"Other": {"EnableItems": []}}})");
        const std::wstring path = root.wwrite("b/rules.json", rules);
        ASSERT_EQ(registry.LoadEnableBlock(CString(otherPath), c.other), S_OK);
        ASSERT_EQ(registry.LoadEnableBlock(CString(path), c.tag), S_OK);
        EXPECT_EQ(registry.GetSourceFile(*registry.FindEnableBlock("B")), path);
        EXPECT_EQ(registry.GetSourceFile(*registry.FindEnableBlock("Other")), otherPath);
        // Once the tag's file is removed, no recorded file carries it.
        ASSERT_EQ(registry.RemoveCommandFile(CString(otherPath)), S_OK);
        EXPECT_EQ(registry.GetSourceFile(*registry.FindEnableBlock("B")), path);
    }
}
