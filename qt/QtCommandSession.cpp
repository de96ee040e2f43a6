// CQtCommandSession: COM, the host runtime and the engine of a Qt host, in their order.
#include "qt/QtCommandSession.h"

#include "host/HostRuntime.h"
#include "platform/ComRuntime.h"
#include "qt/QtText.h"

// Ties the engine's life to COM on one thread: the engine is made once, by Start or the first
// Engine call, and released before COM closes.
CQtCommandSession::CQtCommandSession() : m_comStatus(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

CQtCommandSession::~CQtCommandSession()
{
    m_engine.reset();
    // S_FALSE, from a thread already initialised, is a success too and needs this balancing call;
    // a failed initialisation must not be balanced.
    if (SUCCEEDED(m_comStatus)) CoUninitialize();
}

HRESULT CQtCommandSession::Start()
{
    const HRESULT started = NyxHostStartup();
    if (!m_engine) m_engine = std::make_unique<CNYXUICommandEngine>();
    return started;
}

CNYXUICommandEngine& CQtCommandSession::Engine()
{
    if (!m_engine) static_cast<void>(Start());
    return *m_engine;
}

HRESULT CQtCommandSession::AddCommandFile(const QString& path)
{
    return Engine().AddCommandFile(CString(NyxToWide(path)));
}
