// CRuleLinter: the checks of lint, one function per group, over the files as read and the
// registry as the engine filled it.
//
// Invariant: every finding about a registered command or block points into the file that
// registered it (the registry's own record), at the member names as that file spells them.
#include "authoring/RuleLinter.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string_view>

#include "authoring/ConfigurationFiles.h"
#include "authoring/RuleSchemas.h"
#include "config/EnableBlockGraph.h"
#include "config/NYXUICommands.h"
#include "host/HostInterfaces.h"
#include "host/NativeProcedureLookup.h"
#include "host/ProcedureBody.h"
#include "host/StringHelper.h"
#include "platform/AsciiCase.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/Guid.h"
#include "platform/Module.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The member that the library's lookup finds for `name` in `object`: its name as written
// (escaped for a pointer) and its value; a null value when there is none.
struct FoundMember {
    std::string token;
    const JsonValue* value = nullptr;
};

FoundMember Member(const JsonValue* object, const char* name)
{
    FoundMember found;
    if (!object || !object->IsObject()) return found;
    auto member = CJsonObject::FindMemberIterator(const_cast<JsonValue&>(*object), name);
    if (member == object->MemberEnd()) return found;
    found.token = CJsonLocator::EscapeToken(std::string(member->name.GetString(), member->name.GetStringLength()));
    found.value = &member->value;
    return found;
}

// Whether the operator orders its texts rather than testing them for equality.
bool IsOrdering(CNYXUICommandEnableItemBlock::EnableItemOperator op)
{
    using Item = CNYXUICommandEnableItemBlock;
    switch (op) {
    case Item::OperatorGreater:
    case Item::OperatorLess:
    case Item::OperatorGreaterEqual:
    case Item::OperatorLessEqual: return true;
    case Item::OperatorNone:
    case Item::OperatorEqual:
    case Item::OperatorNotEqual: return false;
    }
    return false;
}

// A text that reads as a number and is not padded with leading zeros: compared as a text,
// such a value orders "10" before "9".
bool LooksLikeUnpaddedNumber(const std::wstring& text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
    const std::size_t digitsStart = i;
    bool dot = false;
    for (; i < text.size(); ++i) {
        if (text[i] == L'.' && !dot) {
            dot = true;
            continue;
        }
        if (text[i] < L'0' || text[i] > L'9') return false;
    }
    if (i == digitsStart || (dot && i == digitsStart + 1)) return false;
    // "007" tells that the author pads numbers to one width, which orders them correctly.
    const bool padded = text.size() - digitsStart > 1 && text[digitsStart] == L'0' && text[digitsStart + 1] != L'.';
    return !padded;
}

std::wstring QuotedWord(std::string_view word) { return Quoted(Utf8ToWide(std::string(word))); }

// The words of a vocabulary table, each quoted, joined by `separator` and the last one by
// `last`.
template <class Table>
std::wstring QuotedWords(const Table& table, const wchar_t* separator, const wchar_t* last)
{
    std::wstring text;
    std::size_t index = 0;
    for (const auto& entry : table) {
        if (index > 0) text += index + 1 == std::size(table) ? last : separator;
        text += QuotedWord(entry.word);
        ++index;
    }
    return text;
}

class CLintRun {
public:
    CLintRun(const CNYXUICommandEngine& engine, const std::vector<std::wstring>& commandFiles)
        : m_files(CConfigurationFiles::Read(commandFiles)), m_registry(engine.GetRegistry())
    {
    }

    std::vector<CLintFinding> Run()
    {
        CheckSettings();
        CheckFolders();
        for (const CConfigFile& file : m_files.GetFiles()) CheckFile(file);
        if (m_registry) {
            for (const std::wstring& name : m_registry->GetCommandNames()) CheckCommand(name);
            for (const std::wstring& name : m_registry->GetEnableBlockNames()) CheckBlock(name);
            CheckCycles();
        }
        return Finish();
    }

private:
    // A finding of `kind`, with the severity of its row in kLintCodes or `severity`.
    void Add(ELintCode kind, const std::wstring& file, const std::string& pointer, const std::wstring& message)
    {
        Add(kind, LintCodeEntry(kind).severity, file, pointer, message);
    }
    void Add(ELintCode kind, ELintSeverity severity, const std::wstring& file, const std::string& pointer,
             const std::wstring& message)
    {
        CLintFinding finding;
        finding.severity = severity;
        finding.code = LintCodeEntry(kind).code;
        finding.file = file;
        finding.pointer = pointer;
        finding.message = message;
        m_findings.push_back(std::move(finding));
    }

