// CSubcommands: the five subcommands of nyxui.
#include "tools/nyxui/Subcommands.h"

#include <algorithm>
#include <exception>
#include <map>
#include <vector>

#include "authoring/RuleLinter.h"
#include "execution/NYXUIProcedureExecutor.h"
#include "host/NYXException.h"
#include "host/SelectedElements.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tools/nyxui/CommandNames.h"
#include "tools/nyxui/ErrorRecords.h"
#include "tools/nyxui/InputFiles.h"
#include "tools/nyxui/JsonLine.h"
#include "tools/nyxui/Selection.h"
#include "tools/nyxui/ToolError.h"
#include "tools/nyxui/UIObjects.h"

namespace {

// Carries out the subcommands on a common pattern: input files are read and checked, a
// CHostSession is started, the engine or the procedure executor is called, and the outcome is
// written to m_out as one line of JSON or as text. Merge failures and host failures go to m_err.
// List works in two passes: ReadListing gathers what must be known up front, then
// ForEachCommandRow reads each row as it is written. A Listing points into the session's registry,
// so the session has to outlive it.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
// Code 2 is not defined here because it belongs to CToolError, which these methods let pass to
// their caller.
constexpr int kExitException = 3;

// The output object counts as written when it is no longer the empty object it started as.
const JsonValue* WrittenOutput(const CJsonObject& output)
{
    const JsonValue* value = output.GetValue();
    if (!value || value->IsNull()) return nullptr;
    // An output object without members looks the same as an untouched one, so it counts as not
    // written. Other values, such as 0 or [], count as written.
    if (value->IsObject() && value->MemberCount() == 0) return nullptr;
    return value;
}

// A data set of a batch: a copy of one element of the data file in a document of its own.
std::shared_ptr<CUIJsonDataSet> CopyDataSet(const JsonValue& value)
{
    // With a document per data set, a procedure that changes one set leaves the others and the
    // source array alone.
    JsonDocumentPtr document = MakeJsonDocument();
    document->CopyFrom(value, document->GetAllocator());
    return std::make_shared<CUIJsonDataSet>(document, nullptr);
}

// The error records a call filed, as the JSON member "errors".
void WriteRecords(CJsonLine& line, const std::vector<CErrorRecord>& records)
{
    // The member is written even without records, as an empty array, so readers can rely on it.
    // The caller must have an object open.
    line.Key("errors").StartArray();
    for (const CErrorRecord& record : records) {
        line.StartObject().Key("code").Status(record.code).Key("location").String(record.location);
        line.Key("parameters").StartArray();
        for (const std::wstring& text : record.parameters) line.String(text);
        line.EndArray().EndObject();
    }
    line.EndArray();
}

// The error records a call filed, one line each.
void WriteRecords(std::ostream& out, const std::vector<CErrorRecord>& records)
{
    for (const CErrorRecord& record : records) {
        out << "error record: " << NyxStatusText(record.code) << " at " << CJsonLine::Utf8(record.location);
        // The first parameter follows a colon and later ones a comma, so a and b end the line as
        // ": a, b".
        for (std::size_t i = 0; i < record.parameters.size(); ++i)
            out << (i == 0 ? ": " : ", ") << CJsonLine::Utf8(record.parameters[i]);
        out << '\n';
    }
}

// Enabled starts the result at -1, so "unchanged" means that the engine set neither 0 nor 1.
const char* EnabledWord(int result)
{
    if (result == 1) return "enabled";
    if (result == 0) return "disabled";
    return "unchanged";
}

// What list shows: one row per registered command, the enable-block names, the warnings.
struct CommandRow {
    // Points at the name the registry hands to the visitor, so a row is meant for use inside the
    // `write` call only.
    const std::wstring* name = nullptr;
    // Kept apart from `enable` because an enable item may have an empty name: the text listing
    // shows "(none)" without an item and "" for an empty name.
    bool hasEnable = false;
    std::wstring enable;
    // False when the bodies could not be built, which keeps a malformed command distinct from one
    // with 0 procedures.
    bool hasProcedures = false;
    std::size_t procedures = 0;
    std::wstring file;  // the file that registered it
};

// What list shows besides the command rows, which are written as they are read: a registry
// may hold millions of commands, and list holds no more than one row at a time.
struct Listing {
    // Not owned; null when the engine has no registry, and the listing then has no commands or
    // blocks.
    const CNYXUICommands* registry = nullptr;
    std::size_t commandCount = 0;
    // Measured in bytes because the padding is computed from the size of the UTF-8 text.
    std::size_t nameWidth = 0;  // the longest command name, in UTF-8 bytes
    std::vector<std::wstring> blocks;
    std::vector<std::wstring> blockFiles;  // the file that registered each block
    // Per block, the system file whose block of the same name it overrides ("" for none).
    std::vector<std::wstring> blockOverrides;
    // Lets the JSON form leave out its override member altogether when there is nothing to put in
    // it.
    bool anyOverride = false;
    // In the order they arose: files not merged, then what the registry noted while loading,
    // then (added while the rows are written) commands whose procedures cannot be read.
    std::vector<std::wstring> warnings;
};

// The row of one registered command. Counting builds the procedure bodies, which raises for a
// malformed member; list reports that as a warning (added to `warnings`) rather than failing.
void ReadCommandRow(const CNYXUICommands& registry, const std::wstring& name, const CNYXUICommandBody& body,
                    CommandRow& row, std::vector<std::wstring>& warnings)
{
    // The same row object serves every command, so each field is set again here; one left out
    // would show the previous command's value.
    row.name = &name;
    row.file = registry.GetSourceFile(body);
    row.hasEnable = body.ExistEnableItem();
    row.enable = body.GetEnableItemName();
    row.hasProcedures = false;
    row.procedures = 0;
    try {
        // The caller owns the returned bodies. They are built just to be counted, and each is
        // deleted straight away.
        std::list<CProcedureBody*> procedures = body.GetExecutionBodies();
        row.procedures = procedures.size();
        for (CProcedureBody* procedure : procedures) delete procedure;
        // Set last, so that an exception from building the bodies leaves it false and the count at
        // 0.
        row.hasProcedures = true;
    } catch (const CNYXException& e) {
        warnings.push_back(L"command '" + name + L"': " + e.GetMessage() + L" (" +
                           Utf8ToWide(NyxStatusText(e.GetCode())) + L")");
    }
}

// Calls `write` with the row of each registered command in name order; the warnings of
// malformed commands are added to the listing's.
template <class Write>
void ForEachCommandRow(Listing& listing, Write&& write)
{
    if (!listing.registry) return;
    // Collected apart from the listing and appended after the visit. The listing's warnings are
    // therefore complete only once this function has returned, and a second call on the same
    // listing would add them again.
    std::vector<std::wstring> commandWarnings;
    CommandRow row;
    listing.registry->ForEachCommand([&](const std::wstring& name, const CNYXUICommandBody& body) {
        ReadCommandRow(*listing.registry, name, body, row, commandWarnings);
        write(row);
    });
    listing.warnings.insert(listing.warnings.end(), commandWarnings.begin(), commandWarnings.end());
}

// First pass of list. It needs the live session, since the listing keeps a pointer to the
// registry, and it fills the three block vectors in parallel: index i means the same block in
// `blocks`, `blockFiles` and `blockOverrides`.
Listing ReadListing(CHostSession& session)
{
    Listing listing;
    // Done before the registry is looked at, so merge failures are listed even when there is none.
    for (const CMergeFailure& failure : session.GetMergeFailures())
        listing.warnings.push_back(L"command file '" + Utf8ToWide(failure.path) +
                                   L"' was not merged: AddCommandFile returned " +
                                   Utf8ToWide(NyxStatusText(failure.status)));
    const CNYXUICommands* registry = session.GetEngine().GetRegistry();
    listing.registry = registry;
    if (!registry) return listing;
    // The text form prints the count and aligns its columns before it has seen the rows, so both
    // are worked out in a visit of their own that keeps no row.
    registry->ForEachCommand([&listing](const std::wstring& name, const CNYXUICommandBody&) {
        ++listing.commandCount;
        listing.nameWidth = std::max(listing.nameWidth, CJsonLine::Utf8(name).size());
    });
    listing.blocks = registry->GetEnableBlockNames();
    for (const std::wstring& name : listing.blocks) {
        // Starts as null, so a lookup that finds nothing yields an empty file name. An entry is
        // pushed either way, which keeps the vectors parallel.
        CNYXUICommandEnableBlock* block = nullptr;
        registry->GetEnbaleItemObject(name, block);
        listing.blockFiles.push_back(block ? registry->GetSourceFile(*block) : std::wstring());
    }
    // An application block over a system block of the same name is the documented override.
    listing.blockOverrides.assign(listing.blocks.size(), std::wstring());
    // The vector was sized to the blocks first, so the position of a found name can be used as its
    // index. A name that is not among the blocks is skipped.
    for (const auto& [name, systemFile] : CRuleLinter::SystemOverrides(*registry)) {
        const auto at = std::find(listing.blocks.begin(), listing.blocks.end(), name);
        if (at == listing.blocks.end() || *at != name) continue;
        listing.blockOverrides[static_cast<std::size_t>(at - listing.blocks.begin())] = systemFile;
        listing.anyOverride = true;
    }
    for (const CLoadWarning& warning : registry->GetLoadWarningRecords()) listing.warnings.push_back(warning.Text());
    return listing;
}

void WriteListingJson(std::ostream& out, Listing& listing)
{
    // Written out in pieces as the rows come, so that the text of a large listing is never
    // held whole.
    constexpr std::size_t kRowsPerPiece = 256;
    CJsonLine line;
    line.StartObject().Key("commands").StartArray();
    std::size_t rows = 0;
    ForEachCommandRow(listing, [&](const CommandRow& row) {
        line.StartObject().Key("name").String(*row.name).Key("enable");
        if (row.hasEnable) line.String(row.enable); else line.Null();
        line.Key("procedures");
        // Null marks a malformed command, whereas 0 is a real count.
        if (row.hasProcedures) line.Int(static_cast<std::int64_t>(row.procedures)); else line.Null();
        line.Key("file").String(row.file).EndObject();
        // With 600 rows, pieces go out after rows 256 and 512, and the last 88 leave with the
        // closing text. Flush adds no line feed, so the pieces still form a single line.
        if (++rows % kRowsPerPiece == 0) line.Flush(out);
    });
    line.EndArray().Key("enableBlocks").StartArray();
    for (const std::wstring& block : listing.blocks) line.String(block);
    // The parallel vectors become an object from block name to file; "enableBlocks" keeps the
    // order as an array.
    line.EndArray().Key("enableBlockFiles").StartObject();
    for (std::size_t i = 0; i < listing.blocks.size(); ++i)
        line.Key(CJsonLine::Utf8(listing.blocks[i]).c_str()).String(listing.blockFiles[i]);
    line.EndObject();
    if (listing.anyOverride) {
        // Only where there is one, so that listings without overrides stay as they were.
        line.Key("enableBlockOverrides").StartObject();
        for (std::size_t i = 0; i < listing.blocks.size(); ++i)
            if (!listing.blockOverrides[i].empty())
                line.Key(CJsonLine::Utf8(listing.blocks[i]).c_str()).String(listing.blockOverrides[i]);
        line.EndObject();
    }
    // Has to come after the commands, because writing the rows adds the warnings about malformed
    // ones.
    line.Key("warnings").StartArray();
    for (const std::wstring& warning : listing.warnings) line.String(warning);
    line.EndArray().EndObject();
    out << line.Text() << '\n';
}

void WriteListingText(std::ostream& out, Listing& listing)
{
    const std::size_t width = listing.nameWidth;
    out << "commands (" << listing.commandCount << "):\n";
    ForEachCommandRow(listing, [&](const CommandRow& row) {
        const std::string name = CJsonLine::Utf8(*row.name);
        // The subtraction is unsigned and relies on nameWidth being the maximum over the same
        // registry. With a width of 10, a name of 4 bytes gets 8 spaces, and the longest name gets
        // 2.
        out << "  " << name << std::string(width - name.size() + 2, ' ') << "enable: "
            << (row.hasEnable ? (row.enable.empty() ? std::string("\"\"") : CJsonLine::Utf8(row.enable))
                              : std::string("(none)"))
            << ", procedures: " << (row.hasProcedures ? std::to_string(row.procedures) : std::string("(malformed)"))
            << ", file: " << CJsonLine::Utf8(row.file) << '\n';
    });
    // Blocks have a column width of their own, so a long command name does not push them apart.
    std::size_t blockWidth = 0;
    for (const std::wstring& block : listing.blocks) blockWidth = std::max(blockWidth, CJsonLine::Utf8(block).size());
    out << "enable blocks (" << listing.blocks.size() << "):\n";
    for (std::size_t i = 0; i < listing.blocks.size(); ++i) {
        const std::string name = CJsonLine::Utf8(listing.blocks[i]);
        out << "  " << name << std::string(blockWidth - name.size() + 2, ' ') << "file: "
            << CJsonLine::Utf8(listing.blockFiles[i]);
        if (!listing.blockOverrides[i].empty())
            out << ", overrides the system block in: " << CJsonLine::Utf8(listing.blockOverrides[i]);
        out << '\n';
    }
    // Printed last, since the count is final only after the command rows have been written.
    out << "warnings (" << listing.warnings.size() << "):\n";
    for (const std::wstring& warning : listing.warnings) out << "  " << CJsonLine::Utf8(warning) << '\n';
}

}  // namespace

