// Enable evaluation: tables of blocks, items and element data checked through CheckEnable
// with the host's UI elements (and, for the paths those cannot take, a fake element).
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "authoring/EnableExplainer.h"
#include "engine/NYXUICommandEngine.h"
#include "host/NYXException.h"
#include "module/ModuleEntry.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/RuleJson.h"
#include "tests/support/FakeElement.h"

namespace {

using nyxtest::Attr;
using nyxtest::Block;
using nyxtest::Multi;
using nyxtest::Nested;

using ElementList = std::list<CAdapt<CComPtr<IQvNYXUIElement>>>;

// Element data most cases evaluate against.
constexpr const char* kData =
    R"({"Obj": {"Text": "abc", "Upper": "ABC", "Num": "10", "Int": 5, "Space": " abc"}, "NotObj": "x"})";

// An item of a kind the format does not know.
std::string Other(const std::string& extra = std::string())
{
    return R"({"ConditionType": "attribute")" + (extra.empty() ? "" : ", " + extra) + "}";
}

struct Case {
    const char* name;
    std::string block;
    int expected;
    const char* data = kData;
};

class EnableTest : public EngineTest {
protected:
    // A new engine with command "Cmd" naming block "B" declared as `block`, commands that name
    // no block or an unregistered one, helper blocks, and `moreBlocks` (members text).
    void Load(const std::string& block, const std::string& moreBlocks = std::string())
    {
        m_engine = std::make_unique<CNYXUICommandEngine>();
        std::string json = R"({"Commands": {"Cmd": {"Enable": "B"}, "NoBlock": {}, "Unregistered": {"Enable": "Nope"}},
            "Enable": {"B": )" + block;
        json += ", \"True\": " + Block("and", {Multi()});
        json += ", \"False\": " + Block("and", {Multi(true)});
        json += R"(, "Broken": {"Relation": "and"}, "NotArray": {"EnableItems": {}})";
        if (!moreBlocks.empty()) json += ", " + moreBlocks;
        json += "}}";
        const std::wstring path = WriteFile("cmd" + std::to_string(m_files++) + ".json", json);
        ASSERT_EQ(m_engine->AddCommandFile(CString(path)), S_OK);
    }

    // CheckEnable's result for `elements`, starting from `preset`; the call must return 0.
    int Check(const std::vector<CComPtr<IQvNYXUIElement>>& elements, CComPtr<IQvNYXUIElement> parent = nullptr,
              const wchar_t* name = L"Cmd", int preset = -1)
    {
        ElementList list;
        for (const CComPtr<IQvNYXUIElement>& element : elements) list.push_back(element);
        int result = preset;
        EXPECT_EQ(m_engine->CheckEnable(name, parent, list, result), S_OK);
        // Explain observes the same check and must come to the same answer.
        if (m_bExplainToo) {
            int explained = preset;
            const CEnableExplanation explanation = CEnableExplainer::Explain(*m_engine, name, parent, list, explained);
            EXPECT_EQ(explained, result);
            EXPECT_FALSE(explanation.raised);
            EXPECT_STREQ(CEnableExplainer::AnswerWord(explanation),
                         result == preset ? "unchanged" : result == 1 ? "enabled" : "disabled");
        }
        return result;
    }

    int CheckOne(const char* data) { return Check({MakeElement(data)}); }

    // Checks each case on an engine of its own; `moreBlocks` is declared beside every "B".
    void RunCases(const std::vector<Case>& cases, const std::string& moreBlocks = std::string())
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Load(c.block, moreBlocks);
            EXPECT_EQ(CheckOne(c.data), c.expected);
        }
    }

    std::unique_ptr<CNYXUICommandEngine> m_engine;
    int m_files = 0;
    // Whether Check also explains the check; off where a test counts log lines or host calls,
    // which a second check would repeat.
    bool m_bExplainToo = true;
};

}  // namespace

