// nyxui explain: the decision of one enable check in one line (the engine's reason), then as
// a tree, from the engine's own check, with the files' line numbers.
#include <iostream>

#include "host/StringHelper.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tools/nyxui/AuthoringSubcommands.h"
#include "tools/nyxui/CommandNames.h"
#include "tools/nyxui/EnableExplanationText.h"
#include "tools/nyxui/Selection.h"
#include "tools/nyxui/ToolError.h"

int RunExplainSubcommand(const CGlobalOptions& options, const std::string& name,
                         const std::optional<std::string>& selectionFile, std::ostream& out)
{
    const CSelection selection = selectionFile ? CSelection::Read(*selectionFile) : CSelection();
    CHostSession session(options);
    WarnIfUnregistered(session.GetEngine(), name, std::cerr);
    CComPtr<IQvNYXUIElement> parent;
    UIElementRefs elements;
    const HRESULT hr = selection.CreateElements(parent, elements);
    if (FAILED(hr)) throw CToolError("the host could not create the UI elements (" + NyxStatusText(hr) + ")");
    const std::wstring command = CStringHelper::UTF8ToUnicode(name);
    int result = -1;
    CEnableExplanation explanation = CEnableExplainer::Explain(session.GetEngine(), command, parent, elements, result);
    CEnableExplainer::Locate(explanation);
    int reasonResult = -1;
    CEnableReason reason;
    session.GetEngine().CheckEnable(CString(command), parent, elements, reasonResult, reason);
    CEnableExplainer::LocateReason(reason);
    if (options.json) {
        CJsonLine line;
        WriteExplanation(line, explanation, &reason);
        out << line.Text() << '\n';
    } else {
        out << WideToUtf8(reason.Text()) << '\n' << ExplanationText(explanation);
    }
    return 0;
}
