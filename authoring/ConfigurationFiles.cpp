// CConfigurationFiles: discovery's folders and files, read the way the engine reads them.
//
// Invariant: a file is read with CJsonObject::CreateFromFile, the reader the registry uses,
// so a file counts as refused here exactly when the registry refuses it.
#include "authoring/ConfigurationFiles.h"

#include <fstream>
#include <iterator>
#include <list>

#include "engine/NYXUICommandEngine.h"
#include "host/FileHelper.h"
#include "host/NYXException.h"
#include "host/SystemPathHelper.h"
#include "platform/FileSystem.h"
#include "platform/TextConvert.h"

namespace {

// The number after `label` in a reader message ("..., line 3, column 5: ..."); 0 when absent.
std::size_t NumberAfter(const std::wstring& message, const std::wstring& label)
{
    const std::size_t at = message.find(label);
    if (at == std::wstring::npos) return 0;
    std::size_t value = 0;
    for (std::size_t i = at + label.size(); i < message.size() && message[i] >= L'0' && message[i] <= L'9'; ++i)
        value = value * 10 + static_cast<std::size_t>(message[i] - L'0');
    return value;
}

// The byte offset of a 1-based line and column (in characters) of `text`, as the reader counts
// them: the columns of the first line start after a byte-order mark.
std::size_t OffsetOf(const std::string& text, std::size_t line, std::size_t column)
{
    std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // Stops just past the newline that ends the line before, or at the end of the text when it has
    // fewer lines.
    for (std::size_t current = 1; current < line && at < text.size(); ++at)
        if (text[at] == '\n') ++current;
    for (std::size_t current = 1; current < column && at < text.size(); ++current) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}

// What the text shows at the place where the reader refused it: the faults that strict JSON
// refuses but editors and other readers often accept.
std::wstring HintAt(const std::string& text, std::size_t offset)
{
    // The offset may equal the text's size, when the reader stopped at the end, so each look at
    // text[offset] is guarded.
    if (offset < text.size() && text[offset] == '/' && offset + 1 < text.size() &&
        (text[offset + 1] == '/' || text[offset + 1] == '*'))
        return L"comments are not allowed in JSON: remove the comment that starts here";
    // Steps back over JSON whitespace to find what precedes the refused character. In "[1, ]"
    // refused at offset 4, before becomes 3 and the comma at 2 is found.
    std::size_t before = offset;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t' || text[before - 1] == '\n' ||
                          text[before - 1] == '\r'))
        --before;
    if (before > 0 && text[before - 1] == ',' && offset < text.size() && (text[offset] == '}' || text[offset] == ']'))
        return L"a trailing comma: JSON allows no \",\" before \"}\" or \"]\"; remove it";
    if (offset < text.size() && text[offset] == '\'')
        return L"single quotes are not allowed in JSON: write names and texts in double quotes";
    return {};
}

