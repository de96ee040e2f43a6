// The re-check index against the engine's own answers: random edits of random selections over
// generated rule sets, where every command whose CheckEnable answer changed must be named;
// and, on a small rule set, that it names no more than what reads the change.
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/RecheckIndex.h"
#include "host/JsonObject.h"
#include "host/NYXException.h"
#include "platform/TextConvert.h"
#include "tests/authoring/AuthoringTestSupport.h"
#include "tests/support/FakeElement.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ElementList = std::list<CAdapt<CComPtr<IQvNYXUIElement>>>;

// One element's related data: classes of properties. A class that is not an object is kept
// as such; a property "#" is written as a number rather than a string.
struct ClassData {
    bool isObject = true;
    std::map<std::string, std::string> properties;
};
using Data = std::map<std::string, ClassData>;

std::string JsonOf(const Data& data)
{
    std::string json = "{";
    for (const auto& [name, cls] : data) {
        json += (json.size() > 1 ? ", \"" : "\"") + name + "\": ";
        if (!cls.isObject) {
            json += "\"not an object\"";
            continue;
        }
        std::string members;
        for (const auto& [property, value] : cls.properties)
            members += (members.empty() ? "\"" : ", \"") + property + "\": " + (value == "#" ? "7" : "\"" + value + "\"");
        json += "{" + members + "}";
    }
    return json + "}";
}

// A selection as the host holds it: the parent's data (none when absent) and each element's.
struct Selection {
    std::optional<Data> parent;
    std::vector<std::optional<Data>> elements;
};

// What CheckEnable gave: its status and result (-1: left unset), or the code it raised.
struct Answer {
    long status = 0;
    int result = -1;
    long raised = 0;
    bool operator==(const Answer& other) const
    {
        return status == other.status && result == other.result && raised == other.raised;
    }
    bool operator!=(const Answer& other) const { return !(*this == other); }
};

class RecheckIndexTest : public AuthoringTest {
protected:
    // An element holding `data` (none when absent); the data sets live in the test.
    CComPtr<IQvNYXUIElement> Element(const std::optional<Data>& data)
    {
        CComPtr<nyxtest::CFakeElement> element = nyxtest::CFakeElement::Create();
        if (data) {
            auto set = std::make_shared<CUIJsonDataSet>();
            set->CreateFrom(Utf8ToWide(JsonOf(*data)));
            m_dataSets.push_back(set);
            element->SetRelatedData(set);
        }
        return CComPtr<IQvNYXUIElement>(element.p);
    }

    std::vector<Answer> Answers(CNYXUICommandEngine& engine, const std::vector<std::wstring>& commands,
                                const Selection& selection)
    {
        m_dataSets.clear();
        CComPtr<IQvNYXUIElement> parent;
        if (selection.parent) parent = Element(selection.parent);
        ElementList elements;
        for (const std::optional<Data>& data : selection.elements) elements.push_back(Element(data));
        std::vector<Answer> answers;
        for (const std::wstring& command : commands) {
            Answer answer;
            try {
                answer.status = engine.CheckEnable(CString(command), parent, elements, answer.result);
            } catch (const CNYXException& e) {
                answer.raised = e.GetCode();
            }
            answers.push_back(answer);
        }
        return answers;
    }

    std::vector<std::shared_ptr<CUIJsonDataSet>> m_dataSets;
};

// Generated rule sets and edits, from one seeded engine of random numbers.
class CRuleDice {
public:
    explicit CRuleDice(unsigned seed) : m_random(seed) {}

    int Roll(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }
    bool Chance(int percent) { return Roll(100) < percent; }
    template <typename T>
    const T& Pick(const std::vector<T>& from) { return from[static_cast<std::size_t>(Roll(static_cast<int>(from.size())))]; }

    // The classes and properties the rules read, as the rules spell them; the data spells
    // them in either letter case, and also holds some that no rule reads.
    const std::vector<std::string> ruleClasses{"Shape", "Layer"};
    const std::vector<std::string> dataClasses{"Shape", "shape", "Layer", "LAYER", "Unread"};
    const std::vector<std::string> ruleProperties{"A", "B", "C"};
    const std::vector<std::string> dataProperties{"A", "a", "B", "C", "Z"};
    const std::vector<std::string> values{"0", "1", "2"};