    // ---- host settings and folders ----------------------------------------------------------

    void CheckSettings()
    {
        const std::wstring& path = m_files.GetApplicationConfigPath();
        if (m_files.IsFamilyApplication() || path.empty() || path.back() == L'/') return;
        Add(ELintCode::AppConfigSeparator, L"", "",
            L"the application configuration path " + Quoted(path) +
                L" does not end with \"/\": discovery appends \"../../UICfg/EnableBlock\" as it stands and lists " +
                Quoted(path + L"../../UICfg/EnableBlock") + L"; end the path with \"/\"");
    }

    void CheckFolders()
    {
        for (const CDiscoveryFolder& folder : m_files.GetFolders()) {
            if (!folder.listed || SUCCEEDED(folder.status)) continue;
            std::wstring message = std::wstring(folder.application ? L"the application" : L"the system") +
                                   L" enable-block folder " + Quoted(folder.path) + L" cannot be listed (" +
                                   Utf8ToWide(NyxStatusText(folder.status)) + L")";
            if (folder.application)
                message += L": discovery stops there, and the system folder is not searched";
            Add(ELintCode::FolderMissing, folder.application ? ELintSeverity::Error : ELintSeverity::Warning, L"", "",
                message);
        }
    }

    // ---- files --------------------------------------------------------------------------------

    void CheckFile(const CConfigFile& file)
    {
        if (file.status == NYX_E_FILE_NOT_EXIST) {
            Add(ELintCode::FileMissing, file.path, "",
                L"the command file does not exist; nothing of it is registered (" +
                    Utf8ToWide(NyxStatusText(file.status)) + L")");
            return;
        }
        if (FAILED(file.status)) {
            std::wstring message = L"the reader refuses the file (" + Utf8ToWide(NyxStatusText(file.status)) + L"): " +
                                   file.readerMessage;
            if (file.kind == EConfigFileKind::EnableBlockFile) {
                std::size_t unloaded = 0;
                for (const CDiscoveryFolder& folder : m_files.GetFolders()) unloaded += folder.unloadedFiles;
                message += L"; discovery stops at this file";
                if (unloaded > 0) message += L", and the " + std::to_wstring(unloaded) + L" file(s) after it are not loaded";
            }
            Add(ELintCode::FileUnreadable, file.path, "", message);
            m_findings.back().line = file.line;
            m_findings.back().column = file.column;
            // The registry keeps where its reader refused the file.
            if (m_registry) {
                for (const CLoadWarning& warning : m_registry->GetLoadWarningRecords()) {
                    if (warning.file != file.path || warning.line == 0) continue;
                    m_findings.back().line = warning.line;
                    m_findings.back().column = warning.column;
                    break;
                }
            }
            return;
        }
        for (const CSchemaViolation& violation : CRuleSchemas::Get().Validate(*file.document->GetValue(), file.kind)) {
            Add(ELintCode::Schema, file.path, violation.pointer,
                Utf8ToWide((violation.pointer.empty() ? std::string("the document") : violation.pointer) + " " +
                     violation.message + " (" + CRuleSchemas::GetFileName(file.kind) + ")"));
        }
        if (file.kind == EConfigFileKind::CommandFile) CheckShadowed(file, "Commands", true);
        CheckShadowed(file, "Enable", false);
    }

    // Names of the section that this file declares but that the registry holds from an
    // earlier file (or from earlier in this file).
    void CheckShadowed(const CConfigFile& file, const char* section, bool commands)
    {
        if (!m_registry) return;
        const FoundMember members = Member(file.document->GetValue(), section);
        if (!members.value || !members.value->IsObject()) return;
        std::set<std::wstring> seen;
        for (const auto& member : members.value->GetObject()) {
            const std::wstring name = Utf8ToWide(std::string(member.name.GetString(), member.name.GetStringLength()));
            const std::string pointer =
                "/" + members.token + "/" +
                CJsonLocator::EscapeToken(std::string(member.name.GetString(), member.name.GetStringLength()));
            const wchar_t* what = commands ? L"command " : L"enable block ";
            if (!seen.insert(name).second) {
                Add(ELintCode::ShadowedDuplicate, file.path, pointer,
                    what + Quoted(name) + L" is declared twice in this file; the first declaration wins");
                continue;
            }
            if (!member.value.IsObject()) continue;
            const std::wstring winner = SourceOf(commands, name);
            if (winner.empty() || winner == file.path) continue;
            Add(ELintCode::ShadowedDuplicate, file.path, pointer,
                what + Quoted(name) + L" is also declared in " + Quoted(winner) +
                    L", which is read first and wins; this declaration is ignored");
        }
    }

