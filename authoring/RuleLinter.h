// CRuleLinter: checks a host's configuration as the engine sees it: the host settings that
// discovery reads, the enable-block folders, every file against its schema and its member
// names against the format's (as the library matches them: ASCII letter case ignored, the
// first match winning), and the registered commands and blocks for what the library would
// silently read as nothing (dangling references, cycles, shadowed duplicates, unknown kinds,
// relations and operators, procedures that run nothing, libraries, functions and classes
// that do not resolve, ordering over numbers compared as texts) or as never true (items of
// an "and" block that contradict each other, blocks that are always false, items that are
// never reached, a command's own block without items).
//
// Invariant: lint changes nothing in the engine and calls no procedure. It loads the native
// libraries that procedures name through the host's library manager, as a run would, to
// look their functions up; the calling thread must be initialised for COM.
#pragma once

#include "platform/Export.h"

#include <string>
#include <utility>
#include <vector>

#include "authoring/LintFinding.h"
#include "config/NYXUICommands.h"
#include "engine/NYXUICommandEngine.h"

class NYX_API CRuleLinter {
public:
    // The findings for `engine`, whose enable blocks were discovered with the current host
    // settings and to which the host added `commandFiles` in this order. Sorted by file (in
    // reading order, host settings first), then by line and column.
    static std::vector<CLintFinding> Lint(const CNYXUICommandEngine& engine, const std::vector<std::wstring>& commandFiles);

    // "error", "warning" or "info".
    static const char* SeverityText(ELintSeverity severity) noexcept;

    // The enable blocks of the application folder that override a block of the same name in
    // the system folder (the documented way to override), as the registry recorded them: the
    // name and the system file whose declaration is not used, in the registry's order.
    static std::vector<std::pair<std::wstring, std::wstring>> SystemOverrides(const CNYXUICommands& registry);
};
