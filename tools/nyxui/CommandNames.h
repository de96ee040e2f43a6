// Registered command names for nyxui's subcommands: whether a name is registered, and the
// warning that a subcommand about one command writes when it is not.
//
// Invariant: a name is registered exactly when the registry's own lookup (exact, by the
// name's UTF-8 bytes) finds it; the warning goes to standard error only, so that what the
// subcommand prints and its exit code stay the library's answer for an unknown name.
#pragma once

#include <ostream>
#include <string>

#include "engine/NYXUICommandEngine.h"

// Whether `engine`'s registry holds the command `name` (UTF-8).
bool IsRegisteredCommand(const CNYXUICommandEngine& engine, const std::string& name);

// Writes one warning line to `err` when `name` is not a registered command of `engine`.
void WarnIfUnregistered(const CNYXUICommandEngine& engine, const std::string& name, std::ostream& err);
