#pragma once

// A small flow-layout engine for paginated PDF documents.
//
// A document is a list of blocks laid out top to bottom over pages with margins. Every length is in
// PDF points (1/72 inch): the text is measured on a QPdfWriter at 72 dots per inch, and the pages are
// painted with QPainter on that writer or, the same layout, straight onto a printer.
//
//     pdf::FontPair fonts = pdf::FontPair::fromData(regularTtf, boldTtf);   // throws kd::Error
//     pdf::Document doc(fonts, {QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(30, 30, 30, 30)});
//     doc.setFooter([](int page, int pages) {
//         return pdf::text(QStringLiteral("Página %1 de %2").arg(page).arg(pages), {.size = 8, .align =
//         Qt::AlignRight});
//     });
//     const pdf::Rendered out = doc.render({
//         pdf::text(QStringLiteral("Título"), {.size = 17, .bold = true}),
//         pdf::gap(8),
//         pdf::table(sheet),
//     });
//     // or: const pdf::Pages pages = doc.layOut(blocks); pages.pdf(); pages.print(printer);
//
// Blocks are immutable values shared by pointer; building one never touches a paint device, so a
// document's content can be prepared before it is rendered. Only text and tables (and the columns that
// hold them, and gaps) continue on the next page; any other block that does not fit moves whole to the
// next page, and one taller than a page is drawn anyway, running past the bottom margin.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace kd::pdf {

class Block;
class Placed;
using BlockPtr = std::shared_ptr<const Block>;

// The regular and the bold face every text of a document is written with, registered with the
// application's font database from the bytes of two font files. Both are embedded in the PDF.
class FontPair {
public:
    // Throws kd::Error ("Exception: …") when either data is not a font Qt can load.
    static FontPair fromData(const QByteArray& regular, const QByteArray& bold);
    // Faces the system already has, by family name (Qt embeds them too: a PDF written by QPdfWriter
    // always carries its fonts).
    static FontPair fromFamilies(const QString& regular, const QString& bold);

    QFont font(qreal pointSize, bool bold) const;

private:
    QString m_regularFamily;
    QString m_boldFamily;
};

// --- blocks -------------------------------------------------------------------------------------------

struct TextStyle {
    qreal size = 10;
    bool bold = false;
    QColor color = Qt::black;
    // Horizontal alignment of each line within the block's width: AlignLeft, AlignHCenter or AlignRight.
    Qt::Alignment align = Qt::AlignLeft;
};

// Text that wraps at word boundaries (and inside a word longer than the width); "\n" starts a new
// line. Continues on the next page between lines.
BlockPtr text(const QString& content, TextStyle style = {});

// Empty vertical space. At the foot of a page it is used up there and does not move to the next page.
BlockPtr gap(qreal height);

// A filled horizontal line across the whole width.
BlockPtr rule(qreal thickness, QColor color);

// Blocks one under the other, `spacing` apart; continues on the next page between (or inside) its
// blocks.
BlockPtr column(std::vector<BlockPtr> blocks, qreal spacing = 0);

// How much of a row's (or a table's) width a part takes.
struct Width {
    enum Kind { Natural, Fixed, Flex };
    Kind kind = Flex;
    qreal value = 1;

    // As wide as the content wants (its longest unwrapped line), at most what is left.
    static Width natural() { return {Natural, 0}; }
    static Width fixed(qreal points) { return {Fixed, points}; }
    // A share of what the fixed and natural parts and the spacing leave, in proportion to `weight`.
    static Width flex(qreal weight = 1) { return {Flex, weight}; }
};

enum class VAlign { Top, Center, Bottom };

struct RowPart {
    BlockPtr block;
    Width width = Width::flex();
};

struct RowStyle {
    qreal spacing = 0;
    VAlign align = VAlign::Top;
    // With no flexible part, the width left over goes between the parts, so the first and the last
    // part touch the two edges.
    bool spread = false;
};

// Parts side by side, as high as the highest part. Moves whole to the next page.
BlockPtr row(std::vector<RowPart> parts, RowStyle style = {});

// A stroke: its width in points (0 draws nothing) and colour.
struct Line {
    qreal width = 0;
    QColor color = Qt::black;
};

