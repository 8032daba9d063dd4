#include "window_support.h"

#include "shell/application.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace kd::test {

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (text.contains(QLatin1String("qrc:/")) || text.contains(QLatin1String(".qml"))))
        g_warnings << text;
    g_previous(type, context, text);
}
} // namespace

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

QString artifactsDir() {
    QString dir = qEnvironmentVariable("KOVRA_ARTIFACTS_DIR");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("kovra-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

void saveScreenshot(QQuickWindow* window, const QString& name) {
    QTest::qWait(250); // let animations settle
    const QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QDir(artifactsDir()).filePath(name + QStringLiteral(".png"))));
}

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (auto* child : root->childItems()) {
        if (auto* found = findItem(child, name))
            return found;
    }
    return nullptr;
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
    ASSERT_EQ(engine.rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    await(session->initialize());
}

} // namespace kd::test