TEST_F(EnableTest, ConditionKindsRelationsAndReverse)
{
    RunCases({
        {"multiselect", Block("and", {Multi()}), 1},
        {"multiselect reversed", Block("and", {Multi(true)}), 0},
        {"attribute equal", Block("or", {Attr("Obj", "Text", "=", "abc")}), 1},
        {"attribute not equal", Block("or", {Attr("Obj", "Text", "=", "abd")}), 0},
        {"attribute reversed", Block("or", {Attr("Obj", "Text", "=", "abc", R"("Reverse": true)")}), 0},
        {"nested block", Block("or", {Nested("True")}), 1},
        {"nested block false", Block("or", {Nested("False")}), 0},
        {"nested block reversed", Block("or", {Nested("False", true)}), 1},
        {"and needs every item", Block("and", {Multi(), Attr("Obj", "Text", "=", "x")}), 0},
        {"or needs one item", Block("or", {Attr("Obj", "Text", "=", "x"), Multi()}), 1},
        {"no relation behaves as or", Block("", {Multi(true), Multi()}), 1},
        {"no relation, nothing true", Block("", {Multi(true)}), 0},
        {"unknown relation behaves as or", Block("xor", {Multi(true), Multi()}), 1},
        {"relation in capitals", Block("AND", {Multi(), Multi(true)}), 0},
        {"relation in mixed case", Block("oR", {Multi(true), Multi()}), 1},
        // A kind that is not recognised starts from false, so "Reverse" tells the two apart.
        {"kind in capitals", Block("and", {R"({"ConditionType": "MULTISELECT", "Reverse": true})"}), 0},
        {"attribute kind in mixed case",
         Block("or", {R"({"ConditionType": "AttributeValue", "Class": "Obj", "Property": "Text", "Operator": "=", "Value": "abc"})"}),
         1},
        {"enable kind in capitals", Block("or", {R"({"ConditionType": "ENABLE", "Class": "True"})"}), 1},
    });
}

TEST_F(EnableTest, OperatorsCompareTextsNotNumbers)
{
    struct OperatorCase {
        const char* left;
        const char* op;
        const char* right;
        int expected;
    };
    const OperatorCase cases[] = {
        {"10", ">", "9", 0},      {"9", ">", "10", 1},     {"10", "<", "9", 1},     {"abc", "<", "abd", 1},
        {"ab", "<", "abc", 1},    {"abc", ">", "ab", 1},   {"abc", ">=", "abc", 1}, {"abd", ">=", "abc", 1},
        {"abb", ">=", "abc", 0},  {"abc", "<=", "abc", 1}, {"abd", "<=", "abc", 0}, {"abc", "!=", "abc", 0},
        {"ABC", "=", "abc", 0},   {"abc", "!=", "ABC", 1}, {"Z", "<", "a", 1},      {" a", "=", "a", 0},
        {"\u00e9", ">", "z", 1},  {"", "<", "a", 1},       {"", "=", "", 1},        {"5.0", "=", "5", 0},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.left + "\" " + c.op + " \"" + c.right + "\"");
        Load(Block("or", {Attr("Obj", "P", c.op, c.right)}));
        const std::string data = std::string(R"({"Obj": {"P": ")") + c.left + "\"}}";
        EXPECT_EQ(CheckOne(data.c_str()), c.expected);
    }
}

TEST_F(EnableTest, MissingDataTakesTheDefaultOrDropsTheItem)
{
    RunCases({
        {"missing class, and", Block("and", {Attr("Missing", "Text", "=", "abc")}), 1},
        {"missing class, or", Block("or", {Attr("Missing", "Text", "=", "abc")}), 0},
        {"missing property, and", Block("and", {Attr("Obj", "Missing", "=", "abc")}), 1},
        {"missing property, or", Block("or", {Attr("Obj", "Missing", "=", "abc")}), 0},
        {"class that is no object", Block("or", {Attr("NotObj", "Text", "=", "x")}), 0},
        {"property that is no string", Block("or", {Attr("Obj", "Int", "=", "5")}), 0},
        {"property that is no string, default", Block("or", {Attr("Obj", "Int", "=", "5", R"("DefaultResult": true)")}), 1},
        {"default true", Block("and", {Attr("Missing", "P", "=", "x", R"("DefaultResult": true)")}), 1},
        {"default false", Block("and", {Attr("Missing", "P", "=", "x", R"("DefaultResult": false)")}), 0},
        {"default false reversed",
         Block("or", {Attr("Missing", "P", "=", "x", R"("DefaultResult": false, "Reverse": true)")}), 1},
        {"dropped item is not reversed, or", Block("or", {Attr("Missing", "P", "=", "x", R"("Reverse": true)")}), 0},
        {"dropped item is not reversed, and", Block("and", {Attr("Missing", "P", "=", "x", R"("Reverse": true)")}), 1},
        {"dropped item does not count", Block("and", {Attr("Missing", "P", "=", "x"), Multi()}), 1},
        {"member names ignore letter case", Block("or", {Attr("oBJ", "TEXT", "=", "abc")}), 1},
        {"values keep letter case", Block("or", {Attr("Obj", "Upper", "=", "abc")}), 0},
        {"values are not trimmed", Block("or", {Attr("Obj", "Space", "=", "abc")}), 0},
        {"element data that is no object", Block("or", {Attr("Obj", "Text", "=", "abc", R"("DefaultResult": true)")}), 1,
         "[1, 2]"},
    });
}

