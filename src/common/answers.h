#pragma once

#include "common/json.h"

#include <QString>

#include <optional>

namespace kd {

// Shape checks for backend answers, used before an operation reads one. `what` names the value as
// the user would ("a lista de usuários", "a OS criada"). Each returns none when the value has the
// shape, or the text of the failure ("Resposta inválida da API: a OS não é um objeto JSON.").
std::optional<QString> notObject(const Json& value, const QString& what);
std::optional<QString> notArray(const Json& value, const QString& what);
// The record's "id" must be a JSON integer.
std::optional<QString> withoutIntegerId(const Json& record, const QString& what);

// The same checks for code that fails by exception: they raise kd::Error ("Exception: " + text).
const Json& requireObject(const Json& value, const QString& what);
const Json& requireArray(const Json& value, const QString& what);
qint64 requireIntegerId(const Json& record, const QString& what);

} // namespace kd