    // A command file of `blocks` blocks and `commands` commands.
    std::string RuleFile(int blocks, int commands)
    {
        std::string json = "{\"Commands\": {";
        for (int c = 0; c < commands; ++c) {
            json += (c ? ", " : "") + std::string("\"C") + std::to_string(c) + "\": {";
            const int target = Roll(10);
            if (target == 0) json += "\"Enable\": \"Nowhere\"";
            else if (target != 1) json += "\"Enable\": \"B" + std::to_string(Roll(blocks)) + "\"";
            json += "}";
        }
        json += "}, \"Enable\": {";
        for (int b = 0; b < blocks; ++b) json += (b ? ", " : "") + std::string("\"B") + std::to_string(b) + "\": " + Block(blocks);
        return json + "}}";
    }

    std::string Block(int blocks)
    {
        const std::vector<std::string> relations{"\"Relation\": \"and\", ", "\"Relation\": \"OR\", ", ""};
        if (Chance(4)) return "{\"Relation\": \"and\"}";  // no "EnableItems": the check raises
        std::string json = "{" + Pick(relations) + "\"EnableItems\": [";
        const int items = Chance(5) ? 0 : 1 + Roll(4);
        for (int i = 0; i < items; ++i) json += (i ? ", " : "") + Item(blocks);
        return json + "]}";
    }

    std::string Item(int blocks)
    {
        const std::vector<std::string> operators{"=", "!=", "<", ">", ">=", "<="};
        std::string json = "{";
        const int kind = Roll(100);
        if (kind < 55) {
            json += "\"ConditionType\": \"attributevalue\", \"Class\": \"" + Pick(ruleClasses) + "\", \"Property\": \"" +
                    Pick(ruleProperties) + "\", \"Operator\": \"" + Pick(operators) + "\", \"Value\": \"" + Pick(values) + "\"";
            if (Chance(30)) json += ", \"UseParentObject\": true";
            if (Chance(30)) json += std::string(", \"DefaultResult\": ") + (Chance(50) ? "true" : "false");
        } else if (kind < 70) {
            json += "\"ConditionType\": \"MultiSelect\"";
        } else if (kind < 92) {
            json += "\"ConditionType\": \"enable\", \"Class\": \"" +
                    (Chance(5) ? std::string("Nowhere") : "B" + std::to_string(Roll(blocks))) + "\"";
        } else {
            json += "\"ConditionType\": \"attribute\"";
        }
        if (Chance(30)) json += ", \"Reverse\": true";
        return json + "}";
    }

    Data RandomData()
    {
        Data data;
        const int classes = Roll(4);
        for (int c = 0; c < classes; ++c) {
            ClassData& cls = data[Pick(dataClasses)];
            cls.isObject = !Chance(10);
            const int properties = Roll(4);
            for (int p = 0; p < properties; ++p) cls.properties[Pick(dataProperties)] = RandomValue();
        }
        return data;
    }
    std::string RandomValue() { return Chance(10) ? std::string("#") : Pick(values); }
    std::optional<Data> RandomElementData() { return Chance(15) ? std::nullopt : std::optional<Data>(RandomData()); }

    Selection RandomSelection()
    {
        Selection selection;
        if (Chance(60)) selection.parent = RandomData();
        const int elements = Roll(4);
        for (int e = 0; e < elements; ++e) selection.elements.push_back(RandomElementData());
        return selection;
    }

