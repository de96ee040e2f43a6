// CNYXUICommands: merging and loading configuration files, removal by file tag, and the
// lookups by command name, command item and enable item.
//
// Invariant: every pointer in the two object tables is owned by the registry and points to a
// body or block on its declaration inside its file's document, which carries
// "*DynamicAdd" = its file tag. An entry is either in its table whole or not at all: a new
// object is held by a unique_ptr until the table owns it.
#include "config/NYXUICommands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "config/AutoClean.h"
#include "config/EntryTable.h"
#include "config/LiveRegistry.h"
#include "config/TagWriter.h"
#include "config/JsonHelpers.h"
#include "host/JsonReadError.h"
#include "host/JsonReader.h"
#include "host/NYXException.h"
#include "host/StringHelper.h"
#include "module/CallFailureLog.h"
#include "module/ModuleEntry.h"
#include "platform/FileSystem.h"
#include "platform/TextConvert.h"

namespace {

using nyx_detail::kFileTagMemberUtf8;
using nyx_detail::KeepInDocument;

bool FileExists(const CString& path)
{
    // A path with a NUL inside would be tested and read only up to the NUL, which names
    // another file.
    if (path.str().find(L'\0') != std::wstring::npos) return false;
    return PathFileExistsW(path.GetString()) != FALSE;
}

// Whether the entry's "*DynamicAdd" text is the UTF-8 tag `fileTag` (an absent member or one
// that is no string reads as empty text, which no tag is).
bool IsTagged(const CJsonObject& entry, std::string_view fileTag)
{
    const JsonValue* value = entry.GetValue();
    if (!value) return false;
    return CJsonObject::StringView(CJsonObject::FindMemberUtf8(*value, kFileTagMemberUtf8)).second == fileTag;
}

}  // namespace