TEST_F(EnableTest, ItemsWithoutAnOutcomeInheritThePreviousOne)
{
    RunCases({
        {"unknown kind first, or", Block("or", {Other()}), 0},
        {"unknown kind first, reversed", Block("and", {Other(R"("Reverse": true)")}), 1},
        {"unknown kind after true", Block("and", {Multi(), Other()}), 1},
        {"unknown kind after true, reversed", Block("and", {Multi(), Other(R"("Reverse": true)")}), 0},
        {"unknown kind after false", Block("or", {Multi(true), Other()}), 0},
        {"unknown kind after false, reversed", Block("or", {Multi(true), Other(R"("Reverse": true)")}), 1},
        // The reversal is made in place, so the next item inherits the reversed value.
        {"inherits the reversed outcome", Block("or", {Attr("Obj", "Text", "=", "abc", R"("Reverse": true)"), Other()}), 0},
        {"dropped item leaves the outcome alone", Block("and", {Multi(), Attr("Missing", "P", "=", "x"), Other()}), 1},
        {"unknown operator first", Block("or", {Attr("Obj", "Text", " =", "abc")}), 0},
        {"unknown operator after true", Block("and", {Multi(), Attr("Obj", "Text", "==", "abd")}), 1},
        {"empty operator after true", Block("and", {Multi(), Attr("Obj", "Text", "", "abd")}), 1},
        {"unregistered nested block first", Block("or", {Nested("Nope")}), 0},
        {"unregistered nested block after true", Block("and", {Multi(), Nested("Nope")}), 1},
        {"nested block overwrites the outcome", Block("or", {Multi(true), Nested("True")}), 1},
        {"nested block without relation", Block("and", {Nested("NoRelation")}), 1},
    }, "\"NoRelation\": " + Block("", {Multi(true), Multi()}));
}

TEST_F(EnableTest, EvaluationStopsAtTheFirstDecidingItem)
{
    // "Broken" has no "EnableItems": reaching it would raise.
    RunCases({
        {"and stops at false", Block("and", {Multi(true), Nested("Broken")}), 0},
        {"or stops at true", Block("or", {Multi(), Nested("Broken")}), 1},
        {"nested and stops inside", Block("and", {Nested("Inner"), Nested("Broken")}), 0},
    }, "\"Inner\": " + Block("and", {Multi(true), Nested("Broken")}));
}

TEST_F(EnableTest, MalformedItemListsRaiseAndLeaveTheResultAlone)
{
    struct RaiseCase {
        const char* name;
        std::string block;
        HRESULT code;
    };
    const RaiseCase cases[] = {
        {"own block without items", R"({"Relation": "and"})", NYX_E_JSON_MEMBER_NOT_EXIST},
        {"own block with items that are no array", R"({"EnableItems": "x"})", NYX_E_JSON_MEMBER_WRONG_TYPE},
        {"nested block without items", Block("and", {Multi(), Nested("Broken")}), NYX_E_JSON_MEMBER_NOT_EXIST},
        {"nested block with items that are no array", Block("and", {Nested("NotArray")}), NYX_E_JSON_MEMBER_WRONG_TYPE},
    };
    for (const RaiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.block);
        ElementList elements{MakeElement(kData)};
        int result = 7;
        try {
            m_engine->CheckEnable(L"Cmd", elements, result);
            ADD_FAILURE() << "no exception";
        } catch (const CNYXException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_THAT(WideToUtf8(e.GetMessage()), ::testing::HasSubstr("EnableItems"));
        }
        EXPECT_EQ(result, 7);
        // The evaluation path is left clean: a later check of a sound block works.
        Load(Block("and", {Nested("True")}));
        EXPECT_EQ(Check({MakeElement(kData)}), 1);
    }
}

