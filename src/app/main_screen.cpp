#include "app/main_screen.h"

#include "app/home_screen_state.h"

namespace kd {

namespace {
QString qmlFile(const QString& view) {
    return view + QStringLiteral(".qml");
}
} // namespace

MainScreen::MainScreen(HomeScreenState& session) : QObject(&session), m_session(session) {
    connect(&session, &HomeScreenState::sessionChanged, this, &MainScreen::changed);
    // The window's own dialogs, which any subsystem's forms may use.
    registerDialogs({QStringLiteral("FieldsDialog"), QStringLiteral("ChoiceDialog"),
                     QStringLiteral("DatePickerDialog"), QStringLiteral("ImagePickerDialog"),
                     QStringLiteral("XmlPickerDialog"), QStringLiteral("SaveFileDialog")});
}

void MainScreen::registerTabView(Tab tab, const QString& view) {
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
    for (const auto& [tab, view] : m_tabViews)
        out.append(view);
    out.append(m_dialogs);
    return out;
}

void MainScreen::runOperation(const QString& name) {
    if (const auto it = m_operations.constFind(name); it != m_operations.cend())
        (*it)();
}

const MainScreen::TabAction* MainScreen::currentAction() const {
    if (!m_session.hasToken())
        return nullptr;
    const auto it = m_tabActions.find(m_session.selectedTab());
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

} // namespace kd