namespace {

// The process-wide count that registry states are numbered from (see GetGeneration).
std::uint64_t NextGeneration() noexcept
{
    static std::atomic<std::uint64_t> count{0};
    return count.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// Takes a new state number on entry to a changing call and again on its return, so that no
// answer kept from before the call, nor one computed while it runs (a merge listener's
// check), is current after it.
class CNYXUICommands::ChangeScope {
public:
    explicit ChangeScope(CNYXUICommands& registry) noexcept : m_registry(registry)
    {
        m_registry.m_nGeneration = NextGeneration();
    }
    ~ChangeScope() { m_registry.m_nGeneration = NextGeneration(); }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    CNYXUICommands& m_registry;
};

CNYXUICommands::CNYXUICommands()
    : m_tabCommands(std::make_unique<nyx_detail::CEntryTable<CNYXUICommandBody>>()),
      m_tabEnableBlocks(std::make_unique<nyx_detail::CEntryTable<CNYXUICommandEnableBlock>>()),
      m_nGeneration(NextGeneration())
{
}

CNYXUICommands::~CNYXUICommands()
{
    m_pLive.reset();
    m_vecCommandOrder.clear();
    m_tabEnableBlocks->Clear();
    m_tabCommands->Clear();
    m_mapFiles.clear();
    m_mapFileTags.clear();
}

void CNYXUICommands::WarnIfNotObject(const CJsonObject& file, const std::wstring& filePath)
{
    if (file.IsObject()) return;
    CLoadWarning warning;
    warning.code = LoadWarningCode::DocumentNotObject;
    warning.file = filePath;
    m_vecLoadWarnings.push_back(std::move(warning));
}

void CNYXUICommands::AddRefusalWarning(const CNYXException& exception, const std::wstring& filePath)
{
    m_vecLoadWarnings.push_back(RefusalWarning(exception, filePath));
}

CLoadWarning CNYXUICommands::RefusalWarning(const CNYXException& exception, const std::wstring& filePath)
{
    CLoadWarning warning;
    warning.status = exception.GetCode();
    warning.file = filePath;
    if (const auto* readError = dynamic_cast<const CJsonReadError*>(&exception)) {
        switch (exception.GetCode()) {
        case NYX_E_JSON_SYNTAX: warning.code = LoadWarningCode::JsonSyntax; break;
        case NYX_E_JSON_ENCODING: warning.code = LoadWarningCode::JsonEncoding; break;
        case NYX_E_JSON_TOO_DEEP: warning.code = LoadWarningCode::JsonTooDeep; break;
        default: warning.code = LoadWarningCode::FileUnreadable; break;
        }
        warning.line = readError->GetLine();
        warning.column = readError->GetColumn();
        warning.reason = readError->GetReason();
    } else {
        warning.code = LoadWarningCode::FileRefused;
        warning.reason = exception.GetMessage();
    }
    return warning;
}

std::vector<std::wstring> CNYXUICommands::GetLoadWarnings() const
{
    std::vector<std::wstring> texts;
    texts.reserve(m_vecLoadWarnings.size());
    for (const CLoadWarning& warning : m_vecLoadWarnings) texts.push_back(warning.Text());
    return texts;
}

namespace nyx_detail {

// What a section does with each of its members.
enum class EMemberFate : std::uint8_t { Register, Duplicate, NotObject };

}  // namespace nyx_detail

namespace {

// What a section does with each of its members, in document order, and how many it registers.
struct SectionPlan {
    // The members' positions in name order, equal names in document order.
    std::vector<rapidjson::SizeType> order;
    std::vector<nyx_detail::EMemberFate> fates;
    std::size_t registered = 0;
};

// A member's place in name order, compared as integers where the names allow: `key` holds the
// eight bytes of the member's name that follow the prefix every name of the section shares,
// read as a big-endian number (zeros past the name's end). When a's name is before b's, a's
// key is never above b's; so a smaller key means an earlier name, and equal keys are decided
// by the names.
struct MemberKey {
    std::uint64_t key;
    rapidjson::SizeType member;
};

// The length of the prefix all `count` names share.
template <class NameOf>
std::size_t SharedPrefix(rapidjson::SizeType count, const NameOf& nameOf) noexcept
{
    if (count == 0) return 0;
    const std::string_view first = nameOf(0);
    std::size_t shared = first.size();
    for (rapidjson::SizeType i = 1; i < count && shared != 0; ++i) {
        const std::string_view name = nameOf(i);
        std::size_t same = 0;
        const std::size_t most = std::min(shared, name.size());
        while (same < most && name[same] == first[same]) ++same;
        shared = same;
    }
    return shared;
}

std::uint64_t KeyAfter(std::string_view name, std::size_t prefix) noexcept
{
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t at = prefix + i;
        key = (key << 8) | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0u);
    }
    return key;
}

// Decides each member's fate. The members are walked directly rather than looked up by name:
// member lookup ignores letter case, and "Open" and "open" are two commands, each with its own
// body. They are taken in name order, equal names in document order, so that the first
// declaration of a name is seen first; a name the table holds, or one declared before in the
// file, is a duplicate.
template <class T>
SectionPlan PlanSection(JsonValue& members, const nyx_detail::CEntryTable<T>& table)
{
    const rapidjson::SizeType count = members.MemberCount();
    const JsonValue::MemberIterator first = members.MemberBegin();
    const auto nameOf = [&first](rapidjson::SizeType i) { return nyx_detail::NameBytes(first[i].name); };
    SectionPlan plan;
    plan.fates.assign(count, nyx_detail::EMemberFate::Duplicate);
    plan.order.resize(count);
    {
        const std::size_t prefix = SharedPrefix(count, nameOf);
        std::vector<MemberKey> keys(count);
        for (rapidjson::SizeType i = 0; i < count; ++i) keys[i] = MemberKey{KeyAfter(nameOf(i), prefix), i};
        std::sort(keys.begin(), keys.end(), [&nameOf](const MemberKey& a, const MemberKey& b) {
            if (a.key != b.key) return a.key < b.key;
            const int compared = nameOf(a.member).compare(nameOf(b.member));
            return compared < 0 || (compared == 0 && a.member < b.member);
        });
        for (std::size_t i = 0; i < count;) {
            const std::size_t start = i;
            const std::string_view name = nameOf(keys[start].member);
            bool taken = table.Find(name) != nullptr;
            for (; i < count && (i == start || (keys[i].key == keys[start].key && nameOf(keys[i].member) == name)); ++i) {
                const rapidjson::SizeType member = keys[i].member;
                plan.order[i] = member;
                if (taken) continue;
                if (!first[member].value.IsObject()) {
                    plan.fates[member] = nyx_detail::EMemberFate::NotObject;
                    continue;
                }
                plan.fates[member] = nyx_detail::EMemberFate::Register;
                taken = true;
                ++plan.registered;
            }
        }
    }
    return plan;
}

// Records the warning of each member not registered, in document order (and the level-1 line
// of a duplicate when `logDuplicates`).
void WarnSkippedMembers(const JsonValue& members, const std::vector<nyx_detail::EMemberFate>& fates,
                        const std::wstring& filePath, LoadWarningCode duplicate, LoadWarningCode notObject,
                        bool logDuplicates, std::vector<CLoadWarning>& records)
{
    const JsonValue::ConstMemberIterator first = members.MemberBegin();
    for (rapidjson::SizeType member = 0; member < fates.size(); ++member) {
        if (fates[member] == nyx_detail::EMemberFate::Register) continue;
        CLoadWarning warning;
        warning.file = filePath;
        warning.name = nyx_detail::WideName(first[member].name);
        if (fates[member] == nyx_detail::EMemberFate::NotObject) {
            warning.code = notObject;
        } else {
            warning.code = duplicate;
            if (logDuplicates)
                NYXGetModuleLog().Print(
                    1, L"---- CNYXUICommands::MergeCommandFile enable block exist same name<%s>.\n", warning.name.c_str());
        }
        records.push_back(std::move(warning));
    }
}

}  // namespace

