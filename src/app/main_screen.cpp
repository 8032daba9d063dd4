/*
 * Stores what the subsystems register, keyed by tab or by name, and works out what the window
 * shows from that and the session each time a getter is read. Nothing derived is cached, so a
 * change has to emit changed() for the QML bindings to read again; the session's own signals are
 * passed on the same way. Actions and bar buttons go through a check of token, permission or
 * ownership before they are shown.
 */
#include "app/main_screen.h"

#include "app/home_screen_state.h"
#include "app/list_rows.h"

namespace kd {

namespace {
QString qmlFile(const QString& view) {
    return view + QStringLiteral(".qml");
}
} // namespace

MainScreen::MainScreen(HomeScreenState& session) : QObject(&session), m_session(session) {
    connect(&session, &HomeScreenState::sessionChanged, this, &MainScreen::changed);
    connect(&session, &HomeScreenState::profileChanged, this, [this] {
        // A profile that opens no tab keeps the selection; the end of a session goes back to the first.
        if (!m_session.profileLoaded())
            m_selectedTab = 0;
        else if (const QList<int> tabs = m_session.availableTabIds(); !tabs.isEmpty())
            m_selectedTab = tabs.first();
        // Emitted even when the selection stayed the same, since the destinations and the
        // permitted action also depend on the profile. Writing m_selectedTab directly above keeps
        // this to one signal.
        emit changed();
    });
    // The window's own dialogs, which any subsystem's forms may use.
    registerDialogs({QStringLiteral("FieldsDialog"), QStringLiteral("ChoiceDialog"),
                     QStringLiteral("DatePickerDialog"), QStringLiteral("ImagePickerDialog"),
                     QStringLiteral("XmlPickerDialog"), QStringLiteral("SaveFileDialog")});
}

void MainScreen::setSelectedTab(int tab) {
    // The range check keeps m_selectedTab a valid index for tabInfo(); the equality check avoids a
    // needless round of bindings.
    if (tab < 0 || tab >= tabCount || tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    emit changed();
}

QString MainScreen::title() const {
    return QString::fromUtf16(tabInfo(m_selectedTab).title);
}

bool MainScreen::railAllowed() const {
    // The rail also waits for the session to be initialized, which the bar does not.
    return m_session.initialized() && barAllowed();
}

bool MainScreen::barAllowed() const {
    return m_session.hasToken() && !m_session.availableTabIds().isEmpty();
}

namespace {
QVariantList destinations(const QList<int>& ids, bool rail) {
    QVariantList out;
    for (const int id : ids) {
        const TabInfo& tab = tabInfo(id);
        out.append(QVariant::fromValue(TabEntry{id, QString::fromUtf16(rail ? tab.railLabel : tab.barLabel),
                                                QString::fromUtf16(tab.icon),
                                                QString::fromUtf16(tab.selectedIcon)}));
    }
    return out;
}
} // namespace

QVariantList MainScreen::railEntries() const {
    return destinations(m_session.availableTabIds(), true);
}

QVariantList MainScreen::barEntries() const {
    return destinations(m_session.availableTabIds(), false);
}

int MainScreen::selectedPosition() const {
    // Gives -1 when the selected tab is not among the open ones. With open tabs 0, 2 and 5 and tab
    // 2 selected, the position is 1.
    return m_session.availableTabIds().indexOf(m_selectedTab);
}

void MainScreen::selectPosition(int position) {
    // The reverse of selectedPosition(): with open tabs 0, 2 and 5, position 2 selects tab 5. The
    // list is computed afresh, so a position left from a longer list is ignored.
    const auto ids = m_session.availableTabIds();
    if (position < 0 || position >= ids.size())
        return;
    setSelectedTab(ids[position]);
}

void MainScreen::registerTabView(Tab tab, const QString& view) {
    // Registering a tab again replaces its earlier view.
    m_tabViews[tab] = view;
    emit changed();
}

void MainScreen::registerDialogs(const QStringList& views) {
    for (const QString& view : views) {
        if (!m_dialogs.contains(view))
            m_dialogs.append(view);
    }
}

void MainScreen::registerTabAction(Tab tab, TabAction action) {
    m_tabActions[tab] = std::move(action);
    emit changed();
}

void MainScreen::registerOperation(const QString& name, std::function<void()> run) {
    m_operations.insert(name, std::move(run));
    emit changed();
}

void MainScreen::registerBarButton(BarButton button) {
    m_buttons.push_back(std::move(button));
    emit changed();
}

QString MainScreen::tabView(int tab) const {
    const auto it = m_tabViews.find(tab);
    return it == m_tabViews.end() ? QString() : qmlFile(it->second);
}

QString MainScreen::dialogView(const QString& view) const {
    return m_dialogs.contains(view) ? qmlFile(view) : QString();
}

QStringList MainScreen::registeredViews() const {
    QStringList out;
    // The map is ordered by tab id, so views come in that order whatever the order of
    // registration, followed by the dialogs.
    for (const auto& [tab, view] : m_tabViews)
        out.append(view);
    out.append(m_dialogs);
    return out;
}

void MainScreen::runOperation(const QString& name) {
    if (const auto it = m_operations.constFind(name); it != m_operations.cend())
        (*it)();
}

// The one gate for the action's text, icon and run, so runAction() tests the permission again at
// the moment of the click. The pointer leads into m_tabActions and is meant for immediate use;
// null means no action to offer.
const MainScreen::TabAction* MainScreen::currentAction() const {
    if (!m_session.hasToken())
        return nullptr;
    const auto it = m_tabActions.find(m_selectedTab);
    if (it == m_tabActions.end() || !m_session.can(it->second.permission))
        return nullptr;
    return &it->second;
}

QString MainScreen::actionText() const {
    const auto* action = currentAction();
    return action ? action->text : QString();
}

QString MainScreen::actionIcon() const {
    const auto* action = currentAction();
    return action ? action->icon : QString();
}

void MainScreen::runAction() {
    if (const auto* action = currentAction())
        action->run();
}

QStringList MainScreen::barButtons() const {
    QStringList out;
    if (!m_session.hasToken())
        return out;
    for (const BarButton& shown : m_buttons) {
        // A button stays hidden until its operation is registered, so the two may be registered in
        // either order.
        if (hasOperation(shown.operation) && (!shown.ownerOnly || m_session.isOwner()))
            out.append(shown.operation);
    }
    return out;
}

const MainScreen::BarButton* MainScreen::button(const QString& operation) const {
    for (const BarButton& registered : m_buttons) {
        if (registered.operation == operation)
            return &registered;
    }
    return nullptr;
}

QString MainScreen::buttonObjectName(const QString& operation) const {
    const auto* found = button(operation);
    return found ? found->objectName : QString();
}

QString MainScreen::buttonIcon(const QString& operation) const {
    const auto* found = button(operation);
    return found ? found->icon : QString();
}

QString MainScreen::buttonTip(const QString& operation) const {
    const auto* found = button(operation);
    return found ? found->tip : QString();
}

void MainScreen::beginWork() {
    // Steps may overlap, so only the outer edges signal: two begins and two ends count 1, 2, 1, 0
    // and emit at the first 1 and at the 0.
    if (++m_working == 1)
        emit workingChanged();
}

void MainScreen::endWork() {
    // An unmatched end is ignored; a negative count would make the next beginWork() reach 0
    // instead of 1 and leave the bar hidden.
    if (m_working > 0 && --m_working == 0)
        emit workingChanged();
}

} // namespace kd