CSubcommands::CSubcommands(const CGlobalOptions& options, std::ostream& out, std::ostream& err)
    : m_options(options), m_out(out), m_err(err)
{
}

// Goes to m_err in JSON mode too, so m_out stays parseable. A failed merge does not stop the
// subcommand, which continues with what was merged.
void CSubcommands::ReportMergeFailures(CHostSession& session)
{
    const CNYXUICommands* registry = session.GetEngine().GetRegistry();
    for (const CMergeFailure& failure : session.GetMergeFailures()) {
        m_err << "nyxui: the command file '" << failure.path << "' was not merged: AddCommandFile returned "
              << NyxStatusText(failure.status);
        // The registry keeps the reader's message for a file it refused.
        std::wstring reason;
        if (registry) {
            const std::wstring path = Utf8ToWide(failure.path);
            // Both path and status must match, so that a warning about another file, or another
            // problem in this one, is not given as the reason. If several match, the last one is
            // used.
            for (const CLoadWarning& warning : registry->GetLoadWarningRecords())
                if (warning.file == path && warning.status == failure.status) reason = warning.Text();
        }
        if (reason.empty()) m_err << " (the log tells why)\n";
        else m_err << ": " << CJsonLine::Utf8(reason) << '\n';
    }
}

// In JSON mode the exception is the result and goes to m_out, in an object with "exception" and
// "stack" members; as text it goes to m_err. `stack` may be null, which is shown as null or
// "(none)".
int CSubcommands::ReportException(const char* call, const std::wstring& name, HRESULT code,
                                  const std::wstring& message, const std::wstring* stack)
{
    if (m_options.json) {
        CJsonLine line;
        line.StartObject().Key("command").String(name).Key("status").Status(code);
        line.Key("exception").String(message).Key("stack");
        if (stack) line.String(*stack); else line.Null();
        line.EndObject();
        m_out << line.Text() << '\n';
    } else {
        m_err << "nyxui: an exception escaped from " << call << " for '" << CJsonLine::Utf8(name) << "'\n"
              << "  code: " << NyxStatusText(code) << '\n'
              << "  message: " << CJsonLine::Utf8(message) << '\n'
              << "  stack information: " << (stack ? CJsonLine::Utf8(*stack) : std::string("(none)")) << '\n';
    }
    return kExitException;
}

