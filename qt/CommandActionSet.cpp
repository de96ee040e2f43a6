// CCommandActionSet: actions from the registry, their placement, refresh, lazy reasons, runs.
#include "qt/CommandActionSet.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QToolBar>
#include <QToolButton>

#include <optional>
#include <unordered_set>
#include <utility>

#include "host/JsonObject.h"
#include "qt/QtText.h"

namespace {

// The title is taken by value, so the caller's string keeps its "&" marks; "&File" and "File"
// compare equal through this.
QString PlainTitle(QString title)
{
    return title.remove(QLatin1Char('&'));
}

// An existing submenu of `actions` titled `title` (ignoring "&"), or null.
QMenu* FindMenu(const QList<QAction*>& actions, const QString& title)
{
    const QString plain = PlainTitle(title);
    for (QAction* action : actions)
        if (QMenu* menu = action->menu(); menu && PlainTitle(menu->title()) == plain) return menu;
    return nullptr;
}

// The JSON text of an element's related data now, or nothing when it has none.
std::optional<std::wstring> DataText(IQvNYXUIElement* element)
{
    // No data gives nullopt rather than empty text, so Run also sees a difference when an element
    // gains or loses its data.
    if (!element) return std::nullopt;
    const std::shared_ptr<CUIJsonDataSet> data = NyxGetRelatedData(element);
    if (!data) return std::nullopt;
    return data->ToJson();
}

}  // namespace

CCommandActionSet::CCommandActionSet(CNYXUICommandEngine& engine, QObject* parent) : QObject(parent), m_engine(engine)
{
    qRegisterMetaType<CQtRunResult>();
    Rebuild();
}

// The watch is stopped first, while the engine reference and the notifier are still in use. The
// actions are children of this object, so QObject deletes them.
CCommandActionSet::~CCommandActionSet()
{
    StopLiveReload();
    // The made menus belong to the set: a menu bar that outlives it keeps none of them.
    for (const QPointer<QMenu>& menu : std::as_const(m_madeMenus)) delete menu.data();
}

// ---- actions ------------------------------------------------------------------------------

void CCommandActionSet::Describe(Slot& slot) const
{
    // This runs on new and on kept actions alike, so every property is written even when it is
    // empty; otherwise an old icon, shortcut or status tip would survive a changed description.
    // With an empty tooltip, QAction shows its text instead.
    const CActionDescription& description = slot.description;
    QAction* action = slot.action;
    action->setText(description.text);
    action->setToolTip(description.toolTip);
    action->setStatusTip(QString());
    action->setShortcut(QKeySequence(description.shortcut, QKeySequence::PortableText));
    // An existing file wins over a theme icon of the same name; a name that is no file is looked
    // up in the icon theme.
    if (description.icon.isEmpty())
        action->setIcon(QIcon());
    else if (QFileInfo::exists(description.icon))
        action->setIcon(QIcon(description.icon));
    else
        action->setIcon(QIcon::fromTheme(description.icon));
    action->setCheckable(description.checkable);
    // Describing a checkable action again puts it back to its described initial state, whatever
    // the user had toggled.
    if (description.checkable) action->setChecked(description.checked);
    action->setData(description.command);
}

void CCommandActionSet::Rebuild()
{
    Reread(nullptr);
}

void CCommandActionSet::RebuildCommands(const QStringList& commands)
{
    Reread(&commands);
}

