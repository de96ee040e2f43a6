// Explain: the tree it records for the decisions the engine takes, and its agreement with
// CheckEnable on every command and block of the fuzz corpus and of the examples.
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "authoring/EnableExplainer.h"
#include "host/HostInterfaces.h"
#include "host/NYXException.h"
#include "platform/TextConvert.h"
#include "tests/authoring/AuthoringTestSupport.h"

namespace {

using ElementList = std::list<CAdapt<CComPtr<IQvNYXUIElement>>>;

// Creates one element through COM and hands it the parsed JSON as related data. With nullptr the
// element is returned with no data attached, a case that several selections below include. A
// failed creation is recorded by EXPECT_EQ, which does not stop the function.
CComPtr<IQvNYXUIElement> Element(const char* dataJson)
{
    CComPtr<IQvNYXUIElement> element;
    EXPECT_EQ(element.CoCreateInstance(CLSID_QvNYXUIElement), S_OK);
    if (dataJson) {
        auto data = std::make_shared<CJsonObject>();
        data->CreateFrom(Utf8ToWide(dataJson));
        element->put_relateddata_ptr(&data);
    }
    return element;
}

// Six shapes over the paths of the tree-sharing fixtures: two equal boxes, a disc, one
// without a type, another equal box and a box with another "L".
ElementList SixShapes()
{
    ElementList elements;
    // Tests refer to these shapes by position. Positions 0, 1 and 4 must stay equal, and the one
    // with "L" = "yes" must stay last: it is the shape that fails the nested comparison with "no",
    // and a check ends at its first failing element, so moving it forward would leave later shapes
    // without a tree.
    for (const char* data : {R"({"S": {"T": "Box", "L": "no"}})", R"({"S": {"T": "Box", "L": "no"}})",
                             R"({"S": {"T": "Disc", "L": "no"}})", R"({"S": {"L": "no"}})",
                             R"({"S": {"T": "Box", "L": "no"}})", R"({"S": {"T": "Box", "L": "yes"}})"})
        elements.emplace_back(Element(data));
    return elements;
}

// Declared ahead of its definition because the comparison just below needs the text of a block's
// tree.
std::string Dump(const CExplainedBlock& block);

// The tree of a selection of one element, which is built as the check runs, against the tree
// of the same element first in a selection of two, which is built from the check's log.
void ExpectOneElementReadsAsTheFirstOfTwo(CNYXUICommandEngine& engine, const std::wstring& command,
                                          const CComPtr<IQvNYXUIElement>& parent, const ElementList& elements)
{
    // Selections of another size pass through untested, so callers can hand over whatever they
    // have. An empty list must leave here too, because front() needs an element.
    if (elements.size() != 1) return;
    // Copying the list copies smart pointers, so both entries of the longer selection refer to the
    // same element object. Any difference between the two explanations therefore comes from how
    // the tree was built, not from the data.
    ElementList twice = elements;
    twice.push_back(elements.front());
    int oneResult = -7;
    int twoResult = -7;
    const CEnableExplanation one = CEnableExplainer::Explain(engine, command, parent, elements, oneResult);
    const CEnableExplanation two = CEnableExplainer::Explain(engine, command, parent, twice, twoResult);
    // Whether a block raised, and which one, is compared before the trees, since a check that
    // raised may have no element to compare.
    EXPECT_EQ(one.raised, two.raised);
    EXPECT_EQ(one.exceptionBlock, two.exceptionBlock);
    ASSERT_FALSE(one.elements.empty() && !two.elements.empty());
    if (one.elements.empty()) return;
    const CExplainedElement& alone = one.elements.front();
    const CExplainedElement& first = two.elements.front();
    EXPECT_EQ(alone.result, first.result);
    EXPECT_EQ(alone.status, first.status);
    // Both trees must be present or both absent. This has to be an ASSERT, because the text
    // comparison below dereferences both pointers after testing just one of them.
    ASSERT_EQ(alone.block != nullptr, first.block != nullptr);
    if (alone.block) {
        EXPECT_EQ(Dump(*alone.block), Dump(*first.block));
    }
}

// CheckEnable's answer and the explainer's for the same call, which must agree, and the
// explanation's own account of the answer, which must agree with both.
void ExpectAgreement(CNYXUICommandEngine& engine, const std::wstring& command, const CComPtr<IQvNYXUIElement>& parent,
                     const ElementList& elements)
{
    // Failures in here would all point at the same few lines, although the helper runs for many
    // commands; the trace adds the command's name to each message.
    SCOPED_TRACE(WideToUtf8(command));
    ExpectOneElementReadsAsTheFirstOfTwo(engine, command, parent, elements);
    // The start value -7 is neither 0 (disabled) nor 1 (enabled), so finding it unchanged after
    // the call means that the check gave no answer.
    int plain = -7;
    bool plainRaised = false;
    HRESULT plainCode = S_OK;
    // CheckEnable reports some failures by throwing. The return code is then never compared, and
    // the exception's code is kept so that it can be held against the one the explainer recorded.
    try {
        EXPECT_EQ(engine.CheckEnable(CString(command), parent, elements, plain), S_OK);
    } catch (const CNYXException& e) {
        plainRaised = true;
        plainCode = e.GetCode();
    }
    int explained = -7;
    const CEnableExplanation explanation = CEnableExplainer::Explain(engine, command, parent, elements, explained);
    // Compared before the early return for raised checks, so the two calls must leave the same
    // value in their out parameters even when an exception ended them.
    EXPECT_EQ(explained, plain);
    EXPECT_EQ(explanation.raised, plainRaised);
    if (plainRaised) {
        EXPECT_EQ(explanation.exceptionCode, plainCode);
        return;
    }
    // Ties the record's own flag to the sentinel: an answer was given exactly when the plain check
    // replaced -7.
    EXPECT_EQ(explanation.answered, plain != -7);
    if (!explanation.answered) return;
    EXPECT_EQ(explanation.result, plain);
    if (!explanation.hasBlock) {
        EXPECT_EQ(plain, 1);  // no registered block: always enabled
        return;
    }
    // The answer is the last evaluated element's: all pass, or the first that fails decides.
    bool allPass = true;
    // Rebuilds the answer from the recorded elements. Results true, true, false give allPass =
    // false, so the plain answer must be 0 and a deciding element must be named. With no elements
    // recorded allPass stays true, so the answer must be 1 with no deciding element.
    for (const CExplainedElement& element : explanation.elements) {
        EXPECT_TRUE(element.block != nullptr);
        if (element.block) {
            EXPECT_EQ(element.block->result, element.result);
        }
        allPass = allPass && element.result;
    }
    EXPECT_EQ(plain, allPass ? 1 : 0);
    EXPECT_EQ(explanation.decidingElement.has_value(), !allPass);
}

// A command file with one command per registered block, so that every block is checked.
std::string CommandPerBlock(const CNYXUICommands& registry)
{
    // For a registry with the blocks A and B the text becomes
    // {"Commands":{"explain:A":{"Enable":"A"},"explain:B":{"Enable":"B"}}}. Blocks that are
    // otherwise reached just as nested ones, or not at all, thus get a command that starts at
    // them. Without blocks "Commands" is an empty object, which is still valid JSON.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("Commands");
    writer.StartObject();
    for (const std::wstring& block : registry.GetEnableBlockNames()) {
        // The writer works on UTF-8, hence the conversion. The joined string is a temporary that
        // lives to the end of this statement, which is long enough because Key writes the
        // characters to the buffer at once.
        writer.Key(("explain:" + WideToUtf8(block)).c_str());
        writer.StartObject();
        writer.Key("Enable");
        writer.String(WideToUtf8(block).c_str());
        writer.EndObject();
    }
    writer.EndObject();
    writer.EndObject();
    return buffer.GetString();
}

// Everything a block's tree says, nested trees included, as text.
std::string Dump(const CExplainedBlock& block)
{
    // Tests compare whole trees through this text, so a field added to the block or item records
    // goes unchecked until it is added here as well. Flags print as 0 or 1. For the document the
    // text tells whether it is still alive rather than its address, so separately built trees can
    // read the same.
    std::string text = WideToUtf8(block.name) + "|" + WideToUtf8(block.file) + "|" + std::to_string(block.line) + "|" +
                       std::to_string(block.relation) + "|" + std::to_string(block.depth) + "|" +
                       std::to_string(block.hasRelatedData) + std::to_string(block.dataSetAlive) +
                       std::to_string(block.hasParentData) + "|" + std::to_string(block.result) + "|" +
                       std::to_string(block.status) + "|doc:" + std::to_string(!block.document.expired()) + "[";
    for (const CExplainedItem& item : block.items) {
        // The nested block is written inside its item by recursion, and "-" marks an item without
        // one. An item that lost its nested tree therefore reads differently from one that has it.
        text += "{" + std::to_string(item.index) + "|" + std::to_string(item.condition) + "|" +
                WideToUtf8(item.conditionText) + "|" + WideToUtf8(item.className) + "|" + WideToUtf8(item.property) +
                "|" + WideToUtf8(item.operatorText) + "|" + std::to_string(item.knownOperator) + "|" +
                WideToUtf8(item.value) + "|" + std::to_string(item.reverse) + std::to_string(item.hasDefault) +
                std::to_string(item.defaultResult) + std::to_string(item.useParentObject) + "|" +
                std::to_string(item.data) + "|" + WideToUtf8(item.foundValue) + "|" + std::to_string(item.fromParent) +
                std::to_string(item.usedDefault) + "|" + std::to_string(item.effect) + "|" +
                std::to_string(item.outcome) + std::to_string(item.reversedOutcome) +
                std::to_string(item.runningResult) + std::to_string(item.decided) + "|" + std::to_string(item.line) +
                "|" + (item.nested ? Dump(*item.nested) : std::string("-")) + "}";
    }
    return text + "]";
}

// Everything an explanation says, with which elements share a tree (by the first element
// that holds it).
std::string Dump(const CEnableExplanation& explanation)
{
    // No pointer value goes into the text, so a record filled for the second time can be compared
    // with one built from nothing. A missing deciding element prints as "none", which keeps it
    // distinct from element 0.
    std::string text = WideToUtf8(explanation.command) + "|" + std::to_string(explanation.hasBlock) + "|" +
                       WideToUtf8(explanation.block) + "|" + WideToUtf8(explanation.blockFile) + "|" +
                       std::to_string(!explanation.blockDocument.expired()) + "|" +
                       std::to_string(explanation.blockLine) + "|" + std::to_string(explanation.elementCount) + "|" +
                       (explanation.decidingElement ? std::to_string(*explanation.decidingElement) : "none") + "|" +
                       std::to_string(explanation.answered) + "|" + std::to_string(explanation.result) + "|" +
                       std::to_string(explanation.raised) + "|" + std::to_string(explanation.exceptionCode) + "|" +
                       WideToUtf8(explanation.exceptionMessage) + "|" + WideToUtf8(explanation.exceptionBlock) + "|" +
                       WideToUtf8(explanation.exceptionFile) + "|" + std::to_string(explanation.exceptionLine) + "\n";
    for (std::size_t i = 0; i < explanation.elements.size(); ++i) {
        const CExplainedElement& element = explanation.elements[i];
        text += std::to_string(element.index) + "|" + std::to_string(element.result) + "|" +
                std::to_string(element.status) + "|";
        // Looks for the earliest element that holds the very same tree object. If 0, 1 and 4 share
        // a tree, 0 writes it in full while 1 and 4 write "as 0"; two equal but separate trees are
        // both written in full, so a change in sharing changes the text. Two missing trees compare
        // equal as null pointers, so the second one also refers back to the first.
        std::size_t first = i;
        for (std::size_t j = 0; j < i; ++j)
            if (explanation.elements[j].block == element.block) {
                first = j;
                break;
            }
        if (first != i) text += "as " + std::to_string(first);
        else text += element.block ? Dump(*element.block) : std::string("-");
        text += "\n";
    }
    return text;
}

class Explain : public AuthoringTest {};

// Loads each file into an engine of its own, adds a generated command for each of its blocks, and
// then compares the plain check with the explainer for every command under every selection.
TEST_F(Explain, AgreesWithCheckEnableOnTheCorpusAndTheExamples)
{
    // directory_iterator throws when a folder does not exist, so a wrong source path fails the
    // test instead of leaving it with little to do.
    std::vector<std::string> files;
    for (const char* folder : {"fuzz/corpus/fuzz_enable_check", "fuzz/corpus/fuzz_command_file"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(NYX_SOURCE_DIR) + "/" + folder))
            files.push_back(entry.path().string());
    for (const char* example : {"examples/NYXDraw/Config/DrawCommands.json", "examples/UICfg/EnableBlock/NYXDraw/Shapes.json",
                                "examples/System/UICfg/EnableBlock/Common.json"})
        files.push_back(std::string(NYX_SOURCE_DIR) + "/" + example);
    // The three example files are added unconditionally, so a count above 3 proves that the corpus
    // folders supplied at least one file.
    ASSERT_GT(files.size(), 3u);

    // The fuzzer's selection, and selections of the examples.
    std::vector<std::pair<CComPtr<IQvNYXUIElement>, ElementList>> selections;
    {
        // Two elements under a locked layer, the second without data, so conditions also meet an
        // element where nothing can be found.
        ElementList elements;
        elements.emplace_back(Element(R"({"Shape": {"Type": "Rectangle", "Locked": "no", "Z": "10"}})"));
        elements.emplace_back(Element(nullptr));
        selections.emplace_back(Element(R"({"Layer": {"Locked": "yes"}})"), elements);
    }
    // Each data text is used as a selection of one element, once with a parent and once without.
    // These are the selections for which the comparison of one element with two takes place.
    // Together with the pair above and the empty selection below that makes six.
    for (const char* data : {R"({"Shape": {"Type": "Text", "Locked": "false", "Z": "003"}, "Text": {"Weight": "normal"}})",
                             R"({"Shape": {"Type": "Ellipse", "Locked": "true", "Group": "g1", "Z": "000"}})"}) {
        ElementList elements;
        elements.emplace_back(Element(data));
        selections.emplace_back(Element(R"({"Layer": {"Locked": "false"}})"), elements);
        selections.emplace_back(CComPtr<IQvNYXUIElement>(), elements);
    }
    // A check over no elements and without a parent has to agree too.
    selections.emplace_back(CComPtr<IQvNYXUIElement>(), ElementList());

    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        CNYXUICommandEngine engine;
        (void)engine.AddCommandFile(CString(Utf8ToWide(file)));
        // The result of loading is ignored, as the files include fuzz inputs; the presence of a
        // registry decides instead. A file that left none has no commands to compare.
        if (!engine.GetRegistry()) continue;
        (void)engine.AddCommandFile(CString(Write("per-block.json", CommandPerBlock(*engine.GetRegistry()))));
        // The names are read after the generated file was added to the same engine, so this loop
        // covers the file's own commands and the ones starting with "explain:".
        for (const std::wstring& command : engine.GetRegistry()->GetCommandNames())
            for (const auto& selection : selections) ExpectAgreement(engine, command, selection.first, selection.second);
        // An empty name and a name that the test expects no file to register take the paths that
        // the registry's own names cannot reach.
        ExpectAgreement(engine, L"", CComPtr<IQvNYXUIElement>(), selections.front().second);
        ExpectAgreement(engine, L"Not.Registered", CComPtr<IQvNYXUIElement>(), selections.front().second);
    }
}

