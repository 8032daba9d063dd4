#include "app/qml_ui.h"

#include "app/dialog_form.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDesktopServices>
#include <QPointer>

namespace kd {

void QmlUi::message(const QString& text) { emit messageRequested(text); }

QCoro::Task<bool> QmlUi::showDialog(DialogForm* form) {
    form->markOpen();
    emit dialogRequested(form);
    const bool accepted = co_await qCoro(form, &DialogForm::closed);
    // Go on from a fresh turn of the event loop, not from inside the QML handler that closed the
    // dialog: the operation may destroy the form right away.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return accepted;
}

bool QmlUi::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

} // namespace kd
