// Text between Qt and the library: QString to and from the library's wide text (UTF-32 here)
// and UTF-8, each converted once at the call.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

// The library's wide text as a QString.
inline QString NyxToQString(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A QString as the library's wide text.
inline std::wstring NyxToWide(const QString& text)
{
    return text.toStdWString();
}

// UTF-8 bytes as a QString.
inline QString NyxUtf8ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
