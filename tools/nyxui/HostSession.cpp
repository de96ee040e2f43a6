// CHostSession: nyxui playing the desktop host.
#include "tools/nyxui/HostSession.h"

#include "host/HostRuntime.h"
#include "host/HostSettings.h"
#include "host/LogHelper.h"
#include "host/StringHelper.h"
#include "platform/ComRuntime.h"
#include "tools/nyxui/InputFiles.h"
#include "tools/nyxui/JsonLine.h"
#include "tools/nyxui/ToolError.h"

namespace {

std::wstring Wide(const std::string& text) { return CStringHelper::UTF8ToUnicode(text); }

std::vector<std::wstring> Wide(const std::vector<std::string>& texts)
{
    std::vector<std::wstring> wide;
    wide.reserve(texts.size());
    for (const std::string& text : texts) wide.push_back(Wide(text));
    return wide;
}

}  // namespace

CHostSession::CHostSession(const CGlobalOptions& options)
{
    if (options.appConfig) CHostSettings::SetApplicationConfigPath(Wide(*options.appConfig));
    if (options.systemConfig) CHostSettings::SetSystemConfigPath(Wide(*options.systemConfig));
    if (options.appName) CHostSettings::SetApplicationName(Wide(*options.appName));
    if (options.family) CHostSettings::SetFamilyApplication(true);
    if (!options.pluginDirs.empty()) CHostSettings::SetPluginPaths(Wide(options.pluginDirs));
    if (options.language) CHostSettings::SetLanguage(static_cast<LANGID>(*options.language));
    if (options.logFile) CHostSettings::SetLogFile(Wide(*options.logFile));

    // The runtime started when libnyxhost was loaded, with the environment's class files;
    // the files named on the command line are loaded here, each reporting its own failure.
    NyxHostStartup();
    if (!options.classFiles.empty()) {
        CHostSettings::SetClassRegistrationFiles(Wide(options.classFiles));
        for (const std::string& file : options.classFiles) {
            CInputFiles::RequireReadable(file, "class registration file");
            HRESULT hr = NyxLoadClassRegistrationFile(Wide(file));
            if (FAILED(hr))
                throw CToolError("cannot load the class registration file '" + file + "' (" +
                                 CJsonLine::StatusText(hr) + ")");
        }
    }

    // The library's log was set up from the environment when the library was loaded; it is set
    // up again so that its lines follow --log.
    if (options.logFile) {
        if (*options.logFile != "-") CInputFiles::RequireWritable(*options.logFile, "log file");
        HRESULT hr = CLogHelper::ReinitNYXCommonLogs();
        if (FAILED(hr))
            throw CToolError("cannot open the log file '" + *options.logFile + "' (" + CJsonLine::StatusText(hr) + ")");
    }

    m_comApartment.emplace();
    m_pEngine = std::make_unique<CNYXUICommandEngine>();
    for (const std::string& file : options.commandFiles) {
        HRESULT hr = m_pEngine->AddCommandFile(CString(Wide(file)));
        if (FAILED(hr)) m_vecMergeFailures.push_back({file, hr});
    }
}

CHostSession::CComApartment::CComApartment()
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) throw CToolError("cannot initialise COM (" + CJsonLine::StatusText(hr) + ")");
}

CHostSession::CComApartment::~CComApartment() { CoUninitialize(); }
