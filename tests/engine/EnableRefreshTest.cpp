// The refresh: answers, statuses and log lines exactly those of CheckEnable for each command,
// on both fuzz corpora, the examples and random rule sets; shared evaluations counted; an
// exception kept to its command; the nesting limits as separate checks meet them.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/NYXUICommandEngine.h"
#include "module/ModuleEntry.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tests/engine/EnableAgreement.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/RuleJson.h"
#include "tests/support/FakeElement.h"

namespace {

using nyxtest::Attr;
using nyxtest::Block;
using nyxtest::Multi;
using nyxtest::Nested;

using nyxtest::ElementList;
namespace fs = std::filesystem;

// Element data shared by most tests: Shape.Locked is "no" and Obj.A is "1", so a rule asking for
// exactly these values passes and one asking for Obj.A = "2" fails.
constexpr const char* kShapeData = R"({"Shape": {"Type": "Rectangle", "Locked": "no", "Z": "10"}, "Obj": {"A": "1"}})";

// A command file: each command naming its block, then the blocks ("Enable" members text).
std::string CommandFile(const std::vector<std::pair<std::string, std::string>>& commands, const std::string& blocks)
{
    std::string json = R"({"Commands": {)";
    // Names go into the JSON text unescaped, so callers must not pass quotes or backslashes. The
    // separator stands before each command but the first: two commands give "A1": {...}, "A2":
    // {...}.
    for (size_t i = 0; i < commands.size(); ++i)
        json += (i ? ", \"" : "\"") + commands[i].first + R"(": {"Enable": ")" + commands[i].second + "\"}";
    // `blocks` is the inside of the "Enable" object without its outer braces, its members already
    // separated by commas; an empty string gives an empty object.
    return json + R"(}, "Enable": {)" + blocks + "}}";
}

// Keeps order and duplicates, because the tests compare answers with names by index and some of
// them ask for the same command twice.
std::vector<std::wstring> Names(const std::vector<std::string>& names)
{
    std::vector<std::wstring> wide;
    for (const std::string& name : names) wide.push_back(Utf8ToWide(name));
    return wide;
}

// Turns a part of a parsed file back into text, since MakeElement takes the element's data as a
// JSON string.
std::string JsonText(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// Fixture holding one engine at a time. A test calls Load or LoadFiles before anything else,
// because m_engine is null until then and AllNames reads its registry.
class RefreshTest : public EngineTest {
protected:
    // A new engine with the command files at `paths` merged.
    void LoadFiles(const std::vector<std::wstring>& paths)
    {
        // The previous engine is destroyed here together with its registry and blocks, so a plan
        // or answers kept from before this call meet a new engine next time. The merge results are
        // not checked: a file that does not load leaves the comparison to run on whatever is
        // registered.
        m_engine = std::make_unique<CNYXUICommandEngine>();
        for (const std::wstring& path : paths) m_engine->AddCommandFile(CString(path));
    }
    // The counter gives each rule set of a test its own file name, rules0.json, rules1.json and so
    // on, so no load overwrites the file of an earlier one.
    void Load(const std::string& json) { LoadFiles({WriteFile("rules" + std::to_string(m_files++) + ".json", json)}); }

    // Every registered command, an unregistered one and the empty name.
    std::vector<std::wstring> AllNames() const
    {
        // The two names added below cover the lookups that find no command, so the agreement is
        // checked for them as well.
        std::vector<std::wstring> names = m_engine->GetRegistry()->GetCommandNames();
        names.push_back(L"No.Such");
        names.push_back(L"");
        return names;
    }

    // A nullptr among the elements becomes an empty pointer and keeps its place in the list, which
    // is how tests pass a null element.
    static ElementList List(const std::vector<CComPtr<IQvNYXUIElement>>& elements)
    {
        ElementList list;
        for (const CComPtr<IQvNYXUIElement>& element : elements) list.push_back(element);
        return list;
    }

    std::unique_ptr<CNYXUICommandEngine> m_engine;
    int m_files = 0;
};

}  // namespace

// Builds one rule set per corpus file and a last one from three example files merged into a single
// engine, then compares refresh and CheckEnable for each rule set with each selection, asking for
// all names at once.
TEST_F(RefreshTest, AgreesWithCheckEnableOnBothFuzzCorporaAndTheExamples)
{
    const fs::path source = NYX_SOURCE_DIR;
    std::vector<std::vector<std::wstring>> ruleSets;
    for (const char* corpus : {"fuzz/corpus/fuzz_enable_check", "fuzz/corpus/fuzz_command_file"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(source / corpus)) {
            // A copy in the test's folder, as the fuzzer hands its input over in a file.
            ruleSets.push_back({WriteFile("corpus" + std::to_string(ruleSets.size()) + ".json", nyxtest::ReadFile(entry.path().string()))});
        }
    }
    // Guards against a test that passes because the corpus folders hold next to nothing.
    ASSERT_GE(ruleSets.size(), 16u);
    const fs::path examples = source / "examples";
    // One rule set of three files: LoadFiles merges them into the same engine in this order, the
    // commands before the two block files.
    ruleSets.push_back({(examples / "NYXDraw/Config/DrawCommands.json").wstring(),
                        (examples / "UICfg/EnableBlock/NYXDraw/Shapes.json").wstring(),
                        (examples / "System/UICfg/EnableBlock/Common.json").wstring()});

    // The fuzzer's selection, an empty one, and each example selection.
    struct Selection {
        CComPtr<IQvNYXUIElement> parent;
        ElementList elements;
    };
    // Two default entries: index 0 is filled below, index 1 stays as it is, with a null parent and
    // no elements. The example selections are appended after them.
    std::vector<Selection> selections(2);
    selections[0].parent = MakeElement(R"({"Layer": {"Locked": "yes"}})");
    selections[0].elements = List({MakeElement(kShapeData), MakeElement(nullptr)});
    for (const fs::directory_entry& entry : fs::directory_iterator(examples / "selections")) {
        rapidjson::Document document;
        document.Parse(nyxtest::ReadFile(entry.path().string()).c_str());
        // Checked before the member lookups, which rapidjson allows on an object only. A selection
        // file may leave out "parent" but has to hold an "elements" array.
        ASSERT_TRUE(document.IsObject()) << entry.path();
        Selection selection;
        if (document.HasMember("parent")) selection.parent = MakeElement(JsonText(document["parent"]).c_str());
        for (const rapidjson::Value& element : document["elements"].GetArray())
            selection.elements.push_back(MakeElement(JsonText(element).c_str()));
        selections.push_back(selection);
    }

    std::size_t disabled = 0;
    for (const std::vector<std::wstring>& files : ruleSets) {
        // Names the first file of the set in a failure message; for a corpus entry that is the
        // numbered copy, not the file it was copied from.
        SCOPED_TRACE(WideToUtf8(files.front()));
        LoadFiles(files);
        for (const Selection& selection : selections) {
            // The helper gives back a number of evaluations and not the answers, so the loop after
            // it refreshes once more to count the disabled commands.
            nyxtest::ExpectRefreshAgrees(*m_engine, AllNames(), selection.parent, selection.elements);
            for (const CCommandEnableState& state :
                 m_engine->RefreshEnable(AllNames(), selection.parent, selection.elements).commands)
                disabled += state.answer == EnableAnswer::Disabled;
        }
    }
    // Two sides that enable everything would agree without proving much; this total over all rule
    // sets and selections shows that rules really fail in some of the comparisons.
    EXPECT_GT(disabled, 10u) << "the rule sets and selections disable commands, not only enable them";
}

// Checks the evaluation count as well as the answers, as the count is what shows that a block's
// result is kept and used again by other commands and other blocks.
TEST_F(RefreshTest, ASharedBlockIsEvaluatedOncePerElement)
{
    // Three commands share A, two share C, one names S; A and C both nest S, and A names S twice.
    Load(CommandFile({{"A1", "A"}, {"A2", "A"}, {"A3", "A"}, {"C1", "C"}, {"C2", "C"}, {"S1", "S"}},
                     "\"A\": " + Block("and", {Attr("Obj", "A", "=", "1"), Nested("S"), Nested("S")}) +
                         ", \"C\": " + Block("or", {Nested("S", true), Multi()}) +
                         ", \"S\": " + Block("and", {Attr("Shape", "Locked", "=", "no")})));
    const ElementList elements = List({MakeElement(kShapeData), MakeElement(kShapeData), MakeElement(kShapeData),
                                       MakeElement(kShapeData)});
    // The commands sharing a block are interleaved on purpose, so a kept result has to outlast the
    // evaluation of other blocks. With each mention evaluated by itself, one element would take 3
    // for each A command, 2 for each C command and 1 for S1: 14 instead of 3.
    const std::vector<std::wstring> names = Names({"A1", "C1", "A2", "S1", "C2", "A3"});
    const std::size_t evaluations = nyxtest::ExpectRefreshAgrees(*m_engine, names, nullptr, elements);
    // A, C and S once for each of the four elements.
    EXPECT_EQ(evaluations, 12u);
    const CEnableRefresh refresh = m_engine->RefreshEnable(names, nullptr, elements);
    for (const CCommandEnableState& state : refresh.commands) EXPECT_EQ(state.answer, EnableAnswer::Enabled);

    // Element 2 fails S: A stops there (A and S for elements 1 and 2); C passes every element
    // through its reversed S, which adds S for element 3; S1 takes what is kept.
    const ElementList failing = List({MakeElement(kShapeData),
                                      MakeElement(R"({"Shape": {"Locked": "yes"}, "Obj": {"A": "1"}})"),
                                      MakeElement(kShapeData)});
    // The terms stand for A, C and S: A on elements 1 and 2, C on all three, S on all three, 8
    // together. S1 adds nothing, since S is already known when its turn comes.
    EXPECT_EQ(nyxtest::ExpectRefreshAgrees(*m_engine, names, nullptr, failing), 2u + 3u + 3u);
}

// Two kinds of unusable block, one without "EnableItems" and one where it is an object instead of
// an array, are reached directly and, for the first, through a nested reference too.
TEST_F(RefreshTest, AnExceptionIsTheAnswerOfItsCommandAlone)
{
    Load(CommandFile({{"Good", "True"}, {"Missing", "Broken"}, {"NestedMissing", "Outer"}, {"NotArray", "NotArray"},
                      {"AfterThem", "True"}},
                     "\"True\": " + Block("and", {Multi()}) + R"(, "Broken": {"Relation": "and"})" +
                         R"(, "NotArray": {"EnableItems": {}}, "Outer": )" + Block("and", {Multi(), Nested("Broken")})));
    // Good and AfterThem each come right after a failing command, so an exception that ended the
    // refresh or leaked into the next command would show in their answers.
    const std::vector<std::wstring> names = Names({"Missing", "Good", "NestedMissing", "NotArray", "AfterThem"});
    const ElementList elements = List({MakeElement(kShapeData)});
    nyxtest::ExpectRefreshAgrees(*m_engine, names, nullptr, elements);

    // Reasons are asked for here because the block that raised is visible only in them. The
    // indexes below follow the order of `names`.
    const CEnableRefresh refresh = m_engine->RefreshEnable(names, nullptr, elements, true);
    ASSERT_EQ(refresh.commands.size(), 5u);
    EXPECT_EQ(refresh.commands[0].status, NYX_E_JSON_MEMBER_NOT_EXIST);
    EXPECT_EQ(refresh.commands[1].answer, EnableAnswer::Enabled);
    EXPECT_EQ(refresh.commands[2].status, NYX_E_JSON_MEMBER_NOT_EXIST);
    // An ASSERT, since the next check dereferences the reason.
    ASSERT_TRUE(refresh.commands[2].reason);
    EXPECT_EQ(refresh.commands[2].reason->block, L"Broken") << "the reason names the block that raised";
    // "EnableItems" exists here but is an object, hence a status different from that of the
    // missing member.
    EXPECT_EQ(refresh.commands[3].status, NYX_E_JSON_MEMBER_WRONG_TYPE);
    EXPECT_EQ(refresh.commands[4].answer, EnableAnswer::Enabled);
}

// A kept result must not hide how deep or how costly a block is. Each case asks for its commands
// in an order that puts kept results before or after a failure, and asks for one of them again at
// the end.
TEST_F(RefreshTest, SharedEvaluationsMeetTheNestingLimitsAsSeparateChecks)
{
    // A chain of distinct blocks <prefix>0 -> ... -> <prefix>n, each naming the next `fanOut`
    // times; the last one is true.
    auto chain = [](const std::string& prefix, int length, int fanOut, const std::string& last) {
        // For prefix "W", length 12 and fanOut 2 this gives W0 naming W1 twice, W1 naming W2
        // twice, and so on down to W12, which is `last`. The text ends without a comma, so callers
        // add ", " before further blocks.
        std::string blocks;
        for (int i = 0; i < length; ++i) {
            std::vector<std::string> items(static_cast<size_t>(fanOut), Nested(prefix + std::to_string(i + 1)));
            blocks += "\"" + prefix + std::to_string(i) + "\": " + Block("and", items) + ", ";
        }
        return blocks + "\"" + prefix + std::to_string(length) + "\": " + last;
    };
    // `answers` runs parallel to `names`, repeated names included. All undecided commands of one
    // case share the same failure status.
    struct LimitCase {
        const char* name;
        std::string file;
        std::vector<std::string> names;
        std::vector<EnableAnswer> answers;
        HRESULT failure;  // the status of the undecided ones
    };
    // L0 leads through 200 nested references down to L200 and is accepted by itself. D0 takes 99
    // references to D99 and one more to L0, so its chain has 300 and is too deep, although the
    // part from L0 on is fine.
    const std::string deepChain = chain("L", 200, 1, Block("and", {Multi()})) + ", " +
                                  chain("D", 99, 1, Block("and", {Nested("L0")}));
    // L0 makes 2 + 4 + ... + 2^12 = 8190 nested evaluations: one reference to it stays within
    // the bound of 10000 per element, two do not.
    const std::string wide = chain("W", 12, 2, Block("and", {Multi()}));
    // One reaches 1 + 8190 = 8191 nested evaluations through W0, Two reaches 16382 and exceeds the
    // bound. In the last case Y is false, as Obj.A is "1" and not "2", so the "or" of X goes on to
    // Z; there the reversed Y is true, so the "and" goes on to X, which is still being evaluated.
    // Loop enters the same cycle at Z instead of A.
    const LimitCase cases[] = {
        {"shared shallow, then too deep", CommandFile({{"Shallow", "L0"}, {"Deep", "D0"}}, deepChain),
         {"Shallow", "Deep", "Shallow"},
         {EnableAnswer::Enabled, EnableAnswer::Undecided, EnableAnswer::Enabled},
         NYX_E_ENABLE_TOO_COMPLEX},
        {"too deep first, then shallow", CommandFile({{"Shallow", "L0"}, {"Deep", "D0"}}, deepChain),
         {"Deep", "Shallow", "Deep"},
         {EnableAnswer::Undecided, EnableAnswer::Enabled, EnableAnswer::Undecided},
         NYX_E_ENABLE_TOO_COMPLEX},
        {"budget of one reference, then of two",
         CommandFile({{"Once", "One"}, {"Twice", "Two"}},
                     wide + ", \"One\": " + Block("and", {Nested("W0")}) + ", \"Two\": " +
                         Block("and", {Nested("W0"), Nested("W0")})),
         {"Once", "Twice", "Once"},
         {EnableAnswer::Enabled, EnableAnswer::Undecided, EnableAnswer::Enabled},
         NYX_E_ENABLE_TOO_COMPLEX},
        {"cycle reached through a shared block",
         CommandFile({{"Outer", "A"}, {"Loop", "Z"}},
                     "\"A\": " + Block("and", {Nested("X")}) + ", \"X\": " + Block("or", {Nested("Y"), Nested("Z")}) +
                         ", \"Y\": " + Block("and", {Attr("Obj", "A", "=", "2")}) + ", \"Z\": " +
                         Block("and", {Nested("Y", true), Nested("X")})),
         {"Outer", "Loop", "Outer"},
         {EnableAnswer::Undecided, EnableAnswer::Undecided, EnableAnswer::Undecided},
         NYX_E_ENABLE_CYCLE},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.file);
        const std::vector<std::wstring> names = Names(c.names);
        // Two elements show that the bound counts per element: Once makes 8191 nested evaluations
        // for each, 16382 over both, and must still be enabled.
        const ElementList elements = List({MakeElement(kShapeData), MakeElement(kShapeData)});
        nyxtest::ExpectRefreshAgrees(*m_engine, names, nullptr, elements);
        const CEnableRefresh refresh = m_engine->RefreshEnable(names, nullptr, elements);
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(refresh.commands[i].answer, c.answers[i]) << c.names[i];
            // Statuses of decided commands are left to the agreement check above; the fixed
            // expectation here concerns the failures.
            if (c.answers[i] == EnableAnswer::Undecided) {
                EXPECT_EQ(refresh.commands[i].status, c.failure);
            }
        }
    }
}

