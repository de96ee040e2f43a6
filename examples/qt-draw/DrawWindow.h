// DrawWindow: the drawing example's main window: a scene (one of the example selection files:
// a layer and its shapes), the shapes as a list and on a canvas, and the menus and toolbar
// of the command files, enabled for the shapes selected in the list.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QString>

#include "qt/CommandActionSet.h"

class QComboBox;
class QListWidget;
class ShapeCanvas;

class DrawWindow : public QMainWindow {
public:
    // `examples`: the examples folder, whose selections/ are the scenes.
    DrawWindow(CNYXUICommandEngine& engine, const QString& examples);
    // Shows scene `name` (a selection file's base name) with every shape selected.
    void OpenScene(const QString& name);
    CCommandActionSet& Actions() { return *m_actions; }

private:
    void SelectionChanged();
    void ShowRun(const CQtRunResult& run);
    void ShowReload(const CWatchReport& report);
    void ShowShapes();

    QString m_examples;
    CCommandActionSet* m_actions;
    QComboBox* m_scenes;
    QListWidget* m_list;
    ShapeCanvas* m_canvas;
    QJsonObject m_layer;          // the scene's parent element data
    QList<QJsonObject> m_shapes;  // the scene's shapes; an empty object: a shape without data
    QList<int> m_selected;        // the rows selected in the list, in order
};
