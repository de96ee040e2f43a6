// CHostSession: nyxui playing the desktop host.
#include "tools/nyxui/HostSession.h"

#include "host/HostRuntime.h"
#include "host/HostSettings.h"
#include "host/LogHelper.h"
#include "platform/ComRuntime.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tools/nyxui/InputFiles.h"
#include "tools/nyxui/JsonLine.h"
#include "tools/nyxui/ToolError.h"

namespace {

// Each text as wide text.
std::vector<std::wstring> WideTexts(const std::vector<std::string>& texts)
{
    std::vector<std::wstring> wide;
    wide.reserve(texts.size());
    for (const std::string& text : texts) wide.push_back(Utf8ToWide(text));
    return wide;
}

}  // namespace

CHostSession::CHostSession(const CGlobalOptions& options)
{
    if (options.appConfig) CHostSettings::SetApplicationConfigPath(Utf8ToWide(*options.appConfig));
    if (options.systemConfig) CHostSettings::SetSystemConfigPath(Utf8ToWide(*options.systemConfig));
    if (options.appName) CHostSettings::SetApplicationName(Utf8ToWide(*options.appName));
    if (options.family) CHostSettings::SetFamilyApplication(true);
    if (!options.pluginDirs.empty()) CHostSettings::SetPluginPaths(WideTexts(options.pluginDirs));
    if (options.language) CHostSettings::SetLanguage(static_cast<LANGID>(*options.language));
    if (options.logFile) CHostSettings::SetLogFile(Utf8ToWide(*options.logFile));

    // The runtime started when libnyxhost was loaded, with the environment's class files;
    // the files named on the command line are loaded here, each reporting its own failure.
    NyxHostStartup();
    if (!options.classFiles.empty()) {
        CHostSettings::SetClassRegistrationFiles(WideTexts(options.classFiles));
        for (const std::string& file : options.classFiles) {
            CInputFiles::RequireReadable(file, "class registration file");
            HRESULT hr = NyxLoadClassRegistrationFile(Utf8ToWide(file));
            if (FAILED(hr))
                throw CToolError("cannot load the class registration file '" + file + "' (" +
                                 NyxStatusText(hr) + ")");
        }
    }

    // The library's log was set up from the environment when the library was loaded; it is set
    // up again so that its lines follow --log.
    if (options.logFile) {
        if (*options.logFile != "-") CInputFiles::RequireWritable(*options.logFile, "log file");
        HRESULT hr = CLogHelper::ReinitNYXCommonLogs();
        if (FAILED(hr))
            throw CToolError("cannot open the log file '" + *options.logFile + "' (" + NyxStatusText(hr) + ")");
    }

    m_comApartment.emplace();
    m_pEngine = std::make_unique<CNYXUICommandEngine>();
    for (const std::string& file : options.commandFiles) {
        HRESULT hr = m_pEngine->AddCommandFile(CString(Utf8ToWide(file)));
        if (FAILED(hr)) m_vecMergeFailures.push_back({file, hr});
    }
}

CHostSession::CComApartment::CComApartment()
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) throw CToolError("cannot initialise COM (" + NyxStatusText(hr) + ")");
}

CHostSession::CComApartment::~CComApartment() { CoUninitialize(); }
