/*
 * Raises errors under a fixed prefix, turns caught exceptions into text, and can take the first
 * such prefix out again.
 */
#include "common/errors.h"

namespace kd {

void fail(const QString& message) { throw Error(QStringLiteral("Exception: ") + message); }

QString errorText(const std::exception& error) { return QString::fromStdString(error.what()); }

QString errorText(std::exception_ptr error) {
    try {
        // A null pointer must not be rethrown; it skips the throw and ends at the empty text
        // below.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Erro desconhecido");
    }
    return {};
}

QString stripException(const QString& text) {
    static const QString prefix = QStringLiteral("Exception: ");
    const auto at = text.indexOf(prefix);
    if (at < 0)
        return text;
    QString result = text;
    result.remove(at, prefix.size());
    return result;
}

} // namespace kd
