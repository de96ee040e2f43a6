// CHostSettings: process-wide host settings; explicit values win over the environment.
//
// Invariant: every field of CSettingsState is read and written under its mutex. The
// platform's language and special-folder settings are changed only by the setters and
// Reset, so they always match what was set here.
#include "host/HostSettings.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "platform/Resources.h"
#include "platform/TextConvert.h"

namespace {

// Keeps the host's process-wide settings and answers each query from the first source that has a
// value. A getter looks at its optional field under the mutex, releases the lock, and only then
// turns to the environment or a built-in or platform default. Setters fill the field, so an
// explicit value hides the environment even when it is empty or false. Language and public
// documents are also passed on to the platform, within the same lock, and Reset undoes both.
// Environment values are not cached, so a later change of a variable shows in the next call.
struct CSettingsState {
    std::mutex mutex;
    std::optional<std::wstring> appConfigPath;
    std::optional<std::wstring> systemConfigPath;
    std::optional<std::wstring> appName;
    std::optional<bool> family;
    std::optional<std::wstring> publicDocuments;
    std::optional<std::vector<std::wstring>> pluginPaths;
    std::optional<std::vector<std::wstring>> classFiles;
    std::optional<LANGID> language;
    std::optional<std::wstring> logFile;
    std::optional<int> logLevel;
};

// The state is built on the first call, so settings can be used from static initialisers such as a
// start-up that runs while the library is loading.
CSettingsState& State()
{
    static CSettingsState state;
    return state;
}

// An unset variable gives nullopt, but one set to the empty text gives an engaged, empty value.
// Callers therefore return the empty text in that case and do not go on to their default.
std::optional<std::wstring> Env(const char* name)
{
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return Utf8ToWide(value);
}

// Splits at colons, keeps the order and drops empty parts: "a::b:" gives "a" and "b". Duplicates
// are kept.
std::vector<std::wstring> SplitPathList(const std::wstring& text)
{
    std::vector<std::wstring> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L':', start);
        if (end == std::wstring::npos) end = text.size();
        if (end > start) items.push_back(text.substr(start, end - start));
        // Steps over the colon. After the last part, end equals the text's size, so start passes
        // it and the loop ends.
        start = end + 1;
    }
    return items;
}

// The executable's folder: the directory of its path, "/" for a program in the root.
std::wstring ExecutableFolder()
{
    const std::wstring path = NyxGetExecutablePath();
    std::wstring directory, fileName;
    NyxSplitPath(path, directory, fileName);
    // For "/prog" the split can leave an empty directory, which would look the same as an unknown
    // path; the leading slash tells the two apart.
    return directory.empty() && !path.empty() && path[0] == L'/' ? std::wstring(L"/") : directory;
}

// The executable's base name (its file name up to the last ".").
std::wstring ExecutableBaseName()
{
    std::wstring directory, fileName;
    NyxSplitPath(NyxGetExecutablePath(), directory, fileName);
    return NyxGetBaseName(fileName);
}

// Takes the text by value because it is lowered in place, ASCII letters only. The whole text must
// match: "YES" is true, while "2" or " yes" with a space is false.
bool IsTrueText(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text == L"1" || text == L"true" || text == L"yes" || text == L"on";
}

}  // namespace

std::wstring CHostSettings::GetApplicationConfigPath()
{
    {
        CSettingsState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.appConfigPath) return *s.appConfigPath;
    }
    if (auto env = Env("NYX_APP_CONFIG_PATH")) return *env;
    // With its trailing separator: discovery appends "../../UICfg/EnableBlock" as it stands.
    const std::wstring folder = ExecutableFolder();
    // "/opt/app" becomes "/opt/app/", while "/" stays as it is. An unknown folder stays empty,
    // since adding a separator would turn it into the root.
    if (folder.empty() || folder.back() == L'/') return folder;
    return folder + L"/";
}

void CHostSettings::SetApplicationConfigPath(const std::wstring& path)
{
    CSettingsState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.appConfigPath = path;
}

std::wstring CHostSettings::GetSystemConfigPath()
{
    {
        CSettingsState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.systemConfigPath) return *s.systemConfigPath;
    }
    if (auto env = Env("NYX_SYSTEM_CONFIG_PATH")) return *env;
    return L"/etc/nyx";
}

void CHostSettings::SetSystemConfigPath(const std::wstring& path)
{
    CSettingsState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.systemConfigPath = path;
}

std::wstring CHostSettings::GetApplicationName()
{
    {
        CSettingsState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.appName) return *s.appName;
    }
    if (auto env = Env("NYX_APP_NAME")) return *env;
    return ExecutableBaseName();
}

void CHostSettings::SetApplicationName(const std::wstring& name)
{
    CSettingsState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.appName = name;
}

