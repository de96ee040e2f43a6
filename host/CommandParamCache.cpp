// CCommandParamCache: the thread's stack of procedure bodies that are running, one entry per
// live guard; each guard remembers the body that was current before it.
#include "host/CommandParamCache.h"

namespace {
thread_local CProcedureBody* t_currentBody = nullptr;
}

CCommandParamCache::CCommandParamCache(CProcedureBody* body) : m_pPrevious(t_currentBody) { t_currentBody = body; }

CCommandParamCache::~CCommandParamCache() { t_currentBody = m_pPrevious; }

CProcedureBody* CCommandParamCache::GetCurrentBody() { return t_currentBody; }
