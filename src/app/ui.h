#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

namespace kd {

class DialogForm;

// Everything an operation asks of the screen. The real window implements it with QML (QmlUi);
// tests answer it from a script (ScriptedUi), so every behaviour runs headless.
class Ui {
public:
    virtual ~Ui() = default;

    // A transient message bar at the bottom of the window.
    virtual void message(const QString& text) = 0;

    // Shows the modal dialog drawn for `form` and waits until it closes; true when it was confirmed.
    virtual QCoro::Task<bool> showDialog(DialogForm* form) = 0;

    // Opens a web link with the system's handler; false when it could not.
    virtual bool openUrl(const QUrl& url) = 0;
};

} // namespace kd