// One block puts a different kind of item at each position, and the assertions follow the record
// of the second element from item to item.
TEST_F(Explain, RecordsEachStepOfTheDecision)
{
    // For the second element the items of "B" go like this: the nested block passes, the missing
    // property without a default is dropped, "attribute" gives no outcome of its own, the parent's
    // "false" differs from "true" and passes, the missing property with default false is reversed
    // to true, and "10" > "5" fails. "multiselect" comes last so that the test can show it is not
    // reached.
    const std::wstring commands = Write("cmd.json", R"({"Commands": {"Cmd": {"Enable": "B"}, "Loop": {"Enable": "L"},
                                                         "Broken": {"Enable": "NoItems"}},
      "Enable": {
        "B": {"Relation": "and", "EnableItems": [
          {"ConditionType": "enable", "Class": "Inner"},
          {"ConditionType": "attributevalue", "Class": "S", "Property": "Missing", "Operator": "=", "Value": "x"},
          {"ConditionType": "attribute"},
          {"ConditionType": "attributevalue", "UseParentObject": true, "Class": "L", "Property": "Locked",
           "Operator": "!=", "Value": "true"},
          {"ConditionType": "attributevalue", "Class": "S", "Property": "Missing", "Operator": "=", "Value": "x",
           "DefaultResult": false, "Reverse": true},
          {"ConditionType": "attributevalue", "Class": "S", "Property": "Z", "Operator": ">", "Value": "5"},
          {"ConditionType": "multiselect"}]},
        "Inner": {"EnableItems": [{"ConditionType": "multiselect"}]},
        "L": {"EnableItems": [{"ConditionType": "enable", "Class": "L"}]},
        "NoItems": {}}})");
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({commands});
    ElementList elements;
    // Compared as texts, "9" and "7" are greater than "5" while "10" is not, because '1' sorts
    // before '5'. The failing element stands in the middle so that one passes before it and one is
    // left after it.
    elements.emplace_back(Element(R"({"S": {"Z": "9"}})"));
    elements.emplace_back(Element(R"({"S": {"Z": "10"}})"));
    elements.emplace_back(Element(R"({"S": {"Z": "7"}})"));
    const CComPtr<IQvNYXUIElement> parent = Element(R"({"L": {"Locked": "false"}})");

    int result = -1;
    const CEnableExplanation explanation = CEnableExplainer::Explain(*engine, L"Cmd", parent, elements, result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(CEnableExplainer::AnswerWord(explanation), "disabled");
    EXPECT_EQ(explanation.block, L"B");
    EXPECT_EQ(explanation.blockFile, commands);
    EXPECT_EQ(explanation.elementCount, 3u);
    // The second element fails ("10" > "5" is false: texts, not numbers); the third is not evaluated.
    ASSERT_EQ(explanation.elements.size(), 2u);
    EXPECT_TRUE(explanation.elements[0].result);
    EXPECT_FALSE(explanation.elements[1].result);
    EXPECT_EQ(explanation.decidingElement, std::optional<std::size_t>(1));

    // A reference into the explanation, which has to stay alive and unchanged while the assertions
    // below read through it.
    const CExplainedBlock& block = *explanation.elements[1].block;
    EXPECT_TRUE(block.hasRelatedData);
    EXPECT_TRUE(block.hasParentData);
    ASSERT_EQ(block.items.size(), 6u);  // the last item is not reached
    ASSERT_NE(block.items[0].nested, nullptr);
    EXPECT_EQ(block.items[0].nested->name, L"Inner");
    EXPECT_EQ(block.items[0].nested->depth, 1u);
    EXPECT_TRUE(block.items[0].nested->result);
    // Items 1 and 4 ask for the same missing property. Without "DefaultResult" the item is dropped
    // from the decision; with it, item 4 uses the default and counts.
    EXPECT_EQ(block.items[1].effect, CEnableItemReport::EffectDropped);
    EXPECT_EQ(block.items[1].data, CEnableItemReport::DataPropertyMissing);
    EXPECT_EQ(block.items[2].effect, CEnableItemReport::EffectNoOutcome);
    EXPECT_EQ(block.items[2].conditionText, L"attribute");
    EXPECT_TRUE(block.items[2].outcome);  // repeats the nested block's true
    EXPECT_TRUE(block.items[3].fromParent);
    // The value comes from the parent's "Layer"-like data under "L", not from the element, which
    // has no "L" at all.
    EXPECT_EQ(block.items[3].foundValue, L"false");
    EXPECT_TRUE(block.items[3].reversedOutcome);
    // The default is false and "Reverse" turns it into true. The record keeps both values, so a
    // reader can see that the item passed by reversal.
    EXPECT_TRUE(block.items[4].usedDefault);
    EXPECT_FALSE(block.items[4].outcome);
    EXPECT_TRUE(block.items[4].reversedOutcome);
    EXPECT_EQ(block.items[5].foundValue, L"10");
    EXPECT_FALSE(block.items[5].reversedOutcome);
    // Under the relation "and" the first false outcome settles the block, so this item is marked
    // as the deciding one and the running result ends as false.
    EXPECT_TRUE(block.items[5].decided);
    EXPECT_FALSE(block.items[5].runningResult);

    // Nested blocks in a cycle fail the check: no answer.
    int second = -1;
    // "L" refers to itself. The out parameter must keep its start value of -1, and the word for
    // such an outcome is "unchanged" rather than "disabled".
    const CEnableExplanation loop = CEnableExplainer::Explain(*engine, L"Loop", parent, elements, second);
    EXPECT_EQ(second, -1);
    EXPECT_FALSE(loop.answered);
    EXPECT_STREQ(CEnableExplainer::AnswerWord(loop), "unchanged");

    // Starts at 4, which is no answer of a check, to show that a raised exception leaves the
    // caller's value untouched.
    int third = 4;
    const CEnableExplanation broken = CEnableExplainer::Explain(*engine, L"Broken", parent, elements, third);
    EXPECT_EQ(third, 4);
    EXPECT_TRUE(broken.raised);
    // The literal is too large for a signed 32-bit integer and so is unsigned, while HRESULT is
    // signed; the cast makes both sides the same type.
    EXPECT_EQ(broken.exceptionCode, static_cast<HRESULT>(0x85040001));
}

}  // namespace

