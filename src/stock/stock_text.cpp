#include "stock/stock_text.h"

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

QString productStockLine(const Json& product) {
    const QString unit = productValue(field(product, "unit"));
    return QStringLiteral("Estoque: ") + productValue(field(product, "stock")) + u' ' + unit +
           QStringLiteral(" • Custo: R$ ") + productValue(field(product, "cost")) +
           QStringLiteral(" • Venda: R$ ") + productValue(field(product, "price")) +
           QStringLiteral(" • Mínimo: ") + productValue(field(product, "min_stock")) + u' ' + unit;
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
    for (const auto& [label, key] : rates)
        line +=
            bullet + QLatin1String(label) + QStringLiteral(": ") + productValue(field(product, key)) + u'%';
    return line;
}

bool productActive(const Json& product) {
    return field(product, "active") != Json(false);
}

bool productInTest(const Json& product) {
    return field(product, "in_test") == Json(true);
}

} // namespace kd
