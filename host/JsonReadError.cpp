// CJsonReadError: the reader's refusal, its message composed once from place and reason.
#include "host/JsonReadError.h"

CJsonReadError::CJsonReadError(HRESULT code, const std::wstring& source, std::size_t line, std::size_t column,
                               const std::wstring& reason)
    : CNYXException(code, source + L": line " + std::to_wstring(line) + L", column " + std::to_wstring(column) +
                              L": " + reason),
      m_source(source), m_line(line), m_column(column), m_reason(reason)
{
}

// Zero marks a missing place without a separate flag, since counted lines and columns start at 1.
CJsonReadError::CJsonReadError(HRESULT code, const std::wstring& source, const std::wstring& reason)
    : CNYXException(code, source + L": cannot be read: " + reason), m_source(source), m_line(0), m_column(0),
      m_reason(reason)
{
}