TEST_F(Explain, NamesTheRaisingBlockNormalisesFilesAndLocatesLines)
{
    const std::wstring written = Write("cfg/cmd.json", "{\"Commands\": {\"Cmd\": {\"Enable\": \"B\"},\n"
                                                       "              \"Bad\": {\"Enable\": \"Outer\"}},\n"
                                                       " \"Enable\": {\n"
                                                       "  \"B\": {\"Relation\": \"and\", \"EnableItems\": [\n"
                                                       "    {\"ConditionType\": \"enable\", \"Class\": \"Inner\"},\n"
                                                       "    {\"ConditionType\": \"attributevalue\", \"Class\": \"S\",\n"
                                                       "     \"Property\": \"Z\", \"Operator\": \"=\", \"Value\": \"1\"}]},\n"
                                                       "  \"Inner\": {\"EnableItems\": [{\"ConditionType\": \"multiselect\"}]},\n"
                                                       "  \"Outer\": {\"EnableItems\": [{\"ConditionType\": \"enable\", \"Class\": \"NoItems\"}]},\n"
                                                       "  \"NoItems\": {}}}");
    const std::filesystem::path file(written);
    // Spells the same file as cfg/../cfg/./cmd.json. The engine is loaded by this detour, and the
    // explanation has to give the short, normalised path.
    const std::wstring winding = (file.parent_path() / L".." / L"cfg" / L"." / file.filename()).wstring();
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({winding});
    ElementList elements;
    elements.emplace_back(Element(R"({"S": {"Z": "2"}})"));

    int result = -7;
    CEnableExplanation explanation = CEnableExplainer::Explain(*engine, L"Cmd", nullptr, elements, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(explanation.blockFile, file.lexically_normal().wstring());
    ASSERT_EQ(explanation.elements.size(), 1u);
    // This reference stays valid across Locate, which fills the line numbers into the existing
    // tree. That is why block.line reads 0 here and 4 after the call, without being fetched again.
    const CExplainedBlock& block = *explanation.elements[0].block;
    EXPECT_EQ(block.file, explanation.blockFile);
    EXPECT_EQ(block.line, 0u) << "lines only on request";
    CEnableExplainer::Locate(explanation);
    EXPECT_EQ(explanation.blockLine, 4u);
    EXPECT_EQ(block.line, 4u);
    ASSERT_EQ(block.items.size(), 2u);
    EXPECT_EQ(block.items[0].line, 5u);
    EXPECT_EQ(block.items[1].line, 6u);
    ASSERT_TRUE(block.items[0].nested);
    EXPECT_EQ(block.items[0].nested->line, 8u);
    EXPECT_EQ(block.items[0].nested->items[0].line, 8u);

    // The shorter account of the same decision: this CheckEnable fills a reason, and LocateReason
    // adds the line. In its text elements count from 1, so index 0 reads as "element 1", and the
    // file appears by name without its folder.
    CEnableReason reason;
    EXPECT_EQ(engine->CheckEnable(CString(L"Cmd"), nullptr, elements, result, reason), S_OK);
    CEnableExplainer::LocateReason(reason);
    EXPECT_EQ(reason.Text(), LR"(disabled: element 1 (S) "Z" is "2", needs "1" [B, cmd.json:6])");

    // An exception names the block whose "EnableItems" is missing, and its file and line.
    result = -7;
    // The command "Bad" names "Outer", which in turn names "NoItems". The exception must be put
    // down to the innermost block, where "EnableItems" is missing, and not to the one the command
    // starts at. The result was reset just before, since it still held the answer of the earlier
    // calls.
    CEnableExplanation raised = CEnableExplainer::Explain(*engine, L"Bad", nullptr, elements, result);
    EXPECT_EQ(result, -7);
    EXPECT_TRUE(raised.raised);
    EXPECT_EQ(raised.exceptionBlock, L"NoItems");
    EXPECT_EQ(raised.exceptionFile, file.lexically_normal().wstring());
    CEnableExplainer::Locate(raised);
    EXPECT_EQ(raised.exceptionLine, 10u);
}

// Elements that took the same path share one tree; a different found value, a different item
// or a different answer is another tree, each showing its own element's findings.
TEST_F(Explain, SharesTheTreeOfEqualPathsOnly)
{
    // The first item passes for "Box" and "Disc", and by default for the shape without a "T". The
    // answer is then up to "Inner", which fails just for the last shape with "L" = "yes", so all
    // six elements are evaluated and get a tree.
    const std::wstring commands = Write("cmd.json", R"({"Commands": {"Cmd": {"Enable": "B"}},
      "Enable": {"B": {"Relation": "and", "EnableItems": [
        {"ConditionType": "attributevalue", "Class": "S", "Property": "T", "Operator": "!=", "Value": "Group",
         "DefaultResult": true},
        {"ConditionType": "enable", "Class": "Inner"}]},
        "Inner": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "S", "Property": "L",
                                   "Operator": "=", "Value": "no"}]}}})");
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({commands});
    const ElementList elements = SixShapes();

    int result = -1;
    CEnableExplanation explanation = CEnableExplainer::Explain(*engine, L"Cmd", nullptr, elements, result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(explanation.elements.size(), 6u);
    // Returns the bare pointer, so the comparisons below test whether two elements hold the same
    // object, not whether their trees look alike. The pointers are good for as long as the
    // explanation holds the trees.
    const auto tree = [&](std::size_t i) { return explanation.elements[i].block.get(); };
    for (std::size_t i = 0; i < 6; ++i) ASSERT_NE(tree(i), nullptr);
    EXPECT_EQ(tree(0), tree(1));
    EXPECT_EQ(tree(0), tree(4)) << "an equal path after another one";
    EXPECT_NE(tree(0), tree(2)) << "another found value";
    EXPECT_NE(tree(0), tree(3)) << "the default instead of a found value";
    EXPECT_NE(tree(0), tree(5)) << "another answer of the nested block";
    EXPECT_EQ(tree(0)->items.at(0).foundValue, L"Box");
    EXPECT_EQ(tree(2)->items.at(0).foundValue, L"Disc");
    EXPECT_TRUE(tree(3)->items.at(0).usedDefault);
    ASSERT_TRUE(tree(5)->items.at(1).nested);
    EXPECT_EQ(tree(5)->items.at(1).nested->items.at(0).foundValue, L"yes");
    EXPECT_FALSE(tree(5)->result);
    EXPECT_EQ(explanation.decidingElement, std::optional<std::size_t>(5));
    // Every tree says what its blocks and items say, however many trees were built.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(tree(i)->name, L"B");
        EXPECT_EQ(tree(i)->items.at(0).className, L"S");
        EXPECT_EQ(tree(i)->items.at(0).value, L"Group");
        ASSERT_TRUE(tree(i)->items.at(1).nested);
        EXPECT_EQ(tree(i)->items.at(1).nested->name, L"Inner");
        EXPECT_EQ(tree(i)->items.at(1).nested->items.at(0).property, L"L");
    }
    // Separate trees of one block must each receive their lines. The text starts "B" on its second
    // line and the item for "Inner" on its fifth, since the first item takes up two lines.
    CEnableExplainer::Locate(explanation);
    EXPECT_EQ(tree(0)->line, 2u);
    EXPECT_EQ(tree(5)->items.at(1).line, 5u);

    // Many distinct paths, each met again after the others: every element finds its own.
    ElementList many;
    // Makes 60 elements in which element i carries the value i % 20, so element 45 repeats
    // elements 5 and 25. "L" is "no" throughout, so nothing fails and the check runs to the end.
    for (int round = 0; round < 3; ++round)
        for (int value = 0; value < 20; ++value)
            many.emplace_back(Element(("{\"S\": {\"T\": \"v" + std::to_string(value) + "\", \"L\": \"no\"}}").c_str()));
    const CEnableExplanation repeated = CEnableExplainer::Explain(*engine, L"Cmd", nullptr, many, result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(repeated.elements.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        const CExplainedBlock* block = repeated.elements[i].block.get();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->items.at(0).foundValue, L"v" + std::to_wstring(i % 20));
        EXPECT_EQ(block, repeated.elements[i % 20].block.get());
        // Neighbours are compared within the first round, where each value is new. Later rounds
        // need no such test, because the line above ties each of their trees to one of the first
        // twenty.
        if (i > 0 && i < 20) {
            EXPECT_NE(block, repeated.elements[i - 1].block.get());
        }
    }
}