TEST_F(EnableTest, CommandsWithoutABlockAreEnabledAndEmptyCasesLeaveTheResult)
{
    Load(Block("and", {}));
    EXPECT_EQ(Check({MakeElement(kData)}, nullptr, L"", 7), 7);
    EXPECT_EQ(Check({MakeElement(kData)}, nullptr, L"Cmd", 7), 7);  // "EnableItems": []
    EXPECT_EQ(Check({MakeElement(kData)}, nullptr, L"NotRegistered", 7), 1);
    EXPECT_EQ(Check({MakeElement(kData)}, nullptr, L"NoBlock", 7), 1);
    EXPECT_EQ(Check({MakeElement(kData)}, nullptr, L"Unregistered", 7), 1);
    EXPECT_EQ(Check({MakeElement(kData)}, nullptr, L"cmd", 7), 1);  // names match exactly

    // An engine without registry makes an empty one and answers enabled.
    CNYXUICommandEngine fresh;
    ElementList none;
    int result = 7;
    EXPECT_EQ(fresh.CheckEnable(L"Cmd", none, result), S_OK);
    EXPECT_EQ(result, 1);
}

TEST_F(EnableTest, EveryElementMustPass)
{
    Load(Block("or", {Attr("Obj", "Text", "=", "yes")}));
    CComPtr<IQvNYXUIElement> yes = MakeElement(R"({"Obj": {"Text": "yes"}})");
    CComPtr<IQvNYXUIElement> no = MakeElement(R"({"Obj": {"Text": "no"}})");
    EXPECT_EQ(Check({}), 1);
    EXPECT_EQ(Check({yes}), 1);
    EXPECT_EQ(Check({yes, yes}), 1);
    EXPECT_EQ(Check({yes, no}), 0);
    EXPECT_EQ(Check({no, yes}), 0);

    // A null element and one without related data answer with the relation's start value,
    // whatever the items say.
    Load(Block("and", {Multi(true)}));
    EXPECT_EQ(Check({}), 1);
    EXPECT_EQ(Check({MakeElement(nullptr)}), 1);
    EXPECT_EQ(Check({CComPtr<IQvNYXUIElement>()}), 1);
    EXPECT_EQ(Check({MakeElement(kData)}), 0);
    Load(Block("or", {Multi()}));
    EXPECT_EQ(Check({MakeElement(nullptr)}), 0);
    EXPECT_EQ(Check({MakeElement(kData), MakeElement(nullptr)}), 0);
    Load(Block("", {Multi()}));
    EXPECT_EQ(Check({MakeElement(nullptr)}), 0);
}

TEST_F(EnableTest, UseParentObjectReadsTheParentsData)
{
    const std::string item = Attr("Obj", "Text", "=", "parent", R"("UseParentObject": true)");
    Load(Block("or", {item}));
    CComPtr<IQvNYXUIElement> child = MakeElement(R"({"Obj": {"Text": "child"}})");
    CComPtr<IQvNYXUIElement> parent = MakeElement(R"({"Obj": {"Text": "parent"}})");
    EXPECT_EQ(Check({child}, parent), 1);
    EXPECT_EQ(Check({child}), 0);                          // no parent: the element's data
    EXPECT_EQ(Check({child}, MakeElement(nullptr)), 0);    // parent without data: the element's
    EXPECT_EQ(Check({MakeElement(R"({"Obj": {"Text": "parent"}})")}, MakeElement(nullptr)), 1);

    // Without "UseParentObject" the element's own data counts, even with a parent.
    Load(Block("or", {Attr("Obj", "Text", "=", "child")}));
    EXPECT_EQ(Check({child}, parent), 1);
    // The parent reaches nested blocks too.
    Load(Block("or", {Nested("FromParent")}), "\"FromParent\": " + Block("and", {item}));
    EXPECT_EQ(Check({child}, parent), 1);
    EXPECT_EQ(Check({child}), 0);
}