template <class T>
void CNYXUICommands::RegisterSection(const char* section, nyx_detail::CEntryTable<T>& table, const EntryFile& file,
                                     const std::wstring& filePath, const SectionWarnings& warnings,
                                     bool logDuplicates)
{
    JsonValue* members = CJsonObject::FindMember(*file.document, section);
    if (!members || !members->IsObject()) return;
    std::vector<nyx_detail::EMemberFate> fates;
    {
        SectionPlan plan = PlanSection(*members, table);
        // Room for the new commands in the declaration order first, so that once the table
        // holds them nothing can fail before the order does too.
        constexpr bool kCommands = std::is_same<T, CNYXUICommandBody>::value;
        if constexpr (kCommands) m_vecCommandOrder.reserve(m_vecCommandOrder.size() + plan.registered);
        RegisterPlanned(*members, plan.order, plan.fates, plan.registered, table, file);
        if constexpr (kCommands) {
            const JsonValue::MemberIterator first = members->MemberBegin();
            for (rapidjson::SizeType member = 0; member < plan.fates.size(); ++member)
                if (plan.fates[member] == nyx_detail::EMemberFate::Register)
                    m_vecCommandOrder.push_back(m_tabCommands->Find(nyx_detail::NameBytes(first[member].name)));
        }
        fates = std::move(plan.fates);
    }
    WarnSkippedMembers(*members, fates, filePath, warnings.duplicate, warnings.notObject, logDuplicates,
                       m_vecLoadWarnings);
}

template <class T>
void CNYXUICommands::RegisterPlanned(JsonValue& members, const std::vector<rapidjson::SizeType>& order,
                                     const std::vector<nyx_detail::EMemberFate>& fates, std::size_t registered,
                                     nyx_detail::CEntryTable<T>& table, const EntryFile& file)
{
    if (registered == 0) return;
    // The entries, made in name order in one block and handed to the table together.
    typename nyx_detail::CEntryTable<T>::CSectionEntries added(registered);
    const JsonValue::MemberIterator first = members.MemberBegin();
    for (const rapidjson::SizeType member : order) {
        if (fates[member] != nyx_detail::EMemberFate::Register) continue;
        file.tags.Write(first[member].value);
        added.Add(file.document, &first[member].value);
    }
    table.Merge(added);
}

