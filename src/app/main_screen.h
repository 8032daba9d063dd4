#pragma once

#include "app/tabs.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace kd {

class HomeScreenState;

// What the subsystems put on the main window, registered by each when the shell installs it: the view
// of its tab, the dialogs that draw its forms, the floating action of its tab, and the operations
// started from the app bar. The window's QML reads this and names no subsystem itself.
class MainScreen : public QObject {
    Q_OBJECT
    // The navigation: the selected tab, its title, and the destinations of the rail (wide window)
    // and of the bottom bar (narrow), the tabs this profile opens in the table's order.
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool railAllowed READ railAllowed NOTIFY changed)
    Q_PROPERTY(bool barAllowed READ barAllowed NOTIFY changed)
    Q_PROPERTY(QVariantList railEntries READ railEntries NOTIFY changed)
    Q_PROPERTY(QVariantList barEntries READ barEntries NOTIFY changed)
    Q_PROPERTY(int selectedPosition READ selectedPosition NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
    Q_PROPERTY(QString actionIcon READ actionIcon NOTIFY changed)
    // The operations whose buttons the app bar shows now, in the order they were registered.
    Q_PROPERTY(QStringList barButtons READ barButtons NOTIFY changed)
    // A slow step started outside any dialog is running: the window shows its running bar.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)

public:
    explicit MainScreen(HomeScreenState& session);

    // The creation action of a tab ("Nova ordem", ...), for users with the permission.
    struct TabAction {
        QString permission;
        QString text;
        QString icon;
        std::function<void()> run;
    };

    // A button of the app bar that starts a registered operation.
    struct BarButton {
        QString operation;
        QString objectName;
        QString icon;
        QString tip;
        // Shown to the owner only; otherwise to every signed-in user.
        bool ownerOnly = true;
    };

    // A new profile opens on its first tab; once the session ends the first of the table is selected.
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    QString title() const;
    bool railAllowed() const;
    bool barAllowed() const;
    QVariantList railEntries() const;
    QVariantList barEntries() const;
    int selectedPosition() const;
    Q_INVOKABLE void selectPosition(int position);

    // The QML file (its name without ".qml") that draws a tab.
    void registerTabView(Tab tab, const QString& view);
    // The QML files that draw forms: a form's view() names one of them.
    void registerDialogs(const QStringList& views);
    void registerTabAction(Tab tab, TabAction action);
    void registerOperation(const QString& name, std::function<void()> run);
    void registerBarButton(BarButton button);

    // The file of a tab's view, or of a form's dialog ("OrdersView.qml"); empty when none is registered.
    Q_INVOKABLE QString tabView(int tab) const;
    Q_INVOKABLE QString dialogView(const QString& view) const;
    // Every registered view and dialog, by name.
    QStringList registeredViews() const;

    Q_INVOKABLE bool hasOperation(const QString& name) const { return m_operations.contains(name); }
    Q_INVOKABLE void runOperation(const QString& name);

    // The selected tab's action when the signed-in user may run it.
    QString actionText() const;
    QString actionIcon() const;
    Q_INVOKABLE void runAction();

    QStringList barButtons() const;
    Q_INVOKABLE QString buttonObjectName(const QString& operation) const;
    Q_INVOKABLE QString buttonIcon(const QString& operation) const;
    Q_INVOKABLE QString buttonTip(const QString& operation) const;

    bool working() const { return m_working > 0; }
    void beginWork();
    void endWork();

signals:
    void changed();
    void workingChanged();

private:
    const TabAction* currentAction() const;
    const BarButton* button(const QString& operation) const;

    HomeScreenState& m_session;
    int m_selectedTab = 0;
    std::map<int, QString> m_tabViews;
    QStringList m_dialogs;
    std::map<int, TabAction> m_tabActions;
    QHash<QString, std::function<void()>> m_operations;
    std::vector<BarButton> m_buttons;
    int m_working = 0;
};

// Shows the window's running bar from its creation to its end, whatever way the step ends.
class WindowBusy {
public:
    explicit WindowBusy(MainScreen& screen) : m_screen(&screen) { screen.beginWork(); }
    ~WindowBusy() {
        if (m_screen)
            m_screen->endWork();
    }
    WindowBusy(const WindowBusy&) = delete;
    WindowBusy& operator=(const WindowBusy&) = delete;

private:
    QPointer<MainScreen> m_screen;
};

} // namespace kd