// Brings the slots in line with the registry. A command that is still there keeps its QAction, so
// pointers and connections a host holds stay valid; a new one gets an action, and a vanished one
// loses it. `named` limits which kept commands have their description read again; null means all
// of them.
void CCommandActionSet::Reread(const QStringList* named)
{
    std::unordered_map<std::wstring, Slot> previous;
    // The key is copied before the slot is moved, because a pair builds its first member before
    // its second.
    for (Slot& slot : m_slots) previous.emplace(slot.name, std::move(slot));
    m_slots.clear();
    std::vector<std::size_t> toRefresh;

    for (const CNYXUICommandEngine::CommandEntry& entry : m_engine.GetCommandsInDeclarationOrder()) {
        Slot slot;
        const auto found = previous.find(entry.name);
        const bool isNew = found == previous.end();
        if (!isNew) {
            slot = std::move(found->second);
            previous.erase(found);
        } else {
            slot.name = entry.name;
            slot.utf8Name = entry.utf8Name;
            slot.action = new QAction(this);
            QAction* action = slot.action;
            // The lambdas capture the action, not its index: a later re-read can move the slot to
            // another position, so the slot is looked up when the signal arrives.
            connect(action, &QAction::triggered, this, [this, action] { Triggered(action); });
            connect(action, &QAction::hovered, this, [this, action] {
                if (const Slot* hovered = SlotOf(action))
                    ShowReason(static_cast<std::size_t>(hovered - m_slots.data()));
            });
        }
        const QString name = NyxToQString(entry.name);
        // A kept command that is not named skips this block and so keeps its description, its last
        // answer and any reason already shown.
        if (isNew || !named || named->contains(name)) {
            slot.description = CActionDescription::Of(entry);
            Describe(slot);
            slot.reasonShown = false;
            // The index is taken before the push_back below, so it is the position this slot is
            // about to get.
            toRefresh.push_back(m_slots.size());
        }
        m_slots.push_back(std::move(slot));
    }
    for (auto& gone : previous) delete gone.second.action;

    // Every lookup holds positions in `m_slots`, which may all have shifted, so they are rebuilt
    // from nothing once the vector has its final order.
    m_byName.clear();
    m_byAction.clear();
    m_allNames.clear();
    m_allSlots.clear();
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        m_byName.emplace(m_slots[i].name, i);
        m_byAction.insert(m_slots[i].action, i);
        m_allNames.emplace_back(m_slots[i].utf8Name);
        m_allSlots.push_back(i);
    }
    // The plan's names are in slot order, so answer number i of a full refresh belongs to slot i.
    m_allPlan = CEnableRefreshPlan(m_allNames);
    m_recheck = m_engine.GetRecheckIndex();
    // Placement and the signal come before the refresh, so a listener of actionsRebuilt meets new
    // actions that have no answer yet; enabledStatesRefreshed follows if there is anything to
    // refresh.
    PlaceActions();
    Q_EMIT actionsRebuilt();
    Refresh(toRefresh);
}

QAction* CCommandActionSet::Action(const QString& command) const
{
    const auto found = m_byName.find(NyxToWide(command));
    return found == m_byName.end() ? nullptr : m_slots[found->second].action;
}

QList<QAction*> CCommandActionSet::Actions() const
{
    QList<QAction*> actions;
    for (const Slot& slot : m_slots) actions.append(slot.action);
    return actions;
}

QList<CActionDescription> CCommandActionSet::Descriptions() const
{
    QList<CActionDescription> descriptions;
    for (const Slot& slot : m_slots) descriptions.append(slot.description);
    return descriptions;
}

// The pointer leads into `m_slots` and is good only until the next re-read. An action that is not
// of this set, or null, gives null.
const CCommandActionSet::Slot* CCommandActionSet::SlotOf(const QAction* action) const
{
    const auto found = m_byAction.constFind(action);
    return found == m_byAction.constEnd() ? nullptr : &m_slots[found.value()];
}

// ---- placement ----------------------------------------------------------------------------

void CCommandActionSet::Place(QMenuBar* menuBar, const QList<QToolBar*>& toolBars)
{
    // The menu bar and toolbars are remembered because each re-read places the actions again.
    m_menuBar = menuBar;
    m_toolBars.clear();
    for (QToolBar* toolBar : toolBars) m_toolBars.append(toolBar);
    PlaceActions();
}

// Walks down the path and makes the levels that are missing. The path must not be empty and the
// menu bar must exist; PlaceActions checks both before the call.
QMenu* CCommandActionSet::MenuFor(const QStringList& path)
{
    // A menu the host already has is used, and only a made one is recorded for deletion. With a
    // host menu "&File", the path "File/Export" makes and records just "Export".
    QMenu* menu = FindMenu(m_menuBar->actions(), path.front());
    if (!menu) {
        menu = m_menuBar->addMenu(path.front());
        m_madeMenus.append(menu);
    }
    for (qsizetype level = 1; level < path.size(); ++level) {
        QMenu* sub = FindMenu(menu->actions(), path[level]);
        if (!sub) {
            sub = menu->addMenu(path[level]);
            m_madeMenus.append(sub);
        }
        menu = sub;
    }
    // Called once per placed action, this meets the same menu many times; the property keeps it
    // from being connected more than once. The host's own menus are left with their tooltip
    // setting.
    if (m_madeMenus.contains(menu) && !menu->property("nyxReasons").toBool()) {
        // A menu about to show brings the reasons of its disabled actions up to date.
        menu->setProperty("nyxReasons", true);
        menu->setToolTipsVisible(true);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { ShowReasons(menu); });
    }
    return menu;
}

