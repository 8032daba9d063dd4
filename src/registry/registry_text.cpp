/*
 * Builds the card texts of customers, equipment and services, and the lists of values their search
 * looks through. The functions keep no state: they read a JSON record and return new text or
 * copies of its values. For equipment the caller looks up the owner and passes a pointer, null
 * when there is none.
 */
#include "registry/registry_text.h"

#include "common/br_format.h"

#include "registry/registry_forms.h"

#include <QStringList>

namespace kd {

std::vector<Json> customerSearchValues(const Json& customer) {
    return {field(customer, "name"), field(customer, "document"), field(customer, "address"),
            field(customer, "phone"), field(customer, "email")};
}

QString customerSubtitle(const Json& customer) {
    QStringList parts;
    for (const char* key : {"document", "phone", "address", "email"}) {
        const Json& value = field(customer, key);
        if (value.is_null())
            continue;
        const QString text = textForm(value);
        // Empty values are skipped like null ones, so no separator is left dangling: document
        // "11", no phone and address "Rua A" give "11 • Rua A".
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QStringLiteral(" • "));
}

QString equipmentTitle(const Json& record) {
    // A missing part keeps its place: "Notebook", no brand and "X1" give two spaces between the
    // words.
    return QStringList{editText(field(record, "kind")), editText(field(record, "brand")),
                       editText(field(record, "model"))}
        .join(QLatin1Char(' '));
}

std::vector<Json> equipmentSearchValues(const Json& record, const Json* owner) {
    std::vector<Json> values{field(record, "kind"), field(record, "brand"), field(record, "model"),
                             field(record, "serial_number"), field(record, "notes")};
    // Without an owner only the record's own five values are searched.
    if (owner) {
        for (const char* key : {"name", "document", "address", "phone"})
            values.push_back(field(*owner, key));
    }
    return values;
}

QString equipmentSubtitle(const Json& record, const Json* owner) {
    return QStringLiteral("Cliente: ") + (owner ? editText(field(*owner, "name")) : QStringLiteral("—")) +
           QStringLiteral(" • Série: ") + editText(field(record, "serial_number"));
}

std::vector<Json> serviceSearchValues(const Json& service) {
    return {field(service, "name"), field(service, "description"), field(service, "category")};
}

QString serviceTitle(const Json& service) {
    return editText(field(service, "name"));
}

bool serviceActive(const Json& service) {
    // Only a JSON true counts. A missing key, null, the number 1 or the text "true" all read as
    // inactive.
    return field(service, "active") == Json(true);
}

QString serviceSubtitle(const Json& service) {
    return displayValue(field(service, "category")) + QStringLiteral(" • ") +
           formatMoney(field(service, "unit_price")) + QLatin1Char('\n') +
           displayValue(field(service, "description")) + QStringLiteral(" • ") +
           (serviceActive(service) ? QStringLiteral("Ativo") : QStringLiteral("Inativo"));
}

} // namespace kd