HRESULT CNYXUICommands::MergeCommandFile(const CString& path, std::wstring& fileTag)
{
    const ChangeScope changing(*this);
    if (fileTag.empty()) fileTag = CStringHelper::CreateUUIDString();
    if (!FileExists(path)) {
        NYXGetModuleLog().Print(1, L"---- CNYXUICommands::MergeCommandFile failed at file<%s> not exist.\n",
                                path.GetString());
        return NYX_E_FILE_NOT_EXIST;
    }
    if (m_pLive) return m_pLive->Merge(CStringHelper::CString2WString(path), fileTag, true);
    return RegisterFile(CStringHelper::CString2WString(path), fileTag, true);
}

HRESULT CNYXUICommands::LoadEnableBlock(const CString& path, std::wstring fileTag)
{
    const ChangeScope changing(*this);
    if (fileTag.empty()) fileTag = CStringHelper::CreateUUIDString();
    if (!FileExists(path)) {
        NYX_LOG_CALL_FAILURE(std::wstring(L"file not exist") + path.GetString(), NYX_E_FILE_NOT_EXIST);
        return NYX_E_FILE_NOT_EXIST;
    }
    if (m_pLive) return m_pLive->Merge(CStringHelper::CString2WString(path), fileTag, false);
    return RegisterFile(CStringHelper::CString2WString(path), fileTag, false);
}

void CNYXUICommands::RecordFile(const std::wstring& filePath, const std::wstring& fileTag, bool commandFile)
{
    if (m_mapFiles.emplace(filePath, fileTag).second && m_setRefusedFiles.erase(filePath) == 0)
        m_vecFileOrder.emplace_back(filePath, commandFile);
    std::vector<std::wstring>& tags = m_mapFileTags[filePath];
    if (std::find(tags.begin(), tags.end(), fileTag) == tags.end()) tags.push_back(fileTag);
}

void CNYXUICommands::ForgetFile(const std::wstring& filePath)
{
    m_mapFiles.erase(filePath);
    m_mapFileTags.erase(filePath);
    m_setRefusedFiles.erase(filePath);
    m_vecFileOrder.erase(std::remove_if(m_vecFileOrder.begin(), m_vecFileOrder.end(),
                                        [&filePath](const std::pair<std::wstring, bool>& file) {
                                            return file.first == filePath;
                                        }),
                         m_vecFileOrder.end());
}

std::vector<std::wstring> CNYXUICommands::GetCommandFiles() const
{
    if (m_pLive) return m_pLive->CommandFiles();
    std::vector<std::wstring> files;
    for (const auto& file : m_vecFileOrder)
        if (file.second) files.push_back(file.first);
    return files;
}

