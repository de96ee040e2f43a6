// The Qt adapter in real widgets on the offscreen platform: actions and menus in declaration
// order, enabled states for the examples' table of selections, reasons computed only when
// shown, runs of native, automation and failing procedures, targeted re-checks, and rule
// files edited while the window is open.
#include <QAction>
#include <QFile>
#include <QHelpEvent>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <cstdio>
#include <memory>

#include "host/HostSettings.h"
#include "qt/CommandActionSet.h"
#include "qt/QtCommandSession.h"
#include "qt/QtText.h"

namespace {

QString SourcePath(const char* relative)
{
    return QStringLiteral(NYX_SOURCE_DIR "/") + QLatin1String(relative);
}

QJsonObject ReadJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A selection as the example selection files write it: {"parent": {...}, "elements": [...]},
// where a null element has no related data.
CQtSelection SelectionOf(const QJsonObject& file)
{
    CQtSelection selection;
    if (file.value(QStringLiteral("parent")).isObject())
        [&] { QCOMPARE(selection.SetParent(file.value(QStringLiteral("parent")).toObject()), S_OK); }();
    for (const QJsonValue element : file.value(QStringLiteral("elements")).toArray()) {
        const HRESULT added = element.isObject() ? selection.AddElement(element.toObject())
                                                 : selection.AddElementWithoutData();
        [&] { QCOMPARE(added, S_OK); }();
    }
    return selection;
}

CQtSelection ExampleSelection(const char* name)
{
    return SelectionOf(ReadJson(SourcePath("examples/selections/") + QLatin1String(name) + QStringLiteral(".json")));
}

QStringList TitlesOf(const QList<QAction*>& actions)
{
    QStringList titles;
    for (const QAction* action : actions) titles.append(action->menu() ? action->menu()->title() : action->text());
    return titles;
}

QMenu* SubMenu(const QList<QAction*>& actions, const QString& title)
{
    for (QAction* action : actions)
        if (action->menu() && action->menu()->title() == title) return action->menu();
    return nullptr;
}

// The answer CheckEnable gives one command for the selection, undecided as -1.
int CheckedAnswer(CNYXUICommandEngine& engine, const QString& command, const CQtSelection& selection)
{
    int enabled = -1;
    engine.CheckEnable(CString(NyxToWide(command)), selection.Parent(), selection.Elements(), enabled);
    return enabled;
}

// Sends the tooltip event that hovering a widget makes.
void AskToolTip(QWidget* widget)
{
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(widget, &tip);
}

// Saves `content` over `path` as editors do: written to a temporary file beside it, then
// renamed over it.
bool SaveByRename(const QString& path, const QByteArray& content)
{
    const QString temporary = path + QStringLiteral(".part~");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return false;
    file.close();
    return std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

// A command file of the convention: each command `name` of menu "Edit" checks block `block`.
QByteArray EditCommands(const QStringList& names)
{
    QByteArray text = R"({"Commands": {)";
    for (const QString& name : names) {
        if (!text.endsWith('{')) text += ", ";
        text += "\"" + name.toUtf8() + R"(": {"Enable": "Unlocked", "CustomData": [{"BodyType": "Qt", )"
                R"("Parameter": {"Text": ")" + name.section(QLatin1Char('.'), 1).toUtf8() + R"(", "Menu": "Edit"}}]})";
    }
    return text + "}}";
}

// The block file: "Unlocked" holds when the shape's "Locked" is `locked`.
QByteArray UnlockedBlock(const char* locked)
{
    return QByteArray(R"({"Enable": {"Unlocked": {"EnableItems": [{"ConditionType": "attributevalue", )"
                      R"("Class": "Shape", "Property": "Locked", "Operator": "=", "Value": ")") +
           locked + "\"}]}}}";
}

}  // namespace

class CommandActionSetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQtCommandSession> m_session;

    CNYXUICommandEngine& Engine() { return m_session->Engine(); }

private Q_SLOTS:
    static void UseExampleSettings()
    {
        CHostSettings::SetApplicationConfigPath(NyxToWide(SourcePath("examples/NYXDraw/Config")));
        CHostSettings::SetSystemConfigPath(NyxToWide(SourcePath("examples/System")));
        CHostSettings::SetApplicationName(L"NYXDraw");
        CHostSettings::SetFamilyApplication(true);
        CHostSettings::SetPluginPaths({NYX_BINARY_DIR L"/examples/plugins", NYX_BINARY_DIR L"/examples/host/plugins"});
        CHostSettings::SetClassRegistrationFiles({NYX_BINARY_DIR L"/examples/classes.json"});
    }

    void initTestCase()
    {
        m_session = std::make_unique<CQtCommandSession>();
        UseExampleSettings();
        QCOMPARE(m_session->Start(), S_OK);
        QCOMPARE(m_session->AddCommandFile(SourcePath("examples/NYXDraw/Config/DrawCommands.json")), S_OK);
        QCOMPARE(m_session->AddCommandFile(QStringLiteral(NYX_QT_TEST_DIR "/QtCommands.json")), S_OK);
    }

    void cleanupTestCase() { m_session.reset(); }

    // One action per command in the files' order, described by the convention, placed into the
    // host's menu bar (reusing its menu of the same title) and the toolbar of the same name;
    // placing again takes the earlier placement out.
    void actionsAndMenusInDeclarationOrder()
    {
        QMenuBar bar;
        QMenu* hostShape = bar.addMenu(QStringLiteral("Sha&pe"));
        hostShape->addAction(QStringLiteral("Host item"));
        QToolBar draw;
        draw.setObjectName(QStringLiteral("draw"));
        QToolBar test;
        test.setObjectName(QStringLiteral("test"));
        CCommandActionSet actions(Engine());
        actions.Place(&bar, {&draw, &test});

        QStringList declared;
        for (const auto& command : Engine().GetCommandsInDeclarationOrder()) declared.append(NyxToQString(command.name));
        QStringList made;
        for (const QAction* action : actions.Actions()) made.append(action->data().toString());
        QCOMPARE(made, declared);
        QCOMPARE(declared.mid(0, 3), (QStringList{"Shape.MoveRight", "Shape.MoveDown", "Shape.FillRed"}));

        for (int round = 0; round < 2; ++round) {
            QCOMPARE(TitlesOf(bar.actions()),
                     (QStringList{"Sha&pe", "&Arrange", "&Text", "S&election", "&Test"}));
            QCOMPARE(TitlesOf(hostShape->actions()),
                     (QStringList{"Host item", "&Move", "&Colour", "&Lock", "Unl&ock"}));
            QCOMPARE(TitlesOf(SubMenu(hostShape->actions(), QStringLiteral("&Move"))->actions()),
                     (QStringList{"Move &Right", "Move &Down"}));
            QCOMPARE(TitlesOf(SubMenu(bar.actions(), QStringLiteral("&Arrange"))->actions()),
                     (QStringList{"&Group", "&Ungroup", "Align &Left", "Send &Backward", "&Tidy Up", "Align &Top"}));
            QCOMPARE(TitlesOf(draw.actions()), (QStringList{"Move &Right", "Fill &Red", "&Group", "&Ungroup", "&Lock",
                                                           "Unl&ock", "&Bold", "&Describe"}));
            QCOMPARE(TitlesOf(test.actions()), (QStringList{"&Toggle", "Check &Age"}));
            actions.Place(&bar, {&draw, &test});
        }

        const QAction* toggle = actions.Action(QStringLiteral("Test.Toggle"));
        QVERIFY(toggle);
        QCOMPARE(toggle->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Toggles the test state"));
        QVERIFY(toggle->isCheckable());
        QVERIFY(toggle->isChecked());
        QMenu* deeper = SubMenu(SubMenu(SubMenu(bar.actions(), QStringLiteral("&Test"))->actions(),
                                        QStringLiteral("&Deep"))->actions(),
                                QStringLiteral("Deeper"));
        QVERIFY(deeper);
        QCOMPARE(deeper->actions(), (QList<QAction*>{actions.Action(QStringLiteral("Test.Toggle"))}));
        // Without an entry of the convention: the text from the name, the menu from its prefix
        // (the menu "&Test" that another command made, matched without its "&").
        QCOMPARE(TitlesOf(SubMenu(bar.actions(), QStringLiteral("&Test"))->actions()),
                 (QStringList{"&Deep", "Default Look", "Check &Age"}));
        // An empty "Menu" is no menu, an unknown toolbar no toolbar, a non-boolean no flag.
        const QAction* hidden = actions.Action(QStringLiteral("Test.Hidden"));
        QVERIFY(hidden->associatedObjects().isEmpty());
        QVERIFY(!hidden->isCheckable());
        QCOMPARE(actions.Action(QStringLiteral("Text.Bold"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
        QVERIFY(!actions.Action(QStringLiteral("No.Such.Command")));
    }

    // Every case of the examples' table: the actions' enabled states are the expected ones and
    // those of CheckEnable for each command.
    void enabledStatesForTheExampleSelections_data()
    {
        QTest::addColumn<QJsonObject>("selection");
        QTest::addColumn<QJsonObject>("expect");
        const QJsonArray cases = ReadJson(SourcePath("examples/CASES.json")).value(QStringLiteral("cases")).toArray();
        QVERIFY(cases.size() >= 6);
        for (const QJsonValue entry : cases) {
            const QJsonObject testCase = entry.toObject();
            const QJsonValue selection = testCase.value(QStringLiteral("selection"));
            const QJsonObject file = selection.isString()
                                         ? ReadJson(SourcePath("examples/") + selection.toString())
                                         : selection.toObject();
            QTest::newRow(testCase.value(QStringLiteral("name")).toString().toUtf8().constData())
                << file << testCase.value(QStringLiteral("expect")).toObject();
        }
    }

    void enabledStatesForTheExampleSelections()
    {
        QFETCH(QJsonObject, selection);
        QFETCH(QJsonObject, expect);
        CCommandActionSet actions(Engine());
        actions.SetSelection(SelectionOf(selection));
        for (auto it = expect.begin(); it != expect.end(); ++it) {
            const QAction* action = actions.Action(it.key());
            QVERIFY2(action, qPrintable(it.key()));
            QVERIFY2(action->isEnabled() == (it.value().toString() == QStringLiteral("enabled")), qPrintable(it.key()));
        }
        for (const QAction* action : actions.Actions()) {
            const QString command = action->data().toString();
            QVERIFY2(action->isEnabled() == (CheckedAnswer(Engine(), command, actions.Selection()) == 1),
                     qPrintable(command));
        }
    }

    // A disabled action's reason is computed when its tooltip, a hover or its menu shows it,
    // once per refresh, and a refresh drops it, so a new selection never shows the old reason.
    void reasonsOnlyWhenShownAndNeverStale()
    {
        QMenuBar bar;
        QToolBar draw;
        draw.setObjectName(QStringLiteral("draw"));
        CCommandActionSet actions(Engine());
        actions.Place(&bar, {&draw});
        QSignalSpy computed(&actions, &CCommandActionSet::disabledReasonShown);
        QAction* move = actions.Action(QStringLiteral("Shape.MoveRight"));
        QWidget* moveButton = draw.widgetForAction(move);
        QVERIFY(moveButton);

        actions.SetSelection(ExampleSelection("locked-layer"));
        QVERIFY(!move->isEnabled());
        for (int i = 0; i < 5; ++i) actions.RefreshAll();
        QCOMPARE(computed.count(), 0);
        for (const QAction* action : actions.Actions()) QVERIFY(!action->toolTip().startsWith(QStringLiteral("disabled")));

        AskToolTip(moveButton);
        QCOMPARE(computed.count(), 1);
        QCOMPARE(computed.at(0).at(0).toString(), QStringLiteral("Shape.MoveRight"));
        const QString layerReason = move->toolTip();
        QVERIFY2(layerReason.startsWith(QStringLiteral("disabled: element 1")) && layerReason.contains(QStringLiteral("Locked")),
                 qPrintable(layerReason));
        QCOMPARE(move->statusTip(), layerReason);
        QCOMPARE(moveButton->toolTip(), layerReason);
        QCOMPARE(computed.at(0).at(1).toString(), layerReason);
        AskToolTip(moveButton);  // kept until the next refresh
        QCOMPARE(computed.count(), 1);
        QCOMPARE(actions.DisabledReason(QStringLiteral("Shape.MoveRight")), layerReason);
        QCOMPARE(computed.count(), 1);

        // Still disabled, for another reason: the old one is gone before anything asks.
        actions.SetSelection(ExampleSelection("locked-shape"));
        QVERIFY(!move->isEnabled());
        QCOMPARE(computed.count(), 1);
        QVERIFY(!move->toolTip().startsWith(QStringLiteral("disabled")));
        QVERIFY(move->statusTip().isEmpty());
        AskToolTip(moveButton);
        QCOMPARE(computed.count(), 2);
        QVERIFY2(move->toolTip().startsWith(QStringLiteral("disabled")) && move->toolTip() != layerReason,
                 qPrintable(move->toolTip()));

        // An enabled action has no reason to compute.
        QWidget* describeButton = draw.widgetForAction(actions.Action(QStringLiteral("Selection.Describe")));
        AskToolTip(describeButton);
        QCOMPARE(computed.count(), 2);
        QCOMPARE(actions.DisabledReason(QStringLiteral("Selection.Describe")), QString());

        // A menu about to show computes the reasons of its disabled actions, and only those.
        QMenu* shape = SubMenu(bar.actions(), QStringLiteral("&Shape"));
        QVERIFY(shape);
        QStringList disabledInMenu;
        for (const QAction* action : shape->actions())
            if (!action->menu() && !action->isEnabled()) disabledInMenu.append(action->data().toString());
        QCOMPARE(disabledInMenu, (QStringList{"Shape.Lock"}));
        shape->popup(QPoint(0, 0));
        shape->hide();
        QCOMPARE(computed.count(), 3);
        QCOMPARE(computed.at(2).at(0).toString(), QStringLiteral("Shape.Lock"));
        QVERIFY(actions.Action(QStringLiteral("Shape.Lock"))->toolTip().startsWith(QStringLiteral("disabled")));

        // Hovering an action anywhere (here: its menu entry) shows its reason too.
        actions.SetSelection(ExampleSelection("grouped"));
        QAction* group = actions.Action(QStringLiteral("Shape.Group"));
        QVERIFY(!group->isEnabled());
        group->hover();
        QCOMPARE(computed.count(), 4);
        QVERIFY(group->statusTip().startsWith(QStringLiteral("disabled")));
    }

    // Triggering runs the command for the selection and hands back the result and the data
    // the run changed; a disabled action runs nothing.
    void triggersRunTheCommands()
    {
        CCommandActionSet actions(Engine());
        QSignalSpy runs(&actions, &CCommandActionSet::commandRun);
        const auto lastRun = [&runs] { return runs.last().at(0).value<CQtRunResult>(); };

        // A native procedure: both shapes move right by 10.
        CQtSelection shapes = ExampleSelection("two-shapes");
        actions.SetSelection(shapes);
        QAction* move = actions.Action(QStringLiteral("Shape.MoveRight"));
        QVERIFY(move->isEnabled());
        move->trigger();
        QCOMPARE(runs.count(), 1);
        CQtRunResult run = lastRun();
        QCOMPARE(run.command, QStringLiteral("Shape.MoveRight"));
        QCOMPARE(run.status, S_OK);
        QVERIFY(run.Succeeded());
        QCOMPARE(run.changedElements.size(), 2);
        QCOMPARE(run.changedElements[0].data.value("Geometry").toObject().value("X").toInt(), 50);
        QCOMPARE(run.changedElements[1].data.value("Geometry").toObject().value("X").toInt(), 67);
        QVERIFY(!run.changedParent);
        QCOMPARE(shapes.Data(1)->value("Geometry").toObject().value("X").toInt(), 67);  // the host's copy

        // An automation method: the ellipse moves up to the rectangle's top; the rectangle stays.
        QAction* alignTop = actions.Action(QStringLiteral("Shape.AlignTop"));
        QVERIFY(alignTop->isEnabled());
        alignTop->trigger();
        QCOMPARE(runs.count(), 2);
        run = lastRun();
        QVERIFY2(run.Succeeded(), qPrintable(run.Summary()));
        QCOMPARE(run.changedElements.size(), 1);
        QCOMPARE(run.changedElements[0].element, 1);
        QCOMPARE(run.changedElements[0].data.value("Geometry").toObject().value("Y").toInt(), 30);

        // A failing procedure with its error record.
        CQtSelection people;
        QCOMPARE(people.AddElement(QByteArray(R"({"Person":{"Name":"Ada"}})")), S_OK);
        actions.SetSelection(people);
        actions.Action(QStringLiteral("Test.CheckAge"))->trigger();
        QCOMPARE(runs.count(), 3);
        run = lastRun();
        QCOMPARE(run.status, E_INVALIDARG);
        QVERIFY(!run.Succeeded());
        QCOMPARE(run.errorRecords.size(), 1);
        QCOMPARE(run.errorRecords[0].code, E_INVALIDARG);
        QCOMPARE(run.errorRecords[0].Message(), QStringLiteral("Ada has no age"));
        QVERIFY(run.errorRecords[0].location.startsWith(QStringLiteral("ExampleGreeting.cpp:")));
        QVERIFY(run.changedElements.isEmpty());
        QVERIFY2(run.Summary().contains(QStringLiteral("failed (0x80070057)")) &&
                     run.Summary().contains(QStringLiteral("Ada has no age")),
                 qPrintable(run.Summary()));

        // A disabled action: nothing runs, the data stays.
        CQtSelection grouped = ExampleSelection("grouped");
        const QJsonObject before = *grouped.Data(0);
        actions.SetSelection(grouped);
        QAction* group = actions.Action(QStringLiteral("Shape.Group"));
        QVERIFY(!group->isEnabled());
        group->trigger();
        QCOMPARE(runs.count(), 3);
        QCOMPARE(*grouped.Data(0), before);
    }

    // A change of one property re-checks only the commands the re-check index names, and
    // leaves every action as a full check would.
    void oneChangedPropertyRechecksOnlyTheAffected()
    {
        CCommandActionSet actions(Engine());
        CQtSelection shapes = ExampleSelection("two-shapes");
        actions.SetSelection(shapes);
        QAction* lock = actions.Action(QStringLiteral("Shape.Lock"));
        QVERIFY(lock->isEnabled());
        QSignalSpy refreshed(&actions, &CCommandActionSet::enabledStatesRefreshed);

        QJsonObject data = *shapes.Data(0);
        QJsonObject shape = data.value("Shape").toObject();
        shape.insert(QStringLiteral("Locked"), QStringLiteral("true"));
        data.insert(QStringLiteral("Shape"), shape);
        QCOMPARE(shapes.ReplaceData(0, data), S_OK);
        actions.NotifyDataChanged(QStringLiteral("Shape"), QStringLiteral("Locked"));

        QCOMPARE(refreshed.count(), 1);
        const QStringList rechecked = refreshed.at(0).at(0).toStringList();
        QCOMPARE(rechecked, actions.AffectedBy(QStringLiteral("Shape"), QStringLiteral("Locked")));
        QVERIFY(rechecked.contains(QStringLiteral("Shape.Lock")));
        QVERIFY(!rechecked.contains(QStringLiteral("Test.DefaultLook")));
        QVERIFY(rechecked.size() < actions.Actions().size());
        QVERIFY(!lock->isEnabled());
        for (const QAction* action : actions.Actions()) {
            const QString command = action->data().toString();
            QVERIFY2(action->isEnabled() == (CheckedAnswer(Engine(), command, shapes) == 1), qPrintable(command));
        }
        QCOMPARE(shapes.ReplaceData(5, data), E_INVALIDARG);
    }

    // Rebuilding from the registry keeps the actions of the commands still registered, adds
    // the new ones in their place and refreshes them; a command named again is described
    // again, the others keep what the host made of them.
    void rebuildKeepsActionsAndAddsNewCommands()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString later = folder.filePath(QStringLiteral("Later.json"));
        QFile file(later);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"Commands": {"Later.Added": {"Enable": "Later.Never",
                       "CustomData": [{"BodyType": "Qt", "Parameter": {"Menu": "&Shape", "Text": "Added"}}]}},
                       "Enable": {"Later.Never": {"EnableItems": [{"ConditionType": "attributevalue",
                       "Class": "Shape", "Property": "Type", "Operator": "=", "Value": "Never"}]}}})");
        file.close();

        CNYXUICommandEngine engine;
        QCOMPARE(engine.AddCommandFile(CString(NyxToWide(SourcePath("examples/NYXDraw/Config/DrawCommands.json")))), S_OK);
        QMenuBar bar;
        CCommandActionSet actions(engine);
        actions.Place(&bar);
        actions.SetSelection(ExampleSelection("two-shapes"));
        QAction* group = actions.Action(QStringLiteral("Shape.Group"));
        QSignalSpy rebuilt(&actions, &CCommandActionSet::actionsRebuilt);

        QCOMPARE(engine.AddCommandFile(CString(NyxToWide(later))), S_OK);
        actions.RebuildCommands(QStringList());
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(actions.Action(QStringLiteral("Shape.Group")), group);
        QAction* added = actions.Action(QStringLiteral("Later.Added"));
        QVERIFY(added);
        QCOMPARE(actions.Actions().last(), added);
        QVERIFY(!added->isEnabled());  // refreshed for the selection: no shape is of type "Never"
        QCOMPARE(TitlesOf(SubMenu(bar.actions(), QStringLiteral("&Shape"))->actions()).last(), QStringLiteral("Added"));

        group->setText(QStringLiteral("changed by the host"));
        actions.RebuildCommands({QStringLiteral("Later.Added")});
        QCOMPARE(group->text(), QStringLiteral("changed by the host"));
        actions.RebuildCommands({QStringLiteral("Shape.Group")});
        QCOMPARE(group->text(), QStringLiteral("&Group"));
        QCOMPARE(rebuilt.count(), 3);
    }
    // A window over rule files in a folder of its own: saving a block file re-checks and
    // disables the action, a command added to the command file gets its action in the menu, and
    // a save that does not parse keeps the actions as they were.
    void ruleFileEditedWhileTheWindowIsOpen()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("app/Config")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("UICfg/EnableBlock")));
        const QString commands = dir.filePath(QStringLiteral("app/Config/Edit.json"));
        const QString blocks = dir.filePath(QStringLiteral("UICfg/EnableBlock/Unlocked.json"));
        QVERIFY(SaveByRename(commands, EditCommands({QStringLiteral("Edit.Move")})));
        QVERIFY(SaveByRename(blocks, UnlockedBlock("false")));
        // A non-family application: its blocks lie in <config>/../../UICfg/EnableBlock.
        CHostSettings::SetApplicationConfigPath(NyxToWide(dir.filePath(QStringLiteral("app/Config/"))));
        CHostSettings::SetSystemConfigPath(NyxToWide(dir.filePath(QStringLiteral("sys"))));
        CHostSettings::SetApplicationName(L"Tool");
        CHostSettings::SetFamilyApplication(false);
        CNYXUICommandEngine engine;
        QCOMPARE(engine.AddCommandFile(CString(NyxToWide(commands))), S_OK);

        QMainWindow window;
        auto* actions = new CCommandActionSet(engine, &window);
        actions->Place(window.menuBar());
        window.show();
        CQtSelection selection;
        QCOMPARE(selection.AddElement(QJsonObject{{"Shape", QJsonObject{{"Locked", "false"}}}}), S_OK);
        actions->SetSelection(selection);
        QVERIFY(actions->Action(QStringLiteral("Edit.Move"))->isEnabled());

        QSignalSpy reloaded(actions, &CCommandActionSet::configurationReloaded);
        QCOMPARE(actions->StartLiveReload(std::chrono::milliseconds(20)), S_OK);
        // The watch has its folders from the settings at its start.
        UseExampleSettings();
        QVERIFY(actions->IsLiveReloading());
        QCOMPARE(reloaded.count(), 1);  // generation 0
        QAction* move = actions->Action(QStringLiteral("Edit.Move"));
        QVERIFY(move->isEnabled());

        QVERIFY(SaveByRename(blocks, UnlockedBlock("true")));
        QVERIFY(reloaded.wait(10000));
        QCOMPARE(actions->Action(QStringLiteral("Edit.Move")), move);
        QVERIFY(!move->isEnabled());
        QVERIFY(actions->DisabledReason(QStringLiteral("Edit.Move")).contains(QStringLiteral("Locked")));

        QVERIFY(SaveByRename(commands, EditCommands({QStringLiteral("Edit.Move"), QStringLiteral("Edit.Copy")})));
        QVERIFY(reloaded.wait(10000));
        QAction* copy = actions->Action(QStringLiteral("Edit.Copy"));
        QVERIFY(copy);
        QVERIFY(!copy->isEnabled());  // the same block, for the same selection
        QCOMPARE(TitlesOf(SubMenu(window.menuBar()->actions(), QStringLiteral("Edit"))->actions()),
                 (QStringList{QStringLiteral("Move"), QStringLiteral("Copy")}));

        QVERIFY(SaveByRename(commands, "{\"Commands\": {"));
        QVERIFY(reloaded.wait(10000));
        const CWatchReport refused = reloaded.last().at(0).value<CWatchReport>();
        QCOMPARE(refused.files.size(), std::size_t(1));
        QVERIFY(FAILED(refused.files[0].status));
        QCOMPARE(actions->Actions().size(), 2);
        QVERIFY(!actions->Action(QStringLiteral("Edit.Move"))->isEnabled());

        actions->StopLiveReload();
        QVERIFY(!actions->IsLiveReloading());
        QCOMPARE(engine.GetWatchDescriptor(), -1);
    }
};

QTEST_MAIN(CommandActionSetTest)
#include "CommandActionSetTest.moc"
