/*
 * Lays out a work order as an A4 document and returns its PDF bytes with the laid-out pages.
 * buildWorkOrderPdf() reads the two fonts, has content() assemble the blocks from top to bottom,
 * and lays them out. Small helpers make the repeated shapes, such as labelled values and pairs
 * side by side. Standard exceptions raised on the way end as a message in the result instead of
 * reaching the caller.
 */
#include "orders/work_order_pdf.h"

#include "common/br_format.h"
#include "common/dates.h"
#include "common/due_dates.h"
#include "common/errors.h"
#include "documents/fonts_folder.h"
#include "documents/palette.h"
#include "documents/pdf/pdf.h"

#include <QFile>

namespace kd {

namespace {

using namespace pdf;

using namespace palette;

const QColor kPaleTeal(0xE0, 0xF2, 0xF1);

// Used both for the drawn code and for the width of its column, so the two stay equal.
constexpr qreal kQrSize = 82;

// A value used as text: its text form, "" when missing or null.

QByteArray readFontFile(const QString& path) {
    // A font that cannot be opened stops the whole document; the message names the path and
    // reaches the result through buildWorkOrderPdf().
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Não foi possível ler o arquivo de fonte %1.").arg(path));
    return file.readAll();
}

// A factor of a printed line total: the backend's number (a decimal comma does not read), 0 when
// missing or unreadable.
double lineFactor(const Json& value) {
    return wireNumber(value).value_or(0.0);
}

// The delivery day under its heading: the date alone, the heading already names it.
QString dueDayText(const Json& order) {
    const auto day = orderDueDate(order);
    return day ? formatDate(*day) : QStringLiteral("Sem previsão de entrega");
}

// A labelled block: the label, 2 pt, the value ("—" when blank), and 8 pt below.
BlockPtr labelled(const QString& label, const QString& value) {
    // Blankness is judged on the trimmed value, so a value of spaces prints the dash, but a real
    // value is printed with its own spaces kept.
    return column({
        text(label, {.size = 8, .bold = true, .color = labelGrey}),
        gap(2),
        text(value.trimmed().isEmpty() ? QStringLiteral("—") : value, {.size = 10}),
        gap(8),
    });
}

// Both sides have the same flexible width, so each gets half of what the spacing leaves. Pairs
// placed under each other line up only when they use the same spacing.
BlockPtr sideBySide(BlockPtr left, BlockPtr right, qreal spacing, VAlign align = VAlign::Center) {
    return row({{std::move(left), Width::flex()}, {std::move(right), Width::flex()}},
               {.spacing = spacing, .align = align});
}

// The title column takes the free width and pushes the status badge, which is as wide as its text,
// to the right edge. Without a company name the document's own name stands in its place.
BlockPtr header(const WorkOrderPdfInput& input) {
    const Json& status = field(input.order, "status");
    const BlockPtr titles = column({
        text(input.companyName.isEmpty() ? QStringLiteral("Ordem de Serviço") : input.companyName,
             {.size = 17, .bold = true, .color = darkTeal}),
        gap(8),
        text(QStringLiteral("ORDEM DE SERVIÇO #") + textOrEmpty(field(input.order, "number")),
             {.size = 13, .bold = true}),
    });
    // A null status prints as "Aberta"; other values print as they are.
    const BlockPtr badge = box(text(status.is_null() ? QStringLiteral("Aberta") : textForm(status),
                                    {.size = 10, .bold = true, .color = darkTeal}),
                               {.padding = QMarginsF(10, 6, 10, 6), .background = kPaleTeal, .radius = 5});
    return row({{titles, Width::flex()}, {badge, Width::natural()}}, {.align = VAlign::Top});
}

BlockPtr itemsTable(const Json& order) {
    const TextStyle headStyle{.size = 9, .bold = true, .color = Qt::white};
    Table sheet;
    // The widths are shares of 4 + 1 + 1.5 + 1.5 = 8, so the description takes half the table.
    // Header and rows must keep four cells in this order, which is what workOrderItemCells()
    // returns.
    sheet.columns = {Width::flex(4), Width::flex(1), Width::flex(1.5), Width::flex(1.5)};
    sheet.header = {text(QStringLiteral("Peça / serviço"), headStyle),
                    text(QStringLiteral("Qtd."), headStyle), text(QStringLiteral("Unitário"), headStyle),
                    text(QStringLiteral("Total"), headStyle)};
    const Json& items = field(order, "items");
    // When items is not an array, the table prints with its header alone.
    if (items.is_array()) {
        sheet.rows.reserve(items.size());
        for (const Json& item : items) {
            std::vector<BlockPtr> cells;
            for (const QString& cell : workOrderItemCells(item))
                cells.push_back(text(cell, {.size = 9}));
            sheet.rows.push_back(std::move(cells));
        }
    }
    sheet.style = {.cellPadding = QMarginsF(6, 6, 6, 6),
                   .lines = TableLines::all(0.5, lineGrey),
                   .headerBackground = headerTeal,
                   .repeatHeader = false};
    return table(std::move(sheet));
}

std::vector<BlockPtr> content(const WorkOrderPdfInput& input) {
    const Json& order = input.order;
    const Json& technician = field(order, "assigned_username");
    // The code holds the tracking link as UTF-8 bytes. Level L is the lowest error correction of
    // QR codes and needs the fewest modules, which keeps them larger at this fixed size.
    const BlockPtr tracking = row(
        {{column({
              text(QStringLiteral("Acompanhe esta OS"), {.size = 11, .bold = true, .color = darkTeal}),
              gap(4),
              text(QStringLiteral("Escaneie o QR code para consultar a situação atual da ordem de serviço."),
                   {.size = 9}),
          }),
          Width::flex()},
         {qrCode(input.trackingLink.toUtf8(), kQrSize, QrLevel::L), Width::fixed(kQrSize)}},
        {.align = VAlign::Center});
    const TextStyle caption{.size = 8, .align = Qt::AlignHCenter};

    // Diagnosis, solution and observations come from the input and not from the order, so text
    // typed but not yet saved is what prints. The signature lines and their captions share the
    // spacing of 30, which keeps each caption centred under its line.
    return {
        header(input),
        gap(14),
        rule(1, teal),
        sideBySide(labelled(QStringLiteral("CLIENTE"), textOrEmpty(field(order, "customer_name"))),
                   labelled(QStringLiteral("ABERTA EM"), workOrderOpeningDate(order)), 16),
        sideBySide(labelled(QStringLiteral("ENTREGA PREVISTA"), dueDayText(order)),
                   labelled(QStringLiteral("TÉCNICO"),
                            technician.is_null() ? QStringLiteral("Sem técnico") : textForm(technician)),
                   16),
        labelled(QStringLiteral("EQUIPAMENTO"), textOrEmpty(field(order, "equipment"))),
        labelled(QStringLiteral("ACOMPANHA"), textOrEmpty(field(order, "accompanied_items"))),
        labelled(QStringLiteral("RELATO DO CLIENTE"), textOrEmpty(field(order, "complaint"))),
        labelled(QStringLiteral("DIAGNÓSTICO"), input.diagnosis),
        labelled(QStringLiteral("SERVIÇO REALIZADO"), input.solution),
        labelled(QStringLiteral("OBSERVAÇÕES"), input.observations),
        gap(6),
        text(QStringLiteral("PEÇAS E SERVIÇOS"), {.size = 10, .bold = true, .color = darkTeal}),
        gap(6),
        itemsTable(order),
        gap(14),
        tracking,
        gap(16),
        sideBySide(rule(0.75, Qt::black), rule(0.75, Qt::black), 30),
        gap(4),
        sideBySide(text(QStringLiteral("Assinatura do cliente"), caption),
                   text(QStringLiteral("Assinatura da empresa"), caption), 30),
    };
}

} // namespace

// Ends with a colon and a space because the error's text is appended directly.
QString workOrderPdfFailureLeadIn() {
    return QStringLiteral("Não foi possível gerar o PDF da OS: ");
}

QStringList workOrderItemCells(const Json& item) {
    const Json& quantity = field(item, "quantity");
    const Json& unitPrice = field(item, "unit_price");
    // The total is worked out here and not read from the item: quantity 2 at a unit price of 10.5
    // gives 21. A null quantity or price counts as 0, in step with the "0" or "R$ 0,00" printed in
    // its own cell.
    const double total = lineFactor(quantity) * lineFactor(unitPrice);
    return {
        textOrEmpty(field(item, "description")),
        quantity.is_null() ? QStringLiteral("0") : formatQuantity(quantity),
        unitPrice.is_null() ? QStringLiteral("R$ 0,00") : formatMoney(unitPrice),
        formatMoney(total),
    };
}

// A null or unreadable created_at prints as a dash, so a bad date does not stop the document.
QString workOrderOpeningDate(const Json& order) {
    const Json& created = field(order, "created_at");
    const auto parsed = created.is_null() ? std::nullopt : parseIsoDateTime(textForm(created));
    if (!parsed)
        return QStringLiteral("—");
    // Converted to local time before the date is taken, since the day can differ: 01:30 UTC on the
    // 2nd is 22:30 on the 1st at UTC-3.
    return formatDate(parsed->value.toLocalTime().date());
}

WorkOrderPdf buildWorkOrderPdf(const WorkOrderPdfInput& input) {
    return buildWorkOrderPdf(input, *systemFontsFolder());
}

// The third member of the result tells the outcome: empty on success, and on failure the message,
// with the bytes and pages left empty.
WorkOrderPdf buildWorkOrderPdf(const WorkOrderPdfInput& input, const FontsFolder& fonts) {
    try {
        // Both fonts are read anew for each document and before any layout, so a missing font
        // fails early.
        const QByteArray regular = readFontFile(fonts.regularFontPath());
        const QByteArray bold = readFontFile(fonts.boldFontPath());
        Document document(FontPair::fromData(regular, bold),
                          {QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(30, 30, 30, 30)});
        pdf::Pages pages = document.layOut(content(input));
        // Members in braces are evaluated from left to right, so pages.pdf() runs before pages is
        // moved from; swapping the two would take the PDF from an emptied object.
        return {pages.pdf(), std::move(pages), {}};
    } catch (const std::exception& error) {
        return {{}, {}, workOrderPdfFailureLeadIn() + errorText(error)};
    }
}

} // namespace kd
