// The one-line reason: its text for each kind of deciding item, element and block, and the
// reason of a check against the answer of CheckEnable.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "config/NYXUICommands.h"
#include "engine/EnableEvaluation.h"
#include "engine/SourceFileCache.h"
#include "engine/NYXUICommandEngine.h"
#include "host/NYXException.h"
#include "platform/TextConvert.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using ElementList = std::list<CAdapt<CComPtr<IQvNYXUIElement>>>;

// The members serve the ways an item can fail: "Width" is a number and so "is no text", and "Flat"
// is a string where an item expects an object. "Z" is text, so it is ordered by characters and
// "10" comes before "9".
constexpr const char* kData = R"({"Shape": {"Type": "Line", "Locked": "true", "Z": "10", "Width": 3}, "Flat": "x"})";

// Builds one "attributevalue" item as JSON text. The arguments are pasted in without escaping, so
// they must not contain quotes or backslashes; `extra` is the exception, being whole members such
// as "Reverse": true that follow "Value" after a comma.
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
        // With a new engine and the same file name each time, a test can call Load once per case,
        // and the texts end in the same "rules.json".
        m_engine = std::make_unique<CNYXUICommandEngine>();
        // "Inner" is false for an element whose "Locked" is "true", as in kData. "Broken" lacks
        // "EnableItems", which the load accepts and the evaluation raises on. `more` must be
        // complete members, since it is put after a comma.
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
        // Both results start from the same -7, which is no enable answer, so a check that writes
        // none leaves them equal.
        int plain = -7;
        bool raised = false;
        try {
            // This overload may let a CNYXException out. The one with a reason must not: it
            // returns S_OK and records the exception as CauseRaised.
            m_engine->CheckEnable(name, parent, list, plain);
        } catch (const CNYXException&) {
            raised = true;
        }
        int result = -7;
        CEnableReason reason;
        EXPECT_EQ(m_engine->CheckEnable(name, parent, list, result, reason), S_OK);
        EXPECT_EQ(result, plain);
        // Holds in both directions: a raised cause without an exception fails as well as an
        // exception without that cause.
        EXPECT_EQ(reason.cause == CEnableReason::CauseRaised, raised);
        return reason;
    }

    std::unique_ptr<CNYXUICommandEngine> m_engine;
    std::wstring m_path;
};

// Joins the items with commas. No items give an empty "EnableItems" array, which is present and so
// differs from the missing one in "Broken".
std::string Block(const std::string& relation, const std::vector<std::string>& items)
{
    std::string json = R"({"Relation": ")" + relation + R"(", "EnableItems": [)";
    for (size_t i = 0; i < items.size(); ++i) json += (i ? ", " : "") + items[i];
    return json + "]}";
}

}  // namespace

TEST_F(ReasonTest, TextNamesTheDecidingElementItemValuesAndBlock)
{
    // Holds for the element of this test, so as a first item it moves the decision to the second,
    // which the text must then name.
    const std::string multi = R"({"ConditionType": "multiselect"})";
    struct Case {
        const char* name;
        std::string block;
        const char* text;
        const char* more = "";
    };
    // Elements and numbered items count from 1 in the text. What an item "needs" has its Reverse
    // worked in: "Z" <= "2" compares "10" with "2" as text and holds, Reverse makes it false, and
    // so the text asks for > "2". An item that repeats the one before it has none before it here
    // and comes out false. When a nested block decides, the brackets name that block, such as
    // "Inner" or "Broken", and not "B".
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
        // Reason has already compared the answer with that of the plain check, so this line is
        // about the wording.
        EXPECT_EQ(WideToUtf8(Reason({MakeElement(kData)}).Text()), c.text);
    }
}

