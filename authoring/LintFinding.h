// CLintFinding: one thing that lint found wrong in a configuration: how bad it is, a stable
// code, where it is (file, JSON pointer, line and column) and what it means for the host;
// and kLintCodes, the table of those codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class ELintSeverity {
    Error,    // the configuration does not do what it says (a rule fails open, a procedure runs nothing)
    Warning,  // it does what it says, but probably not what its author meant
    Info,     // a documented use worth knowing about; never fails a lint, not even with --werror
};

// What a finding is about, one kind per stable code. The enumerators are in the order of
// kLintCodes (a static_assert below checks it): a new kind gets its row there, at the same
// place, and one in the code table of docs/authoring.md (a test compares them).
enum class ELintCode {
    AppConfigSeparator,
    FolderMissing,
    FileMissing,
    FileUnreadable,
    Schema,
    UnknownSection,
    ForeignSection,
    UnknownMember,
    DuplicateMember,
    InertMember,
    DanglingReference,
    EnableCycle,
    ShadowedDuplicate,
    SystemOverride,
    UnknownCondition,
    UnknownRelation,
    UnknownOperator,
    NumericComparison,
    StrayBlank,
    Contradiction,
    NeverTrue,
    UnreachableItem,
    EmptyEnableItems,
    InertBodyType,
    LibraryNotFound,
    FunctionNotExported,
    ProcedureNameTooLong,
    HostUnavailable,
    ClassUnresolved,
};

// One row of the lint-code table.
struct CLintCodeEntry {
    ELintCode kind;
    std::string_view code;   // the stable text of CLintFinding::code
    ELintSeverity severity;  // of its findings (a missing system folder is only a warning)
    std::string_view summary;
};

// The lint codes: the only place their texts are written.
inline constexpr CLintCodeEntry kLintCodes[] = {
    {ELintCode::AppConfigSeparator, "app-config-separator", ELintSeverity::Error,
     "an ordinary application's configuration path does not end with \"/\""},
    {ELintCode::FolderMissing, "folder-missing", ELintSeverity::Error, "an enable-block folder cannot be listed"},
    {ELintCode::FileMissing, "file-missing", ELintSeverity::Error, "a command file does not exist"},
    {ELintCode::FileUnreadable, "file-unreadable", ELintSeverity::Error, "the reader refuses a file"},
    {ELintCode::Schema, "schema", ELintSeverity::Error, "a file breaks its schema"},
    {ELintCode::UnknownSection, "unknown-section", ELintSeverity::Error,
     "a top-level member that the library does not read: what it holds is never registered"},
    {ELintCode::ForeignSection, "foreign-section", ELintSeverity::Error,
     "a section of the other kind of file (\"Commands\" in an enable-block file), which is ignored"},
    {ELintCode::UnknownMember, "unknown-member", ELintSeverity::Warning,
     "a member that the library does not read in that kind of object"},
    {ELintCode::DuplicateMember, "duplicate-member", ELintSeverity::Warning,
     "a member written twice in one object, in any letter case: the first wins"},
    {ELintCode::InertMember, "inert-member", ELintSeverity::Warning,
     "a member that has no effect where it stands"},
    {ELintCode::DanglingReference, "dangling-reference", ELintSeverity::Error,
     "a command or an \"enable\" item names a block that no file declares"},
    {ELintCode::EnableCycle, "enable-cycle", ELintSeverity::Error, "enable blocks nest in a cycle"},
    {ELintCode::ShadowedDuplicate, "shadowed-duplicate", ELintSeverity::Warning,
     "a command or block is declared again, and that declaration is ignored"},
    {ELintCode::SystemOverride, "system-override", ELintSeverity::Info,
     "an application block overrides the system block of the same name, as the format provides"},
    {ELintCode::UnknownCondition, "unknown-condition", ELintSeverity::Error,
     "a \"ConditionType\" that names no kind is read as none"},
    {ELintCode::UnknownRelation, "unknown-relation", ELintSeverity::Error,
     "a \"Relation\" that names no relation is read as none"},
    {ELintCode::UnknownOperator, "unknown-operator", ELintSeverity::Error,
     "an attribute item's operator names no operator"},
    {ELintCode::NumericComparison, "numeric-comparison", ELintSeverity::Warning,
     "an ordering operator against an unpadded number, compared as a text"},
    {ELintCode::StrayBlank, "stray-blank", ELintSeverity::Warning,
     "a class, property or value with a leading or trailing blank, compared as written"},
    {ELintCode::Contradiction, "contradiction", ELintSeverity::Error,
     "items of one \"and\" block ask one property for values that no text has at once"},
    {ELintCode::NeverTrue, "never-true", ELintSeverity::Error,
     "a block that is false for every element with related data"},
    {ELintCode::UnreachableItem, "unreachable-item", ELintSeverity::Warning,
     "items after an item that always decides the block, never evaluated"},
    {ELintCode::EmptyEnableItems, "empty-enable-items", ELintSeverity::Error,
     "a command's own block has no items: checking the command leaves the answer unset"},
    {ELintCode::InertBodyType, "inert-body-type", ELintSeverity::Error,
     "a procedure whose \"BodyType\" names no type runs nothing and reports success"},
    {ELintCode::LibraryNotFound, "library-not-found", ELintSeverity::Error,
     "the library manager cannot load a native procedure's library"},
    {ELintCode::FunctionNotExported, "function-not-exported", ELintSeverity::Error,
     "the library does not export the procedure's function"},
    {ELintCode::ProcedureNameTooLong, "procedure-name-too-long", ELintSeverity::Error,
     "the function name is longer than a run looks up"},
    {ELintCode::HostUnavailable, "host-unavailable", ELintSeverity::Warning,
     "native procedures could not be checked: no library manager"},
    {ELintCode::ClassUnresolved, "class-unresolved", ELintSeverity::Error,
     "an automation class name resolves to no registered class"},
};

static_assert(
    [] {
        std::size_t index = 0;
        for (const CLintCodeEntry& entry : kLintCodes)
            if (static_cast<std::size_t>(entry.kind) != index++) return false;
        return true;
    }(),
    "kLintCodes lists ELintCode in its order");

// The row of `kind`.
constexpr const CLintCodeEntry& LintCodeEntry(ELintCode kind) noexcept
{
    return kLintCodes[static_cast<std::size_t>(kind)];
}

struct CLintFinding {
    ELintSeverity severity = ELintSeverity::Error;
    std::string code;      // stable, e.g. "dangling-reference": a code of kLintCodes
    std::wstring file;     // the file it is about; empty for a host setting
    std::string pointer;   // JSON pointer inside the file ("" for the whole file or none)
    std::size_t line = 0;  // 1-based; 0 when unknown
    std::size_t column = 0;
    std::wstring message;
};
