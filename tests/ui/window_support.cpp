/*
 * Drives a live Qt Quick window for UI tests: it finds items by object name, waits for dialogs,
 * sends clicks, keys and wheel turns, and checks what is drawn. Helpers that depend on layout,
 * animation or the window system poll with a time limit, and their results feed the test's
 * assertions. The fixture methods tie this together: createSession() has to come before
 * openWindow(), which dereferences the session, and answers needed during start-up must be
 * registered by then. Warnings caught by the message handler go into a file-wide list, and
 * TearDown() fails the test if it holds any.
 */
#include "window_support.h"

#include "screens/widgets.h"
#include "shell/application.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QTest>
#include <QWheelEvent>

namespace kd::test {

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Keeps warnings and worse that mention a QML file, then hands every message on to the previous
// handler, so the normal log output stays complete.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (text.contains(QLatin1String("qrc:/")) || text.contains(QLatin1String(".qml"))))
        g_warnings << text;
    g_previous(type, context, text);
}
} // namespace

// The list and the previous handler are globals, so only one guard may live at a time. A second
// one would store collect() as its own predecessor, and the next message would recurse without
// end.
QmlWarningGuard::QmlWarningGuard() {
    g_warnings.clear();
    g_previous = qInstallMessageHandler(collect);
}

QmlWarningGuard::~QmlWarningGuard() {
    qInstallMessageHandler(g_previous);
}

QStringList QmlWarningGuard::warnings() const {
    return g_warnings;
}

namespace {
// Window tests draw in a real X window (scripts/test runs them under Xvfb), not off screen. Set
// before main() builds the application.
const bool g_realWindow = [] {
    // A platform already chosen in the environment wins; an empty value counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The value itself is irrelevant: initialising the constant is what runs the lambda during
    // static initialisation.
    return true;
}();
} // namespace

QString artifactsDir() {
    QString dir = qEnvironmentVariable("KOVRA_ARTIFACTS_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(KOVRA_ARTIFACTS_DIR_DEFAULT);
    // mkpath() also succeeds when the directory exists, so repeated calls do no harm.
    QDir().mkpath(dir);
    return dir;
}

void saveScreenshot(QQuickWindow* window, const QString& name) {
    QTest::qWait(250); // let animations settle
    const QImage image = window->grabWindow();
    // A fatal failure leaves only this function; the calling test goes on unless it wraps the call
    // in ASSERT_NO_FATAL_FAILURE.
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QDir(artifactsDir()).filePath(name + QStringLiteral(".png"))));
}

// Depth first, a parent before its children, root included. Hidden items count too, and the result
// is null when nothing matches.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (auto* child : root->childItems()) {
        if (auto* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

namespace {
// Appends matches in tree order, which is what callers' indexes refer to; root itself is not
// tested. isVisible() is already false below a hidden parent, so skipping that subtree loses no
// shown item.
void collectNamed(QQuickItem* root, const QString& name, bool shownOnly, QList<QQuickItem*>& out) {
    for (auto* child : root->childItems()) {
        if (shownOnly && !child->isVisible())
            continue;
        if (child->objectName() == name)
            out << child;
        collectNamed(child, name, shownOnly, out);
    }
}
} // namespace

QList<QQuickItem*> namedItems(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> out;
    collectNamed(root, name, false, out);
    return out;
}

QList<QQuickItem*> visibleItems(QQuickWindow* window, const QString& name) {
    // Dialogs are drawn in the overlay, itself a child of the content item.
    QList<QQuickItem*> out;
    collectNamed(window->contentItem(), name, true, out);
    return out;
}

void settle(QQuickWindow* window) {
    QCoreApplication::processEvents(); // queued changes first, then the layout they ask for
    EXPECT_TRUE(QQuickTest::qWaitForPolish(window));
}

void resizeWindow(QQuickWindow* window, int width, int height) {
    window->resize(width, height);
    // The window system applies a resize asynchronously, so wait until the content item has the
    // new size before laying out.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->contentItem()->width() == width && window->contentItem()->height() == height; },
        3000));
    settle(window);
}

QObject* waitForDialog(QQuickWindow* window, const QString& name, int timeoutMs) {
    QObject* dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = openDialog(window, name)) != nullptr; }, timeoutMs);
    return dialog;
}

// Tests "visible", not "opened": a popup stops being opened when its closing transition starts but
// stays visible until it ends. With no dialog of that name the answer is true at once.
bool waitForDialogGone(QQuickWindow* window, const QString& name, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            for (auto* dialog : window->findChildren<QObject*>(name)) {
                if (dialog->property("visible").toBool())
                    return false;
            }
            return true;
        },
        timeoutMs);
}

