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

void DialogForm::close(bool accepted) {
    if (!m_open)
        return;
    m_open = false;
    emit openChanged();
    emit closed(accepted);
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
