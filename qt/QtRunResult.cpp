// CQtRunResult: a run's answer in Qt's types, and its one-line summary.
#include "qt/QtRunResult.h"

#include "qt/QtText.h"

// Copies an engine run into Qt text and lists, then folds it into one line for display. Of leaves
// changedElements and changedParent empty for its caller.
CQtRunResult CQtRunResult::Of(const QString& command, const CNYXUICommandEngine::RunResult& run)
{
    CQtRunResult result;
    result.command = command;
    result.status = run.status;
    result.executionResult = run.executionResult;
    result.resultText = NyxToQString(run.resultText);
    for (const NyxErrorRecordInfo& info : run.errorRecords) {
        CQtErrorRecord record;
        record.code = info.code;
        record.location = NyxToQString(info.location);
        for (const std::wstring& parameter : info.parameters) record.parameters.append(NyxToQString(parameter));
        result.errorRecords.append(record);
    }
    return result;
}

QString CQtRunResult::Summary() const
{
    // The unsigned cast keeps a negative HRESULT to eight hex digits: E_INVALIDARG is written as
    // 0x80070057.
    const QString code = QStringLiteral("0x%1").arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0'));
    // Giving both texts to one arg call fills them in a single pass, so a "%2" inside the command
    // name stays literal.
    QString line = SUCCEEDED(status) ? QStringLiteral("%1 done").arg(command)
                                     : QStringLiteral("%1 failed (%2)").arg(command, code);
    if (!resultText.isEmpty()) line += QStringLiteral(": ") + resultText;
    for (const CQtErrorRecord& record : errorRecords)
        line += QStringLiteral(" | error 0x%1: %2")
                    .arg(static_cast<quint32>(record.code), 8, 16, QLatin1Char('0'))
                    .arg(record.Message());
    return line;
}
