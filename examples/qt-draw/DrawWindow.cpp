// DrawWindow: the scene, the shape list and canvas, and the command actions over them.
#include "DrawWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "ShapeCanvas.h"
#include "qt/QtText.h"

namespace {

// Ties a scene read from JSON to a selectable list, a canvas and the command actions. OpenScene
// fills m_layer and m_shapes; a change of the list selection makes SelectionChanged pass the
// chosen shapes to the actions, and a command run comes back through ShowRun, which stores the
// changed data. ShowShapes then rebuilds both views from m_shapes. A list row, an index in
// m_shapes and an index in the canvas marks are the same number, and m_selected translates a
// position in the commands' selection to that number.
QString ShapeLabel(const QJsonObject& data)
{
    if (data.isEmpty()) return QStringLiteral("(an element without data)");
    const QJsonObject shape = data.value(QStringLiteral("Shape")).toObject();
    QString label = shape.value(QStringLiteral("Type")).toString() + QStringLiteral(" ") +
                    shape.value(QStringLiteral("Id")).toString();
    // Locked is compared as text: a JSON boolean true converts to an empty string here and adds no
    // mark. A full label reads "Ellipse 4  [locked]  [group 2]".
    if (shape.value(QStringLiteral("Locked")).toString() == QLatin1String("true")) label += QStringLiteral("  [locked]");
    if (data.contains(QStringLiteral("Group")))
        label += QStringLiteral("  [group ") + data.value(QStringLiteral("Group")).toObject().value("Id").toString() + "]";
    return label;
}

}  // namespace

DrawWindow::DrawWindow(CNYXUICommandEngine& engine, const QString& examples)
    : m_examples(examples), m_actions(new CCommandActionSet(engine, this)), m_scenes(new QComboBox),
      m_list(new QListWidget), m_canvas(new ShapeCanvas)
{
    setWindowTitle(QStringLiteral("NYXDraw"));
    QToolBar* toolBar = addToolBar(QStringLiteral("Draw"));
    toolBar->setObjectName(QStringLiteral("draw"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QToolBar* sceneBar = addToolBar(QStringLiteral("Scene"));
    sceneBar->addWidget(new QLabel(QStringLiteral(" Scene: ")));
    sceneBar->addWidget(m_scenes);
    m_actions->Place(menuBar(), {toolBar});
    connect(m_actions, &CCommandActionSet::commandRun, this, &DrawWindow::ShowRun);
    connect(m_actions, &CCommandActionSet::configurationReloaded, this, &DrawWindow::ShowReload);

    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* splitter = new QSplitter;
    splitter->addWidget(m_canvas);
    splitter->addWidget(m_list);
    splitter->setSizes({560, 240});
    setCentralWidget(splitter);
    statusBar()->showMessage(QStringLiteral("Select shapes; hover a greyed-out command to see why it is disabled"));

    // Filled before currentTextChanged is connected, because the first item added becomes current
    // and would otherwise open a scene during construction. Chopping 5 characters drops ".json",
    // so "two-shapes.json" is listed as "two-shapes".
    for (const QString& file : QDir(examples + QStringLiteral("/selections")).entryList({"*.json"}, QDir::Files))
        m_scenes->addItem(file.chopped(5));
    connect(m_scenes, &QComboBox::currentTextChanged, this, &DrawWindow::OpenScene);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &DrawWindow::SelectionChanged);
}

void DrawWindow::OpenScene(const QString& name)
{
    QFile file(m_examples + QStringLiteral("/selections/") + name + QStringLiteral(".json"));
    // An unreadable file returns before any member changes, so the scene shown so far stays.
    if (!file.open(QIODevice::ReadOnly)) return statusBar()->showMessage(QStringLiteral("cannot read ") + file.fileName());
    // Content that does not parse as a JSON object gives an empty scene, not an error message.
    const QJsonObject scene = QJsonDocument::fromJson(file.readAll()).object();
    m_layer = scene.value(QStringLiteral("parent")).toObject();
    m_shapes.clear();
    for (const QJsonValue element : scene.value(QStringLiteral("elements")).toArray()) m_shapes.append(element.toObject());
    // Without the blocker, setting a different name in the combo box would emit currentTextChanged
    // and enter OpenScene again.
    const QSignalBlocker blocker(m_scenes);
    m_scenes->setCurrentText(name);
    ShowShapes();
    // The blocker inside ShowShapes has ended by now, so the selection change made here can reach
    // SelectionChanged.
    m_list->selectAll();
}

void DrawWindow::ShowShapes()
{
    // Clearing and reselecting would emit itemSelectionChanged, and SelectionChanged calls this
    // method, so unblocked signals would make the two call each other without end.
    const QSignalBlocker blocker(m_list);
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    QList<int> rows;
    // Rows are kept instead of item pointers because clear() deletes the items.
    for (const QListWidgetItem* item : selected) rows.append(m_list->row(item));
    m_list->clear();
    for (const QJsonObject& shape : m_shapes) m_list->addItem(ShapeLabel(shape));
    for (const int row : rows) m_list->item(row)->setSelected(true);
    QList<bool> marks;
    // One mark per shape: with three shapes and rows 0 and 2 selected, the marks are true, false,
    // true.
    for (qsizetype row = 0; row < m_shapes.size(); ++row) marks.append(rows.contains(static_cast<int>(row)));
    m_canvas->SetShapes(m_shapes, marks);
}

// The shapes selected in the list become the commands' selection, in list order, with the
// scene's layer as the parent element.
void DrawWindow::SelectionChanged()
{
    m_selected.clear();
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->isSelected()) m_selected.append(row);
    CQtSelection selection;
    if (!m_layer.isEmpty()) selection.SetParent(m_layer);
    // A shape without data still takes a place in the selection, so that element n of the
    // selection stays the shape at m_selected[n].
    for (const int row : m_selected)
        m_shapes[row].isEmpty() ? selection.AddElementWithoutData() : selection.AddElement(m_shapes[row]);
    m_actions->SetSelection(selection);
    // Passes the new marks to the canvas; the list is rebuilt with the same rows selected.
    ShowShapes();
}

// A run's outcome in the status bar, and the shapes it changed back into the scene.
void DrawWindow::ShowRun(const CQtRunResult& run)
{
    // changed.element counts within the selection, not the scene: with rows 1 and 3 selected,
    // element 1 is written to m_shapes[3].
    for (const CQtChangedData& changed : run.changedElements) m_shapes[m_selected[changed.element]] = changed.data;
    if (run.changedParent) m_layer = *run.changedParent;
    ShowShapes();
    statusBar()->showMessage(run.Summary());
}

// What a live reload applied, or why it kept a file's last good version.
void DrawWindow::ShowReload(const CWatchReport& report)
{
    // The first failed file ends the method, so its reason is shown in place of the counts below,
    // even when other files were applied.
    for (const CWatchFileReport& file : report.files)
        if (FAILED(file.status))
            return statusBar()->showMessage(QStringLiteral("kept the last good version of ") +
                                            NyxToQString(file.path) + QStringLiteral(": ") + NyxToQString(file.reason));
    // For generation 0 the status bar keeps its present message.
    if (report.generation == 0) return;
    statusBar()->showMessage(QStringLiteral("reloaded (generation %1): %2 commands and %3 blocks changed, %4 re-checked")
                                 .arg(report.generation)
                                 .arg(report.commands.size())
                                 .arg(report.blocks.size())
                                 .arg(report.recheck.size()));
}
