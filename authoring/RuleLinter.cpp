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
#include <unordered_map>

#include "authoring/ConfigurationFiles.h"
#include "authoring/FormatMembers.h"
#include "authoring/RuleSchemas.h"
#include "config/EnableBlockGraph.h"
#include "config/EnableItemRule.h"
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

// Puts quotation marks around a text for use in a message. Quotes inside the text are left as they
// are, so the result is for people to read and not for parsing back.
std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The member that the library's lookup finds for `name` in `object`: its name as written
// (escaped for a pointer) and its value; a null value when there is none.
struct FoundMember {
    // Meaningful when `value` is set: a lookup that finds nothing leaves it empty, so callers test
    // `value` before they append the token to a pointer.
    std::string token;
    const JsonValue* value = nullptr;
};

// A null or non-object argument counts as "not found", which lets callers pass on whatever they
// hold without a type check of their own. The returned value points into the caller's document and
// lives as long as that does.
FoundMember Member(const JsonValue* object, const char* name)
{
    FoundMember found;
    if (!object || !object->IsObject()) return found;
    // The cast is there because the lookup takes a mutable object; this function itself writes
    // nothing through it. Using the library's lookup keeps the choice among repeated or
    // differently cased names the same as the reader's.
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
    // The cases are listed without a default label, so a compiler that warns about unhandled
    // enumerators will point here when an operator is added. The return after the switch covers
    // values outside the enumeration.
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
    // Accepts an optional sign, digits and at most one dot, over the whole text. "-12", "0.5" and
    // "0" answer true; "1.2.3", "12a" and "007" answer false.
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
    // At this point `i` is the end of the text, so the first test rejects "" and a lone sign, and
    // the second rejects a lone dot such as "." or "-.".
    if (i == digitsStart || (dot && i == digitsStart + 1)) return false;
    // "007" tells that the author pads numbers to one width, which orders them correctly.
    const bool padded = text.size() - digitsStart > 1 && text[digitsStart] == L'0' && text[digitsStart + 1] != L'.';
    // A zero counts as padding only when another digit follows it: "0" and "0.5" are ordinary
    // numbers, while "007" and "-05" are padded.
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
        // The separator is written before each word but the first, and the last word gets `last`
        // instead. With ", " and " and ", three entries give "a", "b" and "c"; a table of one
        // entry gets no separator.
        if (index > 0) text += index + 1 == std::size(table) ? last : separator;
        text += QuotedWord(entry.word);
        ++index;
    }
    return text;
}