TEST_F(EnableTest, FailingRelatedDataEndsTheCheckWithOneLinePerLevel)
{
    m_bExplainToo = false;
    struct FailCase {
        const char* name;
        std::string block;
        int successfulCalls;  // of the element's get_relateddata_ptr
        size_t lines;         // "IsEnabled failed at IsEnabled" lines
    };
    const FailCase cases[] = {
        {"element", Block("and", {Multi()}), 0, 1},
        {"element inside a nested block", Block("and", {Nested("True")}), 1, 2},
        {"element two blocks down", Block("and", {Nested("Middle")}), 2, 3},
    };
    auto data = std::make_shared<CJsonObject>();
    data->CreateFrom(Utf8ToWide(kData));
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.block, "\"Middle\": " + Block("and", {Nested("True")}));
        CComPtr<nyxtest::CFakeElement> element = nyxtest::CFakeElement::Create();
        element->SetRelatedData(data);
        element->FailAfter(c.successfulCalls, E_ACCESSDENIED);
        nyxtest::LogCapture log(NYXGetModuleLog());
        EXPECT_EQ(Check({CComPtr<IQvNYXUIElement>(element)}, nullptr, L"Cmd", 7), 7);
        EXPECT_EQ(element->RelatedDataCalls(), c.successfulCalls + 1);
        const std::vector<std::wstring> lines = log.at(1);
        EXPECT_EQ(lines, std::vector<std::wstring>(
                             c.lines, L"---- CNYXUICommandEngine::IsEnabled failed at IsEnabled hr=<0x80070005>.\n"));
    }

    // The parent's failure ends the check the same way.
    Load(Block("and", {Multi()}));
    CComPtr<nyxtest::CFakeElement> parent = nyxtest::CFakeElement::Create();
    parent->FailAfter(0, E_FAIL);
    EXPECT_EQ(Check({MakeElement(kData)}, CComPtr<IQvNYXUIElement>(parent), L"Cmd", 7), 7);
    // A parent that is asked nothing (the element has no related data) cannot fail the check.
    EXPECT_EQ(Check({MakeElement(nullptr)}, CComPtr<IQvNYXUIElement>(parent), L"Cmd", 7), 1);
}

TEST_F(EnableTest, NestedBlocksReadTheDataTheElementGivesOnTheirLevel)
{
    m_bExplainToo = false;  // the element's answers depend on how often it is asked
    // The element (or the parent) hands out the same weak reference on every call, but it
    // refers to another data set from the second call on: the nested block must see that one.
    const auto first = std::make_shared<CJsonObject>();
    first->CreateFrom(Utf8ToWide(R"({"Obj": {"Text": "abc"}})"));
    const auto second = std::make_shared<CJsonObject>();
    second->CreateFrom(Utf8ToWide(R"({"Obj": {"Text": "xyz"}})"));
    const std::string parentFlag = R"("UseParentObject": true)";
    for (const bool fromParent : {false, true}) {
        SCOPED_TRACE(fromParent ? "parent" : "element");
        const std::string extra = fromParent ? parentFlag : std::string();
        Load(Block("and", {Attr("Obj", "Text", "=", "abc", extra), Nested("Inner")}),
             "\"Inner\": " + Block("and", {Attr("Obj", "Text", "=", "xyz", extra)}));
        CComPtr<nyxtest::CFakeElement> changing = nyxtest::CFakeElement::Create();
        changing->SetRelatedData(first);
        changing->ReplaceDataAfter(1, second);
        const CComPtr<IQvNYXUIElement> asked(changing);
        EXPECT_EQ(fromParent ? Check({MakeElement(kData)}, asked) : Check({asked}), 1);
        EXPECT_EQ(changing->RelatedDataCalls(), 2);
    }
}

TEST_F(EnableTest, DataThatNoLongerExistsReadsAsMissing)
{
    std::weak_ptr<CUIJsonDataSet> expired;
    {
        auto data = std::make_shared<CJsonObject>();
        data->CreateFrom(Utf8ToWide(kData));
        expired = data;
    }
    ASSERT_TRUE(expired.expired());
    CComPtr<nyxtest::CFakeElement> element = nyxtest::CFakeElement::Create();
    element->SetRelatedData(expired);
    const CComPtr<IQvNYXUIElement> gone(element);

    struct GoneCase {
        const char* name;
        std::string block;
        int expected;
    };
    const GoneCase cases[] = {
        {"item dropped, and", Block("and", {Attr("Obj", "Text", "!=", "abc")}), 1},
        {"item dropped, or", Block("or", {Attr("Obj", "Text", "=", "abc")}), 0},
        {"default taken", Block("or", {Attr("Obj", "Text", "!=", "abc", R"("DefaultResult": true)")}), 1},
        {"other kinds still count", Block("and", {Multi(), Nested("False")}), 0},
        {"parent's gone data falls back to the element", Block("or", {Attr("Obj", "Text", "=", "abc",
                                                                           R"("UseParentObject": true)")}), 1},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.block);
        const bool parentCase = std::string(c.name).find("parent") != std::string::npos;
        EXPECT_EQ(parentCase ? Check({MakeElement(kData)}, gone) : Check({gone}), c.expected);
    }
}

