#pragma once

// The rules of the reports that need no session and no screen: the period bounds, the query, the rows
// the client filters itself, the line of applied filters and the file name.

#include "common/json.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kd {

// The four reports. The screen and the tab's settings name a report by its title (reportKind); the
// code chooses what to do by its kind.
enum class ReportKind { Movements, StockPosition, WorkOrders, Invoices };

namespace reportKind {
inline const QString movements = QStringLiteral("Movimentações de estoque");
inline const QString stockPosition = QStringLiteral("Posição atual do estoque");
inline const QString workOrders = QStringLiteral("Ordens de serviço");
inline const QString invoices = QStringLiteral("Notas fiscais de entrada");
} // namespace reportKind

// The kind a title names; any other title reads as the work orders report.
ReportKind reportKindOf(const QString& title);

// The stored values that mean "no filter".
inline const QString allMovementKinds = QStringLiteral("Todas");
inline const QString allStock = QStringLiteral("Todos os produtos");
inline const QString allSuppliers = QStringLiteral("Todos");
inline const QString allStatuses = QStringLiteral("Todos");

// A period bound as the backend receives it: local midnight of the day (of the next day for the end),
// in UTC with milliseconds and "Z" ("2025-03-01T03:00:00.000Z" for the start of 1 March 2025 in UTC-3).
QString reportBoundary(const QDate& date, bool isEnd);

// "01/03/2025" for a set date, "Qualquer data" for none.
QString reportDateText(const std::optional<QDate>& date);

using QueryParameters = QList<QPair<QString, QString>>;

// key=value pairs joined by "&", keys and values percent-encoded in UTF-8 keeping only letters, digits
// and - . _ ~, a blank written "+".
QString encodeQuery(const QueryParameters& parameters);

// The order number filter: the trimmed text as a whole number with an optional sign; none otherwise.
std::optional<qint64> reportOrderNumber(const QString& text);

// The supplier choices: the issuer names of the imports (missing as ""), empty ones dropped,
// duplicates removed, in ascending order of their character codes.
QStringList reportSuppliers(const std::vector<Json>& imports);

// The products the stock position report lists, in list order.
std::vector<Json> stockPositionRows(const std::vector<Json>& products, const QString& stockFilter,
                                    const QString& searchText);

// The imports the incoming invoice report lists, in list order: issued (local calendar day) inside
// the period, from the supplier (unless "Todos"), with the number containing the text.
std::vector<Json> invoiceRows(const std::vector<Json>& imports, const std::optional<QDate>& start,
                              const std::optional<QDate>& end, const QString& supplier,
                              const QString& invoiceNumberText);

// "Período: 01/03/2025 até 31/03/2025" (both days included), "início não informado", "data atual":
// the start of the lines of the period reports.
QString reportPeriodLine(const std::optional<QDate>& start, const std::optional<QDate>& end);

// The lines of applied filters printed under the title.
QString movementFilterLine(const std::optional<QDate>& start, const std::optional<QDate>& end,
                           const QString& productLabel, const QString& movementKind);
QString stockFilterLine(const QString& stockFilter, const QString& searchText);
QString invoiceFilterLine(const std::optional<QDate>& start, const std::optional<QDate>& end,
                          const QString& supplier, const QString& invoiceNumberText);
QString workOrderFilterLine(const std::optional<QDate>& start, const std::optional<QDate>& end,
                            const QString& customerLabel, const QString& status,
                            const std::optional<qint64>& number);

// The name of the record with this id in a list ("name" in its text form), or `fallback`.
QString recordName(const std::vector<Json>& records, qint64 id, const QString& fallback);

// The kind's file name for a run at `now` (local time): prefix, the 14 digits of the date and time,
// ".pdf" ("relatorio_movimentacoes_20250305140709.pdf").
QString reportFileName(const QString& kind, const QDateTime& now);
// The kind's preview title ("Visualização — Posição do estoque").
QString reportPreviewTitle(const QString& kind);
// The path chosen in the save dialog, with ".pdf" appended unless it ends so in any letter case.
QString reportSavePath(const QString& chosen);

} // namespace kd