TEST_F(ReasonTest, TheDecidingElementTheParentAndCommandsWithoutABlock)
{
    // Without a parent the second item finds no object and, having no default, does not count.
    // With one, it is read from the parent's "Layer" and not from the element.
    Load(Block("and", {Attr("Locked", "=", "false"), Attr("Locked", "=", "no", R"("UseParentObject": true)", "Layer")}));
    const CComPtr<IQvNYXUIElement> unlocked = MakeElement(R"({"Shape": {"Locked": "false"}})");
    // The first two elements pass and the third decides, so the number in the text is the position
    // in the list, counted from 1.
    EXPECT_EQ(Reason({unlocked, unlocked, MakeElement(kData)}).Text(),
              LR"(disabled: element 3 (Shape) "Locked" is "true", needs "false" [B, rules.json])");
    const CEnableReason parent = Reason({unlocked}, MakeElement(R"({"Layer": {"Locked": "yes"}})"));
    EXPECT_TRUE(parent.fromParent);
    EXPECT_EQ(parent.Text(), LR"(disabled: element 1 (parent's Layer) "Locked" is "yes", needs "no" [B, rules.json])");

    // The relation is "or" here because an element without related data passes a block with "and".
    Load(Block("or", {Attr("Locked", "=", "false")}));
    EXPECT_EQ(Reason({MakeElement(nullptr)}).Text(), LR"(disabled: element 1 has no related data [B, rules.json])");
    EXPECT_EQ(Reason({CComPtr<IQvNYXUIElement>()}).Text(), LR"(disabled: element 1 is null [B, rules.json])");
    // With an empty list there is no element to fail, so the answer is enabled.
    EXPECT_EQ(Reason({}).Text(), LR"(enabled: every selected element passes [B, rules.json])");
    // No block takes part in this check or the next, so their texts end without the bracketed
    // block and file.
    EXPECT_EQ(Reason({}, nullptr, L"Free").Text(), L"enabled: the command names no registered enable block");
    EXPECT_EQ(Reason({}, nullptr, L"").Text(), L"undecided: the command name is empty");
}

TEST_F(ReasonTest, TheDecidingElementIsExplainedAfterOthersTookOtherWaysThroughTheSameBlocks)
{
    // Each element leaves its own way through B and "Two": the reason is that of the element
    // that decided, not of one evaluated before it.
    const std::string two = R"("Two": )" + Block("or", {Attr("Type", "=", "Arc"), Attr("Locked", "=", "false")});
    const std::string nested = R"({"ConditionType": "enable", "Class": "Two"})";
    // `arc` passes "Two" by its first item, `unlocked` by its second, and `locked` by neither.
    const CComPtr<IQvNYXUIElement> arc = MakeElement(R"({"Shape": {"Type": "Arc", "Locked": "true"}})");
    const CComPtr<IQvNYXUIElement> unlocked = MakeElement(R"({"Shape": {"Type": "Line", "Locked": "false"}})");
    const CComPtr<IQvNYXUIElement> locked = MakeElement(R"({"Shape": {"Type": "Line", "Locked": "true"}})");
    struct Case {
        const char* name;
        const char* relation;  // of B
        std::vector<CComPtr<IQvNYXUIElement>> elements;
        const char* text;
    };
    // In the first row element 3 decides, and the passing element after it changes nothing. Rows
    // two and three use "or", under which an element without data, or a null one, is disabled; the
    // last row uses "and", under which the element without data passes.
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
        // `two` goes in as a further member of "Enable", beside "B", whose single item names it.
        Load(Block(c.relation, {nested}), two);
        EXPECT_EQ(WideToUtf8(Reason(c.elements).Text()), c.text);
    }
}

TEST_F(ReasonTest, TheFileIsNormalisedAndThePathToTheDecidingBlockKept)
{
    // Load writes its file directly under "rules.json", so this test sets up its own engine and a
    // file in a folder.
    m_engine = std::make_unique<CNYXUICommandEngine>();
    WriteFile("cfg/rules.json", R"({"Commands": {"Cmd": {"Enable": "B"}}, "Enable": {
        "B": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "Mid", "Reverse": true}]},
        "Mid": {"Relation": "or", "EnableItems": [{"ConditionType": "multiselect"}]}}})");
    // Creates the folder "other", so that the path through "other/.." also opens where each step
    // has to exist.
    WriteFile("other/keep.txt", "");
    const std::wstring winding = Utf8ToWide(m_root.file("other/../cfg/./rules.json"));
    ASSERT_EQ(m_engine->AddCommandFile(CString(winding)), S_OK);
    const CEnableReason reason = Reason({MakeElement(kData)});
    // lexically_normal works on the text alone: "other/../cfg/./rules.json" becomes
    // "cfg/rules.json" below the root.
    EXPECT_EQ(reason.file, std::filesystem::path(winding).lexically_normal().wstring());
    EXPECT_EQ(reason.file.find(L".."), std::wstring::npos);
    // "Mid" holds through its multiselect, and the reversed item of "B" turns that false. The
    // deciding item is the one inside "Mid"; "B" is kept as the way to it.
    EXPECT_EQ(reason.block, L"Mid");
    EXPECT_EQ(reason.via, std::vector<std::wstring>{L"B"});
    // Counts the nested items on the way that carry Reverse, here the one in "B". The text shows
    // "multiselect" without "reversed", because the reversal belongs to that item and not to the
    // deciding one.
    EXPECT_EQ(reason.reversedNesting, 1u);
    EXPECT_EQ(reason.Text(), L"disabled: element 1 item 1 \"multiselect\" [Mid, rules.json]");
}

