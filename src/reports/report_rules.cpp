/*
 * Turns the choices made for a report into what is needed to run and label it: UTC bounds and an
 * encoded query, rows filtered in memory, the line of applied filters, the file name and the
 * preview title. The functions keep no state between calls; each works only on its arguments and
 * the local time zone. The row filters and filter lines take the same raw texts and trim them
 * themselves, so callers can pass both the same values. The file name and preview title go through
 * one mapping from title to kind, which keeps them in agreement.
 */
#include "reports/report_rules.h"

#include "common/dates.h"

#include <QRegularExpression>
#include <QTime>
#include <QUrl>

#include <algorithm>

namespace kd {

namespace {

// The text form of a value, "" when it is missing.

QDateTime localMidnight(const QDate& date) {
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

// The local calendar day of an ISO 8601 date-time, none when the value is missing or not one.
std::optional<QDate> localDay(const Json& value) {
    if (value.is_null())
        return std::nullopt;
    // A value that doesn't parse counts as no day, so callers handle missing and malformed dates
    // alike.
    const auto parsed = parseIsoDateTime(textForm(value));
    if (!parsed)
        return std::nullopt;
    // The conversion must come before taking the date: 2025-03-01T01:00Z is still 28 February in
    // UTC-3.
    return parsed->value.toLocalTime().date();
}

QString encodeComponent(const QString& text) {
    // Percent-encoding keeps exactly the unreserved characters; a blank then reads "%20", and a "%" of
    // the text itself "%25", so the swap below touches blanks only.
    return QString::fromLatin1(QUrl::toPercentEncoding(text).replace("%20", "+"));
}

} // namespace

QString reportBoundary(const QDate& date, bool isEnd) {
    // The end moves by a calendar day, not by 24 hours, so it lands on local midnight even when
    // the clocks change in between. With 31 March 2025 in UTC-3 it gives 2025-04-01T03:00:00.000Z,
    // the first instant after the period.
    const QDate day = isEnd ? date.addDays(1) : date;
    return localMidnight(day).toUTC().toString(Qt::ISODateWithMs);
}

QString reportDateText(const std::optional<QDate>& date) {
    return date ? formatDate(*date) : QStringLiteral("Qualquer data");
}

QString encodeQuery(const QueryParameters& parameters) {
    QStringList pairs;
    for (const auto& [key, value] : parameters)
        pairs << encodeComponent(key) + u'=' + encodeComponent(value);
    return pairs.join(u'&');
}

std::optional<qint64> reportOrderNumber(const QString& text) {
    // The pattern admits ASCII digits only and is compiled once, on the first call.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    // The pattern sets no limit on length, so a number beyond 64 bits, such as
    // 9223372036854775808, gets this far and is refused here.
    if (!ok)
        return std::nullopt;
    return value;
}

QStringList reportSuppliers(const std::vector<Json>& imports) {
    QStringList names;
    for (const Json& record : imports) {
        const QString name = textOrEmpty(field(record, "issuer_name"));
        if (!name.isEmpty())
            names << name;
    }
    // QString's operator< compares UTF-16 code units: upper case before lower case, accented letters
    // after the plain ones.
    std::sort(names.begin(), names.end());
    // std::unique drops only neighbouring equals, so the sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Both filters must pass, and a stockFilter that matches neither text below leaves the stock
// unrestricted.
std::vector<Json> stockPositionRows(const std::vector<Json>& products, const QString& stockFilter,
                                    const QString& searchText) {
    const QString search = searchText.trimmed().toLower();
    std::vector<Json> rows;
    for (const Json& product : products) {
        const double stock = reportNumber(field(product, "stock"));
        const double minimum = reportNumber(field(product, "min_stock"));
        // A minimum of zero counts as none set: stock 3 with minimum 5 is listed, stock 0 with
        // minimum 0 is not, though "Sem saldo" does list it.
        if (stockFilter == QStringLiteral("No mínimo ou abaixo") && !(minimum > 0 && stock <= minimum))
            continue;
        if (stockFilter == QStringLiteral("Sem saldo") && !(stock <= 0))
            continue;
        if (!search.isEmpty()) {
            QStringList texts;
            for (const char* key : {"name", "code", "ean", "brand", "category"})
                texts << textOrEmpty(field(product, key));
            // The fields are searched as one text joined by blanks, so a search may run from one
            // into the next: "filtro a12" finds name "Filtro" with code "A12".
            if (!texts.join(u' ').toLower().contains(search))
                continue;
        }
        rows.push_back(product);
    }
    return rows;
}

std::vector<Json> invoiceRows(const std::vector<Json>& imports, const std::optional<QDate>& start,
                              const std::optional<QDate>& end, const QString& supplier,
                              const QString& invoiceNumberText) {
    const QString number = invoiceNumberText.trimmed().toLower();
    std::vector<Json> rows;
    for (const Json& record : imports) {
        // The issue date matters only once a bound is set. Without bounds, imports lacking a
        // readable date are listed; with either bound they drop out.
        if (start || end) {
            const auto day = localDay(field(record, "issued_at"));
            if (!day || (start && *day < *start) || (end && *day > *end))
                continue;
        }
        // The comparison is exact, including letter case, and uses the same text that
        // reportSuppliers offers as a choice.
        if (supplier != allSuppliers && textOrEmpty(field(record, "issuer_name")) != supplier)
            continue;
        if (!number.isEmpty() && !textOrEmpty(field(record, "invoice_number")).toLower().contains(number))
            continue;
        rows.push_back(record);
    }
    return rows;
}

QString reportPeriodLine(const std::optional<QDate>& start, const std::optional<QDate>& end) {
    // Whole days, both included: the end is the last day whose records count.
    const QString from = start ? formatDate(*start) : QStringLiteral("início não informado");
    const QString to = end ? formatDate(*end) : QStringLiteral("data atual");
    return QStringLiteral("Período: ") + from + QStringLiteral(" até ") + to;
}

QString movementFilterLine(const std::optional<QDate>& start, const std::optional<QDate>& end,
                           const QString& productLabel, const QString& movementKind) {
    return reportPeriodLine(start, end) + QStringLiteral("; Produto: ") + productLabel +
           QStringLiteral("; Tipo: ") + movementKind;
}

QString stockFilterLine(const QString& stockFilter, const QString& searchText) {
    QString line = QStringLiteral("Situação: ") + stockFilter;
    if (const QString search = searchText.trimmed(); !search.isEmpty())
        line += QStringLiteral("; Pesquisa: ") + search;
    return line;
}

QString invoiceFilterLine(const std::optional<QDate>& start, const std::optional<QDate>& end,
                          const QString& supplier, const QString& invoiceNumberText) {
    QString line = reportPeriodLine(start, end) + QStringLiteral("; Fornecedor: ") + supplier;
    // Trimmed and lowered as in invoiceRows, so the line shows the text that was really compared.
    if (const QString number = invoiceNumberText.trimmed().toLower(); !number.isEmpty())
        line += QStringLiteral("; NF-e: ") + number;
    return line;
}

QString workOrderFilterLine(const std::optional<QDate>& start, const std::optional<QDate>& end,
                            const QString& customerLabel, const QString& status,
                            const std::optional<qint64>& number) {
    QString line = reportPeriodLine(start, end) + QStringLiteral("; Cliente: ") + customerLabel +
                   QStringLiteral("; Status: ") + status;
    // Tests for presence, not value, so order number 0 is still printed.
    if (number)
        line += QStringLiteral("; OS: ") + QString::number(*number);
    return line;
}

// The first record with the id wins. The fallback covers only an id that isn't found, not a found
// record whose name is missing.
QString recordName(const std::vector<Json>& records, qint64 id, const QString& fallback) {
    for (const Json& record : records) {
        if (intValue(field(record, "id")) == id)
            return textForm(field(record, "name"));
    }
    return fallback;
}

ReportKind reportKindOf(const QString& title) {
    if (title == reportKind::movements)
        return ReportKind::Movements;
    if (title == reportKind::stockPosition)
        return ReportKind::StockPosition;
    if (title == reportKind::invoices)
        return ReportKind::Invoices;
    // Work orders need no comparison of their own, since every unmatched title ends here.
    return ReportKind::WorkOrders;
}

QString reportFileName(const QString& kind, const QDateTime& now) {
    QString prefix;
    switch (reportKindOf(kind)) {
    case ReportKind::Movements:
        prefix = QStringLiteral("relatorio_movimentacoes_");
        break;
    case ReportKind::StockPosition:
        prefix = QStringLiteral("relatorio_posicao_estoque_");
        break;
    case ReportKind::Invoices:
        prefix = QStringLiteral("relatorio_nfe_entrada_");
        break;
    case ReportKind::WorkOrders:
        prefix = QStringLiteral("relatorio_ordens_servico_");
        break;
    }
    QString digits;
    // Keeping only the digits turns 2025-03-05T14:07:09 into 20250305140709, free of the colons
    // some file systems reject.
    for (const QChar c : now.toLocalTime().toString(Qt::ISODate)) {
        if (c.isDigit())
            digits += c;
    }
    return prefix + digits.left(14) + QStringLiteral(".pdf");
}

QString reportPreviewTitle(const QString& kind) {
    switch (reportKindOf(kind)) {
    case ReportKind::Movements:
        return QStringLiteral("Visualização — Movimentações de estoque");
    case ReportKind::StockPosition:
        return QStringLiteral("Visualização — Posição do estoque");
    case ReportKind::Invoices:
        return QStringLiteral("Visualização — NF-e de entrada");
    case ReportKind::WorkOrders:
        // Leaves the switch for the return below it, which gives the function a result on every
        // path.
        break;
    }
    return QStringLiteral("Visualização — Ordens de serviço");
}

QString reportSavePath(const QString& chosen) {
    // Another extension is kept and extended: "a.PDF" stays as it is, "a.txt" becomes "a.txt.pdf".
    if (chosen.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".pdf");
}

} // namespace kd