void clickItem(QQuickWindow* window, QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// Scrolls the nearest Flickable ancestor whose content is taller than its view, vertically only.
// Without such an ancestor nothing moves.
void scrollIntoView(QQuickItem* item) {
    for (QQuickItem* area = item->parentItem(); area; area = area->parentItem()) {
        if (!area->inherits("QQuickFlickable"))
            continue;
        const qreal view = area->height();
        const qreal content = area->property("contentHeight").toReal();
        if (content <= view)
            continue;
        auto* contentItem = area->property("contentItem").value<QQuickItem*>();
        const qreal y = item->mapToItem(contentItem, QPointF(0, 0)).y();
        // Centres the item, limited to the scrollable range. With a view of 400, content of 1000
        // and an item 40 high, y 700 gives 700 - 180 = 520, while y 950 gives 770, cut to 600. The
        // check above keeps the upper limit positive, as std::clamp needs.
        area->setProperty("contentY", std::clamp(y - (view - item->height()) / 2, 0.0, content - view));
        settle(area->window());
        return;
    }
}

void typeText(QQuickWindow* window, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

void wheelOver(QQuickWindow* window, QQuickItem* item, int steps) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseMove(window, centre.toPoint());
    // One event of 120 units, a single wheel notch, per step. Negative steps move towards the end
    // of the content, so -3 sends three events of -120.
    for (int i = 0; i < std::abs(steps); ++i) {
        QWheelEvent event(centre, window->mapToGlobal(centre), QPoint(), QPoint(0, steps < 0 ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Flickables read the scrolling speed from the events' times, as from a real wheel.
        static QElapsedTimer clock;
        // The clock is static, so times keep rising across calls as well as within one.
        if (!clock.isValid())
            clock.start();
        event.setTimestamp(static_cast<quint64>(clock.elapsed()) + 1000);
        QGuiApplication::sendEvent(window, &event);
        QTest::qWait(20); // a wheel turns at a pace, not all at once
    }
}

QObject* openDialog(QQuickWindow* window, const QString& name) {
    for (auto* dialog : window->findChildren<QObject*>(name)) {
        if (dialog->property("opened").toBool())
            return dialog;
    }
    return nullptr;
}

::testing::AssertionResult showsColour(QQuickWindow* window, QPointF point, const QColor& colour) {
    // Holds the last colour grabbed, for the failure text. The match is exact, and the scene point
    // serves as an image pixel, which assumes a device pixel ratio of 1.
    QColor shown;
    if (QTest::qWaitFor([&] { return (shown = window->grabWindow().pixelColor(point.toPoint())) == colour; }, 3000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows " << shown.name().toStdString() << " instead of "
                                         << colour.name().toStdString();
}

::testing::AssertionResult showsFocusRing(QQuickWindow* window, QQuickItem* control) {
    if (!control)
        return ::testing::AssertionFailure() << "no control";
    if (window->activeFocusItem() != control)
        return ::testing::AssertionFailure()
               << "the focus is on " << (window->activeFocusItem() ? window->activeFocusItem()->metaObject()->className()
                                                                    : "nothing");
    QQuickItem* ring = nullptr;
    // The whole ring must lie within 16 units of the control: for one at (100, 50) sized 80 x 40,
    // inside x 84 to 196 and y 34 to 106. This rejects a ring still around another control.
    const QRectF near = sceneRect(control).adjusted(-16, -16, 16, 16);
    const bool shown = QTest::qWaitFor(
        [&] {
            const auto rings = visibleItems(window, Widgets::focusRing);
            ring = rings.isEmpty() ? nullptr : rings.front();
            return ring && ring->width() > 0 && near.contains(sceneRect(ring)) &&
                   sceneRect(ring).intersects(sceneRect(control));
        },
        3000);
    if (!shown)
        return ::testing::AssertionFailure() << (ring ? "the ring is not around the control" : "no focus ring shown");
    const QRectF around = sceneRect(ring);
    // Samples just inside the ring's left edge at mid height, where its line is drawn.
    return showsColour(window, QPointF(around.left() + 1.5, around.center().y()), QColor(0x00, 0x6A, 0x67));
}

// Maps only the origin and keeps the item's own size, so the result holds for items that are not
// scaled or rotated.
QRectF sceneRect(const QQuickItem* item) {
    return QRectF(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
}

QQuickItem* shownItem(QQuickWindow* window, const QString& name, int index) {
    const auto found = visibleItems(window, name);
    if (found.size() <= index)
        return nullptr;
    scrollIntoView(found[index]);
    settle(window);
    return found[index];
}

std::string ownerProfile(std::initializer_list<const char*> modules) {
    // The explicit empty arrays make a profile without modules carry [] rather than null.
    Json profile = {
        {"company_name", "Oficina Demo"}, {"username", "dono"},          {"user_id", 1}, {"role", "owner"},
        {"modules", Json::array()},       {"permissions", Json::array()}};
    for (const char* module : modules)
        profile["modules"].push_back(module);
    return profile.dump();
}

void WindowFixture::keepSessionToken() {
    vault.values.insert(QStringLiteral("session_token"), QStringLiteral("t"));
}

void WindowFixture::answerLists(std::initializer_list<const char*> paths, const std::string& body) {
    for (const char* path : paths)
        backend.json("GET", path, body);
}

bool WindowFixture::messageShown(const QString& text) {
    auto* bar = findItem(window->contentItem(), Widgets::MessageBar::bar);
    // Two stages: first the message must have been recorded, then the bar must show it at full
    // opacity.
    const bool asked = QTest::qWaitFor(
        [&] {
            for (const auto& call : messages) {
                if (call.at(0).toString() == text)
                    return true;
            }
            return false;
        },
        5000);
    // Forgets all recorded messages, so a later check for the same text needs a new one.
    messages.clear();
    return asked && bar &&
           QTest::qWaitFor(
               [&] {
                   return bar->isVisible() && bar->opacity() >= 1 && bar->property("text").toString() == text;
               },
               15000);
}

void WindowFixture::TearDown() {
    EXPECT_TRUE(qmlWarnings.warnings().isEmpty())
        << qmlWarnings.warnings().join(QLatin1Char('\n')).toStdString();
}

void WindowFixture::createSession() {
    session = new HomeScreenState(new ApiClient(BaseUrl{backend.origin(), {}}, vault, preferences), ui);
}

void WindowFixture::openWindow() {
    prepareQml(engine, *session, ui);
    engine.load(QUrl(mainQmlUrl()));
    // load() reports a broken QML file only by leaving no root object.
    ASSERT_EQ(engine.rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    // Typed keys reach the focused item only in an active window.
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    await(session->initialize());
}

} // namespace kd::test