// Reports a failure in preparing the call, before the command itself has run. It writes to m_err
// whether or not JSON was asked for; `what` completes the sentence, as in "create the UI
// elements".
int CSubcommands::ReportHostFailure(const char* what, HRESULT status)
{
    m_err << "nyxui: the host could not " << what << " (" << NyxStatusText(status) << ")\n";
    return kExitFailed;
}

int CSubcommands::Enabled(const std::string& name, const std::optional<std::string>& selectionFile)
{
    // Read before the session starts, so an unusable selection file throws without the host having
    // been brought up.
    const CSelection selection = selectionFile ? CSelection::Read(*selectionFile) : CSelection();
    CHostSession session(m_options);
    ReportMergeFailures(session);
    WarnIfUnregistered(session.GetEngine(), name, m_err);

    // Declared after the session, so these references are released before the session's destructor
    // uninitialises COM. Moving them above it would reverse that.
    CComPtr<IQvNYXUIElement> parent;
    UIElementRefs elements;
    HRESULT hr = selection.CreateElements(parent, elements);
    if (FAILED(hr)) return ReportHostFailure("create the UI elements", hr);

    const std::wstring command = Utf8ToWide(name);
    // Neither 0 nor 1, so a call that leaves the result alone can be recognised afterwards.
    int result = -1;
    try {
        hr = session.GetEngine().CheckEnable(CString(command), parent, elements, result);
    } catch (const CNYXException& e) {
        return ReportException("CheckEnable", command, e.GetCode(), e.GetMessage(),
                               e.HasStackInfo() ? &e.GetStackInfo() : nullptr);
    } catch (const std::exception& e) {
        const std::wstring message = Utf8ToWide(e.what());
        return ReportException("CheckEnable", command, E_FAIL, message, nullptr);
    }

    if (m_options.json) {
        CJsonLine line;
        line.StartObject().Key("command").String(command).Key("status").Status(hr).Key("result");
        // Results other than 0 and 1 are written as null, the counterpart of "unchanged" in the
        // text form.
        if (result == 1 || result == 0) line.Int(result); else line.Null();
        line.EndObject();
        m_out << line.Text() << '\n';
    } else {
        m_out << EnabledWord(result) << '\n';
        if (FAILED(hr)) m_out << "status: " << NyxStatusText(hr) << '\n';
    }
    // A failing status does not change the exit code; it is visible in the output instead. Run,
    // Exec and Batch do derive their exit code from the status.
    return kExitOk;
}

