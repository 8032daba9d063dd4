/*
 * Turns an invoice's access key and date from JSON values into printable text, catching null first
 * because textForm would print it as "null".
 */
#include "common/invoice_text.h"

#include "common/dates.h"

namespace kd {

namespace {
QString invoiceTwoDigits(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}
} // namespace

QString formatInvoiceAccessKey(const Json& value) {
    const QString text = value.is_null() ? QString() : textForm(value);
    if (text.size() != 44)
        return text;
    return text.first(22) + u'\n' + text.last(22);
}

QString invoiceDateOnly(const Json& value) {
    const auto parsed = value.is_null() ? std::nullopt : parseIsoDateTime(textForm(value));
    if (!parsed)
        return QStringLiteral("Data não informada");
    // An instant moves to local time before its day is taken: 2024-03-01T01:00Z, three hours
    // behind UTC, prints as 29/02/2024.
    const QDate date = parsed->isInstant ? parsed->value.toLocalTime().date() : parsed->value.date();
    if (!date.isValid())
        return QStringLiteral("Data não informada");
    return invoiceTwoDigits(date.day()) + u'/' + invoiceTwoDigits(date.month()) + u'/' + QString::number(date.year());
}

} // namespace kd