    std::wstring SourceOf(bool command, const std::wstring& name) const
    {
        if (command) {
            const CNYXUICommandBody* body = m_registry->FindCommandBody(name);
            return body ? m_registry->GetSourceFile(*body) : std::wstring();
        }
        CNYXUICommandEnableBlock* block = nullptr;
        m_registry->GetEnbaleItemObject(name, block);
        return block ? m_registry->GetSourceFile(*block) : std::wstring();
    }

    // The pointer of the entry `name` of `section` in the file that registered it.
    std::string EntryPointer(const std::wstring& file, const char* section, const std::wstring& name) const
    {
        std::string sectionToken = section;
        if (const CConfigFile* read = m_files.Find(file); read && read->document) {
            const FoundMember found = Member(read->document->GetValue(), section);
            if (found.value) sectionToken = found.token;
        }
        return "/" + sectionToken + "/" + CJsonLocator::EscapeToken(WideToUtf8(name));
    }

    // ---- commands -----------------------------------------------------------------------------

    void CheckCommand(const std::wstring& name)
    {
        const CNYXUICommandBody* body = m_registry->FindCommandBody(name);
        if (!body) return;
        const std::wstring file = m_registry->GetSourceFile(*body);
        const std::string base = EntryPointer(file, "Commands", name);
        const JsonValue* value = body->GetValue();

        const FoundMember enable = Member(value, "Enable");
        if (enable.value && enable.value->IsString()) {
            const std::wstring blockName = body->GetEnableItemName();
            CNYXUICommandEnableBlock* block = nullptr;
            m_registry->GetEnbaleItemObject(blockName, block);
            if (!block)
                Add(ELintCode::DanglingReference, file, base + "/" + enable.token,
                    L"command " + Quoted(name) + L" names the enable block " + Quoted(blockName) +
                        L", which no file declares: the command is always enabled");
        }

        const FoundMember procedures = Member(value, "Procedures");
        if (!procedures.value || !procedures.value->IsArray()) return;
        rapidjson::SizeType index = 0;
        for (JsonValue& element : const_cast<JsonValue*>(procedures.value)->GetArray()) {
            const std::string pointer = base + "/" + procedures.token + "/" + std::to_string(index++);
            CheckProcedure(name, file, pointer, CProcedureBody(body->Share(), &element));
        }
    }

    void CheckProcedure(const std::wstring& command, const std::wstring& file, const std::string& pointer,
                        const CProcedureBody& procedure)
    {
        const JsonValue* value = procedure.GetValue();
        const std::wstring where = L"procedure " + Utf8ToWide(pointer.substr(pointer.rfind('/') + 1)) + L" of command " +
                                   Quoted(command);
        if (!value->IsObject()) {
            Add(ELintCode::InertBodyType, file, pointer,
                where + L" is not an object: it runs nothing and reports success");
            return;
        }
        const FoundMember type = Member(value, "BodyType");
        const FoundMember name = Member(value, "BodyName");
        const FoundMember function = Member(value, "ProcedureName");
        switch (procedure.GetInternalBodyType()) {
        case PROCEDURE_BODY_NONE: {
            std::wstring message = where;
            if (!type.value) message += L" has no \"BodyType\"";
            else message += L" has the \"BodyType\" " + Quoted(procedure.GetBodyType());
            message += L": it runs nothing and reports success";
            const std::string typeText = WideToUtf8(procedure.GetBodyType());
            for (const NyxProcedureBodyTypeWord& entry : kProcedureBodyTypeWords)
                if (NyxEqualsAsciiNoCase(typeText, entry.word))
                    message += L"; the type is compared exactly: write " + QuotedWord(entry.word);
            Add(ELintCode::InertBodyType, file, type.value ? pointer + "/" + type.token : pointer,
                message);
            return;
        }
        case PROCEDURE_BODY_DLL:
            CheckLibrary(where, file, name.value ? pointer + "/" + name.token : pointer,
                         function.value ? pointer + "/" + function.token : pointer, procedure);
            return;
        case PROCEDURE_BODY_COM:
            CheckClass(where, file, name.value ? pointer + "/" + name.token : pointer, procedure);
            return;
        }
    }