// The lines of a file are kept for the registry's document of it: a file that changed and was
// read again is located afresh, even when its new document takes the old one's place in memory.
TEST_F(Explain, LocatesAFileReadAgainByItsNewLines)
{
    const std::string body = R"({"Commands": {"Cmd": {"Enable": "B"}},
 "Enable": {
  "B": {"EnableItems": [
    {"ConditionType": "multiselect"}]}}})";
    ElementList elements;
    elements.emplace_back(Element(R"({"S": {}})"));
    std::vector<std::size_t> lines;
    // The padding goes from none to three lines and back to one, so lines left over from the round
    // before would be wrong in both the second and the third round.
    for (const std::string& padding : {std::string(), std::string("\n\n\n"), std::string("\n")}) {
        const std::wstring file = Write("cmd.json", padding + body);
        const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({file});
        int result = -1;
        // The second call repeats the question on the same engine, where the answer must be the
        // same whether or not the lines were already kept.
        for (int call = 0; call < 2; ++call) {
            CEnableExplanation explanation = CEnableExplainer::Explain(*engine, L"Cmd", nullptr, elements, result);
            CEnableExplainer::Locate(explanation);
            ASSERT_EQ(explanation.elements.size(), 1u);
            lines.push_back(explanation.blockLine);
            lines.push_back(explanation.elements[0].block->items.at(0).line);
        }
    }
    // Each round adds the pair twice: 3 and 4 with no padding, 6 and 7 with three newlines, 4 and
    // 5 with one.
    EXPECT_EQ(lines, (std::vector<std::size_t>{3, 4, 3, 4, 6, 7, 6, 7, 4, 5, 4, 5}));
}

