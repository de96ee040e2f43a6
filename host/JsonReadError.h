// CJsonReadError: the CNYXException that the JSON reader raises for a refused document,
// with the place and the reason kept apart from the message that joins them.
//
// Invariant: GetMessage() is the source, then ": line L, column C: " and the reason for a
// refused text (line and column 1-based), or ": cannot be read: " and the reason when the
// input could not be read at all (line and column 0).
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <string>

#include "host/NYXException.h"

class NYX_API CJsonReadError : public CNYXException {
public:
    // A refused text: `line` and `column` are 1-based.
    CJsonReadError(HRESULT code, const std::wstring& source, std::size_t line, std::size_t column,
                   const std::wstring& reason);
    // An input that could not be read (no line or column).
    CJsonReadError(HRESULT code, const std::wstring& source, const std::wstring& reason);

    // The file path, or the name the caller gave a text.
    const std::wstring& GetSource() const noexcept { return m_source; }
    // 1-based; 0 when the input could not be read.
    std::size_t GetLine() const noexcept { return m_line; }
    std::size_t GetColumn() const noexcept { return m_column; }
    const std::wstring& GetReason() const noexcept { return m_reason; }

private:
    std::wstring m_source;
    std::size_t m_line;
    std::size_t m_column;
    std::wstring m_reason;
};
