// nyxui watch: reloads the session's command files and enable-block folders as they change and
// prints one line per dispatch (one JSON object per line with --json).
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "tools/nyxui/HostSession.h"

// Starts the engine's watch with a settle time of `settleMilliseconds`, prints generation 0
// once every watch is armed, then one line per dispatch that saw a file change: the files
// with their change and status, the commands and blocks redefined, the commands to re-check,
// the load warnings of the configuration now, and every command's state for the selection
// (none without a file). Ends on SIGINT or SIGTERM with 0; CToolError (exit code 2) when the
// selection cannot be used or the watch cannot start.
int RunWatchSubcommand(const CGlobalOptions& options, const std::optional<std::string>& selectionFile,
                       int settleMilliseconds, std::ostream& out, std::ostream& err);
