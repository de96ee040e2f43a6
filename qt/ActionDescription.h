// CActionDescription: how one command appears in a Qt host, read from the command's
// "CustomData" by the convention of the Qt adapter (docs/formats.md#the-qt-adapters-custom-data).
//
// Invariant: a plain value made from a command entry; every member has its default when the
// command has no entry of the convention, or the entry leaves the member out or gives it
// another JSON type.
#pragma once

#include "platform/Export.h"

#include <QString>
#include <QStringList>

#include "engine/NYXUICommandEngine.h"

class NYX_API CActionDescription {
public:
    // The words of the convention: the "BodyType" of the custom-data element the adapter reads,
    // and the members of that element's "Parameter". The one table of them.
    struct Words {
        static constexpr const wchar_t* kBodyType = L"Qt";
        static constexpr const wchar_t* kText = L"Text";
        static constexpr const wchar_t* kMenu = L"Menu";
        static constexpr const wchar_t* kToolBar = L"Toolbar";
        static constexpr const wchar_t* kShortcut = L"Shortcut";
        static constexpr const wchar_t* kIcon = L"Icon";
        static constexpr const wchar_t* kToolTip = L"ToolTip";
        static constexpr const wchar_t* kCheckable = L"Checkable";
        static constexpr const wchar_t* kChecked = L"Checked";
    };

    // The description of `command`: its first custom-data element whose "BodyType" is "Qt",
    // else the defaults, which come from the name ("Shape.MoveRight": the text "Move Right" in
    // the menu "Shape").
    static CActionDescription Of(const CNYXUICommandEngine::CommandEntry& command);

    QString command;     // the command's name
    QString text;        // "Text"; default: the name after its last ".", words split at capitals
    // "Menu": the menu path, one title per level ("Shape/Arrange"); default: the name before
    // its first "." ("Commands" for a name without one). An empty "Menu" places the action in
    // no menu.
    QStringList menuPath;
    QString toolBar;     // "Toolbar": the object name of the toolbar that shows it; default none
    QString shortcut;    // "Shortcut": a key sequence in portable text ("Ctrl+G"); default none
    QString icon;        // "Icon": a theme icon name or an image file; default none
    QString toolTip;     // "ToolTip": the tooltip of the enabled action; default: its text
    bool checkable = false;  // "Checkable" (JSON boolean)
    bool checked = false;    // "Checked" (JSON boolean): the initial check state
};
