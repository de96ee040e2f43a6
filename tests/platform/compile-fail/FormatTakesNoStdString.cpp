// Must not compile: a std::wstring passed where a format needs its c_str(). The test that
// builds this file expects the typed front's message, not a crash at run time.
#include <string>

#include "host/Log.h"

void LogName(CLog& log, const std::wstring& name)
{
    log.Print(1, L"name <%s>\n", name);
}