namespace {

// Random rule sets and selections: blocks of every item kind (nested references to any block,
// registered or not, so cycles too), blocks without items or without "EnableItems", and
// elements with data, without data, or null.
class RandomRules {
public:
    // The standard fixes the numbers std::mt19937 gives for a seed, so a failing round can be run
    // again. Each Pick takes one number from the sequence: adding or removing a call changes all
    // the rules and elements drawn after it.
    explicit RandomRules(unsigned seed) : m_random(seed) {}

    // Gives 0 to count - 1. `count` must be above zero, as it is the divisor.
    int Pick(int count) { return static_cast<int>(m_random() % static_cast<unsigned>(count)); }

    // A command file of 8 commands C0..C7 over 3 to 8 blocks.
    std::string File()
    {
        const int blockCount = 3 + Pick(6);
        std::string blocks;
        for (int b = 0; b < blockCount; ++b) {
            std::vector<std::string> items;
            // One block in ten gets an empty item list, the others 1 to 4 items.
            const int itemCount = Pick(10) == 0 ? 0 : 1 + Pick(4);
            for (int i = 0; i < itemCount; ++i) {
                const bool reverse = Pick(4) == 0;
                // Six equally likely numbers for four kinds of item: a nested reference and an
                // attribute comparison come up in a third of the cases each, the other two kinds
                // in a sixth each.
                switch (Pick(6)) {
                case 0: items.push_back(Multi(reverse)); break;
                case 1:
                // Drawing from one more than the number of blocks sometimes names a block that is
                // not defined: with 3 blocks, B0 to B2 exist and B3 does not. References to the
                // block itself or to an earlier one are possible too, which makes the cycles.
                case 2: items.push_back(Nested("B" + std::to_string(Pick(blockCount + 1)), reverse)); break;
                case 3: items.push_back(R"({"ConditionType": "other"})"); break;
                default: {
                    // Collects optional members as JSON text, with a comma only when something
                    // stands before it, for example "Reverse": true, "UseParentObject": true.
                    std::string extra = reverse ? R"("Reverse": true)" : "";
                    if (Pick(3) == 0) extra += std::string(extra.empty() ? "" : ", ") + R"("DefaultResult": )" +
                                               (Pick(2) ? "true" : "false");
                    if (Pick(4) == 0) extra += std::string(extra.empty() ? "" : ", ") + R"("UseParentObject": true)";
                    // One time in five the item asks for "Gone", which none of the generated
                    // elements or parents has, so the path for missing data is taken. The
                    // arguments 7 and 6 of Pick are the sizes of the two arrays and have to change
                    // with them.
                    items.push_back(Attr(Pick(5) ? "Obj" : "Gone", Pick(2) ? "A" : "B", kOperators[Pick(7)],
                                         kValues[Pick(6)], extra));
                }
                }
            }
            // Besides "and" and "or" this covers an empty relation and "AND" in capitals, each one
            // time in four.
            const int relation = Pick(4);
            blocks += (b ? ", \"B" : "\"B") + std::to_string(b) + "\": ";
            // One block in fifteen loses its items and becomes an object without "EnableItems",
            // the form that makes the evaluation raise.
            blocks += Pick(15) == 0 ? R"({"Relation": "and"})"
                                    : Block(relation == 0 ? "and" : relation == 1 ? "or" : relation == 2 ? "" : "AND", items);
        }
        std::vector<std::pair<std::string, std::string>> commands;
        // The same range as for nested references, so a command may name a block that does not
        // exist, and several commands may share one.
        for (int c = 0; c < 8; ++c) commands.emplace_back("C" + std::to_string(c), "B" + std::to_string(Pick(blockCount + 1)));
        return CommandFile(commands, blocks);
    }

