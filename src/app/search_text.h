#pragma once

#include <QObject>
#include <QString>

namespace kd {

// The search text of one list of a tab. Its subsystem keeps it for the life of the program, so a
// search survives a sign-out and a reload; the view's field shows it and reports each edit.
class SearchText : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
public:
    using QObject::QObject;

    const QString& text() const { return m_text; }
    void setText(const QString& text) {
        if (m_text == text)
            return;
        m_text = text;
        emit changed();
    }

signals:
    void changed();

private:
    QString m_text;
};

} // namespace kd
