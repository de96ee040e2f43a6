// CConfigurationFiles: discovery's folders and files, read the way the engine reads them.
//
// Invariant: a file is read with CJsonObject::CreateFromFile, the reader the registry uses,
// so a file counts as refused here exactly when the registry refuses it.
#include "authoring/ConfigurationFiles.h"

#include <list>

#include "engine/NYXUICommandEngine.h"
#include "host/FileHelper.h"
#include "host/NYXException.h"
#include "host/SystemPathHelper.h"
#include "platform/FileSystem.h"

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

}  // namespace

CConfigFile CConfigurationFiles::ReadFile(const std::wstring& path, EConfigFileKind kind)
{
    CConfigFile file;
    file.path = path;
    file.kind = kind;
    if (path.find(L'\0') != std::wstring::npos || PathFileExistsW(path.c_str()) == FALSE) {
        file.status = NYX_E_FILE_NOT_EXIST;
        return file;
    }
    auto document = std::make_shared<CJsonObject>();
    try {
        document->CreateFromFile(path);
    } catch (const CNYXException& e) {
        file.status = e.GetCode();
        file.readerMessage = e.GetMessage();
        file.line = NumberAfter(file.readerMessage, L"line ");
        file.column = NumberAfter(file.readerMessage, L"column ");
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

    // Discovery stops at the first folder it cannot list and at the first file it cannot
    // load; what lies beyond is recorded as not reached.
    const std::vector<std::wstring> folders = CNYXUICommandEngine::GetEnableBlockFolders();
    bool stopped = false;
    for (const bool application : {true, false}) {
        CDiscoveryFolder folder;
        folder.application = application;
        folder.path = application ? folders[0] : folders[1];
        std::list<CString> listed;
        folder.status = CFileHelper::GetFilesOfDir(CString(folder.path), true, listed);
        if (stopped) {
            folder.unloadedFiles = SUCCEEDED(folder.status) ? listed.size() : 0;
            files.m_vecFolders.push_back(folder);
            continue;
        }
        folder.listed = true;
        if (FAILED(folder.status)) {
            stopped = true;
            files.m_vecFolders.push_back(folder);
            continue;
        }
        for (const CString& path : listed) {
            if (stopped) {
                ++folder.unloadedFiles;
                continue;
            }
            CConfigFile file = ReadFile(path.str(), EConfigFileKind::EnableBlockFile);
            if (FAILED(file.status)) stopped = true;
            files.m_vecFiles.push_back(std::move(file));
        }
        files.m_vecFolders.push_back(folder);
    }
    for (const std::wstring& path : commandFiles) files.m_vecFiles.push_back(ReadFile(path, EConfigFileKind::CommandFile));
    return files;
}

const CConfigFile* CConfigurationFiles::Find(const std::wstring& path) const
{
    for (const CConfigFile& file : m_vecFiles)
        if (file.path == path) return &file;
    return nullptr;
}
