#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace kd {

// A failure whose text is what the user reads. Errors raised by the client itself begin with "Exception: ".
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// Raises an Error whose text is "Exception: " + message.
[[noreturn]] void fail(const QString& message);

// The full text of a caught exception.
QString errorText(const std::exception& error);
QString errorText(std::exception_ptr error);

// The text with its first "Exception: " removed (only the first occurrence, wherever it stands).
QString stripException(const QString& text);

} // namespace kd
