// CCommandActionSet: one QAction per registered command, in declaration order, placed into the
// menus and toolbars a Qt host hands in; enabled for the current selection by one refresh of
// the engine, with the one-line reason of a disabled action as its tooltip and status tip,
// computed only when it is shown; triggering an action runs its command for the selection.
//
// Invariant: used on the GUI thread only, with an engine that outlives it (CQtCommandSession).
// The actions are children of the set. After every refresh each action's enabled state is the
// engine's answer for the selection (an undecided answer disables the action); a reason shown
// before is dropped by the refresh that may change it, so a tooltip is never older than the
// answer it explains.
#pragma once

#include "platform/Export.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/RecheckIndex.h"
#include "engine/NYXUICommandEngine.h"
#include "qt/ActionDescription.h"
#include "qt/QtRunResult.h"
#include "qt/QtSelection.h"

class QAction;
class QEvent;
class QMenu;
class QMenuBar;
class QSocketNotifier;
class QToolBar;
class QWidget;

class NYX_API CCommandActionSet : public QObject {
    Q_OBJECT
public:
    // Makes the actions of every command registered in `engine` now (Rebuild()), for an empty
    // selection.
    explicit CCommandActionSet(CNYXUICommandEngine& engine, QObject* parent = nullptr);
    ~CCommandActionSet() override;
    CCommandActionSet(const CCommandActionSet&) = delete;
    CCommandActionSet& operator=(const CCommandActionSet&) = delete;

    // ---- actions, menus, toolbars ---------------------------------------------------------
    // Reads the registry as it is now: an action for each command in declaration order. An
    // action whose command is still registered is kept (the host's connections to it stay),
    // actions of new commands are made, the action of a command no longer registered is
    // deleted; the actions are placed again and the re-check index is rebuilt. Emits
    // actionsRebuilt(). Rebuild() reads every command's description (text, shortcut, icon,
    // check state, placement) again and refreshes every action; RebuildCommands() only those
    // of the named commands and the new ones (an empty list: only the new ones), for a
    // registry in which only the named commands changed.
    void Rebuild();
    void RebuildCommands(const QStringList& commands);
    // Places every action into `menuBar` (the menus of its "Menu" path: a menu of the bar whose
    // title matches, ignoring "&", is used, the others are made) and into the toolbar of
    // `toolBars` whose object name is its "Toolbar". Actions placed before are taken out of
    // the menus and toolbars first, and the menus made then are deleted. Either may be null
    // or empty; they must outlive the set or be handed in again.
    void Place(QMenuBar* menuBar, const QList<QToolBar*>& toolBars = QList<QToolBar*>());

    // The action of `command`, or null.
    QAction* Action(const QString& command) const;
    // Every action, in declaration order.
    QList<QAction*> Actions() const;
    // The description each action was made from, in declaration order.
    QList<CActionDescription> Descriptions() const;

    // ---- selection and refresh ------------------------------------------------------------
    // Makes `selection` the current one and refreshes every action in one refresh call.
    void SetSelection(const CQtSelection& selection);
    const CQtSelection& Selection() const { return m_selection; }
    // Every action's enabled state for the current selection, in one refresh call.
    void RefreshAll();
    // The enabled state of the named commands only (unknown names are left out).
    void RefreshCommands(const QStringList& commands);
    // A property of a class in one or more selected elements' data changed (an empty
    // `property`: the class object as a whole): refreshes only the commands the re-check
    // index names for it. NotifyParentDataChanged is the same for the parent's data.
    void NotifyDataChanged(const QString& className, const QString& property = QString());
    void NotifyParentDataChanged(const QString& className, const QString& property = QString());
    // The commands the re-check index names for changes of element data (className,
    // property pairs; an empty property: the class as a whole), in name order.
    QStringList AffectedBy(const QString& className, const QString& property = QString()) const;

    // ---- why disabled ---------------------------------------------------------------------
    // The one-line reason of a disabled (or undecided) command for the current selection,
    // set as its action's tooltip and status tip; computed on first demand after each refresh
    // of the command (emitting disabledReasonShown) and then kept. Empty for an enabled or
    // unknown command. The set asks for it itself when the action is about to be seen: a
    // tooltip or hover over its toolbar button, a menu of the set about to show, a hover of
    // the action anywhere.
    QString DisabledReason(const QString& command);