    // `count` elements.
    ElementList Elements(int count)
    {
        ElementList elements;
        for (int e = 0; e < count; ++e) {
            // On average one element in six has no data, one in six is a null pointer, and the
            // rest carry both attributes the rules ask for.
            switch (Pick(6)) {
            case 0: elements.push_back(MakeElement(nullptr)); break;
            case 1: elements.push_back(CComPtr<IQvNYXUIElement>()); break;
            default: {
                const std::string data = std::string(R"({"Obj": {"A": ")") + kValues[Pick(6)] + R"(", "B": ")" +
                                         kValues[Pick(6)] + "\"}}";
                elements.push_back(MakeElement(data.c_str()));
            }
            }
        }
        return elements;
    }

    // A parent element, or none.
    CComPtr<IQvNYXUIElement> Parent()
    {
        CComPtr<IQvNYXUIElement> parent;
        // Has "Obj" with both attributes, so an item with "UseParentObject" can find values here
        // that differ from those of the elements.
        if (Pick(2)) parent = MakeElement(R"({"Obj": {"A": "2", "B": "abc"}})");
        return parent;
    }

private:
    // "10" and "9" order one way as numbers and the other way as text, so a comparison done
    // differently on the two sides gives different answers. "abc" and the empty string are not
    // numbers.
    static constexpr const char* kValues[] = {"1", "2", "10", "9", "abc", ""};
    static constexpr const char* kOperators[] = {"=", "!=", ">", "<", ">=", "<=", "~"};
    std::mt19937 m_random;
};

}  // namespace

