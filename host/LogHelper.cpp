// CLogHelper: initialises log channels from the host's log settings and keeps the list of
// channels it set up, each removed again by the channel's destructor.
#include "host/LogHelper.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "host/HostSettings.h"
#include "platform/ErrnoStatus.h"

namespace {

// Channels live in every module of the process, and a module's static channel may be destroyed
// after this library's statics would be; the list is therefore never destroyed.
struct CChannelList {
    std::mutex mutex;
    std::vector<CLog*> channels;
};

CChannelList& Channels()
{
    static CChannelList* list = new CChannelList();
    return *list;
}

HRESULT SetUp(CLog* log)
{
    log->Initialize(CHostSettings::GetLogFile(), CHostSettings::GetLogLevel());
    const int error = log->GetDestinationError();
    return error == 0 ? S_OK : NyxStatusFromErrno(error);
}

}  // namespace

HRESULT CLogHelper::InitNYXCommonLog(CLog* log, HINSTANCE module, const wchar_t* name, int flags)
{
    (void)module;
    (void)name;
    (void)flags;
    if (!log) return E_POINTER;
    CChannelList& list = Channels();
    std::lock_guard<std::mutex> lock(list.mutex);
    if (std::find(list.channels.begin(), list.channels.end(), log) == list.channels.end())
        list.channels.push_back(log);
    return SetUp(log);
}

HRESULT CLogHelper::ReinitNYXCommonLogs()
{
    CChannelList& list = Channels();
    std::lock_guard<std::mutex> lock(list.mutex);
    HRESULT first = S_OK;
    for (CLog* log : list.channels) {
        const HRESULT hr = SetUp(log);
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

void CLogHelper::ForgetChannel(CLog* log) noexcept
{
    CChannelList& list = Channels();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.channels.erase(std::remove(list.channels.begin(), list.channels.end(), log), list.channels.end());
}