// Threads that explain and locate at the same time, each with an engine of its own over the
// same file, share the kept lines of that file safely and each get its lines.
TEST_F(Explain, LocatesOnManyThreadsAtOnce)
{
    const std::wstring file = Write("cmd.json", "{\"Commands\": {\"Cmd\": {\"Enable\": \"B\"}},\n"
                                                " \"Enable\": {\"B\": {\"EnableItems\": [\n"
                                                "   {\"ConditionType\": \"multiselect\"}]}}}");
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<CNYXUICommandEngine>> engines;
    // Sized, and filled in the loop below, before any thread starts. The threads hold references
    // into these vectors, and growing one while they run would move its contents.
    std::vector<ElementList> selections(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        engines.push_back(MakeEngine({file}));
        selections[static_cast<std::size_t>(i)].emplace_back(Element(R"({"S": {}})"));
    }
    // Each thread counts in its own int, and distinct elements of a vector<int> may be written at
    // the same time without a lock. The same would not hold for vector<bool>, which packs its
    // flags together.
    std::vector<int> located(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // The index i is captured by value because the loop variable goes on changing while
            // the threads start; everything else is shared by reference.
            const auto at = static_cast<std::size_t>(i);
            for (int call = 0; call < 50; ++call) {
                int result = -1;
                CEnableExplanation explanation =
                    CEnableExplainer::Explain(*engines[at], L"Cmd", nullptr, selections[at], result);
                CEnableExplainer::Locate(explanation);
                // The number of elements is tested before the first one is read, so a wrong answer
                // lowers the count instead of reading past the end.
                if (explanation.blockLine == 2 && explanation.elements.size() == 1 &&
                    explanation.elements[0].block->items.at(0).line == 3)
                    ++located[at];
            }
        });
    // Joining comes before the counts are read, which makes the threads' writes visible here. It
    // is also required before the vector goes away, since destroying a thread that is still
    // joinable ends the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(located, std::vector<int>(kThreads, 50));
}