TEST_F(ReasonTest, OnlyDotStepsAndEmptyStepsOfTheFileAreFolded)
{
    // The reversed multiselect disables the command for kData, so each spelling yields a reason
    // that names a block and its file.
    const std::string rules = R"({"Commands": {"Cmd": {"Enable": "B"}}, "Enable": {
        "B": {"Relation": "and", "EnableItems": [{"ConditionType": "multiselect", "Reverse": true}]}}})";
    // Folders whose names start with dots are steps like any other.
    WriteFile("cfg/rules.json", rules);
    WriteFile("cfg/.hidden/rules.json", rules);
    WriteFile("cfg/..twice/rules.json", rules);
    WriteFile("cfg/a.b/rules.json", rules);
    // Six of the spellings lead to "cfg/rules.json" and three to files in the dotted folders. In
    // "cfg/.hidden/../rules.json" the ".." removes a step, while "cfg/..twice/rules.json" must
    // keep "..twice", which only begins like one.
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
    // Where wide characters have 16 bits, the last pair differs only in its final unit: U+1F600 is
    // D83D DE00 and U+1F601 is D83D DE01, so a comparison that ended one unit early would take the
    // tags for equal.
    const Case cases[] = {
        {L"abc", L"ab"},                        // ASCII, a prefix of the other
        {L"ab", L"abc"},                        // ASCII, the other a prefix of it
        {L"\u00e9tiquette-\u4e2d", L"\u00e9tiquette-\u4e2e"},  // beyond ASCII, one letter apart
        {L"tag-\U0001F600", L"tag-\U0001F601"},  // beyond the basic plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.tag));
        CNYXUICommands registry;
        // The other file lies in "a" and so sorts before "b": if its tag were matched only in
        // part, a search that takes the first recorded path would name it for "B".
        const std::wstring otherPath = root.wwrite("a/other.json", R"({"Enable": {"Other": {"EnableItems": []}}})");
        const std::wstring path = root.wwrite("b/rules.json", rules);
        ASSERT_EQ(registry.LoadEnableBlock(CString(otherPath), c.other), S_OK);
        ASSERT_EQ(registry.LoadEnableBlock(CString(path), c.tag), S_OK);
        EXPECT_EQ(registry.GetSourceFile(*registry.FindEnableBlock("B")), path);
        EXPECT_EQ(registry.GetSourceFile(*registry.FindEnableBlock("Other")), otherPath);
        // Once the tag's file is removed, no recorded file carries it.
        ASSERT_EQ(registry.RemoveCommandFile(CString(otherPath)), S_OK);
        // Removing the other file must not disturb the lookup for "B", whose own path and tag stay
        // recorded.
        EXPECT_EQ(registry.GetSourceFile(*registry.FindEnableBlock("B")), path);
    }
}