struct BoxStyle {
    QMarginsF padding;
    std::optional<QColor> background;
    Line border;
    qreal radius = 0;
};

// One block inside padding, on an optional background with an optional border and rounded corners.
// Takes the full width it is given; put it in a row part of natural width to hug its content.
BlockPtr box(BlockPtr content, BoxStyle style = {});

enum class QrLevel { L, M, Q, H };

// A QR code of `data` (bytes as given, e.g. a link as UTF-8), drawn as filled squares `size` points
// wide and high, without a quiet zone. Throws kd::Error when the data does not fit any version.
BlockPtr qrCode(const QByteArray& data, qreal size, QrLevel level = QrLevel::L, QColor color = Qt::black);

// --- tables -------------------------------------------------------------------------------------------

// The lines of a table: its four outer edges, the lines between rows and the lines between columns.
struct TableLines {
    Line top, bottom, left, right, betweenRows, betweenColumns;

    static TableLines all(qreal width, QColor color) {
        const Line l{width, color};
        return {l, l, l, l, l, l};
    }
};

struct TableStyle {
    QMarginsF cellPadding;
    TableLines lines;
    std::optional<QColor> headerBackground;
    // Background of every second body row (the second, fourth, …).
    std::optional<QColor> stripe;
    // Draw the header row again at the top of each page the table continues on.
    bool repeatHeader = true;
};

struct Table {
    // Fixed and flexible widths only; flexible columns share what the fixed ones leave.
    std::vector<Width> columns;
    // Empty for a table without a header row.
    std::vector<BlockPtr> header;
    std::vector<std::vector<BlockPtr>> rows;
    TableStyle style;
};

// The table across the full width. Continues on the next page between rows; a row stays whole.
BlockPtr table(Table sheet);

// --- documents ----------------------------------------------------------------------------------------

struct PageSetup {
    QPageSize size = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{30, 30, 30, 30};
};

struct Rendered {
    QByteArray pdf;
    int pageCount = 0;
};

// A document laid out over its pages, header and footer included: painted as a PDF file, or onto a
// printer, as often as asked and always the same. A cheap value to copy; a default one has no pages.
class Pages {
public:
    int pageCount() const;
    const PageSetup& setup() const;

    // The pages written by a QPdfWriter. No document information (title, author) is written.
    QByteArray pdf() const;

    // The pages painted onto `printer` as vector graphics and text, for the paper its page layout
    // holds now (a print dialog may have changed it): centred on the paper, at their size or scaled
    // down to fit paper too small for them. The printer's own margins are not added to the document's.
    // False when the printer cannot be painted on or a page could not be started.
    bool print(QPrinter& printer) const;

private:
    friend class Document;
    struct Page {
        std::shared_ptr<const Placed> header;
        std::shared_ptr<const Placed> body;
        std::shared_ptr<const Placed> footer;
    };
    struct Data {
        PageSetup setup;
        qreal bodyTop = 0;
        std::vector<Page> pages;
    };
    std::shared_ptr<const Data> m_data;

    // Paints every page with `painter` already begun on `device`, its transform mapping points to it.
    bool paint(QPainter& painter, QPagedPaintDevice& device) const;
};

class Document {
public:
    // A running header or footer, built for each page once the number of pages is known.
    using Band = std::function<BlockPtr(int pageNumber, int pageCount)>;

    Document(FontPair fonts, PageSetup page = {});

    // Drawn inside the margins at the top (bottom) of every page, `spacing` away from the content.
    // The space kept for it is the height of the band built for page 1 of 1.
    void setHeader(Band band, qreal spacing = 0);
    void setFooter(Band band, qreal spacing = 0);

    // Lays the blocks out over as many pages as they need, header and footer included.
    Pages layOut(const std::vector<BlockPtr>& blocks) const;

    // The laid-out pages written as a PDF.
    Rendered render(const std::vector<BlockPtr>& blocks) const;

    // The height `block` takes at `width` (before any page break), for callers that plan a layout.
    qreal measure(const BlockPtr& block, qreal width) const;

private:
    FontPair m_fonts;
    PageSetup m_page;
    Band m_header;
    Band m_footer;
    qreal m_headerSpacing = 0;
    qreal m_footerSpacing = 0;
};

} // namespace kd::pdf