TEST_F(RefreshTest, AgreesWithCheckEnableOnRandomRuleSetsAndSelections)
{
    // A seed of its own, so the rounds here do not depend on the other random test.
    RandomRules random(20261226);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Load(random.File());
        // 0 to 4 elements, the empty selection included.
        const ElementList elements = random.Elements(random.Pick(5));
        const CComPtr<IQvNYXUIElement> parent = random.Parent();
        std::vector<std::wstring> names = AllNames();
        // Some commands asked twice, in another order.
        names.push_back(L"C" + std::to_wstring(random.Pick(8)));
        // With one drawn name at the front and one at the back, a command can be met both before
        // and after the blocks it shares with others were evaluated.
        names.insert(names.begin(), L"C" + std::to_wstring(random.Pick(8)));
        nyxtest::ExpectRefreshAgrees(*m_engine, names, parent, elements);
    }
}

TEST_F(RefreshTest, APlanKeptOverManySelectionsAgreesWithTheOneShotRefresh)
{
    // One plan per rule set, refreshed for selections of every size, small and large (the
    // blocks evaluated element by element beside the others), into answers kept all along,
    // from one rule set to the next too.
    RandomRules random(20261227);
    // Declared outside the loop so that each refresh has to overwrite the answers of another
    // selection or even another engine; anything left over shows as a disagreement.
    CEnableRefresh kept;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Load(random.File());
        std::vector<std::wstring> names = AllNames();
        names.push_back(L"C" + std::to_wstring(random.Pick(8)));
        // Built once per rule set and used for all five selections below, so whatever it keeps
        // between refreshes is exercised.
        CEnableRefreshPlan plan(names);
        // The sizes go up and down again, with an empty selection between: the fourth has 2 to 301
        // elements and the last 1 to 4, so values left from the large selection would reach the
        // small one.
        for (const int count : {1, 3, 0, 2 + random.Pick(300), 1 + random.Pick(4)}) {
            SCOPED_TRACE(std::to_string(count) + " elements");
            nyxtest::ExpectPlanAgrees(*m_engine, plan, kept, random.Parent(), random.Elements(count));
        }
    }
}

