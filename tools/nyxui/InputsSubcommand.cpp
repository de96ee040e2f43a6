// nyxui inputs: what a command's enablement reads from the selection, as CRuleInputs finds it.
#include "config/NYXUICommands.h"
#include "config/RuleInputs.h"
#include "host/StringHelper.h"
#include "tools/nyxui/AuthoringSubcommands.h"
#include "tools/nyxui/CommandNames.h"
#include "tools/nyxui/JsonLine.h"

namespace {

// Starts a host session, asks CRuleInputs which properties the command's enablement reads, and
// prints the answer as one line of JSON or as text. The JSON form has the same members in every
// case, while the text form stops early when there is no command or no block to describe. Names
// joins block names for the text form.
std::string Names(const std::vector<std::wstring>& names)
{
    if (names.empty()) return "(none)";
    std::string text;
    for (const std::wstring& name : names) text += (text.empty() ? "" : ", ") + CJsonLine::Utf8(name);
    return text;
}

}  // namespace

int RunInputsSubcommand(const CGlobalOptions& options, const std::string& name, std::ostream& out, std::ostream& err)
{
    CHostSession session(options);
    // The warning goes to `err`, so `out` carries the answer alone.
    WarnIfUnregistered(session.GetEngine(), name, err);
    const std::wstring command = CStringHelper::UTF8ToUnicode(name);
    const CNYXUICommands* registry = session.GetEngine().GetRegistry();
    // The engine may have no registry; an empty set then takes the place of the result.
    const CRuleInputSet inputs = registry ? CRuleInputs::Of(*registry, command) : CRuleInputSet();

    if (options.json) {
        CJsonLine line;
        line.StartObject().Key("command").String(command).Key("found").Bool(inputs.commandFound);
        line.Key("block");
        // An undeclared block is still written by name and told apart by "blockFound": false; null
        // means that the command is unknown or names no block.
        if (inputs.commandFound && !inputs.block.empty()) line.String(inputs.block); else line.Null();
        line.Key("blockFound").Bool(inputs.blockFound).Key("dependsOnSelection").Bool(inputs.dependsOnSelection);
        line.Key("inputs").StartArray();
        for (const CRuleInput& input : inputs.inputs)
            line.StartObject().Key("class").String(input.className).Key("property").String(input.property)
                .Key("parent").Bool(input.fromParent).EndObject();
        line.EndArray().Key("blocks").StartArray();
        for (const std::wstring& block : inputs.blocks) line.String(block);
        line.EndArray().Key("missingBlocks").StartArray();
        for (const std::wstring& block : inputs.missingBlocks) line.String(block);
        line.EndArray().EndObject();
        out << line.Text() << '\n';
        return 0;
    }
    out << "command: " << name << '\n';
    if (!inputs.commandFound) {
        out << "not registered: always enabled, reads nothing\n";
        return 0;
    }
    if (!inputs.blockFound) {
        // Two cases end here: no block named gives "(none)", and a block X that is named but not
        // found gives "X (undeclared)".
        out << "enable block: " << (inputs.block.empty() ? std::string("(none)") : CJsonLine::Utf8(inputs.block) + " (undeclared)")
            << ": always enabled, reads nothing\n";
        return 0;
    }
    out << "enable block: " << CJsonLine::Utf8(inputs.block) << '\n';
    out << "reads (" << inputs.inputs.size() << "):\n";
    for (const CRuleInput& input : inputs.inputs) {
        out << "  " << CJsonLine::Utf8(input.className) << '.' << CJsonLine::Utf8(input.property);
        if (input.fromParent) out << "  (from the parent's data when there is a parent with data)";
        out << '\n';
    }
    out << "blocks: " << Names(inputs.blocks) << '\n';
    out << "undeclared blocks: " << Names(inputs.missingBlocks) << '\n';
    // The exit code is 0 for unregistered commands too, since that is also an answer.
    return 0;
}
