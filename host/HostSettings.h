// The host application's settings, set by the host through one API and defaulting from the
// environment, for tests and command-line hosts.
//
// Invariant: process-wide and guarded by a lock; every getter returns a copy. A setting that
// was never set reads its environment variable at the time it is asked for.
#pragma once

#include "platform/Export.h"

#include <string>
#include <vector>

#include "platform/WinTypes.h"

class NYX_API CHostSettings {
public:
    // Application configuration path ($NYX_APP_CONFIG_PATH; default: the executable's folder,
    // ending with "/").
    static std::wstring GetApplicationConfigPath();
    static void SetApplicationConfigPath(const std::wstring& path);
    // System configuration path ($NYX_SYSTEM_CONFIG_PATH; default: /etc/nyx).
    static std::wstring GetSystemConfigPath();
    static void SetSystemConfigPath(const std::wstring& path);
    // Name of the running application ($NYX_APP_NAME; default: the executable's file name
    // without directory and extension).
    static std::wstring GetApplicationName();
    static void SetApplicationName(const std::wstring& name);
    // Whether the application belongs to the product family ($NYX_FAMILY "1", "true", "yes"
    // or "on" in any letter case; default: no).
    static bool IsFamilyApplication();
    static void SetFamilyApplication(bool family);
    // The common documents folder ($NYX_PUBLIC_DOCUMENTS); also handed to the platform's
    // special-folder lookup when set.
    static std::wstring GetPublicDocumentsPath();
    static void SetPublicDocumentsPath(const std::wstring& path);
    // Procedure-library folders ($NYX_PLUGIN_PATH, colon-separated), searched in order.
    static std::vector<std::wstring> GetPluginPaths();
    static void SetPluginPaths(const std::vector<std::wstring>& paths);
    // Automation class registration files ($NYX_CLASSES, colon-separated).
    static std::vector<std::wstring> GetClassRegistrationFiles();
    static void SetClassRegistrationFiles(const std::vector<std::wstring>& files);
    // UI language: 1033, 2052 or 1028 ($NYX_LANG; default from the locale). Forwards to
    // the platform's NyxSetUILanguage; 0 returns to the default.
    static LANGID GetLanguage();
    static void SetLanguage(LANGID language);
    // Log destination: a file path, "-" for standard error, empty for none ($NYX_LOG).
    static std::wstring GetLogFile();
    static void SetLogFile(const std::wstring& file);
    // The highest log level written ($NYX_LOG_LEVEL, a decimal from 0 to 1000; default 3,
    // every level).
    static int GetLogLevel();
    static void SetLogLevel(int level);

    // Forgets every explicit setting, so that each reads its environment variable again.
    static void Reset();
};
