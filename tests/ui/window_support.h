#pragma once

#include "api/api_client.h"
#include "app/home_screen_state.h"
#include "app/qml_ui.h"
#include "support/fake_backend.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QQmlApplicationEngine>
#include <QRectF>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>
#include <string>

class QQuickItem;
class QQuickWindow;

namespace kd::test {

// The widths a screen is tried at: a desktop window's and the narrowest the layout serves.
inline constexpr int windowWidths[] = {1280, 420};

// Collects the QML warnings (binding and type errors) printed while it lives; a window test fails
// when any were printed.
class QmlWarningGuard {
public:
    QmlWarningGuard();
    ~QmlWarningGuard();
    QmlWarningGuard(const QmlWarningGuard&) = delete;
    QmlWarningGuard& operator=(const QmlWarningGuard&) = delete;
    QStringList warnings() const;
};

// Where screenshots go: KOVRA_ARTIFACTS_DIR, or the build's artifacts folder.
QString artifactsDir();

// Saves the window as artifactsDir()/name.png once its animations have settled.
void saveScreenshot(QQuickWindow* window, const QString& name);

// The item named `name` in the visual tree below `root` (repeater delegates included).
QQuickItem* findItem(QQuickItem* root, const QString& name);

// Every item named `name` below `root`, shown or not, in drawing order (list delegates included).
QList<QQuickItem*> namedItems(QQuickItem* root, const QString& name);

// The shown items named `name` in the window and its open dialogs, in drawing order.
QList<QQuickItem*> visibleItems(QQuickWindow* window, const QString& name);

// Waits until the window has laid out what changed (new rows, a new tab, a new size).
void settle(QQuickWindow* window);

// Resizes the window and waits until its content has taken the new size.
void resizeWindow(QQuickWindow* window, int width, int height);

// Waits until the dialog of that name is open (its opening animation ended); null when it does not open.
QObject* waitForDialog(QQuickWindow* window, const QString& name, int timeoutMs = 3000);

// Waits until no dialog of that name is open any more.
bool waitForDialogGone(QQuickWindow* window, const QString& name, int timeoutMs = 3000);

// A user's left click at the centre of `item`, delivered through the window (popups included).
void clickItem(QQuickWindow* window, QQuickItem* item);

// Scrolls the nearest scrolling area around `item` so that the item is in the middle of its view.
void scrollIntoView(QQuickItem* item);

// Types `text` key by key into the window's focused item, as a keyboard does.
void typeText(QQuickWindow* window, const QString& text);

// Mouse-wheel steps over the centre of `item`, delivered through the window; negative steps scroll down.
void wheelOver(QQuickWindow* window, QQuickItem* item, int steps);

// The open dialog (a popup, found among the window's objects) with this object name, or null.
QObject* openDialog(QQuickWindow* window, const QString& name);

// Waits until the window shows `colour` at `point` (animations may still be fading it in);
// on failure, says which colour it shows instead.
::testing::AssertionResult showsColour(QQuickWindow* window, QPointF point, const QColor& colour);

// Waits until `control` has the keyboard's focus with the focus ring drawn around it (near it, in the
// primary colour on screen); on failure, says what is missing.
::testing::AssertionResult showsFocusRing(QQuickWindow* window, QQuickItem* control);

// The item's rectangle in window coordinates.
QRectF sceneRect(const QQuickItem* item);

// The form a dialog was opened for, as its type; null without a dialog or for a form of another type.
template <typename Form> Form* formOf(QObject* dialog) {
    return dialog ? qobject_cast<Form*>(dialog->property("form").value<QObject*>()) : nullptr;
}

// The shown item of that name (the `index`th in drawing order), scrolled into its view so that a click
// at its centre reaches it; null when fewer are shown.
QQuickItem* shownItem(QQuickWindow* window, const QString& name, int index = 0);

// The operation's task as one that gives nothing back, so that tasks of several kinds fill one table.
template <typename T> QCoro::Task<void> whenDone(QCoro::Task<T> task) {
    co_await std::move(task);
}

// The profile of the shop's owner ("dono", user 1 of "Oficina Demo") with these modules open; the
// owner holds every permission. As the backend answers GET /auth/me.
std::string ownerProfile(std::initializer_list<const char*> modules = {"work_orders", "inventory",
                                                                       "nfe_cupom"});

// A whole window over the fake backend, built as the program builds it. Tests script the backend
// and the stores, then call createSession() and openWindow() (wrapped in ASSERT_NO_FATAL_FAILURE).
class WindowFixture : public ::testing::Test {
protected:
    void TearDown() override;
    void createSession();
    // Loads Main.qml over the session, activates the window and runs the start-up.
    void openWindow();
    void screenshot(const QString& name) { saveScreenshot(window, name); }
    // A token kept from an earlier session: the window starts signed in.
    void keepSessionToken();
    // Answers these lists (GET of each path) with `body`.
    void answerLists(std::initializer_list<const char*> paths, const std::string& body = "[]");
    // Waits until `text` was asked for since the last call and the message bar shows it (after the
    // messages before it have had their turn).
    bool messageShown(const QString& text);

    QmlWarningGuard qmlWarnings; // first: it outlives the window it watches
    FakeBackend backend;
    MemoryVault vault;
    MemoryPreferenceStore preferences;
    QmlUi ui;
    QQmlApplicationEngine engine;
    HomeScreenState* session = nullptr;
    QQuickWindow* window = nullptr;
    // Every message the operations asked the window to show.
    QSignalSpy messages{&ui, &QmlUi::messageRequested};
};

} // namespace kd::test
