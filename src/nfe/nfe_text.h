#pragma once

#include "common/json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kd {

// What the NF-e history shows and searches, and the text rules of the NF-e import, one function per
// rule.

// Searched, in this order: invoice_number, series, issuer_name, issuer_document, issued_at, item_names.
std::vector<Json> invoiceSearchValues(const Json& record);

// "NF-e 1234 • Distribuidora Norte": the title of a history card and of the detail dialog.
QString invoiceTitle(const Json& record);
// Whether the import kept its lines: "item_count" is neither null nor 0.
bool invoiceHasLines(const Json& record);
// The card's subtitle: the document, date, total and line count, or the text about details not saved.
QString invoiceSubtitle(const Json& record);

// The text form of a record's field ("null" when absent), as the NF-e screens show raw values.
QString plain(const Json& record, const char* key);

// A JSON value as text indented by two blanks per level; an empty object when the value is null.
QString indentedJson(const Json& value);

// The bytes as UTF-8 text, or none when they are not valid UTF-8.
std::optional<QString> decodeUtf8Strictly(const QByteArray& bytes);

// "NF-e importada: 2 produtos novos; …": the summary of an import answer.
QString nfeImportSummary(const Json& answer);

} // namespace kd