    // Edits one property or class of `data`; returns the change as a host would name it.
    CDataChange EditData(Data& data, bool parent)
    {
        const std::string className = Pick(dataClasses);
        const auto found = data.find(className);
        const bool hadObject = found != data.end() && found->second.isObject;
        const auto change = [&](const std::string& property) {
            const std::wstring cls = Utf8ToWide(className), prop = Utf8ToWide(property);
            return parent ? CDataChange::OfParent(cls, prop) : CDataChange::OfElement(cls, prop);
        };
        if (hadObject && Chance(75)) {
            const std::string property = Pick(dataProperties);
            if (Chance(25)) found->second.properties.erase(property);
            else found->second.properties[property] = RandomValue();
            return change(property);
        }
        // The class object as a whole: removed, made no object, or replaced.
        const int how = Roll(3);
        if (how == 0) data.erase(className);
        else if (how == 1) data[className] = ClassData{false, {}};
        else {
            ClassData replaced;
            for (int p = Roll(4); p > 0; --p) replaced.properties[Pick(dataProperties)] = RandomValue();
            data[className] = replaced;
        }
        return change(std::string());
    }

    // One random edit of `selection`, with the change a host would report for it.
    CDataChange Edit(Selection& selection)
    {
        const int what = Roll(100);
        if (what < 45 && !selection.elements.empty()) {
            std::optional<Data>& data = selection.elements[static_cast<std::size_t>(Roll(static_cast<int>(selection.elements.size())))];
            if (data) return EditData(*data, false);
        }
        if (what < 70 && selection.parent) return EditData(*selection.parent, true);
        if (what < 85) {
            // Elements added or removed, or an element's data appearing or disappearing.
            const int how = Roll(3);
            if (how == 0 || selection.elements.empty()) selection.elements.push_back(RandomElementData());
            else if (how == 1) selection.elements.erase(selection.elements.begin() + Roll(static_cast<int>(selection.elements.size())));
            else {
                std::optional<Data>& data = selection.elements[static_cast<std::size_t>(Roll(static_cast<int>(selection.elements.size())))];
                data = data ? std::nullopt : std::optional<Data>(RandomData());
            }
            return CDataChange::OfSelection();
        }
        selection.parent = selection.parent ? std::nullopt : std::optional<Data>(RandomData());
        return CDataChange::OfParentData();
    }

private:
    std::mt19937 m_random;
};

TEST_F(RecheckIndexTest, NamesEveryCommandWhoseAnswerChangesUnderRandomEdits)
{
    constexpr int kRuleSets = 30;
    constexpr int kEditsPerSelection = 12;
    constexpr int kSelectionsPerRuleSet = 4;
    int changedAnswers = 0, editsNamingNothing = 0, edits = 0;
    for (int ruleSet = 0; ruleSet < kRuleSets; ++ruleSet) {
        CRuleDice dice(static_cast<unsigned>(20260 + ruleSet));
        UseFolder("set" + std::to_string(ruleSet));
        const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({Write("cmd.json", dice.RuleFile(10, 16))});
        ASSERT_NE(engine->GetRegistry(), nullptr);
        const std::vector<std::wstring> commands = engine->GetRegistry()->GetCommandNames();
        ASSERT_EQ(commands.size(), 16u);
        const CRecheckIndex index = CRecheckIndex::Of(*engine->GetRegistry());
        for (int s = 0; s < kSelectionsPerRuleSet; ++s) {
            Selection selection = dice.RandomSelection();
            std::vector<Answer> before = Answers(*engine, commands, selection);
            for (int e = 0; e < kEditsPerSelection; ++e) {
                const CDataChange change = dice.Edit(selection);
                const std::vector<Answer> after = Answers(*engine, commands, selection);
                const std::vector<std::wstring> affected = index.Affected({change});
                const std::set<std::wstring> named(affected.begin(), affected.end());
                ++edits;
                if (named.empty()) ++editsNamingNothing;
                for (std::size_t c = 0; c < commands.size(); ++c) {
                    if (before[c] == after[c]) continue;
                    ++changedAnswers;
                    EXPECT_EQ(named.count(commands[c]), 1u)
                        << "rule set " << ruleSet << ", selection " << s << ", edit " << e << ": "
                        << WideToUtf8(commands[c]) << " changed from " << before[c].result << " to " << after[c].result
                        << " after a change of kind " << change.kind << " (" << WideToUtf8(change.className) << "."
                        << WideToUtf8(change.property) << ")";
                }
                before = after;
            }
        }
    }
    // The edits do change answers, and some of them change nothing that any rule reads.
    EXPECT_GT(changedAnswers, edits / 4);
    EXPECT_GT(editsNamingNothing, 0);
}

