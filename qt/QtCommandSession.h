// CQtCommandSession: what a Qt host keeps for the life of its windows: COM initialised on the
// GUI thread, the host runtime started, and the engine.
//
// Invariant: made on the GUI thread before any window that uses the engine, and destroyed
// after every one of them (declare it first in main): it destroys the engine and then shuts
// COM down on the thread, so every element and parameter must be released by then.
#pragma once

#include "platform/Export.h"

#include <QString>

#include <memory>

#include "engine/NYXUICommandEngine.h"
#include "platform/WinTypes.h"

class NYX_API CQtCommandSession {
public:
    // Initialises COM on the calling thread (apartment-threaded).
    CQtCommandSession();
    // Destroys the engine, then uninitialises COM on the thread.
    ~CQtCommandSession();
    CQtCommandSession(const CQtCommandSession&) = delete;
    CQtCommandSession& operator=(const CQtCommandSession&) = delete;

    // Starts the host runtime with the settings made so far (CHostSettings: configuration and
    // plugin folders, class registration files) and makes the engine, which runs enable-block
    // discovery. Returns NyxHostStartup's status (0, or the first refused registration file's);
    // the engine is made either way. Calling it again starts the runtime again (picking up
    // files named since) and keeps the engine.
    HRESULT Start();
    // The engine; Start() makes it on first use when it was not called.
    CNYXUICommandEngine& Engine();
    // Merges one command file (AddCommandFile): 0 or the reader's status.
    HRESULT AddCommandFile(const QString& path);

private:
    HRESULT m_comStatus;
    std::unique_ptr<CNYXUICommandEngine> m_engine;
};