namespace {

// Every field of two reasons, and their texts.
void ExpectSameReason(const CEnableReason& reused, const CEnableReason& fresh)
{
    // A field added to CEnableReason needs a line here too; otherwise a value left over from an
    // earlier answer is noticed only if Text() happens to show it.
    EXPECT_EQ(reused.answer, fresh.answer);
    EXPECT_EQ(reused.cause, fresh.cause);
    EXPECT_EQ(reused.status, fresh.status);
    EXPECT_EQ(reused.hasElement, fresh.hasElement);
    EXPECT_EQ(reused.element, fresh.element);
    EXPECT_EQ(reused.block, fresh.block);
    EXPECT_EQ(reused.file, fresh.file);
    EXPECT_EQ(reused.line, fresh.line);
    EXPECT_EQ(reused.via, fresh.via);
    EXPECT_EQ(reused.reversedNesting, fresh.reversedNesting);
    EXPECT_EQ(reused.hasItem, fresh.hasItem);
    EXPECT_EQ(reused.item, fresh.item);
    EXPECT_EQ(reused.condition, fresh.condition);
    EXPECT_EQ(reused.className, fresh.className);
    EXPECT_EQ(reused.property, fresh.property);
    EXPECT_EQ(reused.operatorText, fresh.operatorText);
    EXPECT_EQ(reused.value, fresh.value);
    EXPECT_EQ(reused.reverse, fresh.reverse);
    EXPECT_EQ(reused.fromParent, fresh.fromParent);
    EXPECT_EQ(reused.data, fresh.data);
    EXPECT_EQ(reused.found, fresh.found);
    EXPECT_EQ(reused.usedDefault, fresh.usedDefault);
    EXPECT_EQ(reused.effect, fresh.effect);
    EXPECT_EQ(reused.outcome, fresh.outcome);
    EXPECT_EQ(reused.message, fresh.message);
    EXPECT_EQ(reused.Text(), fresh.Text());
}

// The file that registered `block` in `registry` now, as a reason names it.
std::wstring NormalSource(const CNYXUICommands& registry, const CNYXUICommandEnableBlock& block)
{
    // The registry may hold the path as it was given, dots included, while a reason names the
    // normal form, so the two are brought together here.
    const std::wstring file = registry.GetSourceFile(block);
    return file.empty() ? file : std::filesystem::path(file).lexically_normal().wstring();
}

// Keeps the file path and tag of the command's block as an observed check describes it.
class BlockSourceObserver final : public IEnableObserver {
public:
    void OnCheckBegin(const std::wstring&, const CEnableBlockInfo& block, std::size_t) override
    {
        // Copied into members, so they can be read after the check. Nested blocks are told through
        // OnBlockBegin, which keeps nothing here, so they cannot replace the command's own block.
        filePath = block.filePath;
        fileTag = block.fileTag;
    }
    void OnElementBegin(std::size_t, IQvNYXUIElement*) override {}
    void OnBlockBegin(const CEnableBlockInfo&, unsigned) override {}
    void OnElementData(bool, bool, bool) override {}
    void OnItem(const CEnableItemReport&) override {}
    void OnBlockEnd(const CEnableBlockInfo&, bool, HRESULT) override {}
    void OnElementEnd(std::size_t, bool, HRESULT) override {}
    void OnCheckEnd(bool, int) override {}

    std::wstring filePath;
    std::wstring fileTag;
};

}  // namespace