TEST_F(RefreshTest, ChainsOfForwardingBlocksGiveCheckEnablesAnswersAndReasons)
{
    // Blocks of one "enable" item, reversed or not under each relation, above attribute
    // blocks: CheckEnable walks such chains in one loop from its second element on, the
    // refresh evaluates them level by level; answers, reasons and log lines must agree.
    Load(CommandFile({{"Plain", "P0"}, {"Reversed", "R0"}, {"Short", "P2"}},
                     "\"P0\": " + Block("and", {Nested("P1")}) + ", \"P1\": " + Block("or", {Nested("P2")}) +
                         ", \"P2\": " + Block("and", {Nested("Leaf")}) + ", \"R0\": " +
                         Block("or", {Nested("R1", true)}) + ", \"R1\": " + Block("and", {Nested("Leaf", true)}) +
                         ", \"Leaf\": " + Block("and", {Attr("Shape", "Locked", "=", "no")})));
    // Plain passes P0, P1 and P2 to Leaf, and Short enters the same chain at P2. Reversed turns
    // the answer twice: with Locked "no", Leaf is true, R1 false and R0 true, so all three
    // commands follow Leaf.
    const std::vector<std::wstring> names = Names({"Plain", "Reversed", "Short"});
    const char* locked = R"({"Shape": {"Locked": "yes"}})";
    // The failing element is absent, second, first or last, and one selection each has an element
    // without data or a null one in the middle. Each has at least two elements, so the walk from
    // the second element on is reached.
    const std::vector<ElementList> selections = {
        List({MakeElement(kShapeData), MakeElement(kShapeData), MakeElement(kShapeData)}),
        List({MakeElement(kShapeData), MakeElement(locked), MakeElement(kShapeData)}),
        List({MakeElement(locked), MakeElement(kShapeData)}),
        List({MakeElement(kShapeData), MakeElement(nullptr), MakeElement(locked)}),
        List({MakeElement(kShapeData), nullptr, MakeElement(kShapeData)}),
    };
    for (std::size_t at = 0; at < selections.size(); ++at) {
        SCOPED_TRACE("selection " + std::to_string(at));
        nyxtest::ExpectRefreshAgrees(*m_engine, names, nullptr, selections[at]);
        // The same selection under a parent whose Shape.Locked is "yes", the value that fails
        // Leaf.
        nyxtest::ExpectRefreshAgrees(*m_engine, names, MakeElement(locked), selections[at]);
    }
}