int CSubcommands::Run(const std::string& name, const std::optional<std::string>& selectionFile)
{
    const CSelection selection = selectionFile ? CSelection::Read(*selectionFile) : CSelection();
    CHostSession session(m_options);
    ReportMergeFailures(session);
    WarnIfUnregistered(session.GetEngine(), name, m_err);

    const std::wstring command = Utf8ToWide(name);
    CComPtr<IQvNYXUIElement> parent;
    UIElementRefs elements;
    HRESULT hr = selection.CreateElements(parent, elements);
    if (FAILED(hr)) return ReportHostFailure("create the UI elements", hr);
    CComPtr<IQvCmdParameter> parameter;
    // The parameter carries the whole selection and the parent, while RunCommand's element
    // argument takes just the first element.
    hr = CUIObjects::CreateParameter(command, elements, parent, parameter);
    if (FAILED(hr)) return ReportHostFailure("create the command parameter", hr);

    // A borrowed pointer: `elements` holds the reference and must stay unchanged until the call is
    // over. An empty selection passes null.
    IQvNYXUIElement* element = elements.empty() ? nullptr : static_cast<IQvNYXUIElement*>(elements.front().m_T);
    // Created directly before the call, so that the element and parameter setup above lies outside
    // it; Filed() is read once the call has returned.
    const CErrorRecords filed;
    try {
        hr = session.GetEngine().RunCommand(CString(command), element, parameter);
    } catch (const CNYXException& e) {
        return ReportException("RunCommand", command, e.GetCode(), e.GetMessage(),
                               e.HasStackInfo() ? &e.GetStackInfo() : nullptr);
    } catch (const std::exception& e) {
        const std::wstring message = Utf8ToWide(e.what());
        return ReportException("RunCommand", command, E_FAIL, message, nullptr);
    }

    LONG executionResult = 0;
    // Read even when the command failed. A getter that fails is shown as null or "(unreadable)",
    // so the initial 0 is not mistaken for a result.
    const bool hasExecutionResult = SUCCEEDED(parameter->get_executionResult(&executionResult));
    const std::wstring resultText = CUIObjects::GetResultText(parameter);
    const std::vector<CErrorRecord> records = filed.Filed();
    std::vector<std::shared_ptr<CJsonObject>> data;
    // Fetched after the command has run, so the output shows the data as the command left it. The
    // entries follow the order of the selection.
    for (const CComPtr<IQvNYXUIElement>& selected : elements) data.push_back(NyxLockRelatedData(selected));

    if (m_options.json) {
        CJsonLine line;
        line.StartObject().Key("command").String(command).Key("status").Status(hr).Key("executionResult");
        if (hasExecutionResult) line.Int(executionResult); else line.Null();
        line.Key("resultText");
        if (resultText.empty()) line.Null(); else line.String(resultText);
        line.Key("elements").StartArray();
        // An element without data still takes its place as null, so positions agree with the
        // selection file.
        for (const std::shared_ptr<CJsonObject>& item : data) line.Value(item ? item->GetValue() : nullptr);
        line.EndArray();
        WriteRecords(line, records);
        line.EndObject();
        m_out << line.Text() << '\n';
    } else {
        m_out << "status: " << NyxStatusText(hr) << (SUCCEEDED(hr) ? " (success)" : " (failure)") << '\n';
        m_out << "execution result: " << (hasExecutionResult ? std::to_string(executionResult) : "(unreadable)") << '\n';
        if (!resultText.empty()) m_out << "result text: " << CJsonLine::Utf8(resultText) << '\n';
        WriteRecords(m_out, records);
        int index = 1;
        for (const std::shared_ptr<CJsonObject>& item : data)
            m_out << "element " << index++ << ": " << CJsonLine::ValueText(item ? item->GetValue() : nullptr) << '\n';
    }
    // The status alone decides; an execution result other than 0 does not make the exit code 1.
    return SUCCEEDED(hr) ? kExitOk : kExitFailed;
}

