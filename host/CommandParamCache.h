// CCommandParamCache: a guard that lives while one procedure body of a command runs, and
// makes that body known to the procedure (GetCurrentBody) on the running thread.
#pragma once

#include "platform/Export.h"

#include "host/ProcedureBody.h"

class NYX_API CCommandParamCache {
public:
    explicit CCommandParamCache(CProcedureBody* body);
    ~CCommandParamCache();  // restores the body that was current before
    CCommandParamCache(const CCommandParamCache&) = delete;
    CCommandParamCache& operator=(const CCommandParamCache&) = delete;

    // The body of the innermost live guard on this thread, or null.
    static CProcedureBody* GetCurrentBody();

private:
    CProcedureBody* m_pPrevious;
};
