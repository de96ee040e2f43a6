// The host's exception for JSON member errors.
#include "host/NYXException.h"

#include "platform/TextConvert.h"

// Converts the message to UTF-8 once, at construction, so that the noexcept what() only returns a
// pointer into stored text.
CNYXException::CNYXException(HRESULT code, const std::wstring& message)
    : m_code(code), m_message(message), m_what(WideToUtf8(message))
{
}

CNYXException::CNYXException(const CNYXException& other) = default;
CNYXException& CNYXException::operator=(const CNYXException& other) = default;
CNYXException::~CNYXException() = default;

void CNYXException::SetStackInfo(const std::wstring& stackInfo)
{
    m_stackInfo = stackInfo;
    // Set even for an empty text, so HasStackInfo tells empty information from none.
    m_hasStackInfo = true;
}

const char* CNYXException::what() const noexcept
{
    return m_what.c_str();
}