int CSubcommands::Exec(const std::string& bodyFile, const std::optional<std::string>& inputFile)
{
    CProcedureBody body;
    CInputFiles::Read(bodyFile, "body file", body);
    CInputFiles::RequireObject(body, bodyFile, "body file");
    // Without an input file the procedure gets a default-constructed object, not a null pointer.
    auto input = std::make_shared<CJsonObject>();
    if (inputFile) {
        CInputFiles::Read(*inputFile, "input file", *input);
        CInputFiles::RequireObject(*input, *inputFile, "input file");
    }
    auto output = std::make_shared<CJsonObject>();

    // The executor is called directly and not through the engine, but the session is still needed:
    // it applies the options, starts the host runtime and initialises COM for the procedure.
    CHostSession session(m_options);
    ReportMergeFailures(session);
    CNYXUIProcedureExecutor executor;
    const CErrorRecords filed;
    const HRESULT hr = executor.Execute(&body, input, output);
    const std::vector<CErrorRecord> records = filed.Filed();
    // Points into `output`, which therefore has to live until the result has been written.
    const JsonValue* written = WrittenOutput(*output);

    if (m_options.json) {
        CJsonLine line;
        line.StartObject().Key("status").Status(hr);
        // The input is written after the call, so changes a procedure made to it can be seen. The
        // text form shows the output only.
        line.Key("output").Value(written).Key("input").Value(input->GetValue());
        WriteRecords(line, records);
        line.EndObject();
        m_out << line.Text() << '\n';
    } else {
        m_out << "status: " << NyxStatusText(hr) << (SUCCEEDED(hr) ? " (success)" : " (failure)") << '\n';
        m_out << "output: " << (written ? CJsonLine::ValueText(written) : std::string("(none)")) << '\n';
        WriteRecords(m_out, records);
    }
    return SUCCEEDED(hr) ? kExitOk : kExitFailed;
}

