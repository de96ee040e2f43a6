// The text and JSON forms of an enable explanation.
#include "tools/nyxui/EnableExplanationText.h"

#include <cstdint>
#include <string_view>

#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

// For the text form only. Quotes inside the text are not escaped here; the JSON form hands its
// strings to CJsonLine instead.
std::string Quoted(const std::wstring& text) { return "\"" + WideToUtf8(text) + "\""; }
const char* Truth(bool value) { return value ? "true" : "false"; }

// The word of a relation as the table writes it, or `none` for a relation read as none.
std::string RelationName(EnableBlockRelation relation, const char* none)
{
    // An empty word means the relation has none. The text form passes "none, as or", which tells
    // the reader how such a block is evaluated, while the JSON form passes plain "none".
    const std::string_view word = CNYXUICommandEnableBlock::WordOf(relation);
    return word.empty() ? std::string(none) : std::string(word);
}

std::string ConditionName(EnableItemCondition condition)
{
    const std::string_view word = CNYXUICommandEnableItemBlock::WordOf(condition);
    return word.empty() ? std::string("none") : std::string(word);
}

const char* DataName(CEnableItemReport::DataLookup data)
{
    switch (data) {
    case CEnableItemReport::DataNotRead: return "not read";
    case CEnableItemReport::DataFound: return "found";
    case CEnableItemReport::DataNoDataSet: return "the data set no longer exists";
    case CEnableItemReport::DataClassMissing: return "no such class";
    case CEnableItemReport::DataClassNotObject: return "the class is no object";
    case CEnableItemReport::DataPropertyMissing: return "no such property";
    case CEnableItemReport::DataPropertyNotString: return "the property is no string";
    }
    // Reached only by a value outside the enumerators above, so the output still holds a word in
    // that place.
    return "?";
}

const char* EffectName(CEnableItemReport::Effect effect)
{
    switch (effect) {
    case CEnableItemReport::EffectOutcome: return "outcome";
    case CEnableItemReport::EffectNoOutcome: return "none";
    case CEnableItemReport::EffectDropped: return "dropped";
    }
    return "?";
}

// Declared ahead because items and blocks nest in each other: ItemText calls BlockText for a
// nested block, which calls ItemText for its items.
void BlockText(const CExplainedBlock& block, const std::string& indent, std::string& text);

// Builds one line from three parts: what the item tests, then after "->" its effect, then how that
// moved the block's running result. A nested block follows on lines of its own.
void ItemText(const CExplainedItem& item, const std::string& indent, std::string& text)
{
    text += indent + "item " + std::to_string(item.index) + " " + ConditionName(item.condition);
    switch (item.condition) {
    case CNYXUICommandEnableItemBlock::ConditionNone:
        text += item.conditionText.empty() ? std::string(" (no ConditionType)") : " (ConditionType " + Quoted(item.conditionText) + ")";
        break;
    case CNYXUICommandEnableItemBlock::ConditionAttributeValue:
        // Reads as CLASS.PROPERTY OPERATOR "VALUE". An operator that was not recognised is quoted
        // in parentheses, so that a misspelt one stands out and is not taken for a comparison that
        // took place.
        text += " " + WideToUtf8(item.className) + "." + WideToUtf8(item.property) + " " +
                (item.knownOperator ? WideToUtf8(item.operatorText) : "(operator " + Quoted(item.operatorText) + ", none of the six)") +
                " " + Quoted(item.value);
        if (item.fromParent) text += " in the parent's data";
        text += ": ";
        // Only a successful lookup has a value to show; for the others the reason takes its place.
        // An empty value that was found still shows, as found "".
        text += item.data == CEnableItemReport::DataFound ? "found " + Quoted(item.foundValue) : std::string(DataName(item.data));
        break;
    case CNYXUICommandEnableItemBlock::ConditionEnable:
        text += " " + Quoted(item.className);
        // Without a nested block the name led nowhere, and this line is the only trace of it;
        // otherwise the block itself is printed below the item.
        if (!item.nested) text += ": no such block";
        break;
    case CNYXUICommandEnableItemBlock::ConditionMultiSelect:
        break;
    }
    text += " -> ";
    switch (item.effect) {
    case CEnableItemReport::EffectDropped:
        text += "dropped (no data and no DefaultResult): not counted";
        break;
    case CEnableItemReport::EffectNoOutcome:
        // The outcome shown here is a carried one, not something this item worked out, hence
        // "repeats".
        text += std::string("no outcome of its own: repeats ") + Truth(item.outcome);
        break;
    case CEnableItemReport::EffectOutcome:
        text += item.usedDefault ? std::string("DefaultResult ") + Truth(item.outcome) : std::string(Truth(item.outcome));
        break;
    }
    // A dropped item takes no part in the block, so a reversal or running result would mislead.
    // For a counted item with outcome false, reversed outcome true and running result true that
    // decides, the line ends "-> false, reversed to true; running result true, decides the block".
    if (item.effect != CEnableItemReport::EffectDropped) {
        if (item.reverse) text += std::string(", reversed to ") + Truth(item.reversedOutcome);
        text += std::string("; running result ") + Truth(item.runningResult);
        if (item.decided) text += ", decides the block";
    }
    text += "\n";
    // Comes after the line feed, so that the nested block starts on its own line, one level deeper
    // than its item.
    if (item.nested) BlockText(*item.nested, indent + "  ", text);
}