// A host that keeps one record and asks again and again gets exactly what a new record would
// hold, whether the answer before was longer (more nesting, more texts, an exception's
// message) or shorter than the new one.
TEST_F(ReasonTest, AReusedRecordReadsAsAFreshOne)
{
    m_engine = std::make_unique<CNYXUICommandEngine>();
    // For kData, "Deep" goes through "Outer", "Middle" and "Inner": "Locked" is "true", so "Inner"
    // and "Middle" hold, and the reversed item in "Outer" turns that into disabled. An element
    // whose "Locked" is "false" passes the same chain.
    const std::string json = R"({"Commands": {"Deep": {"Enable": "Outer"}, "Short": {"Enable": "Passes"},
        "Raise": {"Enable": "RaisesBelow"}, "Or": {"Enable": "NoneCounts"}, "Parent": {"Enable": "OfParent"},
        "Free": {}}, "Enable": {
        "Outer": )" + Block("and", {R"({"ConditionType": "multiselect"})",
                                     R"({"ConditionType": "enable", "Class": "Middle", "Reverse": true})"}) + R"(,
        "Middle": )" + Block("or", {R"({"ConditionType": "enable", "Class": "Inner"})"}) + R"(,
        "Inner": )" + Block("and", {Attr("Locked", "=", "true", R"("DefaultResult": false)")}) + R"(,
        "Passes": )" + Block("and", {Attr("Type", "=", "Line")}) + R"(,
        "RaisesBelow": )" + Block("and", {R"({"ConditionType": "enable", "Class": "Broken"})"}) + R"(,
        "Broken": {"Relation": "and"},
        "NoneCounts": )" + Block("or", {Attr("Type", "=", "Arc", "", "Layer")}) + R"(,
        "OfParent": )" + Block("and", {Attr("Locked", "=", "no", R"("UseParentObject": true)", "Layer")}) + "}}";
    ASSERT_EQ(m_engine->AddCommandFile(CString(WriteFile("cfg/../rules.json", json))), S_OK);
    const ElementList one{CComPtr<IQvNYXUIElement>(MakeElement(kData))};
    // The first element passes "Deep" and the second decides, so the two lists give reasons with
    // different element numbers.
    const ElementList two{CComPtr<IQvNYXUIElement>(MakeElement(R"({"Shape": {"Locked": "false"}})")),
                          CComPtr<IQvNYXUIElement>(MakeElement(kData))};
    const CComPtr<IQvNYXUIElement> parent = MakeElement(R"({"Layer": {"Locked": "yes"}})");
    struct Ask {
        const wchar_t* command;
        // Points at one of the lists above, which must outlive the table.
        const ElementList* elements;
        bool withParent;
    };
    // Long answers after short ones and short ones after long ones.
    const Ask asks[] = {{L"Deep", &two, false},  {L"Short", &one, false}, {L"Deep", &one, false},
                        {L"Raise", &one, false}, {L"Or", &one, false},    {L"Deep", &two, false},
                        {L"Free", &one, false},  {L"Parent", &one, true}, {L"", &one, false},
                        {L"Deep", &one, false},  {L"Short", &two, false}};
    // Declared outside the loop, so each round writes over what the one before it left.
    CEnableReason kept;
    kept.line = 12;  // as a caller that located an earlier reason left it
    for (const Ask& ask : asks) {
        SCOPED_TRACE(WideToUtf8(ask.command));
        const CComPtr<IQvNYXUIElement> askedParent = ask.withParent ? parent : nullptr;
        int reusedResult = -7;
        EXPECT_EQ(m_engine->CheckEnable(ask.command, askedParent, *ask.elements, reusedResult, kept), S_OK);
        int freshResult = -7;
        CEnableReason fresh;
        // The same question put to a new record gives the expected value, so no text has to be
        // spelled out here.
        EXPECT_EQ(m_engine->CheckEnable(ask.command, askedParent, *ask.elements, freshResult, fresh), S_OK);
        EXPECT_EQ(reusedResult, freshResult);
        ExpectSameReason(kept, fresh);
    }
    // The long answer really is long, so that the shorter ones after it had to shed texts.
    int result = -7;
    EXPECT_EQ(m_engine->CheckEnable(L"Deep", nullptr, two, result, kept), S_OK);
    // The outermost block comes first, and the deciding block, "Inner", is not part of the list.
    EXPECT_EQ(kept.via, (std::vector<std::wstring>{L"Outer", L"Middle"}));
    // The field counts from 0, unlike the text: 1 is the second element of `two`.
    EXPECT_EQ(kept.element, 1u);
    EXPECT_EQ(kept.found, L"true");
    EXPECT_EQ(kept.file.find(L".."), std::wstring::npos);
}

