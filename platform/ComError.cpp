// _com_error's message texts.
//
// Invariant: the texts are the ones Windows' message table gives for these codes, so log
// lines that show them read the same on both systems.
#include "platform/ComError.h"

#include <cstdio>

#include "platform/StatusCodes.h"
#include "platform/WideFormat.h"

namespace {

// The texts are string literals, so a pointer to one stays valid without a copy and outlives the
// exception object.
struct MessageEntry {
    HRESULT code;
    const wchar_t* text;
};

// The table is scanned from the top and the first equal code wins, so distinct codes may stand in
// any order. It holds the success codes S_OK and S_FALSE too.
const MessageEntry kMessages[] = {
    {S_OK, L"The operation completed successfully."},
    {S_FALSE, L"Incorrect function."},
    {E_NOTIMPL, L"Not implemented"},
    {E_NOINTERFACE, L"No such interface supported"},
    {E_POINTER, L"Invalid pointer"},
    {E_ABORT, L"Operation aborted"},
    {E_FAIL, L"Unspecified error"},
    {E_UNEXPECTED, L"Catastrophic failure"},
    {E_ACCESSDENIED, L"Access is denied."},
    {E_HANDLE, L"The handle is invalid."},
    {E_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, L"The parameter is incorrect."},
    {E_BOUNDS, L"The operation attempted to access data outside the valid range"},
    {CLASS_E_NOAGGREGATION, L"Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, L"ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, L"Class not registered"},
    {REGDB_E_INVALIDVALUE, L"Invalid value for registry"},
    {CO_E_NOTINITIALIZED, L"CoInitialize has not been called."},
    {CO_E_CLASSSTRING, L"Invalid class string"},
    {CO_E_DLLNOTFOUND, L"DLL for class not found"},
    {CO_E_ERRORINDLL, L"Error in the DLL"},
    {RPC_E_CHANGED_MODE, L"Cannot change thread mode after it is set."},
    {DISP_E_UNKNOWNINTERFACE, L"Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, L"Member not found."},
    {DISP_E_PARAMNOTFOUND, L"Parameter not found."},
    {DISP_E_TYPEMISMATCH, L"Type mismatch."},
    {DISP_E_UNKNOWNNAME, L"Unknown name."},
    {DISP_E_NONAMEDARGS, L"No named arguments."},
    {DISP_E_BADVARTYPE, L"Bad variable type."},
    {DISP_E_EXCEPTION, L"Exception occurred."},
    {DISP_E_BADPARAMCOUNT, L"Invalid number of parameters."},
};

// Null means that the code is not in the table, which makes ErrorMessage build a text from the
// number.
const wchar_t* KnownMessage(HRESULT hr) noexcept
{
    for (const MessageEntry& entry : kMessages)
        if (entry.code == hr) return entry.text;
    return nullptr;
}

// The text ErrorMessage() gives for a code without a known message.
std::wstring UnknownMessage(HRESULT hr)
{
    // The code is padded to eight upper-case hexadecimal digits: 0x1abc gives "Unknown error
    // 0x00001ABC".
    return FormatWindows(L"Unknown error 0x%08X", hr);
}

}  // namespace

const wchar_t* _com_error::ErrorMessage() const noexcept
{
    if (const wchar_t* text = KnownMessage(m_hr)) return text;
    // An empty m_message means the text has not been built yet. Copying or assigning the object
    // carries code and text together, so a stored text always fits m_hr.
    if (m_message.empty()) {
        // The method is noexcept, so an exception leaving it, such as a failed allocation, would
        // end the program. The fallback is a literal that needs no memory, and m_message stays
        // empty, so the next call tries again.
        try {
            m_message = UnknownMessage(m_hr);
        } catch (...) {
            return L"Unknown error";
        }
    }
    return m_message.c_str();
}

// Throws whatever the code is: `hr` is not tested, so a caller that wants success codes to pass
// must check first.
void _com_issue_error(HRESULT hr) { throw _com_error(hr); }