    void CheckLibrary(const std::wstring& where, const std::wstring& file, const std::string& libraryPointer,
                      const std::string& functionPointer, const CProcedureBody& procedure)
    {
        const std::wstring library = procedure.GetBodyName();
        HMODULE module = nullptr;
        const HRESULT hr = LoadLibraryOf(library, module);
        if (FAILED(m_managerStatus)) {
            // Not the configuration's fault: said once, and no library is checked.
            if (!m_managerReported)
                Add(ELintCode::HostUnavailable, L"", "",
                    L"native procedures were not checked: the host's library manager could not be created (" +
                        Utf8ToWide(NyxStatusText(m_managerStatus)) + L"); lint needs a thread initialised for COM");
            m_managerReported = true;
            return;
        }
        if (FAILED(hr)) {
            Add(ELintCode::LibraryNotFound, file, libraryPointer,
                where + L": the library manager cannot load the library " + Quoted(library) + L" (" +
                    Utf8ToWide(NyxStatusText(hr)) + L"); the procedure fails with that status");
            return;
        }
        // The lookup a run makes, so that lint reports what the run would do.
        const std::wstring function = procedure.GetProcedureName();
        FARPROC address = nullptr;
        switch (NyxFindNativeProcedure(module, procedure.GetProcedureNameUtf8(), address)) {
        case ENativeProcedureLookup::Found: return;
        case ENativeProcedureLookup::NameTooLong:
            Add(ELintCode::ProcedureNameTooLong, file, functionPointer,
                where + L": the function name " + Quoted(function) + L" is longer than " +
                    std::to_wstring(kMaxNativeProcedureNameBytes) +
                    L" bytes, so it is never looked up; the procedure fails with 0x83040715");
            return;
        case ENativeProcedureLookup::NotFound:
            Add(ELintCode::FunctionNotExported, file, functionPointer,
                where + L": the library " + Quoted(library) + L" does not export the function " + Quoted(function) +
                    L"; the procedure fails with 0x83040715");
            return;
        }
    }

    // Loads a library once per lint through the host's library manager, as a run would.
    HRESULT LoadLibraryOf(const std::wstring& library, HMODULE& module)
    {
        const auto known = m_libraries.find(library);
        if (known != m_libraries.end()) {
            module = known->second.second;
            return known->second.first;
        }
        if (FAILED(m_managerStatus)) return m_managerStatus;
        if (!m_manager) {
            m_managerStatus = m_manager.CoCreateInstance(CLSID_QvLibraryManager, nullptr, CLSCTX_ALL);
            if (FAILED(m_managerStatus)) return m_managerStatus;
        }
        CComBSTR name = CStringHelper::String2CComBSTR(library);
        const HRESULT hr = m_manager->load_library(name, &module);
        m_libraries[library] = {hr, module};
        return hr;
    }

    void CheckClass(const std::wstring& where, const std::wstring& file, const std::string& pointer,
                    const CProcedureBody& procedure)
    {
        const std::wstring className = procedure.GetBodyName();
        CLSID clsid = GUID_NULL;
        std::wstring problem;
        if (className.find(L'\0') != std::wstring::npos) {
            problem = L"holds a NUL character";
        } else if (className.find(L'.') == std::wstring::npos) {
            if (UuidFromStringW(className.c_str(), &clsid) != RPC_S_OK)
                problem = L"has no \".\" and is no class identifier of 36 characters without braces";
        } else if (FAILED(AfxGetClassIDFromString(className.c_str(), &clsid))) {
            problem = L"is a program identifier that no loaded class registration names";
        }
        if (problem.empty() && FAILED(NyxFindRegisteredClass(clsid, CLSCTX_SERVER)))
            problem = L"is a class identifier that no loaded class registration names";
        if (problem.empty()) return;
        Add(ELintCode::ClassUnresolved, file, pointer,
            where + L": the automation class " + Quoted(className) + L" " + problem +
                L"; the procedure fails (0x83070249 or 0x80040154)");
    }

