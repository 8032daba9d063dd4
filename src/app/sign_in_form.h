#pragma once

#include <QObject>
#include <QString>

namespace kd {

// What the sign-in card's fields hold. The session reads it when it signs in, fills the user name
// saved by the last sign-in, and clears the password when the session ends.
class SignInForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString userText READ userText WRITE setUserText NOTIFY userTextChanged)
    Q_PROPERTY(QString passwordText READ passwordText WRITE setPasswordText NOTIFY passwordTextChanged)
public:
    using QObject::QObject;

    const QString& userText() const { return m_userText; }
    void setUserText(const QString& text) {
        if (m_userText == text)
            return;
        m_userText = text;
        emit userTextChanged();
    }
    const QString& passwordText() const { return m_passwordText; }
    void setPasswordText(const QString& text) {
        if (m_passwordText == text)
            return;
        m_passwordText = text;
        emit passwordTextChanged();
    }

signals:
    void userTextChanged();
    void passwordTextChanged();

private:
    QString m_userText;
    QString m_passwordText;
};

} // namespace kd