HRESULT CNYXUICommands::RegisterFile(const std::wstring& filePath, const std::wstring& fileTag, bool commandFile)
{
    try {
        // The declarations get the room for their tag member from the reader.
        const std::vector<std::string> sections =
            commandFile ? std::vector<std::string>{"Commands", "Enable"} : std::vector<std::string>{"Enable"};
        const JsonDocumentPtr read = CJsonReader::ReadFile(filePath, sections);
        CJsonObject file(read, read.get());
        WarnIfNotObject(file, filePath);
        JsonDocument& document = *file.GetDocument();
        const std::string_view tagName = KeepInDocument(document, kFileTagMemberUtf8);
        const std::string_view tagText = KeepInDocument(document, WideToUtf8(fileTag));
        nyx_detail::CTagWriter tagWriter(document, tagName, tagText);
        const EntryFile entries{file.Share(), tagWriter};
        // A command file's duplicate names are silent in the log; an enable-block file's
        // duplicate blocks are logged.
        if (commandFile)
            RegisterSection("Commands", *m_tabCommands, entries, filePath,
                            {LoadWarningCode::DuplicateCommand, LoadWarningCode::CommandNotObject}, false);
        RegisterSection("Enable", *m_tabEnableBlocks, entries, filePath,
                        {LoadWarningCode::DuplicateEnableBlock, LoadWarningCode::EnableBlockNotObject}, !commandFile);
        RecordFile(filePath, fileTag, commandFile);
    } catch (const CNYXException& exception) {
        // The status is all the caller gets; the reader's message (file, line, column and
        // reason) is kept where tools can show it. A file that could not be opened or was
        // refused unread (a folder, a FIFO, a device, too large) is also logged with why.
        if (const auto* readError = dynamic_cast<const CJsonReadError*>(&exception)) {
            if (exception.GetCode() == NYX_E_JSON_FILE_UNREADABLE)
                NYXGetModuleLog().Print(1, L"---- CNYXUICommands::%s failed at file<%s> cannot be read: %s.\n",
                                        commandFile ? L"MergeCommandFile" : L"LoadEnableBlock", filePath.c_str(),
                                        readError->GetReason().c_str());
        }
        AddRefusalWarning(exception, filePath);
        // Kept in the merge order, so that a watch started later reads it again.
        if (m_mapFiles.find(filePath) == m_mapFiles.end() && m_setRefusedFiles.insert(filePath).second)
            m_vecFileOrder.emplace_back(filePath, commandFile);
        return exception.GetCode();
    }
    return S_OK;
}

HRESULT CNYXUICommands::RemoveCommandFile(const std::wstring& fileTag)
{
    const ChangeScope changing(*this);
    // Every registered entry carries a non-empty tag, so an empty one marks nothing.
    if (fileTag.empty()) return S_OK;
    // A tag holding a wide value that is no Unicode scalar value matches no entry's text.
    std::string utf8Tag;
    if (!nyx_detail::WideNameToUtf8(std::wstring_view(fileTag), utf8Tag)) return S_OK;
    if (m_pLive) {
        m_pLive->RemoveTag(fileTag);
        return S_OK;
    }
    const auto tagged = [&utf8Tag](const CJsonObject& entry) { return IsTagged(entry, utf8Tag); };
    m_vecCommandOrder.erase(std::remove_if(m_vecCommandOrder.begin(), m_vecCommandOrder.end(),
                                           [&tagged](const CNYXUICommandBody* body) { return tagged(*body); }),
                            m_vecCommandOrder.end());
    m_tabCommands->EraseIf(tagged);
    m_tabEnableBlocks->EraseIf(tagged);
    return S_OK;
}

HRESULT CNYXUICommands::RemoveCommandFile(const CString& path)
{
    const ChangeScope changing(*this);
    const std::wstring filePath = CStringHelper::CString2WString(path);
    if (m_mapFiles.find(filePath) == m_mapFiles.end()) return S_FALSE;
    if (m_pLive) {
        m_pLive->RemovePath(filePath);
        return S_OK;
    }
    const auto recorded = m_mapFileTags.find(filePath);
    const std::vector<std::wstring> removedTags =
        recorded != m_mapFileTags.end() ? recorded->second : std::vector<std::wstring>{m_mapFiles[filePath]};
    // Removal by tag always succeeds.
    for (const std::wstring& tag : removedTags) (void)RemoveCommandFile(tag);
    ForgetFile(filePath);

    // Other files merged under one of these tags lost those entries with this one: a file
    // with no tag left is forgotten too, so that it can be merged again.
    const auto isRemoved = [&removedTags](const std::wstring& tag) {
        return std::find(removedTags.begin(), removedTags.end(), tag) != removedTags.end();
    };
    for (auto it = m_mapFileTags.begin(); it != m_mapFileTags.end();) {
        std::vector<std::wstring>& tags = it->second;
        tags.erase(std::remove_if(tags.begin(), tags.end(), isRemoved), tags.end());
        if (tags.empty()) {
            const std::wstring forgotten = it->first;
            ++it;
            ForgetFile(forgotten);
        } else {
            ++it;
        }
    }
    return S_OK;
}

