/*
 * Checks the shape of backend answers in two styles built on one set of tests. The notObject,
 * notArray and withoutIntegerId checks return the failure text; the require functions call them,
 * raise that text through fail, and otherwise hand back what was checked.
 */
#include "common/answers.h"

#include "common/errors.h"

namespace kd {

namespace {
QString invalid(const QString& what, const QString& problem) {
    return QStringLiteral("Resposta inválida da API: ") + what + problem;
}
} // namespace

std::optional<QString> notObject(const Json& value, const QString& what) {
    if (value.is_object())
        return std::nullopt;
    return invalid(what, QStringLiteral(" não é um objeto JSON."));
}

std::optional<QString> notArray(const Json& value, const QString& what) {
    if (value.is_array())
        return std::nullopt;
    return invalid(what, QStringLiteral(" não é um array JSON."));
}

std::optional<QString> withoutIntegerId(const Json& record, const QString& what) {
    if (intValue(field(record, "id")))
        return std::nullopt;
    return invalid(what, QStringLiteral(" não tem um id inteiro."));
}

// Returns the very reference it was given, so the caller's value must outlive the result.
const Json& requireObject(const Json& value, const QString& what) {
    if (const auto problem = notObject(value, what))
        fail(*problem);
    return value;
}

const Json& requireArray(const Json& value, const QString& what) {
    if (const auto problem = notArray(value, what))
        fail(*problem);
    return value;
}

qint64 requireIntegerId(const Json& record, const QString& what) {
    if (const auto problem = withoutIntegerId(record, what))
        fail(*problem);
    // The dereference relies on the check above: it passes only when this same lookup yields an
    // integer.
    return *intValue(field(record, "id"));
}

} // namespace kd