// A host that keeps one record and explains again and again gets exactly what a new record
// would hold, whether the explanation before had more elements, trees, items and nesting or
// fewer, raised or was located; trees that the host still holds from an earlier answer are
// never written into.
TEST_F(Explain, AReusedRecordReadsAsAFreshOne)
{
    // The commands differ in the shape of their record: "Cmd" has a nested block, "Small" a single
    // item, "Raise" fails one level down where "EnableItems" is missing, "Cycle" refers to itself,
    // and "Free" has no block. The ".." in the path is there for the last assertion of the test.
    const std::wstring commands = Write("cfg/../cmd.json", R"({"Commands": {"Cmd": {"Enable": "B"},
        "Small": {"Enable": "One"}, "Raise": {"Enable": "RaisesBelow"}, "Cycle": {"Enable": "Loop"}, "Free": {}},
      "Enable": {"B": {"Relation": "and", "EnableItems": [
        {"ConditionType": "attributevalue", "Class": "S", "Property": "T", "Operator": "!=", "Value": "Group",
         "DefaultResult": true},
        {"ConditionType": "enable", "Class": "Inner"}]},
        "Inner": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "S", "Property": "L",
                                   "Operator": "=", "Value": "no"}, {"ConditionType": "multiselect"}]},
        "One": {"EnableItems": [{"ConditionType": "multiselect"}]},
        "RaisesBelow": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "Broken"}]},
        "Broken": {"Relation": "and"},
        "Loop": {"Relation": "and", "EnableItems": [{"ConditionType": "multiselect"},
                                                    {"ConditionType": "enable", "Class": "Loop"}]}}})");
    const std::unique_ptr<CNYXUICommandEngine> engine = MakeEngine({commands});
    const ElementList six = SixShapes();
    ElementList two;
    two.emplace_back(Element(R"({"S": {"T": "Cone", "L": "yes"}})"));
    two.emplace_back(Element(nullptr));
    const ElementList none;
    // Holds a pointer to one of the lists above rather than a copy, so those lists have to outlive
    // the table.
    struct Ask {
        const wchar_t* command;
        const ElementList* elements;
    };
    // The order matters, because each question must clear what the one before it left behind.
    // Large records come before small ones and small before large, and the raising, cyclic,
    // blockless, unnamed and empty cases stand between ordinary ones.
    const Ask asks[] = {{L"Cmd", &six},  {L"Small", &two}, {L"Cmd", &six},  {L"Raise", &six}, {L"Cmd", &two},
                        {L"Cycle", &two}, {L"Free", &six}, {L"", &six},     {L"Cmd", &none},  {L"Cmd", &six},
                        {L"Small", &six}};
    // Declared outside the loop, so that one record goes through all the questions. Inside the
    // loop it would be new each time and the test would show nothing.
    CEnableExplanation kept;
    std::shared_ptr<CExplainedBlock> held;
    std::string heldText;
    for (std::size_t at = 0; at < std::size(asks); ++at) {
        const Ask& ask = asks[at];
        SCOPED_TRACE(WideToUtf8(ask.command) + " #" + std::to_string(at));
        int reusedResult = -7;
        CEnableExplainer::Explain(*engine, ask.command, nullptr, *ask.elements, reusedResult, kept);
        int freshResult = -7;
        const CEnableExplanation fresh = CEnableExplainer::Explain(*engine, ask.command, nullptr, *ask.elements, freshResult);
        EXPECT_EQ(reusedResult, freshResult);
        // The fresh record has not been located, so its lines are 0. From the second question on
        // this also proves that lines filled in by Locate after the first one do not linger in the
        // reused record.
        EXPECT_EQ(Dump(kept), Dump(fresh));
        if (at == 0) {
            // The host keeps one tree of the first answer, and locates the record.
            ASSERT_EQ(kept.elements.size(), 6u);
            // Locating has to follow the comparison above, as it gives the kept record line
            // numbers that the fresh one lacks.
            CEnableExplainer::Locate(kept);
            EXPECT_NE(kept.blockLine, 0u);
            // Copying the shared pointer makes the host a second owner of this tree. Its text is
            // taken after locating, so the line numbers are guarded as well as the findings.
            held = kept.elements[5].block;
            heldText = Dump(*held);
        }
        // Trivially true in the round that takes the text. In each later round it shows that
        // reusing the record left the held tree alone.
        if (held) {
            EXPECT_EQ(Dump(*held), heldText) << "a tree the host holds was written into";
        }
    }
    EXPECT_EQ(kept.elements.size(), 6u);
    EXPECT_EQ(kept.blockFile.find(L".."), std::wstring::npos);
}