// The file a reason or an observed check names is the registry's source file of the block at
// the moment of the check: after a removal and a new load (a new block, which may take the
// old one's place in memory), after another file took the block's tag, and after a live
// reload moved the block to another file.
TEST(SourceFileCacheTest, NoFileOutlivesTheRegistryStateItWasFoundIn)
{
    // Declared first and so destroyed last, after the COM pointers held in `elements`.
    nyxtest::ScopedCoInit coInit;
    nyxtest::TempDir root;
    // The reversed multiselect makes the answer 0 in each of the states below, so a reason has a
    // deciding block whose file can be compared.
    const std::string block = R"({"Relation": "and", "EnableItems": [{"ConditionType": "multiselect", "Reverse": true}]})";
    const std::string rules = R"({"Commands": {"Cmd": {"Enable": "B"}}, "Enable": {"B": )" + block + "}}";
    root.write("x/keep.txt", "");
    const std::wstring first = root.wwrite("a/rules.json", rules);
    // Another spelling of `first`; the folder "x" was created above so that the steps "x/.."
    // exist.
    const std::wstring winding = root.wfile("x/../a/rules.json");
    const std::wstring second = root.wwrite("b/rules.json", rules);
    const ElementList elements{CComPtr<IQvNYXUIElement>(MakeElement(kData))};

    CNYXUICommands registry;
    // The file named by a reason, by an observed check and by the cache itself, which must
    // all be the registry's source file now, normalised; and the tag the block carries now.
    const auto expectFile = [&](const std::wstring& expected, const std::wstring& tag) {
        // Looked up again on each call, as a removal or a reload may have replaced the block.
        const CNYXUICommandEnableBlock* found = registry.FindEnableBlock("B");
        ASSERT_NE(found, nullptr);
        const std::wstring normal = std::filesystem::path(expected).lexically_normal().wstring();
        // Compares the expected path with the registry itself first, so that a later mismatch
        // points to the kept entry and not to the test's expectation.
        EXPECT_EQ(NormalSource(registry, *found), normal);
        for (int call = 0; call < 2; ++call) {  // the second call finds the kept entry
            CEnableReason reason;
            int result = -7;
            CEnableEvaluation(registry, nullptr).CheckWithReason(L"Cmd", nullptr, elements, result, reason);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(reason.file, normal);
            BlockSourceObserver observer;
            result = -7;
            EXPECT_EQ(CEnableEvaluation(registry, &observer).Check(L"Cmd", nullptr, elements, result), S_OK);
            EXPECT_EQ(observer.filePath, normal);
            EXPECT_EQ(observer.fileTag, tag);
            EXPECT_EQ(CSourceFileCache::Of(registry, *found).normalFile, normal);
            EXPECT_EQ(CSourceFileCache::Of(registry, *found).fileTag, tag);
        }
    };

    std::wstring tag = L"t1";
    // Merged under the winding path while `first` is expected: the two agree only after
    // normalising.
    ASSERT_EQ(registry.MergeCommandFile(CString(winding), tag), S_OK);
    {
        SCOPED_TRACE("merged");
        expectFile(first, L"t1");
    }

    // Removed by the same spelling it was merged with. "B" then comes from `second` under "t2", so
    // a path and tag kept for the old block are both out of date, even if the new block sits at
    // the old address.
    ASSERT_EQ(registry.RemoveCommandFile(CString(winding)), S_OK);
    tag = L"t2";
    ASSERT_EQ(registry.MergeCommandFile(CString(second), tag), S_OK);
    {
        SCOPED_TRACE("removed and merged again from another file");
        expectFile(second, L"t2");
    }

    // A file whose path sorts first, merged under the same tag: the block, untouched, is now
    // that file's (the first recorded path with the block's tag).
    const std::wstring earlier = root.wwrite("0/other.json", R"({"Enable": {"Other": )" + block + "}}");
    // The case rests on this order: below the same root, "0/other.json" sorts before
    // "b/rules.json".
    ASSERT_LT(earlier, second);
    tag = L"t2";
    const CNYXUICommandEnableBlock* before = registry.FindEnableBlock("B");
    ASSERT_EQ(registry.MergeCommandFile(CString(earlier), tag), S_OK);
    // The block has the same address and the same tag, yet another source file: an entry
    // recognised by block and tag alone would still name `second`.
    ASSERT_EQ(registry.FindEnableBlock("B"), before);
    {
        SCOPED_TRACE("another file took the tag");
        expectFile(earlier, L"t2");
    }

    // Live: the block leaves `second` for `third`, a file merged after it.
    const std::wstring third = root.wwrite("c/more.json", R"({"Enable": {"Spare": )" + block + "}}");
    tag = L"t3";
    ASSERT_EQ(registry.MergeCommandFile(CString(third), tag), S_OK);
    CRegistryChange change;
    registry.StartLive({}, change);
    // Both files are rewritten after StartLive and then passed to Reload together, so "B" leaves
    // one and appears in the other within a single reload.
    root.write("b/rules.json", R"({"Commands": {"Cmd": {"Enable": "B"}}, "Enable": {}})");
    root.write("c/more.json", R"({"Enable": {"B": )" + block + "}}");
    registry.Reload({}, {second, third}, change);
    {
        SCOPED_TRACE("moved by a live reload");
        const CNYXUICommandEnableBlock* moved = registry.FindEnableBlock("B");
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(NormalSource(registry, *moved), third);
        // The test does not fix the tag after a reload, so it is read from the block's own
        // "*DynamicAdd" member and becomes the expected one.
        const std::string movedTag(CJsonObject::StringView(CJsonObject::FindMemberUtf8(*moved->GetValue(), "*DynamicAdd")).second);
        expectFile(third, Utf8ToWide(movedTag));
    }
    // Comes after the last check, so the moved block is still examined in live mode.
    registry.StopLive();
}
