#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

namespace kd {

// State of one modal dialog. The QML file named by `view` draws it and calls accept() or reject();
// the operation that opened it awaits `closed`. Closing by Escape or a click outside rejects.
class DialogForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString view READ view CONSTANT)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
public:
    explicit DialogForm(QString view, QObject* parent = nullptr);

    const QString& view() const { return m_view; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    bool isOpen() const { return m_open; }

    // Called by the Ui when it shows the dialog.
    void markOpen();

    // Called by the QML dialog once it is gone (by DialogHost when it has no dialog for the form). The
    // window's Ui resumes the operation only then, so no binding ever reads a form already destroyed.
    Q_INVOKABLE void releaseView();
    bool viewReleased() const { return m_viewReleased; }

    Q_INVOKABLE void accept() { close(true); }
    Q_INVOKABLE void reject() { close(false); }
    // A press on the confirming button: forms that check their input before closing override this.
    Q_INVOKABLE virtual void submit() { accept(); }

signals:
    void titleChanged();
    void openChanged();
    void closed(bool accepted);
    void viewReleasedChanged();

protected:
    void close(bool accepted);

private:
    QString m_view;
    QString m_title;
    bool m_open = false;
    bool m_viewReleased = false;
};

class FormField;

// A form's fields as QML reads them: a list whose every entry is a FormField.
QVariantList fieldList(const QList<FormField*>& fields);

// One outlined text field of a form: its text and how it is drawn.
class FormField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(int lines READ lines CONSTANT)
    Q_PROPERTY(bool obscureText READ obscureText CONSTANT)
    Q_PROPERTY(QString keyboard READ keyboard CONSTANT)
public:
    struct Options {
        bool enabled = true;
        QString keyboard; // "", "number", "phone", "email"
        int lines = 1;
        bool obscureText = false;
    };
    FormField(QString label, QString text, Options options, QObject* parent = nullptr);

    const QString& label() const { return m_label; }
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int lines() const { return m_obscure ? 1 : m_lines; }
    bool obscureText() const { return m_obscure; }
    const QString& keyboard() const { return m_keyboard; }

signals:
    void textChanged();
    void enabledChanged();

private:
    QString m_label;
    QString m_text;
    bool m_enabled;
    QString m_keyboard;
    int m_lines;
    bool m_obscure;
};

// A dialog of plain fields in one scrolling column 440 wide, with "Cancelar" and "Salvar".
// It checks nothing: the caller validates after a true result.
class FieldsForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QVariantList fields READ fieldObjects CONSTANT)
public:
    explicit FieldsForm(QList<FormField*> fields, QObject* parent = nullptr);
    QVariantList fieldObjects() const { return fieldList(m_fields); }
    const QList<FormField*>& fields() const { return m_fields; }

private:
    QList<FormField*> m_fields;
};

} // namespace kd