    // ---- enable blocks ------------------------------------------------------------------------

    void CheckBlock(const std::wstring& name)
    {
        CNYXUICommandEnableBlock* block = nullptr;
        m_registry->GetEnbaleItemObject(name, block);
        if (!block) return;
        const std::wstring file = m_registry->GetSourceFile(*block);
        const std::string base = EntryPointer(file, "Enable", name);
        const JsonValue* value = block->GetValue();

        const FoundMember relation = Member(value, "Relation");
        if (relation.value && relation.value->IsString() &&
            block->GetSubBlockRelation() == CNYXUICommandEnableBlock::RelationNone)
            Add(ELintCode::UnknownRelation, file, base + "/" + relation.token,
                L"enable block " + Quoted(name) + L" has the relation " +
                    Quoted(block->GetPropertyStringValue(L"Relation").second) +
                    L", which is neither " + QuotedWords(kEnableRelationWords, L" nor ", L" nor ") +
                    L": it is read as none and behaves as " +
                    QuotedWord(CNYXUICommandEnableBlock::WordOf(CNYXUICommandEnableBlock::RelationOr)));

        const FoundMember items = Member(value, "EnableItems");
        if (!items.value || !items.value->IsArray()) return;
        rapidjson::SizeType index = 0;
        for (JsonValue& element : const_cast<JsonValue*>(items.value)->GetArray()) {
            const std::string pointer = base + "/" + items.token + "/" + std::to_string(index);
            const std::wstring where = L"item " + std::to_wstring(index) + L" of enable block " + Quoted(name);
            ++index;
            if (!element.IsObject()) continue;  // the schema reports it
            const CNYXUICommandEnableItemBlock item(block->Share(), &element);
            CheckItem(name, file, pointer, where, item);
        }
    }

    void CheckItem(const std::wstring& blockName, const std::wstring& file, const std::string& pointer,
                   const std::wstring& where, const CNYXUICommandEnableItemBlock& item)
    {
        const JsonValue* value = item.CJsonObject::GetValue();  // GetValue of the item is its "Value" text
        switch (item.GetEnableItemCondition()) {
        case CNYXUICommandEnableItemBlock::ConditionNone: {
            const FoundMember kind = Member(value, "ConditionType");
            const std::wstring text = item.GetPropertyStringValue(L"ConditionType").second;
            Add(ELintCode::UnknownCondition, file, kind.value ? pointer + "/" + kind.token : pointer,
                where + (kind.value ? L" has the condition type " + Quoted(text) : std::wstring(L" has no condition type")) +
                    L", which is none of " + QuotedWords(kEnableConditionWords, L", ", L" and ") +
                    L": it is read as none and repeats the outcome of the item before it");
            return;
        }
        case CNYXUICommandEnableItemBlock::ConditionAttributeValue: {
            const FoundMember op = Member(value, "Operator");
            const std::wstring opText = item.GetOperator();
            const auto opKind = CNYXUICommandEnableItemBlock::OperatorOf(WideToUtf8(opText));
            if (opKind == CNYXUICommandEnableItemBlock::OperatorNone) {
                Add(ELintCode::UnknownOperator, file, op.value ? pointer + "/" + op.token : pointer,
                    where + (op.value ? L" has the operator " + Quoted(opText) : std::wstring(L" has no operator")) +
                        L", which is none of " + QuotedWords(kEnableOperatorWords, L", ", L", ") +
                        L" (matched exactly): the item produces no outcome of its own and repeats the one before it");
                return;
            }
            const FoundMember compared = Member(value, "Value");
            if (IsOrdering(opKind) && LooksLikeUnpaddedNumber(item.GetValue()))
                Add(ELintCode::NumericComparison, file,
                    compared.value ? pointer + "/" + compared.token : pointer,
                    where + L" orders by " + Quoted(opText) + L" against " + Quoted(item.GetValue()) +
                        L", which looks like a number; values compare as texts, so \"10\" < \"9\": pad numbers to one "
                        L"width (\"010\", \"009\")");
            return;
        }
        case CNYXUICommandEnableItemBlock::ConditionEnable: {
            const std::wstring nested = item.GetClassNameW();
            CNYXUICommandEnableBlock* child = nullptr;
            m_registry->GetEnbaleItemObject(nested, child);
            if (child) return;
            const FoundMember cls = Member(value, "Class");
            Add(ELintCode::DanglingReference, file, cls.value ? pointer + "/" + cls.token : pointer,
                where + L" nests the enable block " + Quoted(nested) +
                    L", which no file declares: the item produces no outcome of its own");
            (void)blockName;
            return;
        }
        case CNYXUICommandEnableItemBlock::ConditionMultiSelect:
            return;
        }
    }