TEST_F(EnableTest, CyclesAndRunawayNestingEndTheCheck)
{
    m_bExplainToo = false;
    struct CycleCase {
        const char* name;
        std::string blocks;  // "Enable" members besides "B"
        std::string block;
        std::wstring line;
    };
    const CycleCase cases[] = {
        {"block naming itself", "", Block("and", {Nested("B")}),
         L"---- CNYXUICommandEngine::IsEnabled failed at enable block<B> nested in itself hr=<0x83250003>.\n"},
        {"two blocks naming each other", "\"C\": " + Block("or", {Nested("B")}), Block("and", {Multi(), Nested("C")}),
         L"---- CNYXUICommandEngine::IsEnabled failed at enable block<B> nested in itself hr=<0x83250003>.\n"},
        {"cycle below the command's block", "\"C\": " + Block("or", {Nested("D")}) + ", \"D\": " + Block("or", {Nested("C")}),
         Block("or", {Nested("C")}),
         L"---- CNYXUICommandEngine::IsEnabled failed at enable block<C> nested in itself hr=<0x83250003>.\n"},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.block, c.blocks.empty() ? std::string() : c.blocks);
        nyxtest::LogCapture log(NYXGetModuleLog());
        EXPECT_EQ(Check({MakeElement(kData)}, nullptr, L"Cmd", 7), 7);
        EXPECT_THAT(log.at(1), ::testing::Contains(c.line).Times(1));
    }

    // A block reached twice along different paths is no cycle.
    Load(Block("and", {Nested("C"), Nested("C"), Nested("True")}), "\"C\": " + Block("and", {Nested("True")}));
    EXPECT_EQ(Check({MakeElement(kData)}), 1);
}

TEST_F(EnableTest, NestingDepthAndNestedEvaluationsAreBounded)
{
    // A chain of distinct blocks L0 -> L1 -> ... -> Ln, where Ln is true.
    auto chain = [](int length, int itemsPerLevel) {
        std::string blocks;
        for (int i = 0; i < length; ++i) {
            std::vector<std::string> items(static_cast<size_t>(itemsPerLevel), Nested("L" + std::to_string(i + 1)));
            blocks += "\"L" + std::to_string(i) + "\": " + Block("and", items) + ", ";
        }
        return blocks + "\"L" + std::to_string(length) + "\": " + Block("and", {Multi()});
    };

    Load(Block("and", {Nested("L0")}), chain(200, 1));
    EXPECT_EQ(Check({MakeElement(kData)}), 1);

    Load(Block("and", {Nested("L0")}), chain(300, 1));
    {
        nyxtest::LogCapture log(NYXGetModuleLog());
        EXPECT_EQ(Check({MakeElement(kData)}, nullptr, L"Cmd", 7), 7);
        EXPECT_TRUE(log.contains(L"nested deeper than 256 levels hr=<0x83250004>.\n"));
    }

    // Every level names the next block twice: 2^40 evaluations without a bound.
    Load(Block("and", {Nested("L0")}), chain(40, 2));
    {
        nyxtest::LogCapture log(NYXGetModuleLog());
        EXPECT_EQ(Check({MakeElement(kData)}, nullptr, L"Cmd", 7), 7);
        EXPECT_TRUE(log.contains(L"after 10000 nested evaluations hr=<0x83250004>.\n"));
    }
    // The bound is per element: a moderate fan-out passes for each of several elements.
    Load(Block("and", {Nested("L0")}), chain(10, 2));
    EXPECT_EQ(Check({MakeElement(kData), MakeElement(kData), MakeElement(kData)}), 1);
}

