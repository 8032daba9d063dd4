#pragma once

// Numbers, money and dates as a Brazilian reads and types them: "R$ 1.234,50", "2,5 KG",
// "15/12/2021 09:43". The backend's own forms ("150.00", "2.000", ISO 8601 texts) stay on the wire;
// everything the user reads goes through here, and everything the user types is read here.

#include "common/json.h"

#include <QDate>
#include <QString>

#include <optional>

namespace kd {

// The text shown where a value is missing.
inline QString missingValueMark() {
    return QStringLiteral("—");
}

// --- reading the backend's numbers ---------------------------------------------------------------

// A number as the backend writes it: a JSON number, or a text with an optional sign, digits and at
// most one decimal point ("150.00", "-2.5", " 3 "). None for null, blanks, anything else (a comma
// included: wire texts never carry one) and values that are not finite.
std::optional<double> wireNumber(const Json& value);

// --- writing numbers for the user -----------------------------------------------------------------

// The digits of a number with a decimal comma and thousands points: rounded to `maxDecimals`, trailing
// zeros dropped down to `minDecimals`. 1234.5 (2, 2) → "1.234,50"; 2.5 (0, 3) → "2,5". A value that
// rounds to zero never shows a minus sign.
QString brazilianNumber(double value, int minDecimals, int maxDecimals);

// "R$ 1.234,50", "-R$ 3,00": two decimals, or up to `maxDecimals` when the value carries more (unit
// prices of an invoice go to ten).
QString formatMoney(double amount, int maxDecimals = 2);
// A money value of a record: "—" when missing or blank; the trimmed text as sent when it is not a
// number (nothing is hidden); formatMoney otherwise.
QString formatMoney(const Json& value, int maxDecimals = 2);

// Quantities carry no needless zeros: 1 → "1", 2.5 → "2,5", 0.125 → "0,125", 1234.5 → "1.234,5";
// up to four decimals (what an invoice line may carry).
QString formatQuantity(double quantity);
// A quantity of a record, with its unit when there is one ("1 UN", "2,5 KG"); "—" when missing
// (without the unit); the trimmed text as sent when it is not a number.
QString formatQuantity(const Json& value, const QString& unit = {});

// A rate in percent without needless zeros: "18%", "7,6%", "4,65%"; "—" when missing (never "—%");
// the trimmed text as sent when it is not a number.
QString formatRate(const Json& value);

// A refusal text of the backend with the balance it names in Brazilian form: "Saldo insuficiente:
// disponível 5.000 UN." reads "Saldo insuficiente: disponível 5 UN.". The backend writes that balance
// in its wire form; every other text comes back unchanged.
QString brazilianRefusal(const QString& text);

// --- writing dates for the user -------------------------------------------------------------------

// How an ISO 8601 text of the backend is shown. A text with a non-zero offset
// ("2021-12-15T09:43:49-02:00", an invoice's issue time) is a time on its writer's clock and is shown
// as written. A UTC text ("Z", "+00:00": the backend's own records) is shown in local time. A text
// without a zone is shown as written. "—" when missing or blank; the trimmed text as sent when it is
// not a date.
QString formatDateValue(const Json& value);     // "15/12/2021"
QString formatDateTimeValue(const Json& value); // "15/12/2021 09:43"

// The calendar day formatDateValue shows, or none when the value is not a date.
std::optional<QDate> shownDate(const Json& value);

// --- reading what the user types ------------------------------------------------------------------

// A number typed in Brazilian form, or what was not understood in it.
struct TypedNumber {
    double value = 0;
    int decimals = 0; // decimal places as typed ("1,50" has 2)
    QString problem;  // empty when understood; otherwise a sentence that quotes the typed text

    bool ok() const { return problem.isEmpty(); }
};

// Reads "1.234,50", "1234,50", "1234.50", "2.5", "R$ 10", "-3": an optional "R$", an optional sign,
// digits. A comma is the decimal separator; points before it group thousands three by three. Without
// a comma a lone point is a decimal point, except where it can only group thousands: "1.234" and
// "12.345.678" read as whole thousands, "0.125", "2.5", "150.00" and "1234.567" as decimals. More
// than `maxDecimals` places is refused (a negative `maxDecimals` allows any number).
TypedNumber parseTypedNumber(const QString& text, int maxDecimals = -1);

// A number as the backend reads it: a decimal point and exactly `decimals` places ("150.00", "2.000").
QString wireDecimal(double value, int decimals);

} // namespace kd