constexpr char kRules[] = R"({
  "Commands": {"Move": {"Enable": "Movable"}, "Delete": {"Enable": "Editable"}, "Paste": {"Enable": "Pastable"},
               "Free": {}, "Lost": {"Enable": "Gone"}, "Blank": {"Enable": "Empty"}, "Broken": {"Enable": "NoItems"}},
  "Enable": {
    "Editable": {"Relation": "and", "EnableItems": [
      {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Locked", "Operator": "=", "Value": "false"}]},
    "Movable": {"Relation": "and", "EnableItems": [
      {"ConditionType": "enable", "Class": "Editable"},
      {"ConditionType": "attributevalue", "Class": "Shape", "Property": "Pinned", "Operator": "!=", "Value": "true"}]},
    "Pastable": {"EnableItems": [
      {"ConditionType": "multiselect"},
      {"ConditionType": "attributevalue", "UseParentObject": true, "Class": "Layer", "Property": "Locked",
       "Operator": "=", "Value": "false"}]},
    "Empty": {"EnableItems": []},
    "NoItems": {"Relation": "and"}
  }})";

TEST_F(RecheckIndexTest, NamesOnlyTheCommandsThatReadTheChange)
{
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({Write("cmd.json", kRules)});
    const CRecheckIndex index = engine->GetRecheckIndex();
    // Through nesting, in any letter case of the data's names.
    EXPECT_THAT(index.Affected({CDataChange::OfElement(L"SHAPE", L"locked")}), ElementsAre(L"Delete", L"Move"));
    EXPECT_THAT(index.Affected({CDataChange::OfElement(L"Shape", L"Pinned")}), ElementsAre(L"Move"));
    EXPECT_THAT(index.Affected({CDataChange::OfElement(L"Shape")}), ElementsAre(L"Delete", L"Move"));
    // A property or class that no rule reads, and the parent's copy of what only elements read.
    EXPECT_THAT(index.Affected({CDataChange::OfElement(L"Shape", L"Color")}), IsEmpty());
    EXPECT_THAT(index.Affected({CDataChange::OfElement(L"Group", L"Locked")}), IsEmpty());
    EXPECT_THAT(index.Affected({CDataChange::OfParent(L"Shape", L"Locked")}), IsEmpty());
    EXPECT_THAT(index.Affected({}), IsEmpty());
    // A parent item reads the element's own data when there is no parent with data.
    EXPECT_THAT(index.Affected({CDataChange::OfElement(L"Layer", L"Locked")}), ElementsAre(L"Paste"));
    EXPECT_THAT(index.Affected({CDataChange::OfParent(L"layer")}), ElementsAre(L"Paste"));
    EXPECT_THAT(index.Affected({CDataChange::OfParentData()}), ElementsAre(L"Paste"));
    // Several changes at once, each command once.
    EXPECT_THAT(index.Affected({CDataChange::OfElement(L"Shape", L"Pinned"), CDataChange::OfParentData(),
                                CDataChange::OfElement(L"Shape", L"Locked")}),
                ElementsAre(L"Delete", L"Move", L"Paste"));
    // The selection: every command whose answer depends on it, but not a command without a
    // (registered) block, nor one whose block has no items or no "EnableItems" at all.
    EXPECT_THAT(index.Affected({CDataChange::OfSelection()}), ElementsAre(L"Delete", L"Move", L"Paste"));
    EXPECT_EQ(index.SelectionDependent(), index.Affected({CDataChange::OfSelection()}));
    // An index of no registry (GetRegistry() still null) names nothing.
    EXPECT_THAT(CRecheckIndex().Affected({CDataChange::OfSelection(), CDataChange::OfElement(L"Shape")}), IsEmpty());
}

}  // namespace