namespace {

// The block that the body's "Enable" names, when the body and the block exist: a present
// "Enable" names a block by its text (empty when it is no string).
// (The tables are asked directly: the exported lookups around them are calls that the dynamic
// linker may bind elsewhere, which the compiler does not inline.)
CNYXUICommandEnableBlock* EnableBlockOf(const nyx_detail::CEntryTable<CNYXUICommandEnableBlock>& blocks,
                                        const CNYXUICommandBody* body) noexcept
{
    if (!body || !body->GetValue()) return nullptr;
    const JsonValue* enable = CJsonObject::FindMemberUtf8(*body->GetValue(), "Enable");
    return enable ? blocks.Find(CJsonObject::StringView(enable).second) : nullptr;
}

// The command name an item stands for: E_INVALIDARG for a null item or empty text.
HRESULT CommandNameOf(const CNYXUICommandItem* item, std::wstring& name)
{
    if (!item) return E_INVALIDARG;
    const CString text = item->GetCommandIDText();
    if (text.IsEmpty()) return E_INVALIDARG;
    name = CStringHelper::CString2WString(text);
    return S_OK;
}

}  // namespace

HRESULT CNYXUICommands::GetExecutionProcedureBodies(const std::wstring& name, std::list<CProcedureBody*>& bodies) const
{
    if (name.empty()) return S_OK;
    const CNYXUICommandBody* body = FindCommandBody(name);
    if (!body) return NYX_E_COMMAND_NOT_FOUND;
    bodies = body->GetExecutionBodies();
    return S_OK;
}

HRESULT CNYXUICommands::GetExecutionProcedureBodies(CNYXUICommandItem* item, std::list<CProcedureBody*>& bodies) const
{
    std::wstring name;
    const HRESULT hr = CommandNameOf(item, name);
    if (FAILED(hr)) return hr;
    return GetExecutionProcedureBodies(name, bodies);
}

HRESULT CNYXUICommands::GetCustomProcedureBodies(const std::wstring& name, std::list<CProcedureBody*>& bodies) const
{
    const CNYXUICommandBody* body = FindCommandBody(name);
    if (!body) return S_OK;
    bodies = body->GetCustomBodies();
    return S_OK;
}

HRESULT CNYXUICommands::GetCustomProcedureBodies(CNYXUICommandItem* item, std::list<CProcedureBody*>& bodies) const
{
    std::wstring name;
    const HRESULT hr = CommandNameOf(item, name);
    if (FAILED(hr)) return hr;
    return GetCustomProcedureBodies(name, bodies);
}

HRESULT CNYXUICommands::GetEnableItemName(CNYXUICommandItem* item, CString& name) const
{
    std::wstring command;
    const HRESULT hr = CommandNameOf(item, command);
    if (FAILED(hr)) return hr;
    const CNYXUICommandBody* body = FindCommandBody(command);
    if (body && body->ExistEnableItem()) name = CStringHelper::String2CString(body->GetEnableItemName());
    return S_OK;
}

HRESULT CNYXUICommands::GetEnableBlock(const std::wstring& name, CNYXUICommandEnableBlock*& block)
{
    if (name.empty()) return S_OK;
    if (CNYXUICommandEnableBlock* found = EnableBlockOf(*m_tabEnableBlocks, m_tabCommands->Find(std::wstring_view(name))))
        block = found;
    return S_OK;
}

CNYXUICommandEnableBlock* CNYXUICommands::FindCommandEnableBlock(std::string_view utf8CommandName) const
{
    if (utf8CommandName.empty()) return nullptr;
    return EnableBlockOf(*m_tabEnableBlocks, m_tabCommands->Find(utf8CommandName));
}