// Undoes the last placement and makes a new one, so it can run any number of times without
// doubling entries.
void CCommandActionSet::PlaceActions()
{
    // The host's menus and toolbars outlive this pass, so the actions must be taken out of them
    // one by one.
    for (const auto& placement : std::as_const(m_placements))
        if (placement.first) placement.first->removeAction(placement.second);
    m_placements.clear();
    // Deleting a made menu also deletes the made submenus inside it; their QPointers then read
    // null, and deleting null does nothing.
    for (const QPointer<QMenu>& menu : std::as_const(m_madeMenus)) delete menu.data();
    m_madeMenus.clear();

    // Actions are appended in slot order, so within a menu or toolbar they follow the order in
    // which the commands were declared.
    for (const Slot& slot : m_slots) {
        if (m_menuBar && !slot.description.menuPath.isEmpty()) {
            QMenu* menu = MenuFor(slot.description.menuPath);
            menu->addAction(slot.action);
            m_placements.append({menu, slot.action});
        }
        if (slot.description.toolBar.isEmpty()) continue;
        for (const QPointer<QToolBar>& toolBar : std::as_const(m_toolBars)) {
            if (!toolBar || toolBar->objectName() != slot.description.toolBar) continue;
            toolBar->addAction(slot.action);
            m_placements.append({toolBar.data(), slot.action});
            // Its button asks for the reason when a tooltip or a hover is about to show it.
            if (QWidget* button = toolBar->widgetForAction(slot.action)) button->installEventFilter(this);
            // Only the first toolbar with the wanted object name gets the action.
            break;
        }
    }
}

// ---- refresh ------------------------------------------------------------------------------

void CCommandActionSet::SetSelection(const CQtSelection& selection)
{
    m_selection = selection;
    RefreshAll();
}

void CCommandActionSet::RefreshAll()
{
    // `m_allSlots` itself must be passed: Refresh knows a full refresh by the address of the list,
    // not by its contents.
    Refresh(m_allSlots);
}

// Asks the engine for the answers of the given slots under the current selection and applies them
// to the actions. An empty list returns early, without a signal.
void CCommandActionSet::Refresh(const std::vector<std::size_t>& slots)
{
    if (slots.empty()) return;
    // Every slot: the plan's refresh; some of them (a re-check, a rebuild): a one-shot one.
    CEnableRefresh some;
    if (&slots == &m_allSlots) {
        m_engine.RefreshEnable(m_allPlan, m_selection.Parent(), m_selection.Elements(), m_allAnswers);
    } else {
        std::vector<std::string_view> names;
        // The names are views into the slots' own strings, which stay unchanged during the call.
        names.reserve(slots.size());
        for (const std::size_t slot : slots) names.push_back(m_slots[slot].utf8Name);
        some = m_engine.RefreshEnable(names, m_selection.Parent(), m_selection.Elements());
    }
    const CEnableRefresh& refresh = &slots == &m_allSlots ? m_allAnswers : some;
    QStringList refreshed;
    refreshed.reserve(static_cast<qsizetype>(slots.size()));
    // Answers are matched to slots by position. A slot beyond the end of the answers keeps its
    // state and is left out of the signal.
    for (std::size_t i = 0; i < slots.size() && i < refresh.commands.size(); ++i) {
        Slot& slot = m_slots[slots[i]];
        slot.answer = refresh.commands[i].answer;
        slot.action->setEnabled(slot.answer == EnableAnswer::Enabled);
        if (slot.reasonShown) {
            // The reason explained the answer before this refresh: drop it, until shown again.
            slot.action->setToolTip(slot.description.toolTip);
            slot.action->setStatusTip(QString());
            slot.reasonShown = false;
        }
        refreshed.append(slot.description.command);
    }
    // The list names the commands that were asked, including those whose state came out the same.
    Q_EMIT enabledStatesRefreshed(refreshed);
}