TEST_F(RefreshTest, APlanUsedAgainReadsOnlyTheDataOfItsOwnRefresh)
{
    // The levels of nested blocks are used again from one refresh of a plan to the next: what
    // a level read of one parent must not show through for the next parent, whether that one
    // has data of its own, has none or is missing.
    const std::string fromParent = Attr("Obj", "Text", "=", "parent", R"("UseParentObject": true)");
    Load(CommandFile({{"Deep", "Outer"}, {"Flat", "Inner"}},
                     "\"Outer\": " + Block("and", {Nested("Middle")}) + ", \"Middle\": " +
                         Block("and", {Multi(), Nested("Inner")}) + ", \"Inner\": " + Block("and", {fromParent})));
    // Three parents for one item that compares Obj.Text with "parent": one that passes, one that
    // fails, and one that has no data to compare.
    const CComPtr<IQvNYXUIElement> withText = MakeElement(R"({"Obj": {"Text": "parent"}})");
    const CComPtr<IQvNYXUIElement> otherText = MakeElement(R"({"Obj": {"Text": "other"}})");
    const CComPtr<IQvNYXUIElement> withoutData = MakeElement(nullptr);
    // The first element fails the comparison by its own text and the second passes, so whether the
    // text was taken from the parent or from the elements decides the answer.
    const ElementList elements =
        List({MakeElement(R"({"Obj": {"Text": "child"}})"), MakeElement(R"({"Obj": {"Text": "parent"}})")});
    struct Round {
        const char* name;
        CComPtr<IQvNYXUIElement> parent;
        EnableAnswer answer;
    };
    // Each round with another source of the text is followed or preceded by one with the passing
    // parent, so data kept from the round before would turn at least one of the answers around.
    // Deep reaches Inner two levels down and Flat reaches it directly; both must give the same
    // answer.
    const Round rounds[] = {
        {"a parent with the text", withText, EnableAnswer::Enabled},
        {"a parent without data: the elements' own, the first fails", withoutData, EnableAnswer::Disabled},
        {"the parent with the text again", withText, EnableAnswer::Enabled},
        {"no parent", nullptr, EnableAnswer::Disabled},
        {"a parent with another text", otherText, EnableAnswer::Disabled},
        {"the parent with the text once more", withText, EnableAnswer::Enabled},
    };
    // One plan and one set of answers serve all rounds; built inside the loop they would have
    // nothing to carry over and the test would prove nothing.
    CEnableRefreshPlan plan(Names({"Deep", "Flat"}));
    CEnableRefresh kept;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        nyxtest::ExpectPlanAgrees(*m_engine, plan, kept, round.parent, elements);
        ASSERT_EQ(kept.commands.size(), 2u);
        EXPECT_EQ(kept.commands[0].answer, round.answer);
        EXPECT_EQ(kept.commands[1].answer, round.answer);
    }
}

