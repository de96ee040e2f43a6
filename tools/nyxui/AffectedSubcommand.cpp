// nyxui affected: the commands to check again after the named data changes, as the re-check
// index of the session's registry names them.
#include <vector>

#include "config/NYXUICommands.h"
#include "config/RecheckIndex.h"
#include "platform/TextConvert.h"
#include "tools/nyxui/AuthoringSubcommands.h"
#include "tools/nyxui/JsonLine.h"
#include "tools/nyxui/ToolError.h"

namespace {

// The changes that "CLASS" or "CLASS.PROPERTY" names. A text with several dots could split
// at any of them (class and property names may hold dots), so it names every split; the
// index then never misses the one the host meant.
void AddPropertyChanges(const std::string& text, bool parent, std::vector<CDataChange>& changes)
{
    const auto add = [&](const std::string& className, const std::string& property) {
        if (className.empty())
            throw CToolError("the change '" + text + "' names no class (write CLASS or CLASS.PROPERTY)");
        const std::wstring cls = Utf8ToWide(className), prop = Utf8ToWide(property);
        changes.push_back(parent ? CDataChange::OfParent(cls, prop) : CDataChange::OfElement(cls, prop));
    };
    std::size_t dot = text.find('.');
    if (dot == std::string::npos) {
        add(text, std::string());  // the class object as a whole
        return;
    }
    for (; dot != std::string::npos; dot = text.find('.', dot + 1)) {
        if (dot + 1 == text.size())
            throw CToolError("the change '" + text + "' names no property after its dot (write CLASS for the whole class)");
        add(text.substr(0, dot), text.substr(dot + 1));
    }
}

}  // namespace

int RunAffectedSubcommand(const CGlobalOptions& options, const CAffectedChanges& named, std::ostream& out)
{
    std::vector<CDataChange> changes;
    for (const std::string& text : named.elementProperties) AddPropertyChanges(text, false, changes);
    for (const std::string& text : named.parentProperties) AddPropertyChanges(text, true, changes);
    if (named.elements) changes.push_back(CDataChange::OfSelection());
    if (named.parentData) changes.push_back(CDataChange::OfParentData());
    if (changes.empty())
        throw CToolError("affected needs at least one change: CLASS[.PROPERTY], --parent CLASS[.PROPERTY], "
                         "--elements or --parent-data");

    CHostSession session(options);
    const CNYXUICommands* registry = session.GetEngine().GetRegistry();
    const std::vector<std::wstring> affected =
        registry ? CRecheckIndex::Of(*registry).Affected(changes) : std::vector<std::wstring>();
    if (options.json) {
        CJsonLine line;
        line.StartArray();
        for (const std::wstring& command : affected) line.String(command);
        line.EndArray();
        out << line.Text() << '\n';
        return 0;
    }
    for (const std::wstring& command : affected) out << CJsonLine::Utf8(command) << '\n';
    return 0;
}
