// _com_error: the exception that carries a failed HRESULT out of automation code.
//
// No error-information object is ever attached: Description() is always empty.
#pragma once

#include "platform/Export.h"

#include <string>

#include "platform/WinTypes.h"

class IErrorInfo;  // error-information objects are not offered: always null here

class NYX_API _com_error {
public:
    explicit _com_error(HRESULT hr, IErrorInfo* info = nullptr) noexcept : m_hr(hr) { (void)info; }
    _com_error(const _com_error&) = default;
    _com_error& operator=(const _com_error&) = default;
    virtual ~_com_error() = default;

    HRESULT Error() const noexcept { return m_hr; }
    // The error information's description; empty, since no error information is carried.
    std::wstring Description() const { return std::wstring(); }
    // The system's text for the code (for example "Unspecified error" for E_FAIL), or
    // "Unknown error 0x%08X" for a code without one. The text lives as long as this object.
    const wchar_t* ErrorMessage() const noexcept;

private:
    HRESULT m_hr;
    mutable std::wstring m_message;  // filled by the first ErrorMessage() of an unknown code
};

// Throws _com_error(hr).
[[noreturn]] NYX_API void _com_issue_error(HRESULT hr);
