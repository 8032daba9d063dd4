/*
 * Lays out a report as A4 landscape pages and writes them as a PDF. kindOf() picks one of four
 * kinds, which decides the title, the summary boxes and the tables. layOutReportPages() computes
 * the figures once, sets the page header and footer, and gives the blocks from contentOf() to the
 * document, which breaks them into pages. The tables share reportTable(), which needs one text per
 * column from each row. layOutReport() returns the pages and buildReportPdf() turns them into
 * bytes.
 */
#include "reports/report_pdf.h"

#include "common/br_format.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/invoice_text.h"
#include "common/order_items.h"
#include "documents/palette.h"
#include "documents/pdf/pdf.h"

#include <QFontDatabase>

namespace kd {

namespace {

using namespace pdf;

using namespace palette;
const QColor kCellGrey(0x21, 0x21, 0x21);
const QColor kStripeGrey(0xF5, 0xF5, 0xF5);
const QColor kBandGrey(0xEE, 0xEE, 0xEE);
const QColor kBottomGrey(0xBD, 0xBD, 0xBD);

constexpr qreal kCellSize = 7.2;
constexpr qreal kHeadSize = 7;
constexpr qreal kDetailSize = 7.5;

enum class DocumentKind { Movements, StockPosition, Invoices, WorkOrders };

// The flags are tested in this order and the first one set wins. With none set the report is about
// work orders.
DocumentKind kindOf(const ReportPdfInput& input) {
    if (input.isMovements)
        return DocumentKind::Movements;
    if (input.isStockPosition)
        return DocumentKind::StockPosition;
    if (input.isInvoices)
        return DocumentKind::Invoices;
    return DocumentKind::WorkOrders;
}

QString titleOf(DocumentKind kind) {
    switch (kind) {
    case DocumentKind::Movements:
        return QStringLiteral("Relatório de movimentações de estoque");
    case DocumentKind::StockPosition:
        return QStringLiteral("Relatório de posição do estoque");
    case DocumentKind::Invoices:
        return QStringLiteral("Relatório de NF-e de entrada");
    // Listed without a return of its own so that the switch names every kind, which lets a
    // compiler warn when one is added, while the function still returns on every path.
    case DocumentKind::WorkOrders:
        break;
    }
    return QStringLiteral("Relatório de ordens de serviço");
}

// Helvetica where the system has it, else a face with its metrics. The PDF writer embeds whichever
// is used.
FontPair reportFonts() {
    // Looked up once, on the first call, and kept for the life of the process, so a font installed
    // later is not noticed. The font database needs the application object, so this must not run
    // before that exists.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        // In order of preference: the first installed name wins, whatever its letter case.
        for (const char* name : {"Helvetica", "Nimbus Sans", "Nimbus Sans L", "Liberation Sans", "Arial"}) {
            const QString candidate = QString::fromLatin1(name);
            if (installed.contains(candidate, Qt::CaseInsensitive))
                return candidate;
        }
        // With none of them installed the name is still returned, and Qt's font matching chooses a
        // substitute.
        return QStringLiteral("Helvetica");
    }();
    return FontPair::fromFamilies(family, family);
}

// A value used as text: its text form, "" when missing.

QString textOrUnknown(const Json& value) {
    // Trimming serves only the test. A text of blanks alone becomes "Não informado", while any
    // other text is returned with its outer blanks intact.
    const QString text = textOrEmpty(value);
    return text.trimmed().isEmpty() ? QStringLiteral("Não informado") : text;
}

// A code with the product's EAN on a second line when there is one.
QString codeAndEan(const Json& code, const Json& ean) {
    // Code "A1" with EAN "789" gives two lines, "A1" and "EAN 789". Without an EAN the cell keeps
    // a single line.
    const QString eanText = textOrEmpty(ean);
    return eanText.isEmpty() ? textOrEmpty(code) : textOrEmpty(code) + QStringLiteral("\nEAN ") + eanText;
}

QString moneyOf(const Json& value) {
    return reportMoney(reportNumber(value));
}

// --- tables -------------------------------------------------------------------------------------------

struct ColumnSpec {
    QString title;
    Width width;
    // Applies to the data cells only; reportTable() aligns every header cell to the left.
    bool right = false;
};

BlockPtr reportCell(const QString& content, QColor color, qreal size, bool bold, bool right) {
    return text(
        content,
        {.size = size, .bold = bold, .color = color, .align = right ? Qt::AlignRight : Qt::AlignLeft});
}

// The table of one report kind: header row, one data row per row, the common style. `cellsOf` gives
// a row's texts, one per column.
template <typename CellsOf>
BlockPtr reportTable(const std::vector<ColumnSpec>& columns, const QList<Json>& rows, CellsOf cellsOf) {
    Table sheet;
    sheet.columns.reserve(columns.size());
    sheet.header.reserve(columns.size());
    for (const ColumnSpec& column : columns) {
        sheet.columns.push_back(column.width);
        // The header text is white, so it is readable only while headerBackground below stays
        // dark.
        sheet.header.push_back(reportCell(column.title, Qt::white, kHeadSize, true, false));
    }
    sheet.rows.reserve(static_cast<std::size_t>(rows.size()));
    for (const Json& row : rows) {
        // The list must hold at least one text per column, in column order, because the loop below
        // reads it by column position. Adding a column to a table means adding a text at the same
        // place in its lambda.
        const QStringList texts = cellsOf(row);
        std::vector<BlockPtr> cells;
        cells.reserve(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c)
            cells.push_back(reportCell(texts.at(static_cast<qsizetype>(c)), kCellGrey, kCellSize, false,
                                       columns[c].right));
        sheet.rows.push_back(std::move(cells));
    }
    sheet.style = {.cellPadding = QMarginsF(5, 5, 5, 5),
                   .lines = {.bottom = {0.7, kBottomGrey},
                             .betweenRows = {0.45, lineGrey},
                             .betweenColumns = {0.35, lineGrey}},
                   .headerBackground = headerTeal,
                   .stripe = kStripeGrey,
                   .repeatHeader = true};
    // The table is moved, not copied, since it owns the cells of every row.
    return table(std::move(sheet));
}

BlockPtr workOrderSummaryTable(const QList<Json>& rows) {
    // The four fixed columns take 48 + 68 + 72 + 82 = 270 of the width. Customer and equipment
    // share what is left at 1.5 to 1.2, so widening a fixed column narrows both of them.
    return reportTable({{QStringLiteral("OS"), Width::fixed(48)},
                        {QStringLiteral("Abertura"), Width::fixed(68)},
                        {QStringLiteral("Cliente"), Width::flex(1.5)},
                        {QStringLiteral("Equipamento"), Width::flex(1.2)},
                        {QStringLiteral("Status"), Width::fixed(72)},
                        {QStringLiteral("Total"), Width::fixed(82), true}},
                       rows, [](const Json& row) {
                           // The total is worked out from the row and not read from a stored
                           // field: labour of 100 and items worth 50 print "R$ 150,00". The
                           // overall total in the summary boxes is built from the same two parts.
                           return QStringList{
                               textOrEmpty(field(row, "number")),
                               reportDateLabel(field(row, "created_at")),
                               textOrEmpty(field(row, "customer_name")),
                               textOrUnknown(field(row, "equipment")),
                               textOrEmpty(field(row, "status")),
                               reportMoney(reportNumber(field(row, "labor_cost")) + orderItemsTotal(row)),
                           };
                       });
}

BlockPtr invoiceReportTable(const QList<Json>& rows) {
    // The five fixed columns take 62 + 72 + 82 + 38 + 82 = 336 of the width. The access key has
    // the largest share of the rest, 2.1 against 1.7 for the supplier.
    return reportTable({{QStringLiteral("Emissão"), Width::fixed(62)},
                        {QStringLiteral("NF-e / Série"), Width::fixed(72)},
                        {QStringLiteral("Fornecedor"), Width::flex(1.7)},
                        {QStringLiteral("CNPJ"), Width::fixed(82)},
                        {QStringLiteral("Itens"), Width::fixed(38), true},
                        {QStringLiteral("Total"), Width::fixed(82), true},
                        {QStringLiteral("Chave de acesso"), Width::flex(2.1)}},
                       rows, [](const Json& row) {
                           // Kept as a JSON value so that a missing count can be told apart and
                           // printed as "0", while a present one is printed in its own text form.
                           const Json& count = field(row, "item_count");
                           return QStringList{
                               invoiceDateOnly(field(row, "issued_at")),
                               textOrEmpty(field(row, "invoice_number")) + QStringLiteral(" / ") +
                                   textOrEmpty(field(row, "series")),
                               textOrEmpty(field(row, "issuer_name")),
                               textOrEmpty(field(row, "issuer_document")),
                               count.is_null() ? QStringLiteral("0") : textForm(count),
                               moneyOf(field(row, "invoice_total")),
                               formatInvoiceAccessKey(field(row, "access_key")),
                           };
                       });
}

BlockPtr stockPositionReportTable(const QList<Json>& rows) {
    // Seven fixed columns take 436 of the width, and code and product share the rest at 1.1 to
    // 2.4. A further fixed column would come out of the product name first of all.
    return reportTable({{QStringLiteral("Código / EAN"), Width::flex(1.1)},
                        {QStringLiteral("Produto"), Width::flex(2.4)},
                        {QStringLiteral("Saldo"), Width::fixed(58), true},
                        {QStringLiteral("Mínimo"), Width::fixed(52), true},
                        {QStringLiteral("Custo unit."), Width::fixed(64), true},
                        {QStringLiteral("Venda unit."), Width::fixed(64), true},
                        {QStringLiteral("Valor custo"), Width::fixed(74), true},
                        {QStringLiteral("Valor venda"), Width::fixed(74), true},
                        {QStringLiteral("Situação"), Width::fixed(50)}},
                       rows, [](const Json& row) {
                           // The balance is used in two forms: the JSON value is formatted as a
                           // quantity, and the number is multiplied by cost and price. A balance
                           // of 3 at a cost of 12.5 gives "R$ 37,50", the same product that
                           // reportFigures() adds to the total at cost.
                           const Json& stockValue = field(row, "stock");
                           const double stock = reportNumber(stockValue);
                           const QString unit = textOrEmpty(field(row, "unit"));
                           // A product in test says so under its name; the situation column tells
                           // the balance, as the summary counts it.
                           const Json& inTest = field(row, "in_test");
                           // The type is tested first because get<bool>() throws on a missing or
                           // non-boolean value. Anything but a JSON true counts as not in test.
                           const bool testing = inTest.is_boolean() && inTest.get<bool>();
                           return QStringList{
                               codeAndEan(field(row, "code"), field(row, "ean")),
                               textOrEmpty(field(row, "name")) +
                                   (testing ? QStringLiteral("\nEm teste") : QString()),
                               reportQuantity(stockValue) + u' ' + unit,
                               reportQuantity(field(row, "min_stock")) + u' ' + unit,
                               moneyOf(field(row, "cost")),
                               moneyOf(field(row, "price")),
                               reportMoney(stock * reportNumber(field(row, "cost"))),
                               reportMoney(stock * reportNumber(field(row, "price"))),
                               stockSituation(row),
                           };
                       });
}

BlockPtr stockReportTable(const QList<Json>& rows) {
    return reportTable({{QStringLiteral("Data/hora"), Width::fixed(68)},
                        {QStringLiteral("Produto"), Width::flex(1.7)},
                        {QStringLiteral("Código / EAN"), Width::flex(1.1)},
                        {QStringLiteral("Operação"), Width::fixed(58)},
                        {QStringLiteral("Quantidade"), Width::fixed(58), true},
                        {QStringLiteral("Un."), Width::fixed(30)},
                        {QStringLiteral("Motivo"), Width::flex(1.5)}},
                       rows, [](const Json& row) {
                           const QString kind = textOrEmpty(field(row, "kind"));
                           // The starting value covers a missing kind, which reportFigures() also
                           // counts as an adjustment. The comparisons below are exact, so only the
                           // lower-case, unaccented keys are recognised.
                           QString operation = QStringLiteral("Ajuste");
                           if (kind == QLatin1String("entrada"))
                               operation = QStringLiteral("Entrada");
                           else if (kind == QLatin1String("saida"))
                               operation = QStringLiteral("Saída");
                           return QStringList{
                               reportDateLabel(field(row, "created_at")),
                               textOrEmpty(field(row, "product_name")),
                               codeAndEan(field(row, "product_code"), field(row, "ean")),
                               operation,
                               reportQuantity(field(row, "quantity")),
                               textOrEmpty(field(row, "unit")),
                               textOrEmpty(field(row, "note")),
                           };
                       });
}

// --- work order details -------------------------------------------------------------------------------

BlockPtr detailLabel(const QString& label) {
    return text(label, {.size = 7, .bold = true, .color = labelGrey});
}

// A missing quantity is written as "0" so the line keeps its shape: "Fonte" at 50 without a
// quantity reads "Fonte — 0 x R$ 50,00".
QString itemLine(const Json& item) {
    const Json& quantity = field(item, "quantity");
    return textOrEmpty(field(item, "description")) + QStringLiteral(" — ") +
           (quantity.is_null() ? QStringLiteral("0") : formatQuantity(quantity)) + QStringLiteral(" x ") +
           moneyOf(field(item, "unit_price"));
}

// Builds the full account of one order: a shaded band, the equipment, three free texts, the items
// and the totals. It starts with its own gap and ends with a rule, so workOrderDetails() can stack
// orders without adding space between them.
BlockPtr orderDetails(const Json& order) {
    std::vector<BlockPtr> blocks;
    blocks.push_back(gap(8));

    const QString left = QStringLiteral("OS #") + textOrEmpty(field(order, "number")) +
                         QStringLiteral("  •  ") + textOrEmpty(field(order, "customer_name"));
    const QString right = textOrEmpty(field(order, "status")) + QStringLiteral("  |  ") +
                          reportDateLabel(field(order, "created_at"));
    // The number and customer get the flexible part and the status and date their natural width,
    // so a long customer name has to fit in what the right side leaves.
    blocks.push_back(
        box(row({{text(left, {.size = 8.5, .bold = true, .color = darkTeal}), Width::flex()},
                 {text(right, {.size = kDetailSize, .align = Qt::AlignRight}), Width::natural()}},
                {.spacing = 8, .align = VAlign::Center}),
            {.padding = QMarginsF(8, 5, 8, 5), .background = kBandGrey}));

    blocks.push_back(gap(4));
    blocks.push_back(text(QStringLiteral("Equipamento: ") + textOrUnknown(field(order, "equipment")),
                          {.size = kDetailSize}));
    blocks.push_back(gap(3));

    // The label to print and the key to read, in printing order. Another text needs only one more
    // entry here.
    const std::pair<const char*, const char*> texts[] = {
        {"Problema relatado", "complaint"},
        {"Diagnóstico", "diagnosis"},
        {"Solução / serviço executado", "solution"},
    };
    for (const auto& [label, key] : texts) {
        // The labels are UTF-8 literals with accents, so they have to be decoded as UTF-8; a
        // Latin-1 conversion would garble "Diagnóstico".
        blocks.push_back(detailLabel(QString::fromUtf8(label)));
        // A missing text prints "Não informado" under its label, so each order shows the same
        // three headings.
        blocks.push_back(text(textOrUnknown(field(order, key)), {.size = kDetailSize}));
        blocks.push_back(gap(3));
    }

    blocks.push_back(detailLabel(QStringLiteral("Peças e serviços")));
    QStringList lines;
    const Json& items = field(order, "items");
    double itemsTotal = 0;
    // Without an items array the loop is skipped: the total stays 0 and the text below says that
    // no item is linked.
    if (items.is_array()) {
        for (const Json& item : items) {
            lines.push_back(itemLine(item));
            // The total grows in the same loop that writes the lines, so it covers exactly the
            // items printed above it.
            itemsTotal += reportNumber(field(item, "quantity")) * reportNumber(field(item, "unit_price"));
        }
    }
    blocks.push_back(text(lines.isEmpty() ? QStringLiteral("Nenhum item vinculado") : lines.join(u'\n'),
                          {.size = kDetailSize}));
    blocks.push_back(gap(4));

    // With items of 2 x 50 and 1 x 30 the items total is 130, and labour of 70 makes the order
    // total "R$ 200,00".
    const double labor = reportNumber(field(order, "labor_cost"));
    blocks.push_back(text(QStringLiteral("Mão de obra: ") + reportMoney(labor) +
                              QStringLiteral("    Itens: ") + reportMoney(itemsTotal) +
                              QStringLiteral("    Total da OS: ") + reportMoney(labor + itemsTotal),
                          {.size = kDetailSize, .bold = true}));
    blocks.push_back(gap(6));
    blocks.push_back(rule(0.6, lineGrey));
    return column(std::move(blocks));
}

// Follows the summary table with one detail block per order, in the same row order. The heading is
// printed even when there are no rows.
BlockPtr workOrderDetails(const QList<Json>& rows) {
    std::vector<BlockPtr> blocks{
        gap(16),
        text(QStringLiteral("DETALHAMENTO DAS ORDENS"), {.size = 10, .bold = true, .color = darkTeal}),
        gap(7),
    };
    blocks.reserve(blocks.size() + static_cast<std::size_t>(rows.size()));
    for (const Json& row : rows)
        blocks.push_back(orderDetails(row));
    return column(std::move(blocks));
}

// --- figures ------------------------------------------------------------------------------------------

BlockPtr reportMetric(const QString& label, const QString& value) {
    // The label is upper-cased here, so callers pass it in normal writing: "Mão de obra" becomes
    // "MÃO DE OBRA".
    return box(column({
                   text(label.toUpper(), {.size = 7, .bold = true, .color = labelGrey}),
                   gap(4),
                   text(value, {.size = 11, .bold = true, .color = darkTeal}),
               }),
               {.padding = QMarginsF(10, 9, 10, 9), .background = kStripeGrey, .border = {0.6, lineGrey}});
}

BlockPtr metricsRow(const std::vector<std::pair<QString, QString>>& metrics) {
    std::vector<RowPart> parts;
    for (const auto& [label, value] : metrics) {
        // Every box has the same flexible share, so they come out equally wide whatever their
        // texts. The spacer follows each box, the last one included: four boxes give up 4 x 8 = 32
        // of the width and divide the rest.
        parts.push_back({reportMetric(label, value), Width::flex()});
        parts.push_back({gap(0), Width::fixed(8)});
    }
    return row(std::move(parts));
}

// Picks the boxes for one kind from figures already computed, and reads only those that the rows
// of that kind feed.
BlockPtr figuresOf(DocumentKind kind, const ReportFigures& figures) {
    // Takes qint64 so that row counts and the sum of invoice items, which have different integer
    // types, go through the same conversion.
    const auto count = [](qint64 n) { return QString::number(n); };
    switch (kind) {
    case DocumentKind::Movements:
        return metricsRow({
            {QStringLiteral("Movimentações"), count(figures.rows)},
            {QStringLiteral("Movimentos de entrada"), count(figures.movements(QStringLiteral("entrada")))},
            {QStringLiteral("Movimentos de saída"), count(figures.movements(QStringLiteral("saida")))},
            {QStringLiteral("Ajustes de saldo"), count(figures.movements(QStringLiteral("ajuste")))},
        });
    case DocumentKind::StockPosition:
        return metricsRow({
            {QStringLiteral("Produtos listados"), count(figures.rows)},
            {QStringLiteral("No mínimo ou abaixo"), count(figures.atOrBelowMinimum)},
            {QStringLiteral("Sem saldo"), count(figures.withoutStock)},
            {QStringLiteral("Valor estimado a custo"), reportMoney(figures.stockValueAtCost)},
        });
    case DocumentKind::Invoices:
        return metricsRow({
            {QStringLiteral("NF-e encontradas"), count(figures.rows)},
            {QStringLiteral("Itens nas notas"), count(figures.invoiceItems)},
            {QStringLiteral("Valor total das notas"), reportMoney(figures.invoicesTotal)},
        });
    case DocumentKind::WorkOrders:
        // Leaves the switch for the return below, which serves work orders, as in titleOf().
        break;
    }
    return metricsRow({
        {QStringLiteral("Ordens encontradas"), count(figures.rows)},
        {QStringLiteral("Mão de obra"), reportMoney(figures.laborTotal)},
        {QStringLiteral("Peças e serviços"), reportMoney(figures.itemsTotal)},
        {QStringLiteral("Total geral"), reportMoney(figures.laborTotal + figures.itemsTotal)},
    });
}

// The order of the list is the order on paper: title, filters, summary boxes, then the part that
// depends on the kind. The gaps are blocks of their own, so moving a block means moving its gap
// too.
std::vector<BlockPtr> contentOf(DocumentKind kind, const ReportPdfInput& input, const ReportFigures& figures) {
    std::vector<BlockPtr> blocks{
        gap(12),
        text(titleOf(kind).toUpper(), {.size = 15, .bold = true, .color = darkTeal}),
        gap(4),
        text(QStringLiteral("Filtros aplicados: ") + input.filterLine, {.size = 8, .color = labelGrey}),
        gap(12),
        figuresOf(kind, figures),
        gap(14),
    };
    switch (kind) {
    case DocumentKind::Movements:
        blocks.push_back(stockReportTable(input.rows));
        break;
    case DocumentKind::StockPosition:
        blocks.push_back(stockPositionReportTable(input.rows));
        blocks.push_back(gap(7));
        // These totals are the sums from reportFigures(), not a sum of the printed cells. Because
        // each cell is rounded to cents, adding them by hand can differ slightly.
        blocks.push_back(text(QStringLiteral("Totais estimados — custo: ") +
                                  reportMoney(figures.stockValueAtCost) + QStringLiteral("; venda: ") +
                                  reportMoney(figures.stockValueAtPrice) +
                                  QStringLiteral(". Baseado nos valores cadastrados; produtos sem valor "
                                                 "informado são considerados como R$ 0,00."),
                              {.size = 7, .color = labelGrey}));
        break;
    case DocumentKind::Invoices:
        blocks.push_back(invoiceReportTable(input.rows));
        break;
    case DocumentKind::WorkOrders:
        // Each order appears twice, as a line in this table and again in full in the details after
        // it.
        blocks.push_back(workOrderSummaryTable(input.rows));
        blocks.push_back(workOrderDetails(input.rows));
        break;
    }
    return blocks;
}

Pages layOutReportPages(const ReportPdfInput& input) {
    const DocumentKind kind = kindOf(input);
    const QString title = titleOf(kind);
    const QString company = input.companyName.isEmpty() ? QStringLiteral("Empresa") : input.companyName;
    // A valid time from the caller is used as given, which makes the printed date repeatable.
    // Otherwise the time of layout is printed.
    const QDateTime generatedAt =
        input.generatedAt.isValid() ? input.generatedAt : QDateTime::currentDateTime();
    const QString generated = QStringLiteral("Gerado em ") + formatDateTime(generatedAt);
    // Computed once and shared, so the summary boxes and the totals line under the stock table
    // agree.
    const ReportFigures figures = reportFigures(input.rows);

    // The margins are left, top, right and bottom, so the bottom one is slightly larger than the
    // others.
    Document document(reportFonts(),
                      {QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(28, 28, 28, 32)});
    const BlockPtr header = column({
        row({{column({text(company, {.size = 12, .bold = true, .color = darkTeal}),
                      text(title, {.size = 8.5, .color = labelGrey})}),
              Width::flex()},
             {text(generated, {.size = 7, .color = labelGrey}), Width::natural()}},
            {.spacing = 8, .align = VAlign::Bottom}),
        gap(7),
        rule(1.4, teal),
    });
    // The header does not depend on the page number, so one block is built above and shared by all
    // pages. The lambda captures the pointer by value and so keeps the block alive.
    document.setHeader([header](int, int) { return header; });
    // The footer needs the page number and the page count, so it is built anew on each call, for
    // example "Página 2 de 5".
    document.setFooter([](int page, int pages) {
        return column({
            rule(0.6, lineGrey),
            gap(6),
            text(QStringLiteral("Página %1 de %2").arg(page).arg(pages),
                 {.size = 7, .color = labelGrey, .align = Qt::AlignRight}),
        });
    });
    // Comes last because the header and footer have to be in place before the content is divided
    // into pages.
    return document.layOut(contentOf(kind, input, figures));
}

} // namespace

pdf::Pages layOutReport(const ReportPdfInput& input) {
    try {
        // Building the blocks and breaking them into pages both happen inside the try, so a
        // failure in either is handled below.
        return layOutReportPages(input);
    } catch (const Error&) {
        // An Error already carries a message for the user and passes through unchanged. This
        // handler must stay before the general one, which would otherwise catch an Error derived
        // from std::exception and wrap it again.
        throw;
    } catch (const std::exception& error) {
        // Other standard exceptions, such as a JSON type error, are reported through fail() with
        // their own message. It must not return, since there is no result to give back here.
        fail(QString::fromLocal8Bit(error.what()));
    }
}

// The document is returned as bytes in memory; saving it is left to the caller. A layout failure
// arrives here as an exception, so no partial PDF is returned.
QByteArray buildReportPdf(const ReportPdfInput& input) {
    return layOutReport(input).pdf();
}

} // namespace kd
