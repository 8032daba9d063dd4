/*
 * Formats report values and adds up the summary figures. The small functions each turn one value
 * or product into display text, while reportFigures() goes over the rows once and fills every
 * figure, whatever the report kind. A figure therefore means something only for the kind whose
 * rows carry its fields.
 */
#include "reports/report_format.h"

#include "common/br_format.h"
#include "common/dates.h"
#include "common/order_items.h"

namespace kd {

namespace {

QString kindKey(const Json& kind) {
    return kind.is_null() ? QStringLiteral("ajuste") : textForm(kind);
}

// A whole number from the value's text form (an optional sign, blanks around it); 0 otherwise.
qint64 wholeNumber(const Json& value) {
    if (value.is_null())
        return 0;
    bool ok = false;
    // The conversion must cover the whole text: "12" gives 12, while "2.5" fails and counts as 0.
    const qint64 number = textForm(value).toLongLong(&ok);
    return ok ? number : 0;
}

} // namespace

QString reportDateLabel(const Json& value) {
    if (value.is_null())
        return {};
    const auto parsed = parseIsoDateTime(textForm(value));
    if (!parsed)
        return {};
    return formatDateTime(parsed->value);
}

QString reportMoney(double amount) {
    return formatMoney(amount);
}

QString reportQuantity(const Json& value) {
    return brazilianNumber(reportNumber(value), 0, 3);
}

QString stockSituation(const Json& product) {
    const double stock = reportNumber(field(product, "stock"));
    const double minimum = reportNumber(field(product, "min_stock"));
    // The order matters: a balance of 0 with a minimum of 5 meets both conditions and must read
    // "Sem saldo". The conditions match the counters in reportFigures() and have to change with
    // them.
    if (stock <= 0)
        return QStringLiteral("Sem saldo");
    if (minimum > 0 && stock <= minimum)
        return QStringLiteral("No mínimo");
    return QStringLiteral("Normal");
}

ReportFigures reportFigures(const QList<Json>& rows) {
    ReportFigures figures;
    figures.rows = rows.size();
    // Seeded with zeros, so the three usual kinds are in the map even when no row has them.
    figures.movementKinds = {
        {QStringLiteral("entrada"), 0}, {QStringLiteral("saida"), 0}, {QStringLiteral("ajuste"), 0}};
    for (const Json& row : rows) {
        figures.laborTotal += reportNumber(field(row, "labor_cost"));
        figures.itemsTotal += orderItemsTotal(row);
        figures.invoicesTotal += reportNumber(field(row, "invoice_total"));
        figures.invoiceItems += wholeNumber(field(row, "item_count"));
        const double stock = reportNumber(field(row, "stock"));
        const double minimum = reportNumber(field(row, "min_stock"));
        // This test and the next are independent: a balance of 0 with a minimum of 5 raises both
        // counters, so the two must not be added together.
        if (minimum > 0 && stock <= minimum)
            ++figures.atOrBelowMinimum;
        if (stock <= 0)
            ++figures.withoutStock;
        // A negative balance lowers the total: -2 at a cost of 10 takes 20 off.
        figures.stockValueAtCost += stock * reportNumber(field(row, "cost"));
        figures.stockValueAtPrice += stock * reportNumber(field(row, "price"));
        // The index operator creates a zero entry for a kind not seen before and then raises it.
        ++figures.movementKinds[kindKey(field(row, "kind"))];
    }
    return figures;
}

} // namespace kd