// A plan keeps what it found in a registry. The test changes that registry under it in three ways,
// by a merge, by another engine and by a live reload, and expects current answers each time.
TEST_F(RefreshTest, APlanIsResolvedAgainAfterTheRegistryChanges)
{
    // Multi() is true and Multi(true), its reverse, is false, so the answer tells which block was
    // used.
    const std::string yes = "\"Yes\": " + Block("and", {Multi()});
    const std::string no = "\"No\": " + Block("and", {Multi(true)});
    const std::wstring rules = WriteFile("plan.json", CommandFile({{"Now", "Yes"}}, yes + ", " + no));
    LoadFiles({rules});
    // Now is asked twice around Later, which no file has registered yet.
    CEnableRefreshPlan plan(Names({"Now", "Later", "Now"}));
    CEnableRefresh kept;
    const ElementList elements = List({MakeElement(kShapeData), MakeElement(kShapeData)});
    // Refreshes the shared plan with the given engine and lists the answers in the order of the
    // plan's names. It writes into `kept`, so the plan comparisons further down start from used
    // answers.
    const auto answers = [&](CNYXUICommandEngine& engine) {
        engine.RefreshEnable(plan, nullptr, elements, kept);
        std::vector<EnableAnswer> found;
        for (const CCommandEnableState& state : kept.commands) found.push_back(state.answer);
        return found;
    };
    using A = EnableAnswer;
    EXPECT_EQ(answers(*m_engine), (std::vector<A>{A::Enabled, A::Enabled, A::Enabled})) << "Later is not registered";

    // A merge registers Later.
    ASSERT_EQ(m_engine->AddCommandFile(CString(WriteFile("later.json", CommandFile({{"Later", "No"}}, no)))), S_OK);
    // Later was unregistered, and so enabled, when the plan was first used; now it must find its
    // new block "No", while Now keeps its answer.
    EXPECT_EQ(answers(*m_engine), (std::vector<A>{A::Enabled, A::Disabled, A::Enabled}));
    nyxtest::ExpectPlanAgrees(*m_engine, plan, kept, nullptr, elements);

    // Another engine's registry, then this one again.
    CNYXUICommandEngine other;
    ASSERT_EQ(other.AddCommandFile(CString(WriteFile("other.json", CommandFile({{"Now", "No"}, {"Later", "Yes"}}, yes + ", " + no)))),
              S_OK);
    // The other engine gives the two commands the opposite blocks, so blocks remembered from the
    // first engine would give all three answers wrong.
    EXPECT_EQ(answers(other), (std::vector<A>{A::Disabled, A::Enabled, A::Disabled}));
    EXPECT_EQ(answers(*m_engine), (std::vector<A>{A::Enabled, A::Disabled, A::Enabled}));

    // A live reload replaces the blocks the plan found (the old ones are deleted): Now's
    // block "Yes" is false from now on.
    ASSERT_EQ(m_engine->StartWatch(std::chrono::milliseconds(5)), S_OK);
    // Keeps the names and changes only what "Yes" says, so the answer of Now can change only if
    // the plan reaches the new block.
    const std::string rewritten = CommandFile({{"Now", "Yes"}}, "\"Yes\": " + Block("and", {Multi(true)}) + ", " + no);
    const std::wstring temporary = WriteFile("plan.json.new", rewritten);
    // The new text is written to a second file and renamed over the watched one; a POSIX rename
    // replaces it in one step, so the watch cannot read a half-written file.
    ASSERT_EQ(std::rename(WideToUtf8(temporary).c_str(), WideToUtf8(rules).c_str()), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Starts at neither answer. Until the reload is applied CheckEnable gives enabled, so a result
    // of 0 is the sign that the new block is in use; the deadline ends the wait if that never
    // comes.
    int result = -1;
    while (result != 0 && std::chrono::steady_clock::now() < deadline) {
        (void)m_engine->WaitAndDispatchWatch(std::chrono::milliseconds(200));
        m_engine->CheckEnable(CString(L"Now"), elements, result);
    }
    ASSERT_EQ(result, 0) << "the reload was not applied";
    // Later stays disabled, because "No" has the same content in the rewritten file.
    EXPECT_EQ(answers(*m_engine), (std::vector<A>{A::Disabled, A::Disabled, A::Disabled}));
    nyxtest::ExpectPlanAgrees(*m_engine, plan, kept, nullptr, elements);
    m_engine->StopWatch();
}

TEST_F(RefreshTest, APlanOfUtf8NamesAnswersAsTheUtf8Refresh)
{
    Load(CommandFile({{"Größe", "Yes"}, {"Nein", "No"}},
                     "\"Yes\": " + Block("and", {Multi()}) + ", \"No\": " + Block("and", {Multi(true)})));
    const ElementList elements = List({MakeElement(kShapeData), MakeElement(kShapeData)});
    // The third name is "Nein" with a multi-byte sequence begun and not finished: it must be
    // refused and not be answered as "Nein". The empty and the unregistered name follow.
    const std::vector<std::string_view> names = {"Größe", "Nein", "Nein\xC3", "", "No.Such"};
    CEnableRefreshPlan plan(names);
    CEnableRefresh kept;
    // Reasons are off, on and off again with the same kept answers, so the last pass checks that
    // the reasons of the second are gone.
    for (const bool withReasons : {false, true, false}) {
        const CEnableRefresh oneShot = m_engine->RefreshEnable(names, nullptr, elements, withReasons);
        m_engine->RefreshEnable(plan, nullptr, elements, kept, withReasons);
        ASSERT_EQ(kept.commands.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(kept.commands[i].command, oneShot.commands[i].command);
            EXPECT_EQ(kept.commands[i].answer, oneShot.commands[i].answer);
            EXPECT_EQ(kept.commands[i].status, oneShot.commands[i].status);
            ASSERT_EQ(kept.commands[i].reason != nullptr, withReasons);
            if (withReasons) {
                EXPECT_EQ(kept.commands[i].reason->Text(), oneShot.commands[i].reason->Text());
            }
        }
    }
    // Written as code points, the expected name checks the conversion itself and not just that
    // plan and one-shot refresh agree.
    EXPECT_EQ(kept.commands[0].command, L"Gr\u00f6\u00dfe");
    EXPECT_EQ(kept.commands[2].status, E_INVALIDARG);
    EXPECT_EQ(kept.commands[3].answer, EnableAnswer::Undecided);
}

TEST_F(RefreshTest, AnElementThatFailsToGiveItsDataFailsEachCommandReachingItOnce)
{
    // A passes every element, B fails the first one; A is asked twice.
    Load(CommandFile({{"A1", "A"}, {"B1", "B"}, {"A2", "A"}},
                     "\"A\": " + Block("and", {Multi()}) + ", \"B\": " + Block("and", {Multi(true)})));
    // B1 stands between the two commands of A, so the failure of A1 has to leave both B1 and A2
    // unharmed.
    const std::vector<std::wstring> names = Names({"A1", "B1", "A2"});
    auto data = std::make_shared<CJsonObject>();
    data->CreateFrom(Utf8ToWide(kShapeData));
    // The status in the text is E_ACCESSDENIED, the one the failing element is set to return. The
    // captured lines include their newline.
    const std::wstring line = L"---- CNYXUICommandEngine::IsEnabled failed at IsEnabled hr=<0x80070005>.\n";
    struct FailCase {
        const char* name;
        int successfulCalls;  // of the second element's get_relateddata_ptr
    };
    // Failing from the first call, and only from the second (after the refresh asked it once
    // before evaluating, so that the failure comes while the blocks are evaluated element by
    // element).
    for (const FailCase& c : {FailCase{"always", 0}, FailCase{"from the second call", 1}}) {
        SCOPED_TRACE(c.name);
        // Held as the fake class and not as the interface, since the test has to set when it
        // fails.
        CComPtr<nyxtest::CFakeElement> failing = nyxtest::CFakeElement::Create();
        failing->SetRelatedData(data);
        failing->FailAfter(c.successfulCalls, E_ACCESSDENIED);
        const ElementList elements = List({MakeElement(kShapeData), CComPtr<IQvNYXUIElement>(failing)});
        // Left out for the other case, because the helper runs more than one evaluation over the
        // same element and the single successful call would be used up by whichever asks first.
        if (c.successfulCalls == 0) nyxtest::ExpectRefreshAgrees(*m_engine, names, nullptr, elements);

        failing->FailAfter(c.successfulCalls, E_ACCESSDENIED);
        CEnableRefreshPlan plan(names);
        CEnableRefresh kept;
        // Starts after the agreement check, so that the lines logged there are not counted with
        // those of this refresh.
        nyxtest::LogCapture log(NYXGetModuleLog());
        m_engine->RefreshEnable(plan, nullptr, elements, kept, true);
        ASSERT_EQ(kept.commands.size(), 3u);
        for (const std::size_t a : {std::size_t{0}, std::size_t{2}}) {
            EXPECT_EQ(kept.commands[a].answer, EnableAnswer::Undecided);
            EXPECT_EQ(kept.commands[a].status, E_ACCESSDENIED);
            // The failure arrived as a returned status, not as an exception.
            EXPECT_FALSE(kept.commands[a].raised);
            ASSERT_TRUE(kept.commands[a].reason);
            EXPECT_EQ(kept.commands[a].reason->cause, CEnableReason::CauseFailed);
        }
        // Multi(true) is false for the first element, which settles B1 before the failing second
        // one matters.
        EXPECT_EQ(kept.commands[1].answer, EnableAnswer::Disabled) << "B is decided on the first element";
        EXPECT_EQ(log.at(1), std::vector<std::wstring>(2, line)) << "one line for each command reaching the failure";
        // A on both elements, B on the first; A2 takes A's first element as it was kept and
        // asks the failing one again.
        EXPECT_EQ(kept.blockEvaluations, 4u);
    }
}

TEST_F(RefreshTest, Utf8NamesAndAllCommandsGiveTheSameAnswers)
{
    Load(CommandFile({{"Größe", "Yes"}, {"Nein", "No"}},
                     "\"Yes\": " + Block("and", {Multi()}) + ", \"No\": " + Block("and", {Multi(true)})));
    const ElementList elements = List({MakeElement(kShapeData)});
    // The view in the list below points into this string, which has to live through the call.
    const std::string grosse = "Größe";
    const CEnableRefresh utf8 = m_engine->RefreshEnable(std::vector<std::string_view>{grosse, "Nein", "No.Such"}, nullptr,
                                                        elements);
    ASSERT_EQ(utf8.commands.size(), 3u);
    EXPECT_EQ(utf8.commands[0].command, L"Gr\u00f6\u00dfe");
    EXPECT_EQ(utf8.commands[0].answer, EnableAnswer::Enabled);
    EXPECT_EQ(utf8.commands[1].answer, EnableAnswer::Disabled);
    // An unregistered command is enabled, not undecided.
    EXPECT_EQ(utf8.commands[2].answer, EnableAnswer::Enabled);

    // Takes no names: it covers the two registered commands, in the order of the registry.
    const CEnableRefresh all = m_engine->RefreshAllEnable(nullptr, elements);
    ASSERT_EQ(all.commands.size(), 2u);
    EXPECT_EQ(all.commands[0].command, m_engine->GetRegistry()->GetCommandNames()[0]);
    for (const CCommandEnableState& state : all.commands)
        EXPECT_EQ(state.answer, state.command == L"Nein" ? EnableAnswer::Disabled : EnableAnswer::Enabled);
}

TEST_F(RefreshTest, MalformedUtf8NamesNothingAsTheOtherUtf8Calls)
{
    Load(CommandFile({{"Nein", "No"}}, "\"No\": " + Block("and", {Multi(true)})));
    // In the list below, the first literal is split before its last letter because a hex escape
    // takes all hex digits that follow, and "e" would become part of \xDF.
    const ElementList elements = List({MakeElement(kShapeData)});
    // Latin-1 bytes, a sequence cut short, an overlong form, a surrogate: none is UTF-8.
    const std::vector<std::string_view> malformed = {"Gr\xF6\xDF" "e", "Nein\xC3", "\xC0\xAE", "\xED\xA0\x80"};
    for (const bool withReasons : {false, true}) {
        SCOPED_TRACE(withReasons ? "with reasons" : "without reasons");
        std::vector<std::string_view> names = malformed;
        names.push_back("Nein");  // the refresh goes on with the next name
        // Captures the CheckEnable calls in the loop as well as the refresh, so the empty log at
        // the end holds for both.
        nyxtest::LogCapture log(NYXGetModuleLog());
        const CEnableRefresh refresh = m_engine->RefreshEnable(names, nullptr, elements, withReasons);
        ASSERT_EQ(refresh.commands.size(), names.size());
        for (std::size_t i = 0; i < malformed.size(); ++i) {
            const CCommandEnableState& state = refresh.commands[i];
            // CheckEnable's UTF-8 form refuses the same bytes and leaves the result alone.
            int untouched = -1;
            EXPECT_EQ(m_engine->CheckEnable(malformed[i], elements, untouched), E_INVALIDARG);
            EXPECT_EQ(untouched, -1);
            EXPECT_EQ(state.answer, EnableAnswer::Undecided) << i;
            EXPECT_EQ(state.status, E_INVALIDARG) << i;
            EXPECT_FALSE(state.raised);
            // The state still carries whatever text the conversion makes of the bytes, so a caller
            // can match the answer to its name.
            EXPECT_EQ(state.command, Utf8ToWide(std::string(malformed[i])));
            ASSERT_EQ(static_cast<bool>(state.reason), withReasons);
            if (withReasons) {
                EXPECT_EQ(state.reason->answer, EnableAnswer::Undecided);
                EXPECT_EQ(state.reason->cause, CEnableReason::CauseLookupFailed);
                EXPECT_EQ(state.reason->status, E_INVALIDARG);
            }
        }
        // "Nein", the valid name after the malformed ones, is still evaluated: one block on one
        // element, the single evaluation counted next.
        EXPECT_EQ(refresh.commands.back().answer, EnableAnswer::Disabled);
        EXPECT_EQ(refresh.blockEvaluations, 1u) << "nothing is evaluated for a malformed name";
        EXPECT_TRUE(log.lines().empty());
    }
}