    // ---- runs -----------------------------------------------------------------------------
    // Runs `command` for the current selection (CNYXUICommandEngine::Run), whatever its
    // enabled state, and hands back what came of it: the status, execution result, result
    // text, error records, and the data of the elements (and parent) the run changed. Emits
    // commandRun(); when data changed, refreshes every action. Triggering an enabled action
    // does the same; a disabled action does not trigger.
    CQtRunResult Run(const QString& command);

    // ---- live reload -----------------------------------------------------------------------
    // Starts the engine's watch over its command files and enable-block folders
    // (CNYXUICommandEngine::StartWatch, which reads every file again) and follows it in the
    // Qt event loop: the watch's descriptor goes into a QSocketNotifier, and each dispatch
    // makes again the actions of the commands it redefined, adds and removes those that came
    // and went, and refreshes the commands it names to re-check, with no restart. Every action
    // is made again and refreshed at the start (emitting configurationReloaded with the
    // generation-0 report). Returns StartWatch's status; nothing is watched on a failure. A
    // watch running already is started afresh.
    HRESULT StartLiveReload(std::chrono::milliseconds settleTime = std::chrono::milliseconds(100));
    // Stops following the watch and stops the engine's watch; the actions stay as they are.
    void StopLiveReload();
    bool IsLiveReloading() const noexcept { return m_watchNotifier != nullptr; }

Q_SIGNALS:
    // After a dispatch of the live reload that saw a file change, once the actions follow
    // it (the report tells the files, with the refused ones and why, and what changed).
    void configurationReloaded(const CWatchReport& report);
    // After a run, with its result.
    void commandRun(const CQtRunResult& result);
    // After the actions were made again (Rebuild), before the refresh that follows it.
    void actionsRebuilt();
    // After a refresh, with the commands whose enabled state it set, in the order asked.
    void enabledStatesRefreshed(const QStringList& commands);
    // When a disabled command's reason was computed, as it is about to be shown.
    void disabledReasonShown(const QString& command, const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Slot {
        std::string utf8Name;
        std::wstring name;
        CActionDescription description;
        QAction* action = nullptr;
        EnableAnswer answer = EnableAnswer::Enabled;
        bool reasonShown = false;
    };

    void Describe(Slot& slot) const;
    // Rebuild (every command when `named` is null) and RebuildCommands.
    void Reread(const QStringList* named);
    void PlaceActions();
    QMenu* MenuFor(const QStringList& path);
    void Refresh(const std::vector<std::size_t>& slots);
    void RefreshNamed(const std::vector<std::wstring>& names);
    void ShowReason(std::size_t slot);
    void ShowReasons(const QMenu* menu);
    void Triggered(const QAction* action);
    const Slot* SlotOf(const QAction* action) const;
    // Applies what the engine's watch has settled (the notifier's descriptor woke).
    void DispatchReload();

    CNYXUICommandEngine& m_engine;
    CQtSelection m_selection;
    CRecheckIndex m_recheck;
    std::vector<Slot> m_slots;
    std::unordered_map<std::wstring, std::size_t> m_byName;
    QHash<const QAction*, std::size_t> m_byAction;
    // The UTF-8 names of every slot, in order, for the refresh of all (views of m_slots).
    std::vector<std::string_view> m_allNames;
    std::vector<std::size_t> m_allSlots;
    // The refresh of all made on every selection change: the plan of m_allNames and the
    // answers it refreshes (see CNYXUICommandEngine::RefreshEnable with a plan).
    CEnableRefreshPlan m_allPlan;
    CEnableRefresh m_allAnswers;
    // The record every disabled action's reason is written into (the engine keeps its room).
    CEnableReason m_reason;

    QPointer<QMenuBar> m_menuBar;
    QList<QPointer<QToolBar>> m_toolBars;
    QList<QPointer<QMenu>> m_madeMenus;
    // Where each action was placed, to take it out again.
    QList<QPair<QPointer<QWidget>, QAction*>> m_placements;
    // The notifier on the engine's watch descriptor while the live reload runs; a child.
    QSocketNotifier* m_watchNotifier = nullptr;
};
