#include "app/qml_ui.h"

#include "app/dialog_form.h"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QPointer>

namespace kd {

void QmlUi::message(const QString& text) { emit messageRequested(text); }

QCoro::Task<bool> QmlUi::showDialog(DialogForm* form) {
    form->markOpen();
    emit dialogRequested(form);
    const bool accepted = co_await qCoro(form, &DialogForm::closed);
    co_return accepted;
}

bool QmlUi::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

} // namespace kd
