// CLintFinding: one thing that lint found wrong in a configuration: how bad it is, a stable
// code, where it is (file, JSON pointer, line and column) and what it means for the host.
#pragma once

#include <cstddef>
#include <string>

enum class ELintSeverity {
    Error,    // the configuration does not do what it says (a rule fails open, a procedure runs nothing)
    Warning,  // it does what it says, but probably not what its author meant
};

struct CLintFinding {
    ELintSeverity severity = ELintSeverity::Error;
    std::string code;      // stable, e.g. "dangling-reference"; docs/authoring.md lists them
    std::wstring file;     // the file it is about; empty for a host setting
    std::string pointer;   // JSON pointer inside the file ("" for the whole file or none)
    std::size_t line = 0;  // 1-based; 0 when unknown
    std::size_t column = 0;
    std::wstring message;
};
