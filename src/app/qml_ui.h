#pragma once

#include "app/ui.h"

#include <QObject>

namespace kd {

// The Ui port for the real window: asks Main.qml to draw dialogs and messages through signals.
class QmlUi : public QObject, public Ui {
    Q_OBJECT
public:
    using QObject::QObject;

    void message(const QString& text) override;
    QCoro::Task<bool> showDialog(DialogForm* form) override;
    bool openUrl(const QUrl& url) override;

signals:
    void messageRequested(const QString& text);
    void dialogRequested(QObject* form);
};

} // namespace kd