// Lower-case ASCII letters only, as member lookup folds them.
std::string AsciiLower(std::string_view text)
{
    // Bytes outside A to Z are left alone, so UTF-8 sequences stay whole. The result also serves
    // as a map key, in the duplicate test of CheckMembers and in PropertyKey, where two spellings
    // that differ in ASCII case must meet.
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The edit distance (insertions, deletions, substitutions) of two names, letter case ignored.
std::size_t EditDistance(std::string_view left, std::string_view right)
{
    // Keeps one row of the usual distance table: after round i, row[j] is the cost of turning the
    // first i bytes of `a` into the first j bytes of `b`. For "ab" and "b" the row goes from 0 1
    // to 1 1 to 2 1, so the distance is 1. Lengths are counted in bytes, so replacing one
    // non-ASCII letter can cost more than 1.
    const std::string a = AsciiLower(left), b = AsciiLower(right);
    std::vector<std::size_t> row(b.size() + 1);
    // Turning the empty text into the first j bytes takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // `diagonal` carries the previous round's value for j - 1, which the single row is about
        // to overwrite; substitution is costed from it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before the assignment below replaces it, because the next column needs it as
            // its diagonal. Without this step the substitution cost would be taken from the
            // current round.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The member of `object` closest to `name`, when it is close enough to be a misspelling of it.
const CFormatMember* ClosestMember(EFormatObject object, std::string_view name)
{
    const CFormatMember* best = nullptr;
    std::size_t bestDistance = 0;
    for (const CFormatMember& member : kFormatMembers) {
        // Members that the registry writes itself are not offered as a correction, since
        // CheckMembers tells the author to remove them.
        if (member.object != object || (member.uses & kFormatMemberRegistryOnly)) continue;
        const std::size_t distance = EditDistance(name, member.name);
        // The strict comparison keeps the earlier row of the table on a tie, so the suggestion
        // doesn't depend on anything but table order.
        if (!best || distance < bestDistance) {
            best = &member;
            bestDistance = distance;
        }
    }
    // Two edits are allowed for names up to 11 bytes, then a quarter of the length: 12 bytes allow
    // 3 and 16 allow 4. Beyond that no suggestion is made, as a distant name would mislead more
    // than help.
    const std::size_t allowed = std::max<std::size_t>(2, name.size() / 4);
    return best && bestDistance <= allowed ? best : nullptr;
}

// Gives the phrase with its article, ready to be placed in a sentence. Maps, lists and free-form
// values share the neutral phrase at the end, because CheckMembers words its findings for kinds
// that have named members.
const wchar_t* ObjectName(EFormatObject object)
{
    switch (object) {
    case EFormatObject::CommandFile: return L"a command file";
    case EFormatObject::EnableBlockFile: return L"an enable-block file";
    case EFormatObject::CommandBody: return L"a command body";
    case EFormatObject::ProcedureBody: return L"a procedure body";
    case EFormatObject::EnableBlock: return L"an enable block";
    case EFormatObject::EnableItem: return L"an enable item";
    case EFormatObject::CommandMap:
    case EFormatObject::BlockMap:
    case EFormatObject::ProcedureList:
    case EFormatObject::CustomDataList:
    case EFormatObject::ItemList:
    case EFormatObject::Free: break;
    }
    return L"this object";
}

bool HasStrayBlank(std::string_view text)
{
    // The same four characters that Trimmed strips. If the two sets drifted apart, CheckItem could
    // report a blank and then suggest the unchanged text as the correction.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return !text.empty() && (blank(text.front()) || blank(text.back()));
}

std::wstring Trimmed(const std::wstring& text)
{
    const std::size_t first = text.find_first_not_of(L" \t\r\n");
    // A text of blanks alone has no first position, and substr would throw for npos, so it becomes
    // the empty text here.
    if (first == std::wstring::npos) return std::wstring();
    // Both positions are inclusive, hence the + 1: in "  ab " the first is 2 and the last is 3,
    // which gives a length of 2.
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

std::wstring Utf8Text(std::string_view text) { return Utf8ToWide(std::string(text)); }

// A digit string: the form whose width decides whether texts order as numbers.
bool IsDigits(std::string_view text)
{
    // The empty text is no number, and neither a sign nor a dot is accepted. "-5" and "1.5"
    // therefore add nothing to the widths that CollectNumberWidths gathers.
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

using Item = CNYXUICommandEnableItemBlock;

// The operator that holds exactly when `op` does not: comparisons of texts are a total order.
Item::EnableItemOperator Negated(Item::EnableItemOperator op)
{
    // Negating an ordering has to move the equal case to the other side: "not greater than 5" is
    // "less than or equal to 5", not "less than 5". CheckContradiction relies on this to treat a
    // reversed item as a plain one. No operator stays no operator.
    switch (op) {
    case Item::OperatorEqual: return Item::OperatorNotEqual;
    case Item::OperatorNotEqual: return Item::OperatorEqual;
    case Item::OperatorGreater: return Item::OperatorLessEqual;
    case Item::OperatorLess: return Item::OperatorGreaterEqual;
    case Item::OperatorGreaterEqual: return Item::OperatorLess;
    case Item::OperatorLessEqual: return Item::OperatorGreater;
    case Item::OperatorNone: return Item::OperatorNone;
    }
    return Item::OperatorNone;
}

// Texts ordered as the engine orders them: byte by byte, a prefix first.
int CompareTexts(std::string_view left, std::string_view right)
{
    // string_view compares char data as unsigned bytes, so non-ASCII text sorts after ASCII. "10"
    // against "9" gives -1 because '1' is below '9', and "ab" comes before "abc". The result is
    // reduced to -1, 0 or 1.
    const int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Whether `left op right` holds, by the engine's comparison.
bool Holds(Item::EnableItemOperator op, std::string_view left, std::string_view right)
{
    // All operators are derived from one comparison, which keeps them consistent with one another
    // and with Negated. A missing operator holds for no pair of texts.
    const int order = CompareTexts(left, right);
    switch (op) {
    case Item::OperatorEqual: return order == 0;
    case Item::OperatorNotEqual: return order != 0;
    case Item::OperatorGreater: return order > 0;
    case Item::OperatorLess: return order < 0;
    case Item::OperatorGreaterEqual: return order >= 0;
    case Item::OperatorLessEqual: return order <= 0;
    case Item::OperatorNone: return false;
    }
    return false;
}

// Whether no text at all satisfies `x op value` ("" is the least text).
bool Unsatisfiable(Item::EnableItemOperator op, std::string_view value) { return op == Item::OperatorLess && value.empty(); }

// Whether some text x satisfies both `x op1 v1` and `x op2 v2`. Answers true where it cannot
// tell (two bounds with no text between them), so that it never reports a false contradiction.
bool JointlySatisfiable(Item::EnableItemOperator op1, std::string_view v1, Item::EnableItemOperator op2,
                        std::string_view v2)
{
    // Settles the conditions that fail by themselves, so that the range logic below may take each
    // one as satisfiable alone.
    if (Unsatisfiable(op1, v1) || Unsatisfiable(op2, v2)) return false;
    // An equality leaves one candidate for x, so it is enough to try that text in the other
    // condition: x = "A" with x = "B" fails, and x = "A" with x > "0" holds.
    if (op1 == Item::OperatorEqual) return Holds(op2, v1, v2);
    // The mirror case: the candidate is now v2, tested against the first condition, which is why
    // the values change places.
    if (op2 == Item::OperatorEqual) return Holds(op1, v2, v1);
    if (op1 == Item::OperatorNotEqual || op2 == Item::OperatorNotEqual) return true;  // a range is never one text
    const bool lower1 = op1 == Item::OperatorGreater || op1 == Item::OperatorGreaterEqual;
    const bool lower2 = op2 == Item::OperatorGreater || op2 == Item::OperatorGreaterEqual;
    // Two lower bounds, or two upper bounds, can be met together: a text beyond the stricter one
    // satisfies both.
    if (lower1 == lower2) return true;
    // From here one condition is a lower bound and the other an upper bound. They are sorted into
    // `low` and `high`, so the order in which the caller passed them no longer matters.
    const std::string_view low = lower1 ? v1 : v2, high = lower1 ? v2 : v1;
    const bool lowInclusive = (lower1 ? op1 : op2) == Item::OperatorGreaterEqual;
    const bool highInclusive = (lower1 ? op2 : op1) == Item::OperatorLessEqual;
    const int order = CompareTexts(low, high);
    // The lower bound lies above the upper one, as with x >= "5" and x < "3", so the range is
    // empty.
    if (order > 0) return false;
    // With equal bounds the bound itself is the only candidate, and it counts when both sides
    // include it: >= "5" with <= "5" can hold, > "5" with <= "5" cannot.
    if (order == 0) return lowInclusive && highInclusive;
    // Also reached for bounds such as > "a" and < "a" followed by a NUL byte, between which no
    // text lies; they pass as satisfiable instead of being worked out.
    return true;
}

// What is known of an item or block for every element with related data.
enum class EStatic { Unknown, AlwaysTrue, AlwaysFalse };

// One lint run. The checks append findings to m_findings, mostly with a JSON pointer and no line,
// and Finish turns the pointers into positions, removes repetitions and sorts. Findings and caches
// are not reset and Finish moves the findings out, so an object serves one call of Run.
class CLintRun {
public:
    // The files are read here, before any check. The registry is borrowed from the engine and has
    // to outlive the run; it may be null, and Run then skips the checks that need it.
    CLintRun(const CNYXUICommandEngine& engine, const std::vector<std::wstring>& commandFiles)
        : m_files(CConfigurationFiles::Read(commandFiles)), m_registry(engine.GetRegistry())
    {
    }

    // Files are checked with or without a registry. The registry checks share the cached views and
    // static answers, so the order of blocks doesn't change what is read of them. Finish has to
    // come last, because it works on the complete list of findings.
    std::vector<CLintFinding> Run()
    {
        CheckSettings();
        CheckFolders();
        for (const CConfigFile& file : m_files.GetFiles()) CheckFile(file);
        if (m_registry) {
            // Has to precede CheckBlock: whether a number is written at a uniform width depends on
            // the items of all blocks, not just those of the block being checked.
            CollectNumberWidths();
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
    // Appends exactly one finding. Callers depend on that: they take m_findings.size() beforehand
    // as the index of the finding to come, or adjust m_findings.back() right afterwards. Line and
    // column are left for Finish to fill from the pointer.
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
        // The folder path is made by plain concatenation, so "/opt/app" would become
        // "/opt/app../../UICfg/EnableBlock". An empty path and a family application are exempt
        // from this check.
        if (m_files.IsFamilyApplication() || path.empty() || path.back() == L'/') return;
        Add(ELintCode::AppConfigSeparator, L"", "",
            L"the application configuration path " + Quoted(path) +
                L" does not end with \"/\": discovery appends \"../../UICfg/EnableBlock\" as it stands and lists " +
                Quoted(path + L"../../UICfg/EnableBlock") + L"; end the path with \"/\"");
    }

    void CheckFolders()
    {
        for (const CDiscoveryFolder& folder : m_files.GetFolders()) {
            // A folder that discovery did not try to list has no meaningful status, so it is
            // passed over along with those that were listed successfully.
            if (!folder.listed || SUCCEEDED(folder.status)) continue;
            std::wstring message = std::wstring(folder.application ? L"the application" : L"the system") +
                                   L" enable-block folder " + Quoted(folder.path) + L" (the " +
                                   (folder.application ? L"application" : L"system") + L" configuration path " +
                                   Quoted(folder.configPath) + L" with " + Quoted(folder.appended) +
                                   L" appended) cannot be listed (" + Utf8ToWide(NyxStatusText(folder.status)) + L")";
            // A configuration path that names the UICfg folder (or the block folder) itself.
            std::wstring config = folder.configPath;
            while (!config.empty() && config.back() == L'/') config.pop_back();
            // Recognises a system path that points too deep and works out the one to give instead:
            // "/srv/UICfg/" loses its trailing slash, matches "/UICfg", and yields "/srv". The two
            // tails end differently, so at most one of them matches.
            for (const wchar_t* tail : {L"/UICfg", L"/UICfg/EnableBlock"}) {
                const std::wstring suffix = tail;
                if (!folder.application && config.size() >= suffix.size() &&
                    config.compare(config.size() - suffix.size(), suffix.size(), suffix) == 0)
                    message += L"; the path already ends with " + Quoted(suffix) +
                               L": give the folder that holds UICfg, " + Quoted(config.substr(0, config.size() - suffix.size()));
            }
            if (folder.application)
                message += L": discovery stops there, and the system folder is not searched";
            // The severity is passed explicitly because it depends on the folder: failing to list
            // the application folder also stops the search of the system folder, so it ranks as an
            // error, while the system folder alone gives a warning.
            Add(ELintCode::FolderMissing, folder.application ? ELintSeverity::Error : ELintSeverity::Warning, L"", "",
                message);
        }
    }

    // ---- files --------------------------------------------------------------------------------

    void CheckFile(const CConfigFile& file)
    {
        // A missing file and a refused file each end the check here with one finding. The code
        // after these two branches dereferences `file.document`, so it must be reached only by
        // files that were read.
        if (file.status == NYX_E_FILE_NOT_EXIST) {
            Add(ELintCode::FileMissing, file.path, "",
                L"the command file does not exist; nothing of it is registered (" +
                    Utf8ToWide(NyxStatusText(file.status)) + L")");
            return;
        }
        if (FAILED(file.status)) {
            std::wstring message = L"the reader refuses the file (" + Utf8ToWide(NyxStatusText(file.status)) + L"): " +
                                   file.readerMessage;
            if (!file.readerHint.empty()) message += L" (" + file.readerHint + L")";
            if (file.kind == EConfigFileKind::EnableBlockFile) {
                // Adds up the files left unloaded in every folder, since a refused enable-block
                // file ends discovery as a whole. The count is mentioned only when it is above
                // zero.
                std::size_t unloaded = 0;
                for (const CDiscoveryFolder& folder : m_files.GetFolders()) unloaded += folder.unloadedFiles;
                message += L"; discovery stops at this file";
                if (unloaded > 0) message += L", and the " + std::to_wstring(unloaded) + L" file(s) after it are not loaded";
            }
            Add(ELintCode::FileUnreadable, file.path, "", message);
            // Adjusts the finding just added. A parse failure has a position but no pointer to
            // look up, and a nonzero line keeps Finish from trying to find one.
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
        // Schema faults are added as they come, even where a later check describes the same place
        // in better words; Finish drops the schema finding in that case.
        for (const CSchemaViolation& violation : CRuleSchemas::Get().Validate(*file.document->GetValue(), file.kind)) {
            Add(ELintCode::Schema, file.path, violation.pointer,
                Utf8ToWide((violation.pointer.empty() ? std::string("the document") : violation.pointer) + " " +
                     violation.message + " (" + CRuleSchemas::GetFileName(file.kind) + ")"));
        }
        CheckMembers(file.path, *file.document->GetValue(),
                     file.kind == EConfigFileKind::CommandFile ? EFormatObject::CommandFile : EFormatObject::EnableBlockFile,
                     "");
        // "Commands" is looked at in command files alone, because in an enable-block file that
        // section is ignored and is reported by ReportUnknownMember. "Enable" is read from both
        // kinds of file.
        if (file.kind == EConfigFileKind::CommandFile) CheckShadowed(file, "Commands", true);
        CheckShadowed(file, "Enable", false);
    }

    // ---- member names -------------------------------------------------------------------------

    // The member names of `value`, an object of the format's kind `kind` at `pointer`, and of
    // the objects below it: names the library does not read there, names written twice (the
    // first wins), and names with no effect where they stand.
    // The bodies of "CustomData" (`hostData`) are the host's: members the library does not
    // read may be the host's own, and only repeated names are reported there.
    void CheckMembers(const std::wstring& file, const JsonValue& value, EFormatObject kind, const std::string& pointer,
                      bool hostData = false)
    {
        // The keys of a map are names chosen by the author, so they are neither compared with the
        // format's members nor tested for repetition here; CheckShadowed looks at repeated names.
        // Only the entries' values are descended into.
        if (kind == EFormatObject::CommandMap || kind == EFormatObject::BlockMap) {
            if (!value.IsObject()) return;
            for (const auto& entry : value.GetObject())
                CheckMembers(file, entry.value, FormatElementOf(kind),
                             pointer + "/" + CJsonLocator::EscapeToken(std::string(entry.name.GetString(), entry.name.GetStringLength())));
            return;
        }
        // Elements are addressed by their index, as in "/Procedures/0". The last argument marks
        // the elements of a custom data list as the host's own bodies.
        if (IsFormatList(kind)) {
            if (!value.IsArray()) return;
            rapidjson::SizeType index = 0;
            for (const JsonValue& element : value.GetArray())
                CheckMembers(file, element, FormatElementOf(kind), pointer + "/" + std::to_string(index++),
                             kind == EFormatObject::CustomDataList);
            return;
        }
        // Ends the recursion at free-form values and wherever the file holds another type than the
        // format expects. A wrong type is left to the schema check.
        if (!IsFormatObject(kind) || !value.IsObject()) return;
        const bool root = kind == EFormatObject::CommandFile || kind == EFormatObject::EnableBlockFile;
        // The condition decides which members of an enable item have an effect, so it is read
        // before the loop over the members. Other kinds of object get ConditionNone, which
        // switches that test off.
        const EnableItemCondition condition = kind == EFormatObject::EnableItem
                                                  ? NyxReadEnableItemRule(value).condition
                                                  : Item::ConditionNone;
        std::map<std::string, std::string> seen;  // folded name -> as first written
        for (const auto& member : value.GetObject()) {
            const std::string name(member.name.GetString(), member.name.GetStringLength());
            const std::string at = pointer + "/" + CJsonLocator::EscapeToken(name);
            const std::wstring written = Quoted(Utf8ToWide(name));
            // emplace leaves an existing entry untouched, so the map keeps the first spelling.
            // With "Enable" followed by "ENABLE", the second insertion fails and
            // `first.first->second` still gives "Enable" for the message.
            const auto first = seen.emplace(AsciiLower(name), name);
            if (!first.second) {
                Add(ELintCode::DuplicateMember, file, at,
                    L"the member " + written + L" is written again in " + ObjectName(kind) +
                        (first.first->second == name ? std::wstring(L"")
                                                     : L" (as " + Quoted(Utf8ToWide(first.first->second)) + L")") +
                        L"; names match without regard to letter case and the first one wins, so this one is never "
                        L"read: remove one of them");
                continue;
            }
            // The row describes the member as the format knows it: `uses` tells where it has an
            // effect and `holds` what kind of value it contains, which steers the recursion at the
            // end of the loop.
            const CFormatMember* row = FindFormatMember(kind, name);
            if (!row) {
                if (!hostData) ReportUnknownMember(file, at, kind, name, root);
                continue;
            }
            if (row->uses & kFormatMemberRegistryOnly) {
                Add(ELintCode::InertMember, file, at,
                    L"the member " + written + L" is written by the registry: the value in the file is overwritten "
                    L"when the entry is registered; remove it");
                continue;
            }
            // `uses` holds one bit for each condition, at the position of the enumerator's value.
            // An item without a recognised condition is left out: CheckItem reports the condition
            // itself, and until that is corrected nothing can be said about which members matter.
            if (kind == EFormatObject::EnableItem && condition != Item::ConditionNone &&
                !(row->uses & (1u << condition))) {
                std::wstring readers;
                // Collects the condition words whose bit is set in the row, joined by "and", so
                // the message names the kinds of item for which the member does count.
                for (const auto& entry : kEnableConditionWords)
                    if (row->uses & (1u << entry.condition))
                        readers += (readers.empty() ? L"" : L" and ") + QuotedWord(entry.word);
                const std::string_view word = Item::WordOf(condition);
                // Chooses "an" or "a" by the first letter of the condition word, so the sentence
                // reads correctly for each word of the vocabulary.
                const bool vowel = !word.empty() && std::string_view("aeiou").find(word[0]) != std::string_view::npos;
                Add(ELintCode::InertMember, file, at,
                    L"the member " + written + L" has no effect on " + (vowel ? L"an " : L"a ") + QuotedWord(word) +
                        L" item: only " + readers + L" items read it; remove it, or change the \"ConditionType\"");
                continue;
            }
            // Reached for members that are known, first of their name and effective. The others
            // were passed over by `continue`, so one wrong member doesn't bring a string of
            // findings about its contents.
            CheckMembers(file, member.value, row->holds, at);
        }
    }

    void ReportUnknownMember(const std::wstring& file, const std::string& at, EFormatObject kind,
                             const std::string& name, bool root)
    {
        const std::wstring written = Quoted(Utf8ToWide(name));
        // Tested ahead of the spelling hints: a name that command files know is correctly spelled
        // and merely stands in the wrong kind of file, so a "did you mean" would point the wrong
        // way.
        if (kind == EFormatObject::EnableBlockFile && FindFormatMember(EFormatObject::CommandFile, name)) {
            Add(ELintCode::ForeignSection, file, at,
                L"an enable-block file is read for \"Enable\" alone: its " + written +
                    L" is ignored and none of its commands is registered; move them into a command file that "
                    L"the host merges");
            return;
        }
        std::wstring suggestion;
        if (const CFormatMember* close = ClosestMember(kind, name))
            suggestion = L"did you mean " + QuotedWord(close->name) + L"? ";
        // A member of another kind of object, written in the wrong place.
        std::wstring elsewhere;
        // Looks for the name, letter case ignored, among the members of other kinds of object, and
        // the first match gives the hint. File-level names are excluded, and at the root of a file
        // no hint is sought, since a different message is used there.
        for (const CFormatMember& other : kFormatMembers) {
            if (other.object == kind || root || !NyxEqualsAsciiNoCase(other.name, name) ||
                other.object == EFormatObject::CommandFile || other.object == EFormatObject::EnableBlockFile)
                continue;
            elsewhere = L"it is a member of " + std::wstring(ObjectName(other.object)) + L", not of " +
                        ObjectName(kind) + L"; ";
            break;
        }
        // An unknown name at the top level takes its whole section with it, so it gets a code of
        // its own and a list of the sections that would be read.
        if (root) {
            Add(ELintCode::UnknownSection, file, at,
                std::wstring(ObjectName(kind)) + L" has the top-level member " + written +
                    L", which the library does not read, so nothing in it is registered: " + suggestion +
                    L"the sections are " +
                    (kind == EFormatObject::CommandFile ? L"\"Commands\" and \"Enable\"" : L"\"Enable\""));
            return;
        }
        Add(ELintCode::UnknownMember, file, at,
            std::wstring(ObjectName(kind)) + L" has the member " + written + L", which the library does not read: " +
                suggestion + elsewhere + L"a misspelt member is ignored as if it were absent");
    }

    // Names of the section that this file declares but that the registry holds from an
    // earlier file (or from earlier in this file).
    void CheckShadowed(const CConfigFile& file, const char* section, bool commands)
    {
        if (!m_registry) return;
        // The section is found by the library's lookup, so a file that writes "enable" is examined
        // as well, and the token keeps that spelling for the pointers below.
        const FoundMember members = Member(file.document->GetValue(), section);
        if (!members.value || !members.value->IsObject()) return;
        std::set<std::wstring> seen;
        for (const auto& member : members.value->GetObject()) {
            const std::wstring name = Utf8ToWide(std::string(member.name.GetString(), member.name.GetStringLength()));
            const std::string pointer =
                "/" + members.token + "/" +
                CJsonLocator::EscapeToken(std::string(member.name.GetString(), member.name.GetStringLength()));
            const wchar_t* what = commands ? L"command " : L"enable block ";
            // Names of commands and blocks are compared exactly here, unlike member names: "Copy"
            // and "copy" are two entries. From the second occurrence on, each one is reported and
            // not looked up further.
            if (!seen.insert(name).second) {
                Add(ELintCode::ShadowedDuplicate, file.path, pointer,
                    what + Quoted(name) + L" is declared twice in this file; the first declaration wins");
                continue;
            }
            if (!member.value.IsObject()) continue;
            const std::wstring winner = SourceOf(commands, name);
            // An empty result means the registry holds no such entry or records no file for it, so
            // there is no winner to name. If the winner is this very file, its declaration is the
            // one in use.
            if (winner.empty() || winner == file.path) continue;
            const CConfigFile* winning = m_files.Find(winner);
            // An application block that replaces a system block of the same name is an intended
            // use of the format, so it gets a separate code. If the winning file isn't among those
            // read here, `winning` is null and the general finding below applies.
            if (!commands && file.origin == EConfigFileOrigin::SystemFolder && winning &&
                winning->origin == EConfigFileOrigin::ApplicationFolder) {
                Add(ELintCode::SystemOverride, file.path, pointer,
                    L"enable block " + Quoted(name) + L" of the system folder is overridden by the application block " +
                        L"of the same name in " + Quoted(winner) +
                        L", as the format provides for: this declaration is not used");
                continue;
            }
            Add(ELintCode::ShadowedDuplicate, file.path, pointer,
                what + Quoted(name) + L" is also declared in " + Quoted(winner) +
                    L", which is read first and wins; this declaration is ignored");
        }
    }

    // Returns an empty string when the name isn't registered. It uses m_registry without a test,
    // so callers must have made sure that there is one, as CheckShadowed does on entry.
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
        // Starts from the canonical section name and replaces it with the file's own spelling when
        // the file was read: a file with "enable" gives "/enable/NAME". Without that the pointer
        // would not match the member names in the document. The entry name is escaped, because a
        // "/" in it would otherwise read as a further level.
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
        // Only a string names a block. Any other type is passed over here without a reference to
        // resolve.
        if (enable.value && enable.value->IsString()) {
            const std::wstring blockName = body->GetEnableItemName();
            CNYXUICommandEnableBlock* block = nullptr;
            m_registry->GetEnbaleItemObject(blockName, block);
            if (!block) {
                // Notes the index that the next finding will get, so this has to stay directly
                // before the Add. FoldDanglingReferences later uses the index to take the finding
                // out again.
                m_dangling.emplace(m_findings.size(), blockName);
                Add(ELintCode::DanglingReference, file, base + "/" + enable.token,
                    L"command " + Quoted(name) + L" names the enable block " + Quoted(blockName) +
                        L", which no file declares: the command is always enabled" + DidYouMeanBlock(blockName));
            } else {
                // Blocks are checked in full by CheckBlock; this covers the one condition that
                // matters only for a block used directly by a command.
                CheckOwnBlock(name, blockName);
            }
        }

        const FoundMember procedures = Member(value, "Procedures");
        if (!procedures.value || !procedures.value->IsArray()) return;
        rapidjson::SizeType index = 0;
        // The cast is needed because CProcedureBody takes a pointer to a mutable element. The
        // array is walked directly, so `index` matches the position in the file even for elements
        // that are no objects.
        for (JsonValue& element : const_cast<JsonValue*>(procedures.value)->GetArray()) {
            const std::string pointer = base + "/" + procedures.token + "/" + std::to_string(index++);
            CheckProcedure(name, file, pointer, CProcedureBody(body->Share(), &element));
        }
    }

    // A command's own block without items leaves the answer of a check unset.
    void CheckOwnBlock(const std::wstring& command, const std::wstring& blockName)
    {
        const BlockView& view = ViewOf(blockName);
        // Absent or malformed items (null) are not the same as an empty array, and only the latter
        // is reported here. The insertion stands last in the chain on purpose: a name enters the
        // set only when its block really is empty, and a block shared by several commands is
        // reported once, with the first of them.
        if (!view.items || view.items->Size() != 0 || !m_emptyReported.insert(blockName).second) return;
        Add(ELintCode::EmptyEnableItems, view.file, view.base + "/" + view.itemsToken,
            L"enable block " + Quoted(blockName) + L" has no items and is the own block of command " + Quoted(command) +
                L": checking the command leaves the answer unset (the host keeps whatever state it had; nyxui "
                L"prints unchanged); add its items, or remove \"Enable\" from the command to enable it always");
    }

    void CheckProcedure(const std::wstring& command, const std::wstring& file, const std::string& pointer,
                        const CProcedureBody& procedure)
    {
        const JsonValue* value = procedure.GetValue();
        // The procedure's number is taken from the last part of its pointer: ".../Procedures/2"
        // gives "procedure 2 of command ...". The number counts from 0, like the pointer.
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
            // The type is matched exactly when it is read, so a word that differs only in letter
            // case ends up in this branch. This loop recognises that and names the exact spelling
            // to write.
            for (const NyxProcedureBodyTypeWord& entry : kProcedureBodyTypeWords)
                if (NyxEqualsAsciiNoCase(typeText, entry.word))
                    message += L"; the type is compared exactly: write " + QuotedWord(entry.word);
            // Points at the member when it is written and at the procedure itself when it is
            // absent, so the finding always has a place in the file. The other procedure checks
            // follow the same rule.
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
        if (library.empty()) {
            Add(ELintCode::LibraryNotFound, file, libraryPointer,
                where + L" has no \"BodyName\": a \"C++DLL\" procedure names its library there (a path or a "
                        L"bare name); the procedure fails with 0x80070057");
            return;
        }
        HMODULE module = nullptr;
        const HRESULT hr = LoadLibraryOf(library, module);
        // Tested before `hr`, because a failure to create the manager also comes back as the
        // result of the load and would otherwise be blamed on the library. The status persists, so
        // later procedures end here too, and the flag limits the message to one.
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
        // Asked after the library has loaded, so a procedure that lacks both a usable library and
        // a function name gets the library finding first and the other one once that is settled.
        if (function.empty()) {
            Add(ELintCode::FunctionNotExported, file, functionPointer,
                where + L" has no \"ProcedureName\": name the function of " + Quoted(library) +
                    L" that it calls in \"ProcedureName\"; the procedure fails with 0x83040715");
            return;
        }
        FARPROC address = nullptr;
        // The name is passed in UTF-8, and the limit on its length counts bytes, so non-ASCII
        // names reach it with fewer characters.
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
        // Failures are remembered as well as successes: a library that cannot be loaded is tried
        // once, and each procedure that names it still gets its own finding with the stored
        // status. The key is the text as written, so two spellings of one path are loaded
        // separately.
        const auto known = m_libraries.find(library);
        if (known != m_libraries.end()) {
            module = known->second.second;
            return known->second.first;
        }
        // A failed creation is not retried. This result isn't put in m_libraries, because it says
        // nothing about the library.
        if (FAILED(m_managerStatus)) return m_managerStatus;
        // Created on first use, so a configuration without native procedures can be checked
        // without the library manager being available.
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
        // Comes first because the calls below take a NUL-terminated string: they would see just
        // the part before the NUL and might accept a name other than the one written.
        if (className.find(L'\0') != std::wstring::npos) {
            problem = L"holds a NUL character";
        } else if (className.find(L'.') == std::wstring::npos) {
            // The presence of a dot decides how the name is read. Without one it must be an
            // identifier in the plain form that UuidFromStringW parses, 36 characters and no
            // braces; with one it is looked up as a program identifier.
            if (UuidFromStringW(className.c_str(), &clsid) != RPC_S_OK)
                problem = L"has no \".\" and is no class identifier of 36 characters without braces";
        } else if (FAILED(AfxGetClassIDFromString(className.c_str(), &clsid))) {
            problem = L"is a program identifier that no loaded class registration names";
        }
        // Asked when the name gave a class identifier, by either route; with a problem already
        // noted, `clsid` holds nothing worth looking up.
        if (problem.empty() && FAILED(NyxFindRegisteredClass(clsid, CLSCTX_SERVER)))
            problem = L"is a class identifier that no loaded class registration names";
        if (problem.empty()) return;
        Add(ELintCode::ClassUnresolved, file, pointer,
            where + L": the automation class " + Quoted(className) + L" " + problem +
                L"; the procedure fails (0x83070249 or 0x80040154)");
    }

    // ---- enable blocks ------------------------------------------------------------------------

    // The block of `name` with its items as the engine reads them; null items when its
    // "EnableItems" is absent or no array.
    struct BlockView {
        // Null when no file declares the block, in which case the other fields keep their
        // defaults. The object is obtained from the registry and is not deleted here.
        CNYXUICommandEnableBlock* block = nullptr;
        std::wstring file;
        std::string base;        // the block's pointer
        std::string itemsToken;  // "EnableItems" as the file spells it
        // Points into the block's JSON in the registry, so the view is valid as long as the
        // registry is left unchanged.
        const JsonValue* items = nullptr;
        EnableBlockRelation relation = CNYXUICommandEnableBlock::RelationNone;
    };

    // Asked for each block several times (its checks, the blocks that nest it): kept once.
    const BlockView& ViewOf(const std::wstring& name)
    {
        // The reference stays good while more views are added, because an unordered_map doesn't
        // move its elements when it grows. StaticBlock needs that: it holds a view while its
        // recursion adds those of nested blocks. A container that relocates its elements would
        // leave that reference dangling.
        const auto known = m_views.find(name);
        if (known != m_views.end()) return known->second;
        return m_views.emplace(name, ReadView(name)).first->second;
    }

    BlockView ReadView(const std::wstring& name) const
    {
        BlockView view;
        m_registry->GetEnbaleItemObject(name, view.block);
        // An undeclared name gives an empty view, which is cached like the others. Users of a view
        // test `block` or `items` before they go on.
        if (!view.block) return view;
        view.file = m_registry->GetSourceFile(*view.block);
        view.base = EntryPointer(view.file, "Enable", name);
        view.relation = view.block->GetSubBlockRelation();
        const FoundMember items = Member(view.block->GetValue(), "EnableItems");
        if (items.value && items.value->IsArray()) {
            view.items = items.value;
            view.itemsToken = items.token;
        }
        return view;
    }

    // The numbers that items compare each class and property with, by width: a rule set that
    // writes all of them at one width orders them correctly as texts.
    static std::string PropertyKey(const Item::Rule& rule)
    {
        // Both names are folded, since they are matched without regard to case. The newline keeps
        // the two parts separate: without it "AB" with "C" and "A" with "BC" would share a key.
        return AsciiLower(rule.className) + '\n' + AsciiLower(rule.propertyName);
    }

    void CollectNumberWidths()
    {
        for (const std::wstring& name : m_registry->GetEnableBlockNames()) {
            const BlockView& view = ViewOf(name);
            if (!view.items) continue;
            for (const JsonValue& element : view.items->GetArray()) {
                if (!element.IsObject()) continue;
                const Item::Rule rule = NyxReadEnableItemRule(element);
                // Every recognised operator counts, equality included, because a value tested with
                // "equal" also shows how wide the author writes the numbers of that property.
                if (rule.condition != Item::ConditionAttributeValue || rule.op == Item::OperatorNone ||
                    !IsDigits(rule.value))
                    continue;
                // Both maps are filled together under the same key, so an entry in one implies an
                // entry in the other. OrdersUnpaddedNumber depends on it.
                m_numberWidths[PropertyKey(rule)].insert(rule.value.size());
                m_numberValues[PropertyKey(rule)].insert(std::string(rule.value));
            }
        }
    }

    // Whether an ordering against `rule.value` orders numbers wrongly as texts: a number that
    // is neither padded with a leading zero nor written at the one width that every number
    // compared with the same class and property has.
    bool OrdersUnpaddedNumber(const Item::Rule& rule) const
    {
        if (!LooksLikeUnpaddedNumber(Utf8ToWide(std::string(rule.value)))) return false;
        const auto widths = m_numberWidths.find(PropertyKey(rule));
        const auto values = m_numberValues.find(PropertyKey(rule));
        // One width is accepted as deliberate when at least two different numbers share it. "10"
        // and "25" give the width 2 and two values, so nothing is reported; "9" and "10" give two
        // widths and are reported; "10" alone is reported too, because a single number doesn't
        // show that a width is being kept.
        const bool oneWidth = widths != m_numberWidths.end() && widths->second.size() == 1 &&
                              values->second.size() > 1 && *widths->second.begin() == rule.value.size();
        return !oneWidth;
    }

    // What a block answers for every element with related data, when that is known without
    // data: "and" is false once an item always is, and true when every item always is; "or"
    // the other way round. Blocks on a cycle, undeclared or malformed ones are unknown.
    // Nesting deeper than the engine evaluates is unknown as well (and keeps the stack small).
    EStatic StaticBlock(const std::wstring& name, std::size_t* deciding = nullptr, std::size_t depth = 0)
    {
        // The cache holds the answer but not the item that decided it, so a caller who asks for
        // `deciding` has the items of this block walked again. Nested blocks are then still
        // answered from the cache.
        const auto known = m_static.find(name);
        if (known != m_static.end() && !deciding) return known->second;
        // Returns without storing anything, and therefore stands before the line that fills the
        // cache: a later call that reaches this block at a smaller depth can still work it out.
        if (depth > kStaticDepth) return EStatic::Unknown;
        // The placeholder has to be in place before the items are walked. With A nesting B and B
        // nesting A, the inner question about A finds it and stops, where otherwise the recursion
        // would run on until the depth limit. The real answer replaces it at the end.
        if (known == m_static.end()) m_static[name] = EStatic::Unknown;  // on a cycle: unknown
        const BlockView& view = ViewOf(name);
        EStatic answer = EStatic::Unknown;
        if (view.items) {
            // A missing or unrecognised relation is treated like "or", as the evaluation does, so
            // only "and" is tested for.
            const bool isAnd = view.relation == CNYXUICommandEnableBlock::RelationAnd;
            const EStatic decisive = isAnd ? EStatic::AlwaysFalse : EStatic::AlwaysTrue;
            // Stays true while each item seen has the known outcome opposite to the decisive one.
            // An "and" block with items true, unknown, false still becomes false, with `deciding`
            // at 2; with true, unknown it stays unknown.
            bool allOther = true;
            std::size_t index = 0;
            for (const JsonValue& element : view.items->GetArray()) {
                // An element that is no object has no rule to read, so it counts as unknown and
                // prevents a definite answer unless another item decides.
                const EStatic item = element.IsObject() ? StaticItem(NyxReadEnableItemRule(element), depth) : EStatic::Unknown;
                if (item == decisive) {
                    answer = decisive;
                    if (deciding) *deciding = index;
                    break;
                }
                if (item == EStatic::Unknown) allOther = false;
                ++index;
            }
            if (answer == EStatic::Unknown && allOther)
                answer = isAnd ? EStatic::AlwaysTrue : EStatic::AlwaysFalse;
        }
        m_static[name] = answer;
        return answer;
    }

    // What an item gives for every element with related data, when that is known without data.
    EStatic StaticItem(const Item::Rule& rule, std::size_t depth)
    {
        // Begins as unknown and is changed only where the outcome can't depend on the data. A
        // nested block is asked one level deeper, and one that is undeclared answers unknown
        // because its view has no items.
        EStatic outcome = EStatic::Unknown;
        switch (rule.condition) {
        case Item::ConditionMultiSelect: outcome = EStatic::AlwaysTrue; break;
        case Item::ConditionEnable:
            outcome = StaticBlock(Utf8ToWide(std::string(rule.className)), nullptr, depth + 1);
            break;
        case Item::ConditionAttributeValue: {
            // Every text is >= "" and none is < "": with the same default for missing data, the
            // item's outcome is fixed.
            EStatic compared = EStatic::Unknown;
            if (rule.value.empty() && rule.op == Item::OperatorLess) compared = EStatic::AlwaysFalse;
            if (rule.value.empty() && rule.op == Item::OperatorGreaterEqual) compared = EStatic::AlwaysTrue;
            // The comparison alone isn't enough, since an element may lack the property and then
            // takes the default result. `>= ""` with the default true is always true; with the
            // default false it depends on the data and stays unknown.
            if (compared != EStatic::Unknown && rule.hasDefaultResult &&
                rule.defaultResult == (compared == EStatic::AlwaysTrue))
                outcome = compared;
            break;
        }
        case Item::ConditionNone: break;
        }
        // Applied last, to the complete outcome, so it turns round a nested block's answer and a
        // fixed comparison in the same way. Unknown reversed is still unknown.
        if (rule.reverse && outcome != EStatic::Unknown)
            outcome = outcome == EStatic::AlwaysTrue ? EStatic::AlwaysFalse : EStatic::AlwaysTrue;
        return outcome;
    }

    // Meant for a settled answer: Unknown would come out as "false", so callers make sure
    // beforehand that an item has decided the block.
    static const wchar_t* StaticWord(EStatic value) { return value == EStatic::AlwaysTrue ? L"true" : L"false"; }

    void CheckBlock(const std::wstring& name)
    {
        const BlockView& view = ViewOf(name);
        if (!view.block) return;
        const std::wstring& file = view.file;
        const std::string& base = view.base;
        const JsonValue* value = view.block->GetValue();

        const FoundMember relation = Member(value, "Relation");
        // A relation that is absent is allowed and not mentioned. The finding is for a text that
        // was written and yet read as none, where the author presumably expected it to have an
        // effect.
        if (relation.value && relation.value->IsString() &&
            view.relation == CNYXUICommandEnableBlock::RelationNone)
            Add(ELintCode::UnknownRelation, file, base + "/" + relation.token,
                L"enable block " + Quoted(name) + L" has the relation " +
                    Quoted(view.block->GetPropertyStringValue(L"Relation").second) +
                    L", which is neither " + QuotedWords(kEnableRelationWords, L" nor ", L" nor ") +
                    L": it is read as none and behaves as " +
                    QuotedWord(CNYXUICommandEnableBlock::WordOf(CNYXUICommandEnableBlock::RelationOr)));

        if (!view.items) return;
        const std::string itemsPointer = base + "/" + view.itemsToken;
        rapidjson::SizeType index = 0;
        // Conflicts are sought in "and" blocks alone: in an "or" block, items asking for different
        // values of one property are ordinary alternatives.
        std::vector<std::pair<Item::Rule, std::size_t>> compared;  // attribute items of an "and" block
        const bool isAnd = view.relation == CNYXUICommandEnableBlock::RelationAnd;
        for (JsonValue& element : const_cast<JsonValue*>(view.items)->GetArray()) {
            const std::string pointer = itemsPointer + "/" + std::to_string(index);
            const std::wstring where = L"item " + std::to_wstring(index) + L" of enable block " + Quoted(name);
            // Increased before the non-object test below, so skipped elements still count and the
            // indices in pointers and messages agree with the file.
            const std::size_t at = index++;
            if (!element.IsObject()) continue;  // the schema reports it
            const CNYXUICommandEnableItemBlock item(view.block->Share(), &element);
            CheckItem(file, pointer, where, item);
            const Item::Rule rule = NyxReadEnableItemRule(element);
            if (isAnd && rule.condition == Item::ConditionAttributeValue && rule.op != Item::OperatorNone) {
                // The item is checked against the earlier ones before it joins them. Each pair is
                // thus examined once, and the finding stands at the later item of the two.
                CheckContradiction(name, file, pointer, at, rule, compared);
                compared.emplace_back(rule, at);
            }
        }
        CheckDecisiveItems(name, view, itemsPointer);
    }

    // Items of one "and" block that ask one property (of the same data) for values that no
    // text has at once: the block is false whenever that property is read.
    void CheckContradiction(const std::wstring& name, const std::wstring& file, const std::string& pointer,
                            std::size_t index, const Item::Rule& rule,
                            const std::vector<std::pair<Item::Rule, std::size_t>>& earlier)
    {
        // A reversed item is turned into the plain comparison it amounts to: reversed "greater
        // than 5" becomes "less than or equal to 5". After that, reversal needs no attention in
        // the logic below.
        const Item::EnableItemOperator op = rule.reverse ? Negated(rule.op) : rule.op;
        const std::wstring property = Utf8Text(rule.className) + L"." + Utf8Text(rule.propertyName);
        // Words one condition for the message. The operator passed in has already been negated
        // where the item is reversed, so the note "(reversed)" explains why it differs from the
        // one in the file.
        const auto asked = [&](const Item::Rule& r, Item::EnableItemOperator o) {
            return property + L" " + Utf8Text(Item::WordOf(o)) + L" " +
                   Quoted(Utf8Text(r.value)) + (r.reverse ? L" (reversed)" : L"");
        };
        const std::wstring consequence =
            L": the block is false whenever " + property +
            L" is read; it can be true only where the property is missing. Correct the operator or the value, or "
            L"use \"or\" if either is meant";
        // An item that no text satisfies needs no partner to make the block false, so it is
        // reported by itself and not compared with the others.
        if (Unsatisfiable(op, rule.value)) {
            Add(ELintCode::Contradiction, file, pointer,
                L"item " + std::to_wstring(index) + L" of enable block " + Quoted(name) + L" (\"and\") asks " +
                    asked(rule, op) + L", which no text satisfies (\"\" is the least text)" + consequence);
            return;
        }
        for (const auto& [other, otherIndex] : earlier) {
            // Two items conflict only if they read the same value: same class, same property, and
            // both from the element or both from its parent. Names are compared without regard to
            // case, as the lookup does.
            if (other.useParentObject != rule.useParentObject || !NyxEqualsAsciiNoCase(other.className, rule.className) ||
                !NyxEqualsAsciiNoCase(other.propertyName, rule.propertyName))
                continue;
            const Item::EnableItemOperator otherOp = other.reverse ? Negated(other.op) : other.op;
            // Items `= "A"` and `= "B"` on one property fail this test and are reported. The
            // return after the finding limits it to the first conflict for each item, so three
            // different values give two findings, not three.
            if (JointlySatisfiable(otherOp, other.value, op, rule.value)) continue;
            Add(ELintCode::Contradiction, file, pointer,
                L"items " + std::to_wstring(otherIndex) + L" and " + std::to_wstring(index) + L" of enable block " +
                    Quoted(name) + L" (\"and\") ask " + asked(other, otherOp) + L" and " + asked(rule, op) +
                    L", which no text satisfies at once (texts compare byte by byte)" + consequence);
            return;
        }
    }

    // An item that always decides its block makes the items after it unreachable; a block
    // that is false for every element with related data can never enable anything.
    void CheckDecisiveItems(const std::wstring& name, const BlockView& view, const std::string& itemsPointer)
    {
        const std::size_t count = view.items->Size();
        // An empty list has no item to point at; CheckOwnBlock deals with the case where a command
        // uses such a block directly.
        if (count == 0) return;
        // `count` is one past the last index and stands for "no single item decided". StaticBlock
        // overwrites it only when it finds a decisive item.
        std::size_t deciding = count;
        const EStatic answer = StaticBlock(name, &deciding);
        if (deciding < count) {
            const JsonValue& element = (*view.items)[static_cast<rapidjson::SizeType>(deciding)];
            const Item::Rule rule = NyxReadEnableItemRule(element);
            // Builds singular or plural from the number of items left: with 5 items and item 1
            // deciding, the text reads "items 2 to 4 are"; with 3 items it reads "item 2 is". If
            // the deciding item is the last, nothing follows it and there is no finding.
            if (deciding + 1 < count)
                Add(ELintCode::UnreachableItem, view.file, itemsPointer + "/" + std::to_string(deciding + 1),
                    L"item" + std::wstring(deciding + 2 < count ? L"s " : L" ") + std::to_wstring(deciding + 1) +
                        (deciding + 2 < count ? L" to " + std::to_wstring(count - 1) : std::wstring()) +
                        L" of enable block " + Quoted(name) + (deciding + 2 < count ? L" are" : L" is") +
                        L" never evaluated: item " +
                        std::to_wstring(deciding) + L" is always " + StaticWord(answer) +
                        L" for an element with related data and decides the block first; remove them or move them "
                        L"before it");
            // A nested block that is itself never true is reported there.
            const bool nestedCause = rule.condition == Item::ConditionEnable && !rule.reverse &&
                                     StaticBlock(Utf8ToWide(std::string(rule.className))) == EStatic::AlwaysFalse;
            // A decisive "false" can occur only under "and", which is why the message may name
            // that relation. When the cause is a nested block that is itself always false, the
            // finding is left to that block, so a chain of blocks doesn't repeat one fault at each
            // level.
            if (answer == EStatic::AlwaysFalse && !nestedCause)
                Add(ELintCode::NeverTrue, view.file, itemsPointer + "/" + std::to_string(deciding),
                    L"enable block " + Quoted(name) + L" is false for every selected element with related data: its item " +
                        std::to_wstring(deciding) + L" is always false (" + ItemText(rule) +
                        L") and the block is \"and\"; a command that uses it is disabled whenever an element has data");
            return;
        }
        // No single item decided, so a false answer here means a block read as "or" in which every
        // item is known to be false.
        if (answer != EStatic::AlwaysFalse) return;
        // "or" (or none) whose every item is always false.
        bool ownCause = false;
        // Looks for an item that is false by itself and not merely because it nests a block that
        // is. If all of them only nest such blocks, the cause is reported there. Each element is
        // an object at this point, since any other type would have made the answer unknown.
        for (const JsonValue& element : view.items->GetArray()) {
            const Item::Rule rule = NyxReadEnableItemRule(element);
            if (!(rule.condition == Item::ConditionEnable && !rule.reverse)) ownCause = true;
        }
        if (ownCause)
            Add(ELintCode::NeverTrue, view.file, itemsPointer,
                L"enable block " + Quoted(name) +
                    L" is false for every selected element with related data: each of its items is always false "
                    L"(a reversed \"multiselect\" is false for every element with data)");
    }

    static std::wstring ItemText(const Item::Rule& rule)
    {
        // Describes an item for the parentheses of a message: the condition as written, then the
        // nested block's name or the comparison, then ", reversed" where it applies.
        std::wstring text = Quoted(Utf8Text(rule.conditionText));
        if (rule.condition == Item::ConditionEnable) text += L" " + Quoted(Utf8Text(rule.className));
        if (rule.condition == Item::ConditionAttributeValue)
            text += L" " + Utf8Text(rule.className) + L"." + Utf8Text(rule.propertyName) + L" " +
                    Utf8Text(Item::WordOf(rule.op)) + L" " + Quoted(Utf8Text(rule.value));
        if (rule.reverse) text += L", reversed";
        return text;
    }

    void CheckItem(const std::wstring& file, const std::string& pointer, const std::wstring& where,
                   const CNYXUICommandEnableItemBlock& item)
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
            const Item::Rule rule = NyxReadEnableItemRule(*value);
            // Stray blanks are looked for before the operator is judged, so both faults of one
            // item show up in the same run. The wording differs for "Value" because a blank there
            // changes a comparison, while in a name it makes a lookup miss.
            for (const char* member : {"Class", "Property", "Value"}) {
                const FoundMember found = Member(value, member);
                if (!found.value || !found.value->IsString()) continue;
                const std::string_view text(found.value->GetString(), found.value->GetStringLength());
                if (!HasStrayBlank(text)) continue;
                const bool isValue = std::string_view(member) == "Value";
                Add(ELintCode::StrayBlank, file, pointer + "/" + found.token,
                    where + L" has the " + QuotedWord(member) + L" " + Quoted(Utf8Text(text)) +
                        L" with a leading or trailing blank: " +
                        (isValue ? L"values compare as written, without trimming, so it matches only a text with the "
                                   L"same blank"
                                 : L"names are looked up as written, so it finds only a member with the same blank") +
                        L"; write " + Quoted(Trimmed(Utf8Text(text))));
            }
            // Ends the check of this item: without a recognised operator there is no ordering for
            // the number test below to judge.
            if (opKind == CNYXUICommandEnableItemBlock::OperatorNone) {
                Add(ELintCode::UnknownOperator, file, op.value ? pointer + "/" + op.token : pointer,
                    where + (op.value ? L" has the operator " + Quoted(opText) : std::wstring(L" has no operator")) +
                        L", which is none of " + QuotedWords(kEnableOperatorWords, L", ", L", ") +
                        L" (matched exactly): the item produces no outcome of its own and repeats the one before it");
                return;
            }
            const FoundMember compared = Member(value, "Value");
            // Equality is left out, because two numbers written alike are equal as texts as well;
            // width matters only when texts are put in order.
            if (IsOrdering(opKind) && OrdersUnpaddedNumber(rule))
                Add(ELintCode::NumericComparison, file,
                    compared.value ? pointer + "/" + compared.token : pointer,
                    where + L" orders by " + Quoted(opText) + L" against " + Quoted(item.GetValue()) +
                        L", which looks like a number; values compare as texts, so \"10\" < \"9\": pad numbers to one "
                        L"width (\"010\", \"009\"), the data and every value compared with " +
                        Utf8Text(rule.className) + L"." + Utf8Text(rule.propertyName) + L" alike");
            return;
        }
        case CNYXUICommandEnableItemBlock::ConditionEnable: {
            const std::wstring nested = item.GetClassNameW();
            CNYXUICommandEnableBlock* child = nullptr;
            m_registry->GetEnbaleItemObject(nested, child);
            // A block that exists is checked under its own name by CheckBlock, so nothing is said
            // about it at the place that nests it.
            if (child) return;
            const FoundMember cls = Member(value, "Class");
            // Kept out of m_dangling: the missing name is a fault of this item, not the result of
            // a file that could not be read, so it must survive FoldDanglingReferences.
            if (!cls.value || nested.empty()) {
                Add(ELintCode::DanglingReference, file, cls.value ? pointer + "/" + cls.token : pointer,
                    where + (cls.value ? L" has an empty \"Class\"" : L" has no \"Class\"") +
                        L": an \"enable\" item names the block it nests in \"Class\", so it produces no outcome of "
                        L"its own; add \"Class\": \"BLOCK NAME\"");
                return;
            }
            // Records the index of the finding added next, as in CheckCommand; the two statements
            // must stay together and in this order.
            m_dangling.emplace(m_findings.size(), nested);
            Add(ELintCode::DanglingReference, file, pointer + "/" + cls.token,
                where + L" nests the enable block " + Quoted(nested) +
                    L", which no file declares: the item produces no outcome of its own" + DidYouMeanBlock(nested));
            return;
        }
        case CNYXUICommandEnableItemBlock::ConditionMultiSelect:
            return;
        }
    }

    // A hint for a block name that names no block: the same name without its blanks.
    std::wstring DidYouMeanBlock(const std::wstring& name) const
    {
        const std::wstring trimmed = Trimmed(name);
        // Nothing to suggest when the name has no blanks at its ends or consists of blanks alone.
        // The returned text starts with its own semicolon, so callers append it without a test.
        if (trimmed == name || trimmed.empty()) return std::wstring();
        CNYXUICommandEnableBlock* block = nullptr;
        m_registry->GetEnbaleItemObject(trimmed, block);
        if (!block) return L"; the name has a leading or trailing blank";
        return L"; the name has a leading or trailing blank: did you mean " + Quoted(trimmed) + L"?";
    }

    // ---- cycles -------------------------------------------------------------------------------

    // One finding per cycle that the block graph's depth-first search closes, at the item that
    // closes it, whichever block the search entered the cycle by.
    void CheckCycles()
    {
        const CEnableBlockGraph graph = CEnableBlockGraph::OfBlocks(*m_registry);
        // Spares the work below in the usual case where no block reaches itself.
        if (graph.GetCycles().empty()) return;
        std::set<std::vector<std::wstring>> reported;
        for (const std::size_t closing : graph.GetClosingEdges()) {
            const CEnableBlockGraph::Edge& edge = graph.GetEdges()[closing];
            std::vector<std::wstring> cycle;
            for (const std::size_t node : graph.CyclePath(closing)) cycle.push_back(graph.GetNodes()[node].name);
            std::vector<std::wstring> key = cycle;
            // Rotates the names so that the least one comes first, which gives one key for a cycle
            // however it was entered: B, C, A and C, A, B both become A, B, C. The direction is
            // kept, so A, C, B remains a different cycle.
            std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
            if (!reported.insert(std::move(key)).second) continue;
            std::wstring text;
            // The message uses the path as it was found, not the rotated key, and ends with the
            // target of the closing edge, so it fits the item the finding points at.
            for (const std::wstring& block : cycle) text += Quoted(block) + L" -> ";
            text += Quoted(graph.GetNodes()[edge.to].name);
            Add(ELintCode::EnableCycle, graph.GetFile(graph.GetNodes()[edge.from].file), edge.pointer,
                L"enable blocks nest in a cycle: " + text +
                    L"; checking a command that reaches it fails (0x83250003) and leaves the answer unset");
        }
    }

    // ---- results ------------------------------------------------------------------------------

    // Commands and blocks of a file the reader refused are not registered, so references to
    // them dangle; they are said once, with the refused file, rather than one by one.
    void FoldDanglingReferences()
    {
        const std::string_view unreadable = LintCodeEntry(ELintCode::FileUnreadable).code;
        // Without a refused file the dangling references are real faults of their own, and they
        // stay in the list as they are.
        const auto refused = std::find_if(m_findings.begin(), m_findings.end(),
                                          [&](const CLintFinding& finding) { return finding.code == unreadable; });
        if (refused == m_findings.end()) return;
        if (m_dangling.empty()) return;
        // The set names each block once, while `count` below counts references: five items that
        // name two blocks are told as 5 references with two names.
        std::set<std::wstring> names;
        for (const auto& entry : m_dangling) names.insert(Quoted(entry.second));
        const std::size_t count = m_dangling.size();
        // Filters by position, which works only while m_findings is in the order in which the
        // checks filled it. Sorting or removing findings before this point would drop the wrong
        // ones.
        std::vector<CLintFinding> kept;
        for (std::size_t i = 0; i < m_findings.size(); ++i)
            if (!m_dangling.count(i)) kept.push_back(std::move(m_findings[i]));
        m_findings = std::move(kept);
        // Searched again because the list was replaced and `refused` no longer refers to it. The
        // search must succeed: the finding about the refused file isn't a dangling reference, so
        // it was kept.
        CLintFinding& first = *std::find_if(m_findings.begin(), m_findings.end(),
                                            [&](const CLintFinding& finding) { return finding.code == unreadable; });
        constexpr std::size_t kNamesShown = 10;
        std::wstring list;
        std::size_t shown = 0;
        for (const std::wstring& name : names) {
            // Lists at most ten names and counts the rest: with 12 names, ten are followed by "and
            // 2 more". With exactly ten the loop ends before this test holds.
            if (shown++ == kNamesShown) {
                list += L" and " + std::to_wstring(names.size() - kNamesShown) + L" more";
                break;
            }
            list += (list.empty() ? L"" : L", ") + name;
        }
        first.message += L"; " + std::to_wstring(count) + L" reference(s) to blocks that are not registered (" + list +
                         L") follow from it and are not reported one by one: fix this file first";
    }

    std::vector<CLintFinding> Finish()
    {
        // Must run before anything else here, since it identifies findings by their original
        // index.
        FoldDanglingReferences();
        // A schema fault that a finding of its own explains better is not repeated.
        const std::string_view schema = LintCodeEntry(ELintCode::Schema).code;
        // The places, as file and pointer, for which some check other than the schema has a
        // finding. They are gathered in a pass of their own, because the schema findings of a file
        // are added ahead of most others.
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
            // Gives a rank: 0 for findings without a file, the position plus 1 for files that were
            // read, and one past the last for any other file, so those come at the end.
            if (finding.file.empty()) return std::size_t(0);
            const std::vector<CConfigFile>& files = m_files.GetFiles();
            for (std::size_t i = 0; i < files.size(); ++i)
                if (files[i].path == finding.file) return i + 1;
            return files.size() + 1;
        };
        // The sort is stable, so findings at the same line and column stay in the order in which
        // the checks reported them, and the output is the same from run to run.
        std::stable_sort(findings.begin(), findings.end(), [&](const CLintFinding& a, const CLintFinding& b) {
            const std::size_t fa = order(a), fb = order(b);
            if (fa != fb) return fa < fb;
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
        return findings;
    }

    CConfigurationFiles m_files;
    // Borrowed and possibly null. Run tests it before the registry checks; CheckFile and
    // CheckShadowed, which run regardless, test it themselves.
    const CNYXUICommands* m_registry;
    CComPtr<IQvLibraryManager> m_manager;
    // Once this is a failure it stays one for the run: LoadLibraryOf returns it without another
    // attempt, and CheckLibrary uses it to tell a host problem from a missing library.
    HRESULT m_managerStatus = S_OK;  // of creating the library manager
    bool m_managerReported = false;
    // Keyed by the library's name as written, with the status of the load and the module it gave.
    std::map<std::wstring, std::pair<HRESULT, HMODULE>> m_libraries;
    std::map<std::string, std::set<std::size_t>> m_numberWidths;  // class and property -> widths of numbers compared
    std::map<std::string, std::set<std::string>> m_numberValues;  // class and property -> numbers compared
    // Bounds the recursion of StaticBlock through nested blocks. Raising it uses more stack;
    // lowering it leaves more deeply nested blocks unknown, which means fewer findings and not
    // wrong ones.
    static constexpr std::size_t kStaticDepth = 256;
    std::unordered_map<std::wstring, BlockView> m_views;  // block -> what its checks read of it
    std::unordered_map<std::wstring, EStatic> m_static;                    // block -> what it always answers
    // The indices refer to m_findings as the checks fill it, so they are good until
    // FoldDanglingReferences has used them.
    std::map<std::size_t, std::wstring> m_dangling;  // finding index -> the undeclared block it names
    std::set<std::wstring> m_emptyReported;                        // command blocks reported without items
    std::vector<CLintFinding> m_findings;
};

}  // namespace

// Each call builds a fresh run, so files are read anew and no cached view or loaded library
// carries over from an earlier lint. The engine's registry is taken as it stands at the call.
std::vector<CLintFinding> CRuleLinter::Lint(const CNYXUICommandEngine& engine, const std::vector<std::wstring>& commandFiles)
{
    return CLintRun(engine, commandFiles).Run();
}

const char* CRuleLinter::SeverityText(ELintSeverity severity) noexcept
{
    switch (severity) {
    case ELintSeverity::Error: return "error";
    case ELintSeverity::Warning: return "warning";
    case ELintSeverity::Info: return "info";
    }
    // Reached for a value outside the enumeration, which is thus shown at the highest severity and
    // not overlooked.
    return "error";
}

// Needs a registry alone and doesn't start a lint run, so callers can ask for the overrides
// without the other checks.
std::vector<std::pair<std::wstring, std::wstring>> CRuleLinter::SystemOverrides(const CNYXUICommands& registry)
{
    return CConfigurationFiles::SystemOverrides(registry);
}