bool CHostSettings::IsFamilyApplication()
{
    {
        CSettingsState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Tests whether a value was set, not the value itself, so an explicit false still wins
        // over NYX_FAMILY.
        if (s.family) return *s.family;
    }
    auto env = Env("NYX_FAMILY");
    return env && IsTrueText(*env);
}

void CHostSettings::SetFamilyApplication(bool family)
{
    CSettingsState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.family = family;
}

std::wstring CHostSettings::GetPublicDocumentsPath()
{
    {
        CSettingsState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.publicDocuments) return *s.publicDocuments;
    }
    if (auto env = Env("NYX_PUBLIC_DOCUMENTS")) return *env;
    // The platform's default for the common documents folder.
    wchar_t path[MAX_PATH * 4] = {};
    // The last argument, FALSE, asks for the path without creating the folder. If the lookup
    // fails, the result is the empty text.
    if (SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_DOCUMENTS, FALSE)) return path;
    return std::wstring();
}

void CHostSettings::SetPublicDocumentsPath(const std::wstring& path)
{
    CSettingsState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.publicDocuments = path;
    // Called while the lock is held, so that two concurrent setters, or a setter and Reset, cannot
    // leave the platform with a different folder from the stored one.
    NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, path);
}

std::vector<std::wstring> CHostSettings::GetPluginPaths()
{
    {
        CSettingsState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // An explicitly set empty list counts as a value: it means no folders, even when
        // NYX_PLUGIN_PATH names some.
        if (s.pluginPaths) return *s.pluginPaths;
    }
    if (auto env = Env("NYX_PLUGIN_PATH")) return SplitPathList(*env);
    return {};
}

void CHostSettings::SetPluginPaths(const std::vector<std::wstring>& paths)
{
    CSettingsState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.pluginPaths = paths;
}

// Read afresh by each NyxHostStartup call, which compares the names as text with those it has
// already loaded. Two spellings of one path therefore count as two files.
std::vector<std::wstring> CHostSettings::GetClassRegistrationFiles()
{
    {
        CSettingsState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.classFiles) return *s.classFiles;
    }
    if (auto env = Env("NYX_CLASSES")) return SplitPathList(*env);
    return {};
}

void CHostSettings::SetClassRegistrationFiles(const std::vector<std::wstring>& files)
{
    CSettingsState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.classFiles = files;
}

LANGID CHostSettings::GetLanguage()
{
    {
        CSettingsState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.language) return *s.language;
    }
    // The platform reads $NYX_LANG and then the locale.
    return NyxGetUILanguage();
}

void CHostSettings::SetLanguage(LANGID language)
{
    CSettingsState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Zero clears the stored choice rather than storing 0, so GetLanguage asks the platform again.
    // The platform gets the same 0 below.
    if (language == 0) s.language.reset();
    else s.language = language;
    NyxSetUILanguage(language);
}

std::wstring CHostSettings::GetLogFile()
{
    {
        CSettingsState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.logFile) return *s.logFile;
    }
    if (auto env = Env("NYX_LOG")) return *env;
    return std::wstring();
}

void CHostSettings::SetLogFile(const std::wstring& file)
{
    CSettingsState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.logFile = file;
}

int CHostSettings::GetLogLevel()
{
    {
        CSettingsState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.logLevel) return *s.logLevel;
    }
    // Reads the narrow text directly, since strtol parses it without a conversion to wide
    // characters.
    if (const char* text = std::getenv("NYX_LOG_LEVEL")) {
        char* end = nullptr;
        // strtol reports overflow through errno and leaves it alone on success, so an older error
        // has to be cleared first.
        errno = 0;
        const long level = std::strtol(text, &end, 10);
        // The whole text must be a number in range: "2" gives 2, while "", "2x", "-1" and "1001"
        // all fall through to 3.
        if (end != text && *end == '\0' && errno == 0 && level >= 0 && level <= 1000) return static_cast<int>(level);
    }
    return 3;
}

void CHostSettings::SetLogLevel(int level)
{
    CSettingsState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.logLevel = level;
}

void CHostSettings::Reset()
{
    CSettingsState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The platform calls come before the resets because they depend on the fields still showing
    // what was set. A platform value that was not set through this class is left alone.
    if (s.publicDocuments) NyxSetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS, std::wstring());
    if (s.language) NyxSetUILanguage(0);
    s.appConfigPath.reset();
    s.systemConfigPath.reset();
    s.appName.reset();
    s.family.reset();
    s.publicDocuments.reset();
    s.pluginPaths.reset();
    s.classFiles.reset();
    s.language.reset();
    s.logFile.reset();
    s.logLevel.reset();
}
