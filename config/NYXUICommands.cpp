// CNYXUICommands: merging and loading configuration files, removal by file tag, and the
// lookups by command name, command item and enable item.
//
// Invariant: every pointer in the two object tables is owned by the registry and points to a
// body or block with a document of its own (on its file's shared pool) that carries
// "*DynamicAdd" = its file tag. An
// entry is either in its table whole or not at all: a new object is held by a unique_ptr
// until the table owns it.
#include "config/NYXUICommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "config/AutoClean.h"
#include "config/JsonHelpers.h"
#include "host/JsonReadError.h"
#include "host/NYXException.h"
#include "host/StringHelper.h"
#include "module/CallFailureLog.h"
#include "module/ModuleEntry.h"
#include "platform/FileSystem.h"
#include "platform/TextConvert.h"

namespace {

const wchar_t kFileTagMember[] = L"*DynamicAdd";
const char kFileTagMemberUtf8[] = "*DynamicAdd";

// Pool chunks for the entries of a file: about the file's size, within bounds, so that a
// small file does not hold a large chunk and a large one does not take many small ones.
std::size_t EntryPoolChunk(const std::wstring& filePath)
{
    constexpr std::size_t kSmallest = 1024;
    constexpr std::size_t kLargest = 64 * 1024;
    struct stat info {};
    if (::stat(WideToUtf8(filePath).c_str(), &info) != 0 || info.st_size <= 0) return kSmallest;
    const auto size = static_cast<std::size_t>(info.st_size);
    return size < kSmallest ? kSmallest : size > kLargest ? kLargest : size;
}

bool FileExists(const CString& path)
{
    // A path with a NUL inside would be tested and read only up to the NUL, which names
    // another file.
    if (path.str().find(L'\0') != std::wstring::npos) return false;
    return PathFileExistsW(path.GetString()) != FALSE;
}

template <class T>
void RemoveTagged(std::map<std::wstring, T*>& table, const std::wstring& fileTag)
{
    for (auto it = table.begin(); it != table.end();) {
        if (it->second->GetPropertyStringValue(kFileTagMember).second == fileTag) {
            std::unique_ptr<T> removed(it->second);
            it = table.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

CNYXUICommands::CNYXUICommands() = default;

CNYXUICommands::~CNYXUICommands()
{
    {
        CMapValueAutoClean<std::wstring, CNYXUICommandEnableBlock> blocks(&m_mapEnableBlocks);
    }
    {
        CMapValueAutoClean<std::wstring, CNYXUICommandBody> commands(&m_mapCommands);
    }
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

void CNYXUICommands::AddEntryWarning(LoadWarningCode code, const std::wstring& filePath, const std::wstring& name)
{
    CLoadWarning warning;
    warning.code = code;
    warning.file = filePath;
    warning.name = name;
    m_vecLoadWarnings.push_back(std::move(warning));
}

void CNYXUICommands::AddRefusalWarning(const CNYXException& exception, const std::wstring& filePath)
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
    m_vecLoadWarnings.push_back(std::move(warning));
}

std::vector<std::wstring> CNYXUICommands::GetLoadWarnings() const
{
    std::vector<std::wstring> texts;
    texts.reserve(m_vecLoadWarnings.size());
    for (const CLoadWarning& warning : m_vecLoadWarnings) texts.push_back(warning.Text());
    return texts;
}

template <class T>
void CNYXUICommands::RegisterSection(CJsonObject& file, const wchar_t* section, std::map<std::wstring, T*>& table,
                                     const EntryPool& entries, const std::wstring& filePath,
                                     const SectionWarnings& warnings, bool logDuplicates)
{
    CJsonObject* members = GetPropertyObjectValue(file, section).second;
    CPtrAutoClean<CJsonObject> membersGuard(&members);
    if (!members) return;

    // The members are walked directly rather than looked up by name: member lookup ignores
    // letter case, and "Open" and "open" are two commands, each with its own body.
    for (auto& member : members->GetValue()->GetObject()) {
        const std::wstring name =
            CStringHelper::UTF8ToUnicode(std::string(member.name.GetString(), member.name.GetStringLength()));
        if (table.find(name) != table.end()) {
            if (logDuplicates)
                NYXGetModuleLog().Print(1, L"---- CNYXUICommands::MergeCommandFile enable block exist same name<%s>.\n",
                                        name.c_str());
            AddEntryWarning(warnings.duplicate, filePath, name);
            continue;
        }
        if (!member.value.IsObject()) {
            AddEntryWarning(warnings.notObject, filePath, name);
            continue;
        }
        // A copy of the declaration with the tag written into it, on the file's pool.
        std::unique_ptr<T> entry(
            new T(CopyObjectSettingMember(member.value, entries.pool, entries.tagName, entries.tagText), nullptr));
        table.emplace(name, entry.get());
        entry.release();
    }
}

HRESULT CNYXUICommands::MergeCommandFile(const CString& path, std::wstring& fileTag)
{
    if (fileTag.empty()) fileTag = CStringHelper::CreateUUIDString();
    if (!FileExists(path)) {
        NYXGetModuleLog().Print(1, L"---- CNYXUICommands::MergeCommandFile failed at file<%s> not exist.\n",
                                path.GetString());
        return NYX_E_FILE_NOT_EXIST;
    }
    return RegisterFile(CStringHelper::CString2WString(path), fileTag, true);
}

HRESULT CNYXUICommands::LoadEnableBlock(const CString& path, std::wstring fileTag)
{
    if (fileTag.empty()) fileTag = CStringHelper::CreateUUIDString();
    if (!FileExists(path)) {
        NYX_LOG_CALL_FAILURE(std::wstring(L"file not exist") + path.GetString(), NYX_E_FILE_NOT_EXIST);
        return NYX_E_FILE_NOT_EXIST;
    }
    return RegisterFile(CStringHelper::CString2WString(path), fileTag, false);
}

HRESULT CNYXUICommands::RegisterFile(const std::wstring& filePath, const std::wstring& fileTag, bool commandFile)
{
    try {
        CJsonObject file;
        file.CreateFromFile(filePath);
        WarnIfNotObject(file, filePath);
        EntryPool entries;
        entries.pool = MakeJsonPool(EntryPoolChunk(filePath));
        entries.tagName = KeepInJsonPool(*entries.pool, kFileTagMemberUtf8);
        entries.tagText = KeepInJsonPool(*entries.pool, WideToUtf8(fileTag));
        // A command file's duplicate names are silent in the log; an enable-block file's
        // duplicate blocks are logged.
        if (commandFile)
            RegisterSection(file, L"Commands", m_mapCommands, entries, filePath,
                            {LoadWarningCode::DuplicateCommand, LoadWarningCode::CommandNotObject}, false);
        RegisterSection(file, L"Enable", m_mapEnableBlocks, entries, filePath,
                        {LoadWarningCode::DuplicateEnableBlock, LoadWarningCode::EnableBlockNotObject}, !commandFile);
        m_mapFiles.emplace(filePath, fileTag);
        std::vector<std::wstring>& tags = m_mapFileTags[filePath];
        if (std::find(tags.begin(), tags.end(), fileTag) == tags.end()) tags.push_back(fileTag);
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
        return exception.GetCode();
    }
    return S_OK;
}

HRESULT CNYXUICommands::RemoveCommandFile(const std::wstring& fileTag)
{
    // Every registered entry carries a non-empty tag, so an empty one marks nothing.
    if (fileTag.empty()) return S_OK;
    RemoveTagged(m_mapCommands, fileTag);
    RemoveTagged(m_mapEnableBlocks, fileTag);
    return S_OK;
}

HRESULT CNYXUICommands::RemoveCommandFile(const CString& path)
{
    const std::wstring filePath = CStringHelper::CString2WString(path);
    if (m_mapFiles.find(filePath) == m_mapFiles.end()) return S_FALSE;
    const auto recorded = m_mapFileTags.find(filePath);
    const std::vector<std::wstring> removedTags =
        recorded != m_mapFileTags.end() ? recorded->second : std::vector<std::wstring>{m_mapFiles[filePath]};
    // Removal by tag always succeeds.
    for (const std::wstring& tag : removedTags) (void)RemoveCommandFile(tag);
    m_mapFiles.erase(filePath);
    if (recorded != m_mapFileTags.end()) m_mapFileTags.erase(recorded);

    // Other files merged under one of these tags lost those entries with this one: a file
    // with no tag left is forgotten too, so that it can be merged again.
    const auto isRemoved = [&removedTags](const std::wstring& tag) {
        return std::find(removedTags.begin(), removedTags.end(), tag) != removedTags.end();
    };
    for (auto it = m_mapFileTags.begin(); it != m_mapFileTags.end();) {
        std::vector<std::wstring>& tags = it->second;
        tags.erase(std::remove_if(tags.begin(), tags.end(), isRemoved), tags.end());
        if (tags.empty()) {
            m_mapFiles.erase(it->first);
            it = m_mapFileTags.erase(it);
        } else {
            ++it;
        }
    }
    return S_OK;
}

namespace {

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
    const CNYXUICommandBody* body = FindCommandBody(name);
    if (!body || !body->ExistEnableItem()) return S_OK;
    // Converted into a buffer that keeps its room from one check to the next.
    Utf8ToWide(body->GetEnableItemNameUtf8(), m_strLookupName);
    const auto found = m_mapEnableBlocks.find(m_strLookupName);
    if (found != m_mapEnableBlocks.end()) block = found->second;
    return S_OK;
}

HRESULT CNYXUICommands::GetEnbaleItemObject(const std::wstring& blockName, CNYXUICommandEnableBlock*& block) const
{
    const auto found = m_mapEnableBlocks.find(blockName);
    if (found != m_mapEnableBlocks.end()) block = found->second;
    return S_OK;
}

HRESULT CNYXUICommands::GetEnbaleItemObject(CNYXUICommandItem* item, CNYXUICommandEnableBlock*& block) const
{
    if (!item) return E_INVALIDARG;
    // An empty command ID text is not refused here; it names no command and is not found.
    const CNYXUICommandBody* body = FindCommandBody(CStringHelper::CString2WString(item->GetCommandIDText()));
    if (!body || !body->ExistEnableItem()) return S_OK;
    return GetEnbaleItemObject(body->GetEnableItemName(), block);
}

HRESULT CNYXUICommands::GetChildEnableBlock(CNYXUICommandEnableItemBlock* item, CNYXUICommandEnableBlock*& block) const
{
    if (!item) return E_INVALIDARG;
    if (item->GetEnableItemCondition() != CNYXUICommandEnableItemBlock::ConditionEnable) {
        NYXGetModuleLog().Print(
            1, L"---- CNYXUICommands::GetChildEnableBlocks failed at item<%s> is not a composition block.\n",
            item->GetClassNameW().c_str());
        return E_FAIL;
    }
    return GetEnbaleItemObject(item->GetClassNameW(), block);
}

std::map<std::wstring, CNYXUICommandEnableBlock*> CNYXUICommands::GetAllEnableBlock()
{
    return m_mapEnableBlocks;
}

std::vector<std::wstring> CNYXUICommands::GetCommandNames() const
{
    std::vector<std::wstring> names;
    names.reserve(m_mapCommands.size());
    for (const auto& entry : m_mapCommands) names.push_back(entry.first);
    return names;
}

std::vector<std::wstring> CNYXUICommands::GetEnableBlockNames() const
{
    std::vector<std::wstring> names;
    names.reserve(m_mapEnableBlocks.size());
    for (const auto& entry : m_mapEnableBlocks) names.push_back(entry.first);
    return names;
}


const CNYXUICommandBody* CNYXUICommands::FindCommandBody(const std::wstring& name) const
{
    const auto found = m_mapCommands.find(name);
    return found == m_mapCommands.end() ? nullptr : found->second;
}

std::wstring CNYXUICommands::GetSourceFile(const CJsonObject& entry) const
{
    const std::pair<bool, std::wstring> fileTag = entry.GetPropertyStringValue(kFileTagMember);
    if (!fileTag.first || fileTag.second.empty()) return std::wstring();
    for (const auto& file : m_mapFileTags)
        for (const std::wstring& tag : file.second)
            if (tag == fileTag.second) return file.first;
    return std::wstring();
}
