#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace kd {

// State of one modal dialog. The QML file named by `view` draws it and calls accept() or reject();
// the operation that opened it awaits `closed`. Closing by Escape or a click outside rejects.
//
// A dialog that saves is held open (holdOpen): its confirmation asks the operation to save while the
// dialog stays on screen with everything typed, showing progress (`busy`); the operation closes it
// when the save went through, or shows why it did not above the content (`failure`) and waits for the
// next confirmation. Any dialog shows progress while a slow step of its own runs (BusyScope).
class DialogForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString view READ view CONSTANT)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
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

    // Confirms: closes the dialog, or for a dialog held open asks for a save (ignored while one runs).
    Q_INVOKABLE void accept();
    Q_INVOKABLE void reject() { close(false); }
    // A press on the confirming button: forms that check their input before closing override this.
    Q_INVOKABLE virtual void submit() { accept(); }

    // --- held open while saving ---------------------------------------------------------------
    void holdOpen() { m_held = true; }
    bool held() const { return m_held; }
    // A save asked for and not answered yet (set by the confirmation, cleared by saveFailed or finish).
    bool saving() const { return m_saving; }
    // A save of the dialog begins (busy, the last failure cleared); false when one is running already.
    bool beginSave();
    void endSave();
    // The save failed: the dialog takes input again and shows `text` above its content.
    void saveFailed(const QString& text);
    // Closes a dialog held open, confirmed.
    void finish();

    // --- progress and failures ----------------------------------------------------------------
    // Something of this dialog is running: a save, or a slow step (see BusyScope).
    bool busy() const { return m_busy > 0; }
    void beginBusy();
    void endBusy();
    const QString& failure() const { return m_failure; }
    void setFailure(const QString& text);
    Q_INVOKABLE void dismissFailure() { setFailure({}); }

signals:
    void titleChanged();
    void openChanged();
    void closed(bool accepted);
    void viewReleasedChanged();
    void busyChanged();
    void failureChanged();
    // The user's answer: a confirmation (the dialog closed, or held open and saving), or a closing
    // without it.
    void answered(bool confirmed);

protected:
    void close(bool accepted);

private:
    QString m_view;
    QString m_title;
    QString m_failure;
    int m_busy = 0;
    bool m_open = false;
    // No view to wait for until the dialog is first shown.
    bool m_viewReleased = true;
    bool m_held = false;
    bool m_saving = false;
};

// A save of a dialog that runs its own (not held open), from its creation to its end.
class SaveScope {
public:
    explicit SaveScope(DialogForm* form) : m_form(form), m_started(form && form->beginSave()) {}
    ~SaveScope() {
        if (m_form && m_started)
            m_form->endSave();
    }
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;

private:
    QPointer<DialogForm> m_form;
    bool m_started;
};

// Shows progress in a dialog from its creation to its end, whatever way the step ends; nothing once
// the dialog is gone.
class BusyScope {
public:
    explicit BusyScope(DialogForm* form);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QPointer<DialogForm> m_form;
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
