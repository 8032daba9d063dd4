#pragma once

// How the reports write numbers, money, quantities and dates, and the summary figures they print. All
// pure: no paint device, no session.

#include "common/json.h"

#include <QList>
#include <QMap>
#include <QString>

namespace kd {

// "05/03/2025 14:07": an ISO 8601 date-time (the value's text form) in local time; "" when the value
// is missing or not a date. A plain date reads as its local midnight.
QString reportDateLabel(const Json& value);

// The amount in Brazilian form: 1234.5 gives "R$ 1.234,50", -3 gives "-R$ 3,00".
QString reportMoney(double amount);

// A balance, minimum or moved quantity: reportNumber of the value with at most three decimals, trailing
// zeros dropped, a decimal comma and thousands points: 3 → "3", 2.5 → "2,5", 0.125 → "0,125",
// 1234.5 → "1.234,5".
QString reportQuantity(const Json& value);

// The "Situação" of a stock position row, by its balance: "Sem saldo" at zero or below, "No mínimo"
// at or below a minimum above zero, "Normal" otherwise. Every row counted "No mínimo ou abaixo" says
// one of the first two.
QString stockSituation(const Json& product);

// The figures every report kind draws its summary boxes from, each computed in one pass over the rows.
struct ReportFigures {
    qsizetype rows = 0;
    double laborTotal = 0;          // Σ reportNumber(labor_cost)
    double itemsTotal = 0;          // Σ orderItemsTotal(row)
    double invoicesTotal = 0;       // Σ reportNumber(invoice_total)
    qint64 invoiceItems = 0;        // Σ item_count read as a whole number (0 when it is not one)
    qsizetype atOrBelowMinimum = 0; // minimum > 0 and stock <= minimum
    qsizetype withoutStock = 0;     // stock <= 0
    double stockValueAtCost = 0;    // Σ stock × cost
    double stockValueAtPrice = 0;   // Σ stock × price
    // Rows per movement kind, by the text form of `kind` ("ajuste" when missing); "entrada", "saida"
    // and "ajuste" are always present, other kinds get entries of their own.
    QMap<QString, qsizetype> movementKinds;

    qsizetype movements(const QString& kind) const { return movementKinds.value(kind, 0); }
};

ReportFigures reportFigures(const QList<Json>& rows);

} // namespace kd