// Binary mode keeps the bytes as stored, so that offsets count line ends as they are in the file.
// A file that cannot be opened gives an empty text, for which HintAt finds no hint.
std::string ReadBytes(const std::wstring& path)
{
    std::ifstream file(WideToUtf8(path), std::ios::binary);
    if (!file) return {};
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

CConfigFile CConfigurationFiles::ReadFile(const std::wstring& path, EConfigFileKind kind)
{
    CConfigFile file;
    file.path = path;
    file.kind = kind;
    // A path with an embedded null would be cut short by c_str(), and the existence test would
    // answer for another path.
    if (path.find(L'\0') != std::wstring::npos || PathFileExistsW(path.c_str()) == FALSE) {
        file.status = NYX_E_FILE_NOT_EXIST;
        return file;
    }
    // Handed to the record only after the read succeeds, so a refused file keeps a null document.
    auto document = std::make_shared<CJsonObject>();
    try {
        document->CreateFromFile(path);
    } catch (const CNYXException& e) {
        file.status = e.GetCode();
        file.readerMessage = e.GetMessage();
        file.line = NumberAfter(file.readerMessage, L"line ");
        file.column = NumberAfter(file.readerMessage, L"column ");
        // Lines and columns count from 1, so a 0 means the message named no place and no hint is
        // sought.
        if (file.line > 0 && file.column > 0) {
            const std::string text = ReadBytes(path);
            file.readerHint = HintAt(text, OffsetOf(text, file.line, file.column));
        }
        return file;
    }
    file.document = std::move(document);
    file.locator = CJsonLocator::FromFile(path);
    return file;
}

CConfigurationFiles CConfigurationFiles::Read(const std::vector<std::wstring>& commandFiles)
{
    CConfigurationFiles files;
    CString configPath;
    CSystemPathHelper::GetApplicationConfigPath(CString(), configPath);
    files.m_strAppConfigPath = configPath.str();
    CString name;
    CSystemPathHelper::GetApplicationName(name);
    int family = 0;
    CSystemPathHelper::IsNYXApplication(name, family);
    files.m_bFamily = family != 0;
    CString systemPath;
    CSystemPathHelper::GetSystemConfigPath(systemPath);

    // Discovery stops at the first folder it cannot list and at the first file it cannot
    // load; what lies beyond is recorded as not reached.
    const std::vector<std::wstring> folders = CNYXUICommandEngine::GetEnableBlockFolders();
    // Shared by both folders: a failure in the application folder also leaves the whole system
    // folder unreached.
    bool stopped = false;
    for (const bool application : {true, false}) {
        CDiscoveryFolder folder;
        folder.application = application;
        folder.path = application ? folders[0] : folders[1];
        folder.configPath = application ? files.m_strAppConfigPath : systemPath.str();
        // Recorded for the caller only; the listing below uses the path that the engine gave.
        folder.appended = !application       ? L"/UICfg/EnableBlock"
                          : files.m_bFamily ? L"/../../UICfg/EnableBlock/" + name.str()
                                            : L"../../UICfg/EnableBlock";
        std::list<CString> listed;
        folder.status = CFileHelper::GetFilesOfDir(CString(folder.path), true, listed);
        // The folder was listed above even though discovery never gets here, just to count its
        // files; its listed flag stays false.
        if (stopped) {
            folder.unloadedFiles = SUCCEEDED(folder.status) ? listed.size() : 0;
            files.m_vecFolders.push_back(folder);
            continue;
        }
        folder.listed = true;
        // A folder that fails to list still counts as listed, since discovery did reach it; its
        // status tells the failure.
        if (FAILED(folder.status)) {
            stopped = true;
            files.m_vecFolders.push_back(folder);
            continue;
        }
        // The file that stops discovery is kept with its status and is not counted as unloaded. Of
        // five files with the third refused, three are recorded and unloadedFiles ends at 2.
        for (const CString& path : listed) {
            if (stopped) {
                ++folder.unloadedFiles;
                continue;
            }
            CConfigFile file = ReadFile(path.str(), EConfigFileKind::EnableBlockFile);
            file.origin = application ? EConfigFileOrigin::ApplicationFolder : EConfigFileOrigin::SystemFolder;
            if (FAILED(file.status)) stopped = true;
            files.m_vecFiles.push_back(std::move(file));
        }
        files.m_vecFolders.push_back(folder);
    }
    // Command files are read even when discovery stopped, and one that is refused does not keep
    // the next from being read. Their origin stays at its default, Host.
    for (const std::wstring& path : commandFiles) files.m_vecFiles.push_back(ReadFile(path, EConfigFileKind::CommandFile));
    return files;
}

const CConfigFile* CConfigurationFiles::Find(const std::wstring& path) const
{
    // Compares the spelling exactly, without normalizing paths. The pointer refers into
    // m_vecFiles, so it must not outlive this object.
    for (const CConfigFile& file : m_vecFiles)
        if (file.path == path) return &file;
    return nullptr;
}

bool CConfigurationFiles::IsInFolder(const std::wstring& path, const std::wstring& folder)
{
    // A shared prefix is not enough: for folder "/a/b", "/a/b/x" is inside but "/a/bc/x" is not,
    // because the character at index 4 must be a slash. The folder itself is not inside, and the
    // empty test must come before back() is called.
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return folder.back() == L'/' || path[folder.size()] == L'/';
}

std::vector<std::pair<std::wstring, std::wstring>> CConfigurationFiles::SystemOverrides(const CNYXUICommands& registry)
{
    std::vector<std::pair<std::wstring, std::wstring>> overrides;
    const std::vector<std::wstring> folders = CNYXUICommandEngine::GetEnableBlockFolders();
    for (const CLoadWarning& warning : registry.GetLoadWarningRecords()) {
        // The warning's file is the one whose declaration lost, so only losers from the system
        // folder pass.
        if (warning.code != LoadWarningCode::DuplicateEnableBlock || !IsInFolder(warning.file, folders[1])) continue;
        CNYXUICommandEnableBlock* block = nullptr;
        registry.GetEnbaleItemObject(warning.name, block);
        // The winner must come from the application folder; a duplicate within the system folder
        // also passes the test above but is no override.
        if (block && IsInFolder(registry.GetSourceFile(*block), folders[0])) overrides.emplace_back(warning.name, warning.file);
    }
    return overrides;
}
