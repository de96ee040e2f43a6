// The host runtime's log channel, initialised on first use.
#include "host/HostLog.h"

#include "host/LogHelper.h"

CLog& NyxHostLog()
{
    // Never destroyed: host classes may log from static destructors of other libraries.
    static CLog* const log = [] {
        CLog* channel = new CLog();
        CLogHelper().InitNYXCommonLog(channel, nullptr, L"nyxhost", 1);
        return channel;
    }();
    return *log;
}
