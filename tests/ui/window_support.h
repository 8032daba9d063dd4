#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QQuickItem;
class QQuickWindow;

namespace kd::test {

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

// Where screenshots go: KOVRA_ARTIFACTS_DIR, or a folder in the temp dir.
QString artifactsDir();

// Saves the window as artifactsDir()/name.png once its animations have settled.
void saveScreenshot(QQuickWindow* window, const QString& name);

// The item named `name` in the visual tree below `root` (repeater delegates included).
QQuickItem* findItem(QQuickItem* root, const QString& name);

} // namespace kd::test
