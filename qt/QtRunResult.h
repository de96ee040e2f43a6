// CQtRunResult: what one run of a command for a Qt host's selection gave, in Qt's types: the
// status, the execution result, the result text, the error records the run filed, and the
// related data the run changed.
#pragma once

#include "platform/Export.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

#include "engine/NYXUICommandEngine.h"
#include "platform/WinTypes.h"

// One error record that a procedure (or the library) filed during the run.
struct NYX_API CQtErrorRecord {
    HRESULT code = 0;
    QString location;        // "File.cpp:line" of the place that filed it
    QStringList parameters;  // parameters[0]: the message, for a procedure's record
    // The message: the first parameter text, or empty.
    QString Message() const { return parameters.isEmpty() ? QString() : parameters.front(); }
};

// The related data of one selected element after a run that changed it.
struct NYX_API CQtChangedData {
    qsizetype element = 0;  // its position in the selection
    QJsonObject data;       // its data as the run left it
};

class NYX_API CQtRunResult {
public:
    // The engine's answer, converted; the changed data are filled by whoever compared it.
    static CQtRunResult Of(const QString& command, const CNYXUICommandEngine::RunResult& run);

    QString command;
    HRESULT status = S_OK;  // CNYXUICommandEngine::Run's status (docs/embedding.md)
    LONG executionResult = 0;
    QString resultText;
    QList<CQtErrorRecord> errorRecords;  // oldest first
    QList<CQtChangedData> changedElements;  // the elements whose data the run changed, in order
    std::optional<QJsonObject> changedParent;  // the parent's data, when the run changed it

    bool Succeeded() const { return SUCCEEDED(status); }
    // One line for a status bar: "Shape.Group failed (0x80070057): GroupShapes: select at
    // least two shapes", with the first error record's message when there is one.
    QString Summary() const;
};

Q_DECLARE_METATYPE(CQtRunResult)
