#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <ostream>

// Readable failure messages for Qt values (found by argument-dependent lookup: Qt types are global).
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QDate& date, std::ostream* os) {
    *os << date.toString(Qt::ISODate).toStdString();
}
inline void PrintTo(const QDateTime& value, std::ostream* os) {
    *os << value.toString(Qt::ISODateWithMs).toStdString();
}
