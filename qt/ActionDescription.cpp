// CActionDescription: the Qt adapter's custom-data convention, read from one command entry.
#include "qt/ActionDescription.h"

#include "qt/QtText.h"

namespace {

using Words = CActionDescription::Words;

// "MoveRight" -> "Move Right": a space before each capital that follows a lower-case letter.
QString WordsOf(const QString& name)
{
    QString text;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Both neighbours are tested, so a run of capitals stays together: "ExportPDF" becomes
        // "Export PDF", while "PDFExport" stays as it is, because its "E" follows another capital.
        if (i > 0 && name[i].isUpper() && name[i - 1].isLower()) text += QLatin1Char(' ');
        text += name[i];
    }
    return text;
}

// The first match wins and later "Qt" elements are ignored. The pointer belongs to
// `command.customData`, so it is good only while the entry lives.
const CJsonObject* QtEntryOf(const CNYXUICommandEngine::CommandEntry& command)
{
    for (const std::unique_ptr<CJsonObject>& data : command.customData) {
        if (!data || !data->IsObject()) continue;
        const auto bodyType = data->GetPropertyStringValue(L"BodyType");
        if (bodyType.first && bodyType.second == Words::kBodyType) return data.get();
    }
    return nullptr;
}

}  // namespace

// The defaults from the name are set first, then each member that the entry holds with the right
// type replaces its default.
CActionDescription CActionDescription::Of(const CNYXUICommandEngine::CommandEntry& command)
{
    CActionDescription description;
    description.command = NyxToQString(command.name);
    const qsizetype firstDot = description.command.indexOf(QLatin1Char('.'));
    const qsizetype lastDot = description.command.lastIndexOf(QLatin1Char('.'));
    // For "A.B.CopyAll" the text is "Copy All" and the menu "A". Without a dot, lastIndexOf gives
    // -1 and mid(0) takes the whole name.
    description.text = WordsOf(description.command.mid(lastDot + 1));
    description.menuPath = QStringList{firstDot > 0 ? description.command.left(firstDot) : QStringLiteral("Commands")};

    const CJsonObject* entry = QtEntryOf(command);
    if (!entry) return description;
    const auto text = [entry](const wchar_t* member) {
        return entry->GetPathStringValue(std::wstring(L"Parameter.") + member);
    };
    const auto flag = [entry](const wchar_t* member) {
        return entry->GetPathBoolValue(std::wstring(L"Parameter.") + member);
    };
    // An empty "Text" keeps the default, since an action needs a label; the string members below
    // take an empty value as given.
    if (const auto value = text(Words::kText); value.first && !value.second.empty())
        description.text = NyxToQString(value.second);
    // Skipping empty parts turns "" into an empty path, which means no menu, and "Shape//Arrange"
    // into two levels.
    if (const auto value = text(Words::kMenu); value.first)
        description.menuPath = NyxToQString(value.second).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (const auto value = text(Words::kToolBar); value.first) description.toolBar = NyxToQString(value.second);
    if (const auto value = text(Words::kShortcut); value.first) description.shortcut = NyxToQString(value.second);
    if (const auto value = text(Words::kIcon); value.first) description.icon = NyxToQString(value.second);
    if (const auto value = text(Words::kToolTip); value.first) description.toolTip = NyxToQString(value.second);
    if (const auto value = flag(Words::kCheckable); value.first) description.checkable = value.second;
    if (const auto value = flag(Words::kChecked); value.first) description.checked = value.second;
    return description;
}