// Prints a header, the items one level deeper and a closing "= true" or "= false" line at the
// items' level. With an empty indent the header starts at column 0 and the items at column 2; a
// block nested in one of them starts at column 4.
void BlockText(const CExplainedBlock& block, const std::string& indent, std::string& text)
{
    text += indent + "block " + Quoted(block.name) + " (" + RelationName(block.relation, "none, as or") + ")";
    if (!block.file.empty()) text += " from " + WideToUtf8(block.file);
    text += "\n";
    if (!block.hasRelatedData) text += indent + "  the element has no related data: no item is read\n";
    for (const CExplainedItem& item : block.items) ItemText(item, indent + "  ", text);
    text += indent + "  = " + Truth(block.result);
    // The result is printed even for a failed status, so the note is what tells a failed
    // evaluation from an ordinary false.
    if (FAILED(block.status)) text += " (the evaluation failed: " + NyxStatusText(block.status) + ")";
    text += "\n";
}

// Declared ahead for the same mutual nesting as in the text form.
void WriteBlock(CJsonLine& line, const CExplainedBlock& block);

// Writes the same members for every item, whatever its condition, so a reader of the JSON need not
// test which keys exist. A value that does not apply is null or "not read".
void WriteItem(CJsonLine& line, const CExplainedItem& item)
{
    line.StartObject().Key("index").Int(static_cast<std::int64_t>(item.index));
    line.Key("condition").String(Utf8ToWide(ConditionName(item.condition))).Key("conditionText").String(item.conditionText);
    line.Key("class").String(item.className).Key("property").String(item.property);
    line.Key("operator").String(item.operatorText).Key("knownOperator").Bool(item.knownOperator);
    // The default has three states: true, false, or null when the item has none. The key is
    // written first and exactly one value must follow it.
    line.Key("value").String(item.value).Key("reverse").Bool(item.reverse).Key("defaultResult");
    if (item.hasDefault) line.Bool(item.defaultResult); else line.Null();
    line.Key("useParentObject").Bool(item.useParentObject).Key("fromParent").Bool(item.fromParent);
    // Only an attribute condition looks up data, so for any other condition the lookup field is
    // not consulted.
    line.Key("data").String(Utf8ToWide(item.condition == CNYXUICommandEnableItemBlock::ConditionAttributeValue
                                     ? DataName(item.data) : "not read"));
    line.Key("found");
    // Null means that nothing was found, which keeps it apart from an empty string that was found.
    if (item.data == CEnableItemReport::DataFound) line.String(item.foundValue); else line.Null();
    line.Key("usedDefault").Bool(item.usedDefault).Key("effect").String(Utf8ToWide(EffectName(item.effect)));
    line.Key("outcome").Bool(item.outcome).Key("reversedOutcome").Bool(item.reversedOutcome);
    line.Key("runningResult").Bool(item.runningResult).Key("decided").Bool(item.decided);
    line.Key("line");
    if (item.line != 0) line.Int(static_cast<std::int64_t>(item.line)); else line.Null();
    line.Key("nested");
    if (item.nested) WriteBlock(line, *item.nested); else line.Null();
    line.EndObject();
}

// Appends one complete object to the caller's line, so it serves both an element's top block and a
// block nested in an item.
void WriteBlock(CJsonLine& line, const CExplainedBlock& block)
{
    line.StartObject().Key("name").String(block.name).Key("file");
    if (block.file.empty()) line.Null(); else line.String(block.file);
    line.Key("line");
    if (block.line != 0) line.Int(static_cast<std::int64_t>(block.line)); else line.Null();
    line.Key("relation").String(Utf8ToWide(RelationName(block.relation, "none")));
    line.Key("hasRelatedData").Bool(block.hasRelatedData).Key("dataSetAlive").Bool(block.dataSetAlive);
    line.Key("hasParentData").Bool(block.hasParentData).Key("items").StartArray();
    for (const CExplainedItem& item : block.items) WriteItem(line, item);
    line.EndArray().Key("result").Bool(block.result).Key("status").Status(block.status).EndObject();
}

}  // namespace

