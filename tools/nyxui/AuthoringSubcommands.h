// The authoring subcommands of nyxui: lint, explain, test, inputs, affected and graph, one function
// each (in a file of its own), over one host session made from the global options.
//
// Invariant: like the other subcommands, each reads its own input files before the session
// starts (an unusable one throws CToolError, exit code 2), writes results to `out` (one line
// of JSON with --json) and notes to `err`, and returns its exit code.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/nyxui/HostSession.h"

// lint: the findings of CRuleLinter. 0 when there is no error (and, with `werror`, no
// warning); 1 otherwise.
int RunLintSubcommand(const CGlobalOptions& options, bool werror, std::ostream& out, std::ostream& err);

// inputs NAME: the classes and properties that command `name`'s enablement reads (a warning
// on `err` when no such command is registered). Always 0.
int RunInputsSubcommand(const CGlobalOptions& options, const std::string& name, std::ostream& out, std::ostream& err);

// affected CHANGE...: the commands whose answer may change through `changes` (CRecheckIndex),
// one per line (a JSON array with --json). Each change is "element", "parent" (data
// appearing, disappearing or replaced), or a class with an optional property, in an
// element's or the parent's data. 0; CToolError for a change that names nothing.
struct CAffectedChanges {
    std::vector<std::string> elementProperties;  // CLASS or CLASS.PROPERTY, in an element's data
    std::vector<std::string> parentProperties;   // the same in the parent's data
    bool elements = false;                       // elements added or removed, or their data replaced
    bool parentData = false;                     // the parent's data appeared, disappeared or was replaced
};
int RunAffectedSubcommand(const CGlobalOptions& options, const CAffectedChanges& changes, std::ostream& out);

// graph: the commands and enable blocks as DOT (or JSON with --json) on `out`; with
// `svgFile`, Graphviz's dot renders it into that file instead (CToolError when dot cannot be
// run or fails). 0 on success.
int RunGraphSubcommand(const CGlobalOptions& options, const std::optional<std::string>& svgFile, std::ostream& out);

// test CASES: runs the rule tests of a cases file (docs/authoring.md) on the session's
// engine; prints each mismatch (with the explanation of the decision) and a summary. 0 when
// every check passed, 1 on any mismatch; CToolError for a cases file that cannot be used.
int RunTestSubcommand(const CGlobalOptions& options, const std::string& casesFile, std::ostream& out);

// explain NAME: why command `name` is enabled or not for the selection (none without a
// file), as a tree of elements, blocks and items. Always 0 (like enabled); an exception of
// the check is shown in the explanation.
int RunExplainSubcommand(const CGlobalOptions& options, const std::string& name,
                         const std::optional<std::string>& selectionFile, std::ostream& out);
