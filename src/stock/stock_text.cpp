/*
 * Turns a product record into the lines a stock card shows, the values a search looks through and
 * the two flags read from it. The functions keep no state and read the JSON by key; the line
 * builders join fixed Portuguese labels to values formatted by productValue, productQuantity and
 * the shared money and rate formatters.
 */
#include "stock/stock_text.h"

#include "common/br_format.h"

namespace kd {

namespace {
const QString bullet = QStringLiteral(" • ");
}

std::vector<Json> productSearchValues(const Json& product) {
    std::vector<Json> values;
    values.reserve(9);
    for (const char* key :
         {"name", "code", "ean", "brand", "category", "supplier_name", "supplier_document", "ncm", "cest"})
        values.push_back(field(product, key));
    return values;
}

QString productValue(const Json& value) {
    return value.is_null() ? QStringLiteral("—") : textForm(value);
}

QString productQuantity(const Json& product, const char* key) {
    return formatQuantity(field(product, key), textOrEmpty(field(product, "unit")));
}

QString productStockLine(const Json& product) {
    return QStringLiteral("Estoque: ") + productQuantity(product, "stock") + QStringLiteral(" • Custo: ") +
           formatMoney(field(product, "cost")) + QStringLiteral(" • Venda: ") +
           formatMoney(field(product, "price")) + QStringLiteral(" • Mínimo: ") +
           productQuantity(product, "min_stock");
}

QString productCommercialLine(const Json& product) {
    return QStringLiteral("Marca: ") + productValue(field(product, "brand")) + QStringLiteral(" • Tipo: ") +
           productValue(field(product, "category")) + QStringLiteral(" • Fornecedor: ") +
           productValue(field(product, "supplier_name"));
}

QString productFiscalLine(const Json& product) {
    QString line = QStringLiteral("NCM: ") + productValue(field(product, "ncm")) +
                   QStringLiteral(" • CEST: ") + productValue(field(product, "cest"));
    const std::pair<const char*, const char*> rates[] = {
        {"ICMS", "icms_rate"}, {"PIS", "pis_rate"}, {"COFINS", "cofins_rate"}, {"IPI", "ipi_rate"}};
    // Each rate brings its own leading bullet, so an `icms_rate` of 18 appends " • ICMS: 18%"
    // after the CEST.
    for (const auto& [label, key] : rates)
        line += bullet + QLatin1String(label) + QStringLiteral(": ") + formatRate(field(product, key));
    return line;
}

bool productActive(const Json& product) {
    // JSON equality compares type as well as value, so a null, a 0 or the text "false" still
    // counts as active.
    return field(product, "active") != Json(false);
}

bool productInTest(const Json& product) {
    // The default is the opposite of productActive: a record without the flag is not in test.
    return field(product, "in_test") == Json(true);
}

} // namespace kd
