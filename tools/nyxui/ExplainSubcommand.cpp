// nyxui explain: the decision of one enable check as a tree, from the engine's own check.
#include <iostream>

#include "host/StringHelper.h"
#include "platform/StatusCodes.h"
#include "tools/nyxui/AuthoringSubcommands.h"
#include "tools/nyxui/CommandNames.h"
#include "tools/nyxui/EnableExplanationText.h"
#include "tools/nyxui/Selection.h"
#include "tools/nyxui/ToolError.h"

int RunExplainSubcommand(const CGlobalOptions& options, const std::string& name,
                         const std::optional<std::string>& selectionFile, std::ostream& out)
{
    // Read before the session is made, so an unusable file ends the command before the host
    // starts. Without a file the selection stays empty.
    const CSelection selection = selectionFile ? CSelection::Read(*selectionFile) : CSelection();
    CHostSession session(options);
    // Only a note on standard error; an unknown name is still explained below.
    WarnIfUnregistered(session.GetEngine(), name, std::cerr);
    CComPtr<IQvNYXUIElement> parent;
    UIElementRefs elements;
    const HRESULT hr = selection.CreateElements(parent, elements);
    // Stops here, since explaining half-made elements would describe a selection that the user did
    // not give.
    if (FAILED(hr)) throw CToolError("the host could not create the UI elements (" + NyxStatusText(hr) + ")");
    // Passed in for the check; the output takes the answer from the explanation instead.
    int result = -1;
    const CEnableExplanation explanation =
        CEnableExplainer::Explain(session.GetEngine(), CStringHelper::UTF8ToUnicode(name), parent, elements, result);
    if (options.json) {
        CJsonLine line;
        WriteExplanation(line, explanation);
        out << line.Text() << '\n';
    } else {
        out << ExplanationText(explanation);
    }
    return 0;
}