// The first line always gives the command and its answer. What follows depends on how far the
// check came: an exception or a missing block ends the text early, otherwise each element is
// listed with its block.
std::string ExplanationText(const CEnableExplanation& explanation, const std::string& indent)
{
    std::string text = indent + WideToUtf8(explanation.command) + ": " + CEnableExplainer::AnswerWord(explanation) + "\n";
    if (explanation.raised) {
        text += indent + "  an exception left the check: " + NyxStatusText(explanation.exceptionCode) + " " +
                WideToUtf8(explanation.exceptionMessage);
        if (!explanation.exceptionBlock.empty()) {
            text += " in block " + Quoted(explanation.exceptionBlock);
            if (!explanation.exceptionFile.empty()) text += " from " + WideToUtf8(explanation.exceptionFile);
            if (explanation.exceptionLine != 0) text += ":" + std::to_string(explanation.exceptionLine);
        }
        text += "\n";
        return text;
    }
    // Having no block covers two cases that `answered` tells apart: the command is enabled for
    // want of a block, or nothing was evaluated and the result stayed untouched.
    if (!explanation.hasBlock) {
        text += indent + (explanation.answered
                              ? "  the command names no registered enable block: it is always enabled\n"
                              : "  nothing was evaluated: an empty name, or a block whose \"EnableItems\" is empty, leaves the result as it was\n");
        return text;
    }
    text += indent + "  enable block " + Quoted(explanation.block);
    if (!explanation.blockFile.empty()) text += " from " + WideToUtf8(explanation.blockFile);
    text += ", " + std::to_string(explanation.elementCount) + " selected element(s)\n";
    if (explanation.elementCount == 0) text += indent + "  no element is selected: the command is enabled\n";
    for (const CExplainedElement& element : explanation.elements) {
        // Element indexes count from 0 and are shown from 1, so index 0 prints as "element 1". The
        // comparison with the deciding element uses the index as stored.
        text += indent + "  element " + std::to_string(element.index + 1) + ": " + (element.result ? "passes" : "fails");
        if (explanation.decidingElement && *explanation.decidingElement == element.index) text += ", decides the check";
        if (FAILED(element.status)) text += " (failed: " + NyxStatusText(element.status) + ")";
        text += "\n";
        if (element.block) BlockText(*element.block, indent + "    ", text);
    }
    if (!explanation.answered) text += indent + "  the evaluation failed: the result is left as it was\n";
    return text;
}

// Appends one object to `line` without ending the line, so a caller can place it inside a larger
// document. Unlike the text form it does not stop early: after an exception the elements are still
// written, followed by the exception.
void WriteExplanation(CJsonLine& line, const CEnableExplanation& explanation, const CEnableReason* reason)
{
    line.StartObject();
    // Without a reason the member is left out altogether, not written as null.
    if (reason) line.Key("reason").String(reason->Text());
    line.Key("command").String(explanation.command);
    line.Key("answer").String(Utf8ToWide(CEnableExplainer::AnswerWord(explanation))).Key("result");
    // An unanswered check has no result of its own, so null is written in place of a number that
    // could pass for an answer.
    if (explanation.answered) line.Int(explanation.result); else line.Null();
    line.Key("block");
    if (explanation.hasBlock) line.String(explanation.block); else line.Null();
    line.Key("file");
    if (explanation.blockFile.empty()) line.Null(); else line.String(explanation.blockFile);
    line.Key("line");
    if (explanation.blockLine != 0) line.Int(static_cast<std::int64_t>(explanation.blockLine)); else line.Null();
    line.Key("elementCount").Int(static_cast<std::int64_t>(explanation.elementCount)).Key("elements").StartArray();
    for (const CExplainedElement& element : explanation.elements) {
        // The index stays counted from 0 here, unlike in the text form, and so matches
        // "decidingElement" below.
        line.StartObject().Key("index").Int(static_cast<std::int64_t>(element.index)).Key("result").Bool(element.result);
        line.Key("status").Status(element.status).Key("block");
        if (element.block) WriteBlock(line, *element.block); else line.Null();
        line.EndObject();
    }
    line.EndArray().Key("decidingElement");
    // Tests whether an element is set, not its value, because 0 is a valid index: the first
    // element.
    if (explanation.decidingElement) line.Int(static_cast<std::int64_t>(*explanation.decidingElement)); else line.Null();
    line.Key("exception");
    // The member is always present, and null tells that no exception left the check.
    if (explanation.raised)
    {
        line.StartObject().Key("code").Status(explanation.exceptionCode).Key("message").String(explanation.exceptionMessage);
        line.Key("block");
        if (explanation.exceptionBlock.empty()) line.Null(); else line.String(explanation.exceptionBlock);
        line.Key("file");
        if (explanation.exceptionFile.empty()) line.Null(); else line.String(explanation.exceptionFile);
        line.Key("line");
        if (explanation.exceptionLine != 0) line.Int(static_cast<std::int64_t>(explanation.exceptionLine)); else line.Null();
        line.EndObject();
    }
    else
        line.Null();
    line.EndObject();
}

std::string ExplainAsText(CNYXUICommandEngine& engine, const std::wstring& name, CComPtr<IQvNYXUIElement> parent,
                          const UIElementRefs& elements)
{
    // Explain needs a result to work on, but its final value is not used here: the text is made
    // from the explanation alone.
    int result = -1;
    return ExplanationText(CEnableExplainer::Explain(engine, name, parent, elements, result), "    ");
}
