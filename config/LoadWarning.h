// CLoadWarning: one thing the registry noticed while merging or loading a configuration file,
// kept as data (what, which file, where, why) and turned into text only where it is shown.
//
// Invariant: `line` and `column` are 1-based when the reader knew the place, both 0 otherwise;
// `name` is set for the warnings about one entry (duplicates, entries that are no objects)
// and empty for those about a whole file; `reason` is set only for files that were refused.
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <string>

#include "platform/StatusCodes.h"

enum class LoadWarningCode {
    FileUnreadable,        // the file could not be opened or read; nothing was registered
    JsonSyntax,            // the file is not well-formed JSON; nothing was registered
    JsonEncoding,          // the file is not valid UTF-8; nothing was registered
    JsonTooDeep,           // the file is nested too deep; nothing was registered
    FileRefused,           // any other refusal of the file; `reason` is the whole message
    DocumentNotObject,     // the document is not a JSON object; nothing was registered
    DuplicateCommand,      // a command name already registered was skipped
    DuplicateEnableBlock,  // an enable-block name already registered was skipped
    CommandNotObject,      // a member of "Commands" that is no object was skipped
    EnableBlockNotObject,  // a member of "Enable" that is no object was skipped
};

// A stable lower-case name for each code ("json-syntax", "duplicate-command", ...), for tools
// that filter or print warnings by kind.
NYX_API const char* LoadWarningCodeName(LoadWarningCode code) noexcept;

struct NYX_API CLoadWarning {
    LoadWarningCode code = LoadWarningCode::FileRefused;
    // The status the merge or load returned for a refused file; S_OK for the other warnings.
    HRESULT status = S_OK;
    std::wstring file;
    std::size_t line = 0;
    std::size_t column = 0;
    std::wstring reason;
    std::wstring name;

    // The text shown to people: for a refused file the reader's message, for duplicates the
    // string-table text in the UI language, otherwise a sentence naming the file and entry.
    std::wstring Text() const;
};
