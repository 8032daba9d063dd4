/*
 * Tracks whether a dialog is open, saving or busy and tells the waiting operation what the user
 * answered. A plain dialog answers as it closes. A held one answers true while still open, with
 * its save already begun; saveFailed then readies it for another try, or finish closes it without
 * a second true answer.
 */
#include "app/dialog_form.h"

namespace kd {

DialogForm::DialogForm(QString view, QObject* parent) : QObject(parent), m_view(std::move(view)) {}

void DialogForm::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void DialogForm::markOpen() {
    if (m_open)
        return;
    m_open = true;
    m_viewReleased = false;
    emit openChanged();
}

void DialogForm::releaseView() {
    if (m_viewReleased)
        return;
    m_viewReleased = true;
    emit viewReleasedChanged();
}

void DialogForm::accept() {
    if (!m_held) {
        close(true);
        return;
    }
    // beginSave returns false while a save runs, so a second press emits no second answer.
    if (!m_open || !beginSave())
        return;
    emit answered(true);
}

bool DialogForm::beginSave() {
    if (m_saving)
        return false;
    m_saving = true;
    setFailure({});
    beginBusy();
    return true;
}

void DialogForm::endSave() {
    // Keeps the busy count balanced: finish() on a dialog with no save running must not take away
    // a step that a BusyScope added.
    if (!m_saving)
        return;
    m_saving = false;
    endBusy();
}

void DialogForm::saveFailed(const QString& text) {
    setFailure(text);
    endSave();
}

void DialogForm::finish() {
    // The save ends first, so listeners to the closing no longer find it running.
    endSave();
    close(true);
}

void DialogForm::close(bool accepted) {
    if (!m_open)
        return;
    // Cleared before the signals, so a listener that closes the dialog again returns at the guard
    // above.
    m_open = false;
    emit openChanged();
    emit closed(accepted);
    // A held dialog that saves has already given its answer.
    if (!m_held || !accepted)
        emit answered(accepted);
}

void DialogForm::beginBusy() {
    // Saves and slow steps share this count. A step begun during a save takes it 1, 2, 1, 0, and
    // busyChanged fires only at the first 1 and at 0.
    if (++m_busy == 1)
        emit busyChanged();
}

void DialogForm::endBusy() {
    if (m_busy == 0)
        return;
    if (--m_busy == 0)
        emit busyChanged();
}

void DialogForm::setFailure(const QString& text) {
    if (m_failure == text)
        return;
    m_failure = text;
    emit failureChanged();
}

BusyScope::BusyScope(DialogForm* form) : m_form(form) {
    if (m_form)
        m_form->beginBusy();
}

BusyScope::~BusyScope() {
    if (m_form)
        m_form->endBusy();
}

FormField::FormField(QString label, QString text, Options options, QObject* parent)
    : QObject(parent), m_label(std::move(label)), m_text(std::move(text)), m_enabled(options.enabled),
      m_keyboard(std::move(options.keyboard)), m_lines(options.lines), m_obscure(options.obscureText) {}

void FormField::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

void FormField::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

FieldsForm::FieldsForm(QList<FormField*> fields, QObject* parent)
    : DialogForm(QStringLiteral("FieldsDialog"), parent), m_fields(std::move(fields)) {
    setTitle(QStringLiteral("Novo cliente"));
    // Walks the member because the parameter has been moved from. The form becomes the fields'
    // parent and deletes them with itself.
    for (auto* field : m_fields)
        field->setParent(this);
}

QVariantList fieldList(const QList<FormField*>& fields) {
    QVariantList out;
    out.reserve(fields.size());
    for (auto* field : fields)
        out.append(QVariant::fromValue(field));
    return out;
}

} // namespace kd
