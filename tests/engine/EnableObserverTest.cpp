// The enable check's observer: the steps it is told, in order, and that observing a check
// changes neither its answer nor its log.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/ModuleEntry.h"
#include "engine/NYXUICommandEngine.h"
#include "platform/TextConvert.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using ElementList = std::list<CAdapt<CComPtr<IQvNYXUIElement>>>;

// Writes each callback as one line of text.
class RecordingObserver final : public IEnableObserver {
public:
    void OnCheckBegin(const std::wstring& command, const CEnableBlockInfo& block, std::size_t count) override
    {
        // The command, block name and element count go into the line. The path and tag are kept
        // apart, because the path depends on where the test's file was written and could not stand
        // in a fixed expected text.
        Line() << "check " << WideToUtf8(command) << " block=" << WideToUtf8(block.name) << " elements=" << count;
        blockPath = WideToUtf8(block.filePath);
        blockTag = WideToUtf8(block.fileTag);
    }
    void OnElementBegin(std::size_t index, IQvNYXUIElement*) override { Line() << "element " << index; }
    void OnBlockBegin(const CEnableBlockInfo& block, unsigned depth) override
    {
        // Enumerations are printed as their numbers: a relation of "and" reads 1 and one of "or"
        // reads 2.
        Line() << "block " << WideToUtf8(block.name) << " depth=" << depth << " relation=" << block.relation;
    }
    void OnElementData(bool hasData, bool alive, bool parentData) override
    {
        // The three flags stand side by side without separators: "data 110" would mean that
        // hasData and alive are true and parentData is false.
        Line() << "data " << hasData << alive << parentData;
    }
    void OnItem(const CEnableItemReport& r) override
    {
        // The two outcome digits are the item's outcome before and after its Reverse: "outcome=10"
        // is an item that held and was turned false. The kind reads 1 for "multiselect", 2 for
        // "attributevalue", 3 for "enable" and 0 for an unknown one.
        Line() << "item " << r.index << " of " << WideToUtf8(r.block->name) << " kind=" << r.rule->condition
               << " data=" << r.data << " found=" << std::string(r.foundValue) << " parent=" << r.fromParent
               << " default=" << r.usedDefault << " effect=" << r.effect << " outcome=" << r.outcome
               << r.reversedOutcome << " running=" << r.runningResult << " decided=" << r.decided;
    }
    void OnBlockEnd(const CEnableBlockInfo& block, bool result, HRESULT status) override
    {
        // std::hex prints the status as its bit pattern, so a failure reads "83250003" and not a
        // negative number. It is set on this line's own stream and does not reach later lines.
        Line() << "end " << WideToUtf8(block.name) << " " << result << " " << std::hex << status;
    }
    void OnElementEnd(std::size_t index, bool result, HRESULT status) override
    {
        Line() << "element-end " << index << " " << result << " " << std::hex << status;
    }
    void OnCheckEnd(bool answered, int result) override
    {
        // Without an answer the line shows -1, so it does not depend on what `result` holds then.
        Line() << "answer " << answered << " " << (answered ? result : -1);
    }

    std::vector<std::string> lines;
    std::string blockPath;
    std::string blockTag;

private:
    // Collects one line and appends it when destroyed. As a temporary it lives until the end of
    // the full statement, so a whole chain of << becomes a single entry, and entries keep the
    // order of the callbacks.
    struct LineWriter {
        std::vector<std::string>& lines;
        std::ostringstream text;
        ~LineWriter() { lines.push_back(text.str()); }
        template <class T>
        LineWriter& operator<<(const T& value)
        {
            text << value;
            return *this;
        }
    };
    // The writer is built directly in the caller's temporary (C++17 elision), so its destructor
    // runs once and adds one line.
    LineWriter Line() { return LineWriter{lines, {}}; }
};

class EnableObserverTest : public EngineTest {
protected:
    // Starts from a new engine, so nothing of an earlier Load remains, and numbers the file, so a
    // second Load in one test writes "observed1.json" beside "observed0.json". "Cmd" names block
    // "B", which `enableMembers` must define; "NoBlock" names none.
    void Load(const std::string& enableMembers)
    {
        m_engine = std::make_unique<CNYXUICommandEngine>();
        const std::string json = R"({"Commands": {"Cmd": {"Enable": "B"}, "NoBlock": {}}, "Enable": {)" +
                                 enableMembers + "}}";
        m_path = WriteFile("observed" + std::to_string(m_files++) + ".json", json);
        ASSERT_EQ(m_engine->AddCommandFile(CString(m_path)), S_OK);
    }
    // The answer with and without the observer, which must agree, as must the log lines.
    int CheckObserved(RecordingObserver& observer, const std::vector<CComPtr<IQvNYXUIElement>>& elements,
                      CComPtr<IQvNYXUIElement> parent = nullptr, const wchar_t* name = L"Cmd")
    {
        ElementList list;
        for (const CComPtr<IQvNYXUIElement>& element : elements) list.push_back(element);
        // Both start at -1, so a check that leaves its result alone compares equal in both runs.
        int plain = -1;
        int observed = -1;
        std::vector<std::wstring> plainLog;
        {
            // The braces end this capture before the second one starts, so each holds the log
            // lines of its own check.
            nyxtest::LogCapture log(NYXGetModuleLog());
            EXPECT_EQ(m_engine->CheckEnable(name, parent, list, plain), S_OK);
            plainLog = log.at(1);
        }
        nyxtest::LogCapture log(NYXGetModuleLog());
        EXPECT_EQ(m_engine->CheckEnable(name, parent, list, observed, observer), S_OK);
        EXPECT_EQ(log.at(1), plainLog);
        EXPECT_EQ(observed, plain);
        return observed;
    }