void CCommandActionSet::RefreshCommands(const QStringList& commands)
{
    std::vector<std::wstring> names;
    for (const QString& command : commands) names.push_back(NyxToWide(command));
    RefreshNamed(names);
}

void CCommandActionSet::RefreshNamed(const std::vector<std::wstring>& names)
{
    std::vector<std::size_t> slots;
    // Names the set does not know are dropped without notice; if none is left, Refresh does
    // nothing.
    for (const std::wstring& name : names)
        if (const auto found = m_byName.find(name); found != m_byName.end()) slots.push_back(found->second);
    Refresh(slots);
}

void CCommandActionSet::NotifyDataChanged(const QString& className, const QString& property)
{
    // Only the class and property names go in, to find the commands to ask; the answers are then
    // worked out from the elements of `m_selection`.
    RefreshNamed(m_recheck.Affected({CDataChange::OfElement(NyxToWide(className), NyxToWide(property))}));
}

void CCommandActionSet::NotifyParentDataChanged(const QString& className, const QString& property)
{
    RefreshNamed(m_recheck.Affected({CDataChange::OfParent(NyxToWide(className), NyxToWide(property))}));
}

QStringList CCommandActionSet::AffectedBy(const QString& className, const QString& property) const
{
    // The same lookup as NotifyDataChanged, but nothing is refreshed.
    QStringList commands;
    for (const std::wstring& name :
         m_recheck.Affected({CDataChange::OfElement(NyxToWide(className), NyxToWide(property))}))
        commands.append(NyxToQString(name));
    return commands;
}

// ---- why disabled -------------------------------------------------------------------------

void CCommandActionSet::ShowReason(std::size_t index)
{
    // Reasons are worked out on demand, so a refresh needs to fetch only the answers. The text
    // stays on the action until Refresh or a new description drops it, and repeated hovers cost
    // nothing more.
    Slot& slot = m_slots[index];
    if (slot.answer == EnableAnswer::Enabled || slot.reasonShown) return;
    int result = 0;
    // `result` is not used: the answer from the last refresh decides whether the action counts as
    // disabled, and this call supplies the words for it.
    m_engine.CheckEnable(CString(slot.name), m_selection.Parent(), m_selection.Elements(), result, m_reason);
    const QString text = NyxToQString(m_reason.Text());
    slot.action->setToolTip(text);
    slot.action->setStatusTip(text);
    slot.reasonShown = true;
    Q_EMIT disabledReasonShown(slot.description.command, text);
}

// An unknown or enabled command gives an empty string. For a disabled one the tooltip is the
// reason, since ShowReason has just put it there or had done so earlier.
QString CCommandActionSet::DisabledReason(const QString& command)
{
    const auto found = m_byName.find(NyxToWide(command));
    if (found == m_byName.end()) return QString();
    ShowReason(found->second);
    const Slot& slot = m_slots[found->second];
    return slot.reasonShown ? slot.action->toolTip() : QString();
}

void CCommandActionSet::ShowReasons(const QMenu* menu)
{
    // Submenu entries and the host's own actions have no slot and are passed over.
    for (const QAction* action : menu->actions())
        if (const Slot* slot = SlotOf(action)) ShowReason(static_cast<std::size_t>(slot - m_slots.data()));
}

bool CCommandActionSet::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the button handles the event, so the reason is in place by the time
    // the tooltip shows. The event is passed on, not consumed.
    if (event->type() == QEvent::ToolTip || event->type() == QEvent::Enter) {
        if (const auto* button = qobject_cast<const QToolButton*>(watched))
            if (const Slot* slot = SlotOf(button->defaultAction()))
                ShowReason(static_cast<std::size_t>(slot - m_slots.data()));
    }
    return QObject::eventFilter(watched, event);
}

// ---- runs ---------------------------------------------------------------------------------

void CCommandActionSet::Triggered(const QAction* action)
{
    const Slot* slot = SlotOf(action);
    // The enabled state is tested here because Run does not look at the action.
    if (!slot || !action->isEnabled()) return;
    Run(slot->description.command);
}

