// CSubcommands: the five subcommands of nyxui (enabled, run, exec, batch, list), each of
// which reads its own input files, starts a host session and makes one call.
//
// Invariant: input files are read before the session starts, so that a file nyxui cannot
// use ends the run (CToolError, exit code 2) before the engine exists. Results go to `out`
// (one line of JSON with --json), notes and errors to `err`. Each method returns the exit
// code: 0 the call returned (a success status for run, exec and batch), 1 run, exec or batch
// returned a failure status, 3 an exception escaped from the library.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "tools/nyxui/HostSession.h"

class CNYXException;
class CJsonLine;

class CSubcommands {
public:
    // `options` must outlive the object.
    CSubcommands(const CGlobalOptions& options, std::ostream& out, std::ostream& err);

    // CheckEnable for `name` on the selection (none without a file), result preset to -1.
    int Enabled(const std::string& name, const std::optional<std::string>& selectionFile);
    // The refresh of every registered command on the selection, one line each in name order;
    // with `why`, each with its one-line reason.
    int EnabledAll(const std::optional<std::string>& selectionFile, bool why);
    // RunCommand for `name` with the selection's elements as the parameter's selected
    // elements; the first of them is the UI element argument.
    int Run(const std::string& name, const std::optional<std::string>& selectionFile);
    // The JSON Execute of one procedure body; the input is {} without a file.
    int Exec(const std::string& bodyFile, const std::optional<std::string>& inputFile);
    // BatchExecute of one procedure body over the data sets of a JSON array file.
    int Batch(const std::string& bodyFile, const std::string& dataFile);
    // The registered commands and enable blocks, with the load warnings.
    int List();

private:
    // Writes a note to `err` for every command file the engine did not merge.
    void ReportMergeFailures(CHostSession& session);
    // Reports an exception that escaped from `call` for the command `name`; returns 3.
    int ReportException(const char* call, const std::wstring& name, HRESULT code, const std::wstring& message,
                        const std::wstring* stack);
    int ReportHostFailure(const char* what, HRESULT status);

    const CGlobalOptions& m_options;
    std::ostream& m_out;
    std::ostream& m_err;
};