TEST_F(EnableTest, NestedEvaluationBudgetStartsAfreshForEachElementAndEachCheck)
{
    // Every level names the next block twice: 2^13 - 1 = 8191 nested evaluations per element,
    // under the bound of 10000 for one element, over it for any two together.
    std::string blocks;
    for (int i = 0; i < 12; ++i)
        blocks += "\"L" + std::to_string(i) + "\": " +
                  Block("and", {Nested("L" + std::to_string(i + 1)), Nested("L" + std::to_string(i + 1))}) + ", ";
    blocks += "\"L12\": " + Block("and", {Multi()});
    Load(Block("and", {Nested("L0")}), blocks);

    nyxtest::LogCapture log(NYXGetModuleLog());
    EXPECT_EQ(Check({MakeElement(kData), MakeElement(kData), MakeElement(kData)}), 1);
    // Two checks on one engine.
    EXPECT_EQ(Check({MakeElement(kData)}), 1);
    EXPECT_EQ(Check({MakeElement(kData)}), 1);
    EXPECT_FALSE(log.contains(L"nested evaluations"));
}

// Blocks whose only item is an "enable" item are evaluated as a chain once their records
// were read, which a check does on its first element: the cases below differ on later
// elements.
TEST_F(EnableTest, ChainsOfForwardingBlocksAnswerOnEveryElement)
{
    // B -> F1 ("or", its item reversed) -> F2 ("and") -> Leaf: enabled where Text is not "abc".
    const std::string chain = "\"F1\": " + Block("or", {Nested("F2", true)}) + ", \"F2\": " +
                              Block("and", {Nested("Leaf")}) + ", \"Leaf\": " +
                              Block("and", {Attr("Obj", "Text", "=", "abc")});
    Load(Block("and", {Nested("F1")}), chain);
    const char* other = R"({"Obj": {"Text": "xyz"}})";
    struct SelectionCase {
        const char* name;
        std::vector<CComPtr<IQvNYXUIElement>> elements;
        int expected;
    };
    const SelectionCase cases[] = {
        {"every element passes", {MakeElement(other), MakeElement(other), MakeElement(other)}, 1},
        {"the second element fails at the leaf", {MakeElement(other), MakeElement(kData), MakeElement(other)}, 0},
        {"the last element fails", {MakeElement(other), MakeElement(other), MakeElement(kData)}, 0},
        // Without related data the outermost block answers with its relation's starting value.
        {"an element without data passes", {MakeElement(other), MakeElement(nullptr), MakeElement(other)}, 1},
        {"a null element passes", {MakeElement(other), nullptr, MakeElement(other)}, 1},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check(c.elements, nullptr, L"Cmd", 7), c.expected);
    }
    // The parent's data reaches every level of the chain.
    Load(Block("and", {Nested("F2")}),
         "\"F2\": " + Block("and", {Nested("Leaf")}) + ", \"Leaf\": " +
             Block("and", {Attr("Obj", "Text", "=", "abc", R"("UseParentObject": true)")}));
    EXPECT_EQ(Check({MakeElement(other), MakeElement(other)}, MakeElement(kData)), 1);
    EXPECT_EQ(Check({MakeElement(other), MakeElement(other)}, MakeElement(other)), 0);
    // Without data the parent leaves each level to the element's own.
    EXPECT_EQ(Check({MakeElement(kData), MakeElement(kData)}, MakeElement(nullptr)), 1);
    EXPECT_EQ(Check({MakeElement(kData), MakeElement(other)}, MakeElement(nullptr)), 0);
}

TEST_F(EnableTest, FailingDataInsideAForwardingChainEndsTheCheckWithOneLinePerLevel)
{
    m_bExplainToo = false;  // the hosts' answers depend on how often they are asked
    const std::wstring line = L"---- CNYXUICommandEngine::IsEnabled failed at IsEnabled hr=<0x80070005>.\n";
    // B -> Middle -> True: the first element passes, the second fails on the level given.
    Load(Block("and", {Nested("Middle")}), "\"Middle\": " + Block("and", {Nested("True")}));
    auto data = std::make_shared<CJsonObject>();
    data->CreateFrom(Utf8ToWide(kData));
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE("element failing on level " + std::to_string(level));
        CComPtr<nyxtest::CFakeElement> element = nyxtest::CFakeElement::Create();
        element->SetRelatedData(data);
        element->FailAfter(level, E_ACCESSDENIED);
        nyxtest::LogCapture log(NYXGetModuleLog());
        EXPECT_EQ(Check({MakeElement(kData), CComPtr<IQvNYXUIElement>(element), MakeElement(kData)}, nullptr, L"Cmd", 7),
                  7);
        EXPECT_EQ(element->RelatedDataCalls(), level + 1);
        EXPECT_EQ(log.at(1), std::vector<std::wstring>(static_cast<std::size_t>(level) + 1, line));
    }
    // The parent, asked on each of the three levels for the first element, fails on the second
    // level of the second element.
    CComPtr<nyxtest::CFakeElement> parent = nyxtest::CFakeElement::Create();
    parent->SetRelatedData(data);
    parent->FailAfter(4, E_ACCESSDENIED);
    nyxtest::LogCapture log(NYXGetModuleLog());
    EXPECT_EQ(Check({MakeElement(kData), MakeElement(kData), MakeElement(kData)}, CComPtr<IQvNYXUIElement>(parent),
                    L"Cmd", 7),
              7);
    EXPECT_EQ(parent->RelatedDataCalls(), 5);
    EXPECT_EQ(log.at(1), std::vector<std::wstring>(2, line));
}

