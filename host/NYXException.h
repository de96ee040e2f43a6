// CNYXException: the host's exception for JSON member errors and unreadable JSON documents.
#pragma once

#include "platform/Export.h"

#include <exception>
#include <string>

#include "platform/WinTypes.h"

class NYX_API CNYXException : public std::exception {
public:
    CNYXException(HRESULT code, const std::wstring& message);
    CNYXException(const CNYXException& other);  // copies code, message and stack information
    CNYXException& operator=(const CNYXException& other);
    ~CNYXException() override;

    HRESULT GetCode() const noexcept { return m_code; }
    const std::wstring& GetMessage() const noexcept { return m_message; }
    // Stores stack information: a stack trace or the path of a dump file.
    void SetStackInfo(const std::wstring& stackInfo);
    const std::wstring& GetStackInfo() const noexcept { return m_stackInfo; }
    // True once SetStackInfo has been called on this exception or the one it was copied from.
    bool HasStackInfo() const noexcept { return m_hasStackInfo; }
    // The message in UTF-8.
    const char* what() const noexcept override;

private:
    HRESULT m_code;
    std::wstring m_message;
    std::wstring m_stackInfo;
    bool m_hasStackInfo = false;
    std::string m_what;
};