    std::unique_ptr<CNYXUICommandEngine> m_engine;
    std::wstring m_path;
    int m_files = 0;
};

TEST_F(EnableObserverTest, TellsEveryStepOfTheDecisionInOrder)
{
    // Item 1 asks for class "obj" where the data has "Obj" and still finds "abc". The class of
    // item 2 is missing and has no default, so the item is left out (effect=2) and the running
    // result stays 1.
    Load(R"("B": {"Relation": "and", "EnableItems": [
              {"ConditionType": "multiselect"},
              {"ConditionType": "attributevalue", "Class": "obj", "Property": "Text", "Operator": "=", "Value": "abc"},
              {"ConditionType": "attributevalue", "Class": "Missing", "Property": "X", "Operator": "=", "Value": "y"},
              {"ConditionType": "enable", "Class": "Inner"},
              {"ConditionType": "attributevalue", "Class": "Obj", "Property": "Num", "Operator": "<", "Value": "9",
               "Reverse": true}]},
            "Inner": {"Relation": "or", "EnableItems": [
              {"ConditionType": "attribute"},
              {"ConditionType": "attributevalue", "Class": "Layer", "Property": "Locked", "Operator": "=",
               "Value": "no", "UseParentObject": true},
              {"ConditionType": "attributevalue", "Class": "Obj", "Property": "Int", "Operator": "=", "Value": "5",
               "DefaultResult": true}]})");
    RecordingObserver observer;
    CComPtr<IQvNYXUIElement> parent = MakeElement(R"({"Layer": {"Locked": "yes"}})");
    // This element would fail on its "Text" but is not reached: element 0 is already disabled, so
    // the expected lines hold no "element 1".
    CComPtr<IQvNYXUIElement> second = MakeElement(R"({"Obj": {"Text": "xyz"}})");
    EXPECT_EQ(CheckObserved(observer, {MakeElement(R"({"Obj": {"Text": "abc", "Num": "10", "Int": 5}})"), second},
                            parent),
              0);
    // The lines of "Inner" stand before "item 3 of B", since an item is reported once its outcome
    // is known, which for an "enable" item needs the nested block.
    const std::vector<std::string> expected = {
        "check Cmd block=B elements=2",
        "element 0",
        "block B depth=0 relation=1",
        "data 111",
        "item 0 of B kind=1 data=0 found= parent=0 default=0 effect=0 outcome=11 running=1 decided=0",
        "item 1 of B kind=2 data=1 found=abc parent=0 default=0 effect=0 outcome=11 running=1 decided=0",
        "item 2 of B kind=2 data=3 found= parent=0 default=0 effect=2 outcome=11 running=1 decided=0",
        "block Inner depth=1 relation=2",
        "data 111",
        // An unknown kind repeats the outcome before it: false, as the first item.
        "item 0 of Inner kind=0 data=0 found= parent=0 default=0 effect=1 outcome=00 running=0 decided=0",
        "item 1 of Inner kind=2 data=1 found=yes parent=1 default=0 effect=0 outcome=00 running=0 decided=0",
        // A number is no string: the default decides the "or".
        "item 2 of Inner kind=2 data=6 found= parent=0 default=1 effect=0 outcome=11 running=1 decided=1",
        "end Inner 1 0",
        "item 3 of B kind=3 data=0 found= parent=0 default=0 effect=0 outcome=11 running=1 decided=0",
        // "10" sorts before "9" as text; reversed, the item is false and decides the "and".
        "item 4 of B kind=2 data=1 found=10 parent=0 default=0 effect=0 outcome=10 running=0 decided=1",
        "end B 0 0",
        "element-end 0 0 0",
        "answer 1 0",
    };
    EXPECT_EQ(observer.lines, expected);
    EXPECT_EQ(observer.blockPath, WideToUtf8(m_path));
    EXPECT_FALSE(observer.blockTag.empty());
}

TEST_F(EnableObserverTest, TellsHowChecksWithoutAnAnswerEnd)
{
    Load(R"("B": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "B"}]},
            "Empty": {"EnableItems": []})");
    struct Row {
        const char* name;
        const wchar_t* command;
        std::vector<std::string> last;  // the final lines
    };
    // Only the last lines are compared, so a row need not spell out those before them. In the
    // cycle, where "B" names itself, the block still shows result 1; it is the failing status that
    // leaves the check without an answer.
    const std::vector<Row> rows = {
        {"no block: enabled", L"NoBlock", {"answer 1 1"}},
        {"empty name", L"", {"answer 0 -1"}},
        {"a cycle fails the element", L"Cmd",
         {"end B 1 83250003", "element-end 0 1 83250003", "answer 0 -1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingObserver observer;
        CheckObserved(observer, {MakeElement(R"({"Obj": {}})")}, nullptr, row.command);
        // Needed before the next line, where counting back further than the recorded lines would
        // step before the start of the vector.
        ASSERT_GE(observer.lines.size(), row.last.size());
        EXPECT_EQ(std::vector<std::string>(observer.lines.end() - static_cast<std::ptrdiff_t>(row.last.size()),
                                           observer.lines.end()),
                  row.last);
    }

    // An element without related data reads no item.
    Load(R"("B": {"Relation": "or", "EnableItems": [{"ConditionType": "multiselect"}]})");
    RecordingObserver observer;
    // With "or" and no related data the block is false, so the element is disabled and no "item"
    // line appears.
    EXPECT_EQ(CheckObserved(observer, {MakeElement(nullptr)}), 0);
    const std::vector<std::string> expected = {
        "check Cmd block=B elements=1", "element 0", "block B depth=0 relation=2", "data 000",
        "end B 0 0",                    "element-end 0 0 0", "answer 1 0"};
    EXPECT_EQ(observer.lines, expected);
}

}  // namespace