// Threads that each explain into a record of their own, on engines of their own over the same
// files, at the same time: every thread's kept room (its records, the engine's block views
// and the blocks' sources) stays its own, and each answer reads as a fresh one.
TEST_F(Explain, ReusedRecordsOnManyThreadsAtOnce)
{
    const std::wstring file = Write("cmd.json", R"({"Commands": {"Cmd": {"Enable": "B"}, "One": {"Enable": "Inner"}},
      "Enable": {"B": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "Inner"}]},
        "Inner": {"EnableItems": [{"ConditionType": "attributevalue", "Class": "S", "Property": "L",
                                   "Operator": "=", "Value": "no"}]}}})");
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<CNYXUICommandEngine>> engines;
    std::vector<ElementList> selections(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        engines.push_back(MakeEngine({file}));
        // Thread i gets i + 1 elements, so the records differ in size between threads, and room
        // shared by mistake would show up as a wrong element count.
        for (int e = 0; e <= i; ++e) selections[static_cast<std::size_t>(i)].emplace_back(Element(R"({"S": {"L": "no"}})"));
    }
    std::vector<int> same(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            const auto at = static_cast<std::size_t>(i);
            // Belongs to this thread and lives through all 50 calls, so it is refilled 49 times.
            CEnableExplanation kept;
            for (int call = 0; call < 50; ++call) {
                // Alternates between a block with a nested one and the nested block on its own, so
                // each call finds a record of the other shape.
                const wchar_t* command = call % 2 ? L"One" : L"Cmd";
                int result = -1;
                CEnableExplainer::Explain(*engines[at], command, nullptr, selections[at], result, kept);
                const CEnableExplanation fresh = CEnableExplainer::Explain(*engines[at], command, nullptr, selections[at], result);
                // The result tested here was written last by the fresh call; the reused record's
                // own result is part of its text. As each element has "L" = "no", the answer must
                // be 1 with every element recorded.
                if (Dump(kept) == Dump(fresh) && kept.elements.size() == at + 1 && result == 1) ++same[at];
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(same, std::vector<int>(kThreads, 50));
}