TEST_F(EnableTest, ABlockRaisingBelowAForwardingChainRaisesThroughTheCheck)
{
    // B -> F1 -> F2, whose second item names "Broken" (no "EnableItems"): reached only by the
    // second element, after the chain's records were read for the first.
    Load(Block("and", {Nested("F1")}),
         "\"F1\": " + Block("and", {Nested("F2")}) + ", \"F2\": " +
             Block("or", {Attr("Obj", "Text", "=", "xyz"), Nested("Broken")}));
    ElementList list;
    list.push_back(MakeElement(R"({"Obj": {"Text": "xyz"}})"));
    list.push_back(MakeElement(kData));
    int result = 7;
    EXPECT_THROW(m_engine->CheckEnable(L"Cmd", nullptr, list, result), CNYXException);
    EXPECT_EQ(result, 7);
    // With a reason, the block that raised is named and the check stays undecided.
    CEnableReason reason;
    m_engine->CheckEnable(L"Cmd", nullptr, list, result, reason);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(reason.cause, CEnableReason::CauseRaised);
    EXPECT_EQ(reason.status, NYX_E_JSON_MEMBER_NOT_EXIST);
    EXPECT_EQ(reason.block, L"Broken");
}

TEST_F(EnableTest, ALongForwardingChainKeepsTheNestingLimitsOnLaterElements)
{
    m_bExplainToo = false;  // the lines of each check are compared below
    // L0 -> L1 -> ... -> L255 -> True, each a forwarding block.
    std::string chain;
    for (int i = 0; i < 256; ++i)
        chain += "\"L" + std::to_string(i) + "\": " +
                 Block("and", {Nested(i == 255 ? std::string("True") : "L" + std::to_string(i + 1))}) + ", ";
    // The first element reaches the chain at L10 through G, 249 blocks deep; the second fails
    // G and enters at L0, which takes the chain past 256 levels where the first one's walk
    // went through.
    Load(Block("or", {Nested("G"), Nested("L0")}),
         chain + "\"G\": " + Block("and", {Attr("Obj", "Text", "=", "first"), Nested("L10")}));
    const std::vector<CComPtr<IQvNYXUIElement>> elements = {MakeElement(R"({"Obj": {"Text": "first"}})"),
                                                            MakeElement(kData)};
    ElementList list;
    for (const CComPtr<IQvNYXUIElement>& element : elements) list.push_back(element);
    std::vector<std::wstring> checked;
    {
        nyxtest::LogCapture log(NYXGetModuleLog());
        EXPECT_EQ(Check(elements, nullptr, L"Cmd", 7), 7);
        checked = log.at(1);
    }
    EXPECT_THAT(checked, ::testing::Contains(L"---- CNYXUICommandEngine::IsEnabled failed at enable block<L255> nested "
                                             L"deeper than 256 levels hr=<0x83250004>.\n")
                             .Times(1));
    // The observed check evaluates every level by itself: the same lines, in the same order.
    nyxtest::LogCapture log(NYXGetModuleLog());
    int explained = 7;
    (void)CEnableExplainer::Explain(*m_engine, L"Cmd", nullptr, list, explained);
    EXPECT_EQ(explained, 7);
    EXPECT_EQ(log.at(1), checked);

    // Within the limits, a chain longer than one walk passes on every element.
    Load(Block("and", {Nested("L100")}), chain.substr(0, chain.size() - 2));
    EXPECT_EQ(Check({MakeElement(kData), MakeElement(kData), MakeElement(kData)}), 1);
}