HRESULT CNYXUICommands::GetEnbaleItemObject(const std::wstring& blockName, CNYXUICommandEnableBlock*& block) const
{
    if (CNYXUICommandEnableBlock* found = m_tabEnableBlocks->Find(std::wstring_view(blockName))) block = found;
    return S_OK;
}

CNYXUICommandEnableBlock* CNYXUICommands::FindEnableBlock(std::string_view utf8Name) const noexcept
{
    return m_tabEnableBlocks->Find(utf8Name);
}

HRESULT CNYXUICommands::GetEnbaleItemObject(CNYXUICommandItem* item, CNYXUICommandEnableBlock*& block) const
{
    if (!item) return E_INVALIDARG;
    // An empty command ID text is not refused here; it names no command and is not found.
    const CNYXUICommandBody* body = FindCommandBody(CStringHelper::CString2WString(item->GetCommandIDText()));
    if (CNYXUICommandEnableBlock* found = EnableBlockOf(*m_tabEnableBlocks, body)) block = found;
    return S_OK;
}

HRESULT CNYXUICommands::GetChildEnableBlock(CNYXUICommandEnableItemBlock* item, CNYXUICommandEnableBlock*& block) const
{
    if (!item) return E_INVALIDARG;
    return GetChildEnableBlock(item->GetRule(), block);
}

HRESULT CNYXUICommands::GetChildEnableBlock(const CNYXUICommandEnableItemBlock::Rule& rule,
                                            CNYXUICommandEnableBlock*& block) const
{
    if (rule.condition != CNYXUICommandEnableItemBlock::ConditionEnable) {
        NYXGetModuleLog().Print(
            1, L"---- CNYXUICommands::GetChildEnableBlocks failed at item<%s> is not a composition block.\n",
            Utf8ToWide(std::string(rule.className)).c_str());
        return E_FAIL;
    }
    if (CNYXUICommandEnableBlock* found = m_tabEnableBlocks->Find(rule.className)) block = found;
    return S_OK;
}

std::map<std::wstring, CNYXUICommandEnableBlock*> CNYXUICommands::GetAllEnableBlock()
{
    std::map<std::wstring, CNYXUICommandEnableBlock*> blocks;
    m_tabEnableBlocks->ForEach([&blocks](const JsonValue& name, CNYXUICommandEnableBlock& block) {
        blocks.emplace_hint(blocks.end(), nyx_detail::WideName(name), &block);
    });
    return blocks;
}

namespace {

template <class T>
std::vector<std::wstring> NamesOf(const nyx_detail::CEntryTable<T>& table)
{
    std::vector<std::wstring> names;
    names.reserve(table.Size());
    table.ForEach([&names](const JsonValue& name, const T&) {
        names.push_back(nyx_detail::WideName(name));
    });
    return names;
}

}  // namespace

std::vector<std::wstring> CNYXUICommands::GetCommandNames() const
{
    return NamesOf(*m_tabCommands);
}

std::vector<std::wstring> CNYXUICommands::GetEnableBlockNames() const
{
    return NamesOf(*m_tabEnableBlocks);
}

void CNYXUICommands::ForEachCommand(
    const std::function<void(const std::wstring& name, const CNYXUICommandBody& body)>& visit) const
{
    std::wstring text;  // keeps its room from one name to the next
    m_tabCommands->ForEach([&](const JsonValue& name, const CNYXUICommandBody& body) {
        Utf8ToWide(nyx_detail::NameBytes(name), text);
        visit(text, body);
    });
}

void CNYXUICommands::ForEachCommandInDeclarationOrder(
    const std::function<void(std::string_view utf8Name, const CNYXUICommandBody& body)>& visit) const
{
    if (m_pLive) m_pLive->RefreshCommandOrder();
    for (const CNYXUICommandBody* body : m_vecCommandOrder)
        visit(nyx_detail::NameBytes(nyx_detail::DeclaredName(*body)), *body);
}

const CNYXUICommandBody* CNYXUICommands::FindCommandBody(const std::wstring& name) const
{
    return m_tabCommands->Find(std::wstring_view(name));
}

