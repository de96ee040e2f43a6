// CConfigurationFiles: the configuration files that a host session reads, in the order the
// engine reads them: the files of the application enable-block folder, then of the system
// one (as discovery lists them, up to the file that stops discovery), then the command files
// the host merged. Each file is read with the library's own reader and placed with a
// CJsonLocator, so that findings can name the line and column of what they are about.
//
// Invariant: the folders are the ones the engine's discovery lists
// (CNYXUICommandEngine::GetEnableBlockFolders), and the order of the files is the order of registration, so the first file
// that declares a name is the one whose declaration the registry holds.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "authoring/ConfigFileKind.h"
#include "authoring/JsonLocator.h"
#include "config/NYXUICommands.h"
#include "host/JsonObject.h"
#include "platform/StatusCodes.h"

// Where a file comes from.
enum class EConfigFileOrigin {
    ApplicationFolder,  // the application enable-block folder
    SystemFolder,       // the system enable-block folder
    Host,               // a command file the host merged
};

// One file and what reading it gave.
struct CConfigFile {
    std::wstring path;            // as discovery listed it, or as the host named it
    EConfigFileKind kind = EConfigFileKind::CommandFile;
    EConfigFileOrigin origin = EConfigFileOrigin::Host;
    HRESULT status = S_OK;        // S_OK when read; NYX_E_FILE_NOT_EXIST or the reader's code
    std::wstring readerMessage;   // the reader's message when it refused the file
    std::size_t line = 0;         // where the reader refused it (0 when it does not say)
    std::size_t column = 0;
    // What the text at that place shows, for a reader of the message: "a trailing comma",
    // "a comment", ...; empty when it shows nothing more than the reader said.
    std::wstring readerHint;
    std::shared_ptr<CJsonObject> document;  // null when the file was not read
    CJsonLocator locator;
};

// One enable-block folder that discovery lists.
struct CDiscoveryFolder {
    std::wstring path;
    std::wstring configPath;   // the configuration path the folder is made from
    std::wstring appended;     // what discovery appends to it ("/UICfg/EnableBlock", ...)
    bool application = false;  // the application folder (else the system one)
    bool listed = false;       // discovery came this far and listed it
    HRESULT status = S_OK;     // the listing's status
    std::size_t unloadedFiles = 0;  // files of the folder that discovery does not reach
};

class CConfigurationFiles {
public:
    // Lists the enable-block folders as discovery does, and reads their files and then
    // `commandFiles` in order. Reads the host settings of the calling process.
    static CConfigurationFiles Read(const std::vector<std::wstring>& commandFiles);

    const std::vector<CDiscoveryFolder>& GetFolders() const noexcept { return m_vecFolders; }
    const std::vector<CConfigFile>& GetFiles() const noexcept { return m_vecFiles; }
    // The file of that path, first in order; null when it is not among them.
    const CConfigFile* Find(const std::wstring& path) const;

    // Whether `path` lies in the enable-block folder `folder` (as discovery names its files).
    static bool IsInFolder(const std::wstring& path, const std::wstring& folder);
    // The enable blocks that a block of the application folder overrides in the system
    // folder, as the registry recorded them: the name and the system file whose declaration
    // is not used, in the registry's order.
    static std::vector<std::pair<std::wstring, std::wstring>> SystemOverrides(const CNYXUICommands& registry);

    // The host settings discovery was computed from.
    const std::wstring& GetApplicationConfigPath() const noexcept { return m_strAppConfigPath; }
    bool IsFamilyApplication() const noexcept { return m_bFamily; }

private:
    static CConfigFile ReadFile(const std::wstring& path, EConfigFileKind kind);

    std::vector<CDiscoveryFolder> m_vecFolders;
    std::vector<CConfigFile> m_vecFiles;
    std::wstring m_strAppConfigPath;
    bool m_bFamily = false;
};