    // ---- cycles -------------------------------------------------------------------------------

    // One finding per cycle that the block graph's depth-first search closes, at the item that
    // closes it, whichever block the search entered the cycle by.
    void CheckCycles()
    {
        const CEnableBlockGraph graph = CEnableBlockGraph::OfBlocks(*m_registry);
        if (graph.GetCycles().empty()) return;
        std::set<std::vector<std::wstring>> reported;
        for (const std::size_t closing : graph.GetClosingEdges()) {
            const CEnableBlockGraph::Edge& edge = graph.GetEdges()[closing];
            std::vector<std::wstring> cycle;
            for (const std::size_t node : graph.CyclePath(closing)) cycle.push_back(graph.GetNodes()[node].name);
            std::vector<std::wstring> key = cycle;
            std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
            if (!reported.insert(std::move(key)).second) continue;
            std::wstring text;
            for (const std::wstring& block : cycle) text += Quoted(block) + L" -> ";
            text += Quoted(graph.GetNodes()[edge.to].name);
            Add(ELintCode::EnableCycle, graph.GetFile(graph.GetNodes()[edge.from].file), edge.pointer,
                L"enable blocks nest in a cycle: " + text +
                    L"; checking a command that reaches it fails (0x83250003) and leaves the answer unset");
        }
    }

    // ---- results ------------------------------------------------------------------------------

    std::vector<CLintFinding> Finish()
    {
        // A schema fault that a finding of its own explains better is not repeated.
        const std::string_view schema = LintCodeEntry(ELintCode::Schema).code;
        std::set<std::pair<std::wstring, std::string>> explained;
        for (const CLintFinding& finding : m_findings)
            if (finding.code != schema) explained.insert({finding.file, finding.pointer});
        std::vector<CLintFinding> findings;
        for (CLintFinding& finding : m_findings) {
            if (finding.code == schema && explained.count({finding.file, finding.pointer})) continue;
            if (finding.line == 0) {
                if (const CConfigFile* file = m_files.Find(finding.file))
                    file->locator.Find(finding.pointer, finding.line, finding.column);
            }
            findings.push_back(std::move(finding));
        }
        // Host settings first, then the files in reading order, each by line.
        auto order = [this](const CLintFinding& finding) {
            if (finding.file.empty()) return std::size_t(0);
            const std::vector<CConfigFile>& files = m_files.GetFiles();
            for (std::size_t i = 0; i < files.size(); ++i)
                if (files[i].path == finding.file) return i + 1;
            return files.size() + 1;
        };
        std::stable_sort(findings.begin(), findings.end(), [&](const CLintFinding& a, const CLintFinding& b) {
            const std::size_t fa = order(a), fb = order(b);
            if (fa != fb) return fa < fb;
            return a.line < b.line;
        });
        return findings;
    }

    CConfigurationFiles m_files;
    const CNYXUICommands* m_registry;
    CComPtr<IQvLibraryManager> m_manager;
    HRESULT m_managerStatus = S_OK;  // of creating the library manager
    bool m_managerReported = false;
    std::map<std::wstring, std::pair<HRESULT, HMODULE>> m_libraries;
    std::vector<CLintFinding> m_findings;
};

}  // namespace

std::vector<CLintFinding> CRuleLinter::Lint(const CNYXUICommandEngine& engine, const std::vector<std::wstring>& commandFiles)
{
    return CLintRun(engine, commandFiles).Run();
}

const char* CRuleLinter::SeverityText(ELintSeverity severity) noexcept
{
    return severity == ELintSeverity::Error ? "error" : "warning";
}