int CSubcommands::Batch(const std::string& bodyFile, const std::string& dataFile)
{
    CProcedureBody body;
    CInputFiles::Read(bodyFile, "body file", body);
    CInputFiles::RequireObject(body, bodyFile, "body file");
    CJsonObject data;
    CInputFiles::Read(dataFile, "data file", data);
    CInputFiles::RequireArray(data, dataFile, "data file");
    // The data sets are in/out: BatchExecute works on this list, and the same objects are printed
    // afterwards.
    std::list<std::shared_ptr<CUIJsonDataSet>> dataSets;
    const JsonValue& array = *data.GetValue();
    // Every data set is checked before the session starts, so one bad entry stops the batch before
    // any procedure runs. In [{}, 5] the message names data set 2.
    for (rapidjson::SizeType i = 0; i < array.Size(); ++i) {
        if (!array[i].IsObject())
            throw CToolError(CInputFiles::Describe(dataFile, "data file") + ": data set " + std::to_string(i + 1) +
                             " must be a JSON object");
        dataSets.push_back(CopyDataSet(array[i]));
    }

    CHostSession session(m_options);
    ReportMergeFailures(session);
    CNYXUIProcedureExecutor executor;
    const HRESULT hr = executor.BatchExecute(&body, dataSets);

    if (m_options.json) {
        CJsonLine line;
        line.StartObject().Key("status").Status(hr).Key("dataSets").StartArray();
        for (const std::shared_ptr<CUIJsonDataSet>& set : dataSets) line.Value(set->GetValue());
        line.EndArray().EndObject();
        m_out << line.Text() << '\n';
    } else {
        m_out << "status: " << NyxStatusText(hr) << (SUCCEEDED(hr) ? " (success)" : " (failure)") << '\n';
        // Counts from 1, like the message about a data set that is not an object.
        int index = 1;
        for (const std::shared_ptr<CUIJsonDataSet>& set : dataSets)
            m_out << "data set " << index++ << ": " << CJsonLine::ValueText(set->GetValue()) << '\n';
    }
    return SUCCEEDED(hr) ? kExitOk : kExitFailed;
}

int CSubcommands::List()
{
    CHostSession session(m_options);
    // ReportMergeFailures is not called here, because ReadListing puts those failures among the
    // warnings of the listing itself.
    Listing listing = ReadListing(session);
    if (m_options.json) WriteListingJson(m_out, listing);
    else WriteListingText(m_out, listing);
    // Warnings do not affect the exit code; a script has to look at the listing's warnings to
    // notice them.
    return kExitOk;
}
