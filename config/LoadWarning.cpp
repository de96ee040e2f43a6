// CLoadWarning: the stable code names and the texts the log and tools show for a warning.
#include "config/LoadWarning.h"

#include "module/ResourceSwitch.h"
#include "platform/CString.h"
#include "resources/StringTable.h"

// Turns the data of one load warning into two outputs: a fixed ASCII code for tools and a wide
// text for people. The code name depends on the enumerator alone, while Text also picks which
// fields to use by code: file, place and reason for refused input, name for duplicates, file and
// name for skipped entries. The two switches are separate, so a new enumerator needs a case in
// both.
const char* LoadWarningCodeName(LoadWarningCode code) noexcept
{
    switch (code) {
    case LoadWarningCode::FileUnreadable: return "file-unreadable";
    case LoadWarningCode::JsonSyntax: return "json-syntax";
    case LoadWarningCode::JsonEncoding: return "json-encoding";
    case LoadWarningCode::JsonTooDeep: return "json-too-deep";
    case LoadWarningCode::FileRefused: return "file-refused";
    case LoadWarningCode::DocumentNotObject: return "document-not-object";
    case LoadWarningCode::DuplicateCommand: return "duplicate-command";
    case LoadWarningCode::DuplicateEnableBlock: return "duplicate-enable-block";
    case LoadWarningCode::CommandNotObject: return "command-not-object";
    case LoadWarningCode::EnableBlockNotObject: return "enable-block-not-object";
    }
    return "unknown";
}

namespace {

std::wstring DuplicateText(UINT textId, const std::wstring& name)
{
    // Only the name is passed, so a string-table text used here can take one wide-string argument
    // and no more.
    CString text;
    CResourceSwitch resources;
    text.Format(textId, name.c_str());
    return text.str();
}

std::wstring EntryNotObjectText(const std::wstring& file, const std::wstring& name, const wchar_t* section)
{
    CString text;
    text.Format(L"File <%s>: member <%s> of \"%s\" is not an object and was skipped.", file.c_str(), name.c_str(),
                section);
    return text.str();
}

}  // namespace

std::wstring CLoadWarning::Text() const
{
    switch (code) {
    case LoadWarningCode::FileUnreadable:
    case LoadWarningCode::JsonSyntax:
    case LoadWarningCode::JsonEncoding:
    case LoadWarningCode::JsonTooDeep:
        // The reader's message: a refused text has a place, an unreadable input has none.
        if (line == 0) return file + L": cannot be read: " + reason;
        return file + L": line " + std::to_wstring(line) + L", column " + std::to_wstring(column) + L": " + reason;
    case LoadWarningCode::FileRefused: return reason;
    case LoadWarningCode::DocumentNotObject: {
        CString text;
        text.Format(L"File <%s>: the document is not a JSON object; nothing was registered.", file.c_str());
        return text.str();
    }
    case LoadWarningCode::DuplicateCommand: return DuplicateText(IDS_COMMAND_EXISTED, name);
    case LoadWarningCode::DuplicateEnableBlock: return DuplicateText(IDS_ENABLE_BLOCK_EXISTED, name);
    case LoadWarningCode::CommandNotObject: return EntryNotObjectText(file, name, L"Commands");
    case LoadWarningCode::EnableBlockNotObject: return EntryNotObjectText(file, name, L"Enable");
    }
    // Each case above returns, so only a value outside the enumerators gets here.
    return reason;
}