// Finds what a run changed by comparing the JSON text of each element and of the parent before and
// after it. The comparison is made whatever the run returns, so changes left by a failed run are
// reported too.
CQtRunResult CCommandActionSet::Run(const QString& command)
{
    const CUIElementList& elements = m_selection.Elements();
    std::vector<std::optional<std::wstring>> before;
    before.reserve(elements.size());
    for (const auto& element : elements) before.push_back(DataText(element));
    const std::optional<std::wstring> parentBefore = DataText(m_selection.Parent());

    const std::wstring name = NyxToWide(command);
    CQtRunResult result = CQtRunResult::Of(command, m_engine.Run(CString(name), m_selection.Parent(), elements));

    qsizetype index = 0;
    for (const auto& element : elements) {
        // The reported index is the position in the selection: if only the second of three
        // elements changed, the list holds one entry with index 1. An element that can no longer
        // give its data is left out.
        if (DataText(element) != before[static_cast<std::size_t>(index)])
            if (std::optional<QJsonObject> data = CQtSelection::DataOf(element))
                result.changedElements.append({index, *data});
        ++index;
    }
    if (DataText(m_selection.Parent()) != parentBefore) result.changedParent = m_selection.ParentData();

    // Listeners hear of the result before the refresh, so the enabled states they see at that
    // moment are still those from before the run.
    Q_EMIT commandRun(result);
    if (!result.changedElements.isEmpty() || result.changedParent) RefreshAll();
    return result;
}

// ---- live reload --------------------------------------------------------------------------

namespace {

QStringList NamesOf(const std::vector<std::wstring>& names)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(names.size()));
    for (const std::wstring& name : names) list.append(NyxToQString(name));
    return list;
}

}  // namespace

// Starting again replaces a running watch. On failure no notifier exists, so live reload is off
// and the actions stay as they were.
HRESULT CCommandActionSet::StartLiveReload(std::chrono::milliseconds settleTime)
{
    StopLiveReload();
    CWatchReport initial;
    const HRESULT hr = m_engine.StartWatch(initial, settleTime);
    if (FAILED(hr)) return hr;
    // Qt's event loop watches the descriptor, so reloads are dispatched between other events on
    // this object's thread.
    m_watchNotifier = new QSocketNotifier(m_engine.GetWatchDescriptor(), QSocketNotifier::Read, this);
    connect(m_watchNotifier, &QSocketNotifier::activated, this, &CCommandActionSet::DispatchReload);
    // The watch read every file again: no command's description is known to be current.
    Rebuild();
    Q_EMIT configurationReloaded(initial);
    return S_OK;
}

void CCommandActionSet::StopLiveReload()
{
    // The notifier doubles as the mark of a running watch, so a second stop does nothing.
    if (!m_watchNotifier) return;
    // The notifier goes before the watch, so that none is left on the descriptor of a stopped
    // watch.
    delete m_watchNotifier;
    m_watchNotifier = nullptr;
    m_engine.StopWatch();
}

void CCommandActionSet::DispatchReload()
{
    const CWatchReport report = m_engine.DispatchWatch();
    if (report.files.empty()) return;  // nothing settled yet
    // A refused file changes nothing; otherwise the redefined, new and removed commands get
    // their actions again (which also renews the re-check index), and the commands whose
    // answer may differ are asked again.
    if (!report.commands.empty() || !report.blocks.empty()) {
        // RebuildCommands refreshes the commands it makes again; the rest of the re-check
        // (those whose blocks changed) is refreshed here.
        RebuildCommands(NamesOf(report.commands));
        // Avoids asking twice: with A redefined and A and B to be re-checked, A was refreshed by
        // the rebuild and only B is asked below.
        const std::unordered_set<std::wstring> redefined(report.commands.begin(), report.commands.end());
        std::vector<std::wstring> recheck;
        for (const std::wstring& name : report.recheck)
            if (redefined.count(name) == 0) recheck.push_back(name);
        if (!recheck.empty()) RefreshNamed(recheck);
    }
    // Sent for a refused file as well, so a host can show the report even though no action
    // changed.
    Q_EMIT configurationReloaded(report);
}