const CNYXUICommandBody* CNYXUICommands::FindCommandBody(std::string_view utf8Name) const noexcept
{
    return m_tabCommands->Find(utf8Name);
}

namespace {

// Whether the wide tag `tag` is the UTF-8 tag text `utf8` read as wide text (as the entry's
// string member reads): an ASCII text is compared unit by unit, any other after converting it.
class CTagText {
public:
    explicit CTagText(std::string_view utf8) : m_utf8(utf8)
    {
        m_ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!m_ascii) Utf8ToWide(utf8, m_wide);
    }
    bool Is(const std::wstring& tag) const noexcept
    {
        if (!m_ascii) return tag == m_wide;
        if (tag.size() != m_utf8.size()) return false;
        // Whole, without a branch per unit (tags are short and of one length).
        std::uint32_t differ = 0;
        for (std::size_t i = 0; i < tag.size(); ++i)
            differ |= static_cast<std::uint32_t>(tag[i]) ^ static_cast<unsigned char>(m_utf8[i]);
        return differ == 0;
    }

private:
    std::string_view m_utf8;
    bool m_ascii = true;
    std::wstring m_wide;
};

}  // namespace

std::wstring CNYXUICommands::GetSourceFile(const CJsonObject& entry) const
{
    const std::wstring* file = FindSourceFile(entry);
    return file ? *file : std::wstring();
}

const std::wstring* CNYXUICommands::FindSourceFile(const CJsonObject& entry) const noexcept
{
    // The tag is read in place as UTF-8 (tags are mostly ASCII UUID texts), and the file
    // table walked in path order as ever: the first path merged or loaded with the tag.
    const JsonValue* value = entry.GetValue();
    if (!value) return nullptr;
    const std::pair<bool, std::string_view> fileTag =
        CJsonObject::StringView(CJsonObject::FindMemberUtf8(*value, kFileTagMemberUtf8));
    if (!fileTag.first || fileTag.second.empty()) return nullptr;
    try {
        const CTagText wanted(fileTag.second);
        for (const auto& file : m_mapFileTags)
            for (const std::wstring& tag : file.second)
                if (wanted.Is(tag)) return &file.first;
    } catch (const std::bad_alloc&) {
        // Only a tag of other than ASCII text is converted; without room it names no file.
    }
    return nullptr;
}

void CNYXUICommands::StartLive(const std::vector<std::wstring>& blockFiles, CRegistryChange& change)
{
    const ChangeScope changing(*this);
    change = CRegistryChange();
    if (m_pLive) {
        m_pLive->AddUser();
        return;
    }
    auto live = std::make_unique<nyx_detail::CLiveRegistry>(*this);
    live->Start(blockFiles, change);
    m_pLive = std::move(live);
}

void CNYXUICommands::StopLive() noexcept
{
    const ChangeScope changing(*this);
    if (!m_pLive || !m_pLive->RemoveUser()) return;
    // Back to the bookkeeping of merges: the declaration order is kept in step again.
    m_pLive->RefreshCommandOrder();
    m_pLive.reset();
}

void CNYXUICommands::Reload(const std::vector<std::wstring>& blockFiles, const std::vector<std::wstring>& paths,
                            CRegistryChange& change)
{
    const ChangeScope changing(*this);
    change = CRegistryChange();
    if (m_pLive) m_pLive->Reload(blockFiles, paths, {}, change);
}

void CNYXUICommands::Reload(const std::vector<std::wstring>& blockFiles, const std::vector<std::wstring>& paths,
                            const std::vector<std::shared_ptr<const std::string>>& contents, CRegistryChange& change)
{
    const ChangeScope changing(*this);
    change = CRegistryChange();
    if (m_pLive) m_pLive->Reload(blockFiles, paths, contents, change);
}

void CNYXUICommands::SetMergeListener(const void* owner, std::function<void(const std::wstring& path)> listener)
{
    if (m_pLive) m_pLive->SetMergeListener(owner, std::move(listener));
}
