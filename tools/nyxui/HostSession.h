// CHostSession: nyxui playing the desktop host: applies the global options to the host
// settings, starts the host runtime, initialises COM and the module log, creates the one
// engine and merges the command files into it.
//
// Invariant: every setting is applied before the engine exists, because the engine's
// constructor discovers the enable blocks from them. The engine and every COM object made
// during the session go before COM is uninitialised, in the destructor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/NYXUICommandEngine.h"

// The global options of nyxui; an option that was not given keeps the environment default
// of the host runtime.
struct CGlobalOptions {
    std::vector<std::string> commandFiles;   // --commands, merged in this order
    std::optional<std::string> appConfig;    // --app-config
    std::optional<std::string> systemConfig; // --system-config
    std::optional<std::string> appName;      // --app-name
    bool family = false;                     // --family
    std::vector<std::string> pluginDirs;     // --plugins
    std::vector<std::string> classFiles;     // --classes
    std::optional<int> language;             // --lang
    std::optional<std::string> logFile;      // --log ("-" for standard error)
    bool json = false;                       // --json
};

// A command file that the engine did not merge, and the status it returned.
struct CMergeFailure {
    std::string path;
    HRESULT status;
};

class CHostSession {
public:
    // Applies `options` and creates the engine. Throws CToolError when a class registration
    // file cannot be loaded or the log file cannot be opened (nyxui's own inputs); a command
    // file that the engine does not merge is recorded, not thrown (see GetMergeFailures).
    explicit CHostSession(const CGlobalOptions& options);
    ~CHostSession() = default;
    CHostSession(const CHostSession&) = delete;
    CHostSession& operator=(const CHostSession&) = delete;

    CNYXUICommandEngine& GetEngine() noexcept { return *m_pEngine; }
    // The command files whose AddCommandFile failed, in the order given.
    const std::vector<CMergeFailure>& GetMergeFailures() const noexcept { return m_vecMergeFailures; }

private:
    // COM initialisation of the calling thread, undone when the session ends.
    class CComApartment {
    public:
        CComApartment();  // throws CToolError when COM cannot be initialised
        ~CComApartment();
        CComApartment(const CComApartment&) = delete;
        CComApartment& operator=(const CComApartment&) = delete;
    };

    // Declared before the engine, so that the engine goes first.
    std::optional<CComApartment> m_comApartment;
    std::unique_ptr<CNYXUICommandEngine> m_pEngine;
    std::vector<CMergeFailure> m_vecMergeFailures;
};
