/*
 * Lays out, paints and splits the blocks that printed pages are made of. A Block is a description;
 * layout() turns it into a Placed piece of known height for a given width, which paint() draws at
 * a position and split() may cut at a page break. Containers hand these steps to their children,
 * so widths are settled from the outside in and heights from the inside out. Measuring goes
 * through LayoutContext, which caches faces, text widths and character coverage. Splitting leaves
 * the original piece as it was and builds a new head and tail.
 */
#include "common/errors.h"
#include "documents/pdf/flow.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainterPath>
#include <QTextLayout>

#include <qrencode.h>

#include <algorithm>
#include <numeric>

namespace kd::pdf {

namespace {

std::vector<PlacedPtr> slice(const std::vector<PlacedPtr>& items, std::size_t from, std::size_t to) {
    return {items.begin() + static_cast<std::ptrdiff_t>(from),
            items.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Widths of parts sharing `total`: fixed ones as given, natural ones as wide as their content (at most
// what is left), flexible ones share the rest by weight.
std::vector<qreal> resolveWidths(const std::vector<Width>& widths, const std::vector<qreal>& naturals,
                                 qreal total) {
    // Three rounds, since each kind depends on what the ones before it left over. With a total of
    // 100 and parts Fixed 30, Natural 50, Flex 1 and Flex 3, `left` goes 100, 70, 20 and the
    // flexible parts get 5 and 15.
    std::vector<qreal> out(widths.size(), 0);
    qreal left = total;
    qreal weights = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (widths[i].kind == Width::Fixed) {
            out[i] = widths[i].value;
            left -= out[i];
        } else if (widths[i].kind == Width::Flex) {
            weights += widths[i].value;
        }
    }
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (widths[i].kind == Width::Natural) {
            // `left` is negative when the fixed parts alone exceed the total. The inner max then
            // keeps the upper bound at zero, since std::clamp is undefined with reversed bounds.
            // Natural parts are served in order, so a wide early one can leave nothing for a later
            // one.
            out[i] = std::clamp(naturals[i], qreal(0), std::max(left, qreal(0)));
            left -= out[i];
        }
    }
    if (weights > 0) {
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (widths[i].kind == Width::Flex)
                out[i] = std::max(left, qreal(0)) * widths[i].value / weights;
        }
    }
    return out;
}

// --- empty --------------------------------------------------------------------------------------------

class EmptyPlaced final : public Placed {
public:
    EmptyPlaced() : Placed(0) {}
    void paint(QPainter&, QPointF) const override {}
};

// --- text ---------------------------------------------------------------------------------------------

struct TextLine {
    QString text;
    qreal x = 0;      // offset from the block's left edge (alignment)
    qreal top = 0;    // from the block's top
    qreal ascent = 0; // baseline below `top`
    qreal height = 0;
};

class PlacedText final : public Placed {
public:
    // The base class is initialised first, so the height is read from `lines` before the vector is
    // moved away.
    PlacedText(QFont font, QColor color, std::vector<TextLine> lines)
        : Placed(lines.empty() ? 0 : lines.back().top + lines.back().height), m_font(std::move(font)),
          m_color(color), m_lines(std::move(lines)) {}

    void paint(QPainter& painter, QPointF topLeft) const override {
        // A font is sized for the device's resolution; on a printer, whose painter is already scaled
        // to points, it is sized back so that it is not scaled twice.
        QFont font = m_font;
        // At 1200 dpi a 10 point font becomes 10 * 72 / 1200 = 0.6 points, which the painter's
        // scale brings back to 10.
        if (const int dpi = painter.device()->logicalDpiY(); dpi != 72)
            font.setPointSizeF(m_font.pointSizeF() * 72 / dpi);
        // Setting a font resolves it against the device each time: a table's cells mostly share one.
        if (painter.font() != font)
            painter.setFont(font);
        // Other pieces leave their pens behind, such as the NoPen of a box background, so the
        // current pen cannot be taken for granted.
        if (painter.pen().style() != Qt::SolidLine || painter.pen().color() != m_color)
            painter.setPen(m_color);
        for (const TextLine& line : m_lines) {
            if (!line.text.isEmpty())
                painter.drawText(QPointF(topLeft.x() + line.x, topLeft.y() + line.top + line.ascent),
                                 line.text);
        }
    }

    std::optional<Split> split(qreal available, bool mustProgress) const override {
        // Counts the leading lines whose bottom edge lies within `available`. Three lines of 12
        // end at 12, 24 and 36, so with 30 available two stay and the third goes to the tail.
        std::size_t fit = 0;
        while (fit < m_lines.size() && m_lines[fit].top + m_lines[fit].height <= available + kTolerance)
            ++fit;
        // When something must be placed, one line is, even if it sticks out; otherwise a line
        // taller than a page could be put off without end.
        if (fit == 0 && mustProgress)
            fit = 1;
        if (fit == 0)
            return std::nullopt;
        std::vector<TextLine> head(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(fit));
        std::vector<TextLine> tail(m_lines.begin() + static_cast<std::ptrdiff_t>(fit), m_lines.end());
        // Line positions count from the top of their own piece: in the example above, the tail's
        // line moves from 24 to 0.
        const qreal shift = tail.empty() ? 0 : tail.front().top;
        for (TextLine& line : tail)
            line.top -= shift;
        return Split{std::make_shared<PlacedText>(m_font, m_color, std::move(head)),
                     tail.empty() ? emptyPlaced()
                                  : std::make_shared<PlacedText>(m_font, m_color, std::move(tail))};
    }

private:
    QFont m_font;
    QColor m_color;
    std::vector<TextLine> m_lines;
};

class TextBlock final : public Block {
public:
    TextBlock(QString content, TextStyle style) : m_content(std::move(content)), m_style(style) {}

    // The widest line between forced breaks, measured without wrapping. RowBlock sizes its natural
    // parts by this.
    qreal naturalWidth(const LayoutContext& context) const override {
        const LayoutContext::Face& face = context.face(m_style);
        qreal widest = 0;
        for (const QString& line : m_content.split(QLatin1Char('\n')))
            widest = std::max(widest, context.width(face, line));
        return widest;
    }

    PlacedPtr layout(const LayoutContext& context, qreal width) const override {
        const LayoutContext::Face& face = context.face(m_style);
        // One line that fits, in the face's own font: its metrics are known without a text layout.
        if (!m_content.contains(QLatin1Char('\n')) && (m_content.isEmpty() || !m_content.back().isSpace()) &&
            context.covers(face, m_content)) {
            // Text with a forced break, trailing space or a character the face lacks needs the
            // full layout below: trailing space must not shift aligned text, and a substitute font
            // can change the line's height. Empty text does come through here and takes up one
            // line of height.
            const qreal used = context.width(face, m_content);
            // A natural part is often given exactly the width measured for it; the tolerance keeps
            // rounding from wrapping its last word.
            if (used <= width + kTolerance) {
                std::vector<TextLine> lines{
                    {m_content, offset(width, used), 0, face.ascent, face.lineHeight}};
                return std::make_shared<PlacedText>(face.font, m_style.color, std::move(lines));
            }
        }

        QString prepared = m_content;
        // QTextLayout breaks lines at U+2028, not at a line feed. One character replaces one, so
        // textStart() and textLength() index `prepared`.
        prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(prepared, face.font, context.device());
        QTextOption option;
        // A word longer than the width is broken inside; plain word wrap would let it run past the
        // edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);

        std::vector<TextLine> lines;
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the text range, natural width and height are read,
            // because setting it is what fills the line.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            QString text = prepared.mid(line.textStart(), line.textLength());
            while (!text.isEmpty() && (text.back().isSpace() || text.back() == QChar::LineSeparator))
                text.chop(1);
            lines.push_back(
                {std::move(text), offset(width, line.naturalTextWidth()), y, line.ascent(), line.height()});
            y += line.height();
        }
        layout.endLayout();
        return std::make_shared<PlacedText>(face.font, m_style.color, std::move(lines));
    }

private:
    // Where a line `used` wide starts within `width`, by the style's alignment.
    qreal offset(qreal width, qreal used) const {
        // With a width of 100 and 40 used, the line starts at 30 when centred, at 60 when
        // right-aligned and at 0 otherwise.
        if (m_style.align & Qt::AlignHCenter)
            return (width - used) / 2;
        if (m_style.align & Qt::AlignRight)
            return width - used;
        return 0;
    }

    QString m_content;
    TextStyle m_style;
};

// --- gap and rule -------------------------------------------------------------------------------------

class PlacedGap final : public Placed {
public:
    using Placed::Placed;
    void paint(QPainter&, QPointF) const override {}
    // A gap gives way at a page break: the head fills what is left and the remainder is dropped,
    // not carried over. In a column `available` can be negative, as when an item of 20 and a
    // spacing of 5 have gone into 22, hence the max.
    std::optional<Split> split(qreal available, bool) const override {
        return Split{std::make_shared<PlacedGap>(std::max(available, qreal(0))), emptyPlaced()};
    }
};

class GapBlock final : public Block {
public:
    explicit GapBlock(qreal height) : m_height(height) {}
    qreal naturalWidth(const LayoutContext&) const override { return 0; }
    PlacedPtr layout(const LayoutContext&, qreal) const override {
        return std::make_shared<PlacedGap>(m_height);
    }

private:
    qreal m_height;
};

class PlacedRule final : public Placed {
public:
    PlacedRule(qreal width, qreal thickness, QColor color)
        : Placed(thickness), m_width(width), m_color(color) {}
    void paint(QPainter& painter, QPointF topLeft) const override {
        painter.fillRect(QRectF(topLeft, QSizeF(m_width, height())), m_color);
    }

private:
    qreal m_width;
    QColor m_color;
};

class RuleBlock final : public Block {
public:
    RuleBlock(qreal thickness, QColor color) : m_thickness(thickness), m_color(color) {}
    // A rule fills the width it is offered and asks for none, so as a natural part of a row it
    // would come out zero wide.
    qreal naturalWidth(const LayoutContext&) const override { return 0; }
    PlacedPtr layout(const LayoutContext&, qreal width) const override {
        return std::make_shared<PlacedRule>(width, m_thickness, m_color);
    }

private:
    qreal m_thickness;
    QColor m_color;
};

// --- column -------------------------------------------------------------------------------------------

class PlacedColumn final : public Placed {
public:
    PlacedColumn(std::vector<PlacedPtr> items, qreal spacing)
        : Placed(totalHeight(items, spacing)), m_items(std::move(items)), m_spacing(spacing) {}

    void paint(QPainter& painter, QPointF topLeft) const override {
        qreal y = topLeft.y();
        for (const PlacedPtr& item : m_items) {
            item->paint(painter, QPointF(topLeft.x(), y));
            y += item->height() + m_spacing;
        }
    }

    // Keeps whole items until one does not fit, then tries to cut that one. With three items of
    // 20, spacing 5 and 50 available, the second ends at 45 and the third is offered 50 - 50 = 0;
    // if it cannot be cut, the column breaks before it.
    std::optional<Split> split(qreal available, bool mustProgress) const override {
        qreal y = 0;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const PlacedPtr& item = m_items[i];
            if (y + item->height() <= available + kTolerance) {
                y += item->height() + m_spacing;
                continue;
            }
            // The first item that does not fit whole: cut it, or leave it for the next page.
            if (auto cut = item->split(available - y, mustProgress && i == 0)) {
                auto head = slice(m_items, 0, i);
                head.push_back(cut->head);
                // Later items go along unchanged: paint() works out their positions afresh, so
                // nothing needs shifting as it does in PlacedText.
                std::vector<PlacedPtr> tail{cut->tail};
                const auto rest = slice(m_items, i + 1, m_items.size());
                tail.insert(tail.end(), rest.begin(), rest.end());
                return Split{std::make_shared<PlacedColumn>(std::move(head), m_spacing),
                             std::make_shared<PlacedColumn>(std::move(tail), m_spacing)};
            }
            // Nothing of the column fits, so all of it waits. From the second item on there is
            // already something for the head, which is why only the first is ever forced to split.
            if (i == 0 && !mustProgress)
                return std::nullopt;
            // A first item that neither fits nor can be cut is placed whole and runs past the
            // available height, because progress was demanded. Either way the head here gets at
            // least one item and the tail is shorter than this column.
            const std::size_t at = i == 0 ? 1 : i;
            return Split{std::make_shared<PlacedColumn>(slice(m_items, 0, at), m_spacing),
                         std::make_shared<PlacedColumn>(slice(m_items, at, m_items.size()), m_spacing)};
        }
        return Split{std::make_shared<PlacedColumn>(m_items, m_spacing), emptyPlaced()};
    }

private:
    // Spacing counts between items only: three items of 20 with spacing 5 give 70. An empty column
    // is treated apart, because size() - 1 would wrap round to a huge number.
    static qreal totalHeight(const std::vector<PlacedPtr>& items, qreal spacing) {
        qreal sum = 0;
        for (const PlacedPtr& item : items)
            sum += item->height();
        return items.empty() ? 0 : sum + spacing * static_cast<qreal>(items.size() - 1);
    }

    std::vector<PlacedPtr> m_items;
    qreal m_spacing;
};

class ColumnBlock final : public Block {
public:
    ColumnBlock(std::vector<BlockPtr> blocks, qreal spacing)
        : m_blocks(std::move(blocks)), m_spacing(spacing) {}

    qreal naturalWidth(const LayoutContext& context) const override {
        qreal widest = 0;
        for (const BlockPtr& block : m_blocks)
            widest = std::max(widest, block->naturalWidth(context));
        return widest;
    }

    PlacedPtr layout(const LayoutContext& context, qreal width) const override {
        std::vector<PlacedPtr> items;
        items.reserve(m_blocks.size());
        for (const BlockPtr& block : m_blocks)
            items.push_back(block->layout(context, width));
        return std::make_shared<PlacedColumn>(std::move(items), m_spacing);
    }

private:
    std::vector<BlockPtr> m_blocks;
    qreal m_spacing;
};

// --- row ----------------------------------------------------------------------------------------------

struct PlacedPart {
    PlacedPtr placed;
    qreal x = 0;
};

// Keeps the base split(), so a row is not divided between pages, even if its parts could be.
class PlacedRow final : public Placed {
public:
    PlacedRow(std::vector<PlacedPart> parts, qreal height, VAlign align)
        : Placed(height), m_parts(std::move(parts)), m_align(align) {}

    void paint(QPainter& painter, QPointF topLeft) const override {
        for (const PlacedPart& part : m_parts) {
            const qreal free = height() - part.placed->height();
            // For a row 30 high and a part 10 high, the offset is 0 for Top, 10 for Center and 20
            // otherwise.
            const qreal dy = m_align == VAlign::Top ? 0 : m_align == VAlign::Center ? free / 2 : free;
            part.placed->paint(painter, QPointF(topLeft.x() + part.x, topLeft.y() + dy));
        }
    }

private:
    std::vector<PlacedPart> m_parts;
    VAlign m_align;
};

class RowBlock final : public Block {
public:
    RowBlock(std::vector<RowPart> parts, RowStyle style) : m_parts(std::move(parts)), m_style(style) {}

    // Flexible parts count with the width of their content, as there is no total to share out yet.
    qreal naturalWidth(const LayoutContext& context) const override {
        qreal sum = spacingTotal();
        for (const RowPart& part : m_parts)
            sum += part.width.kind == Width::Fixed ? part.width.value : part.block->naturalWidth(context);
        return sum;
    }

    PlacedPtr layout(const LayoutContext& context, qreal width) const override {
        std::vector<Width> kinds;
        std::vector<qreal> naturals;
        bool anyFlex = false;
        for (const RowPart& part : m_parts) {
            kinds.push_back(part.width);
            naturals.push_back(part.width.kind == Width::Natural ? part.block->naturalWidth(context) : 0);
            anyFlex = anyFlex || part.width.kind == Width::Flex;
        }
        const std::vector<qreal> widths = resolveWidths(kinds, naturals, width - spacingTotal());
        qreal gapBetween = m_style.spacing;
        // Spreading widens the gaps to fill the width: three parts of 20 in a width of 100 use 60,
        // so each gap becomes 40 / 2 = 20 unless the spacing is larger. With a flexible part the
        // free space is already taken, and a single part has no gap to divide by.
        if (m_style.spread && !anyFlex && m_parts.size() > 1) {
            const qreal used = std::accumulate(widths.begin(), widths.end(), qreal(0));
            gapBetween = std::max(m_style.spacing, (width - used) / static_cast<qreal>(m_parts.size() - 1));
        }
        std::vector<PlacedPart> placed;
        qreal x = 0;
        qreal height = 0;
        for (std::size_t i = 0; i < m_parts.size(); ++i) {
            PlacedPtr item = m_parts[i].block->layout(context, widths[i]);
            height = std::max(height, item->height());
            placed.push_back({std::move(item), x});
            // Advances by the width given to the part, not by what its content used, so a short
            // text does not pull the next part closer.
            x += widths[i] + gapBetween;
        }
        return std::make_shared<PlacedRow>(std::move(placed), height, m_style.align);
    }

private:
    qreal spacingTotal() const {
        return m_parts.empty() ? 0 : m_style.spacing * static_cast<qreal>(m_parts.size() - 1);
    }

    std::vector<RowPart> m_parts;
    RowStyle m_style;
};

// --- box ----------------------------------------------------------------------------------------------

void paintFrame(QPainter& painter, const QRectF& rect, const std::optional<QColor>& background,
                const Line& border, qreal radius) {
    // The fill reaches the outer edge, beneath the border. Pen and brush are left changed for
    // whatever is painted next.
    if (background) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*background);
        if (radius > 0)
            painter.drawRoundedRect(rect, radius, radius);
        else
            painter.drawRect(rect);
    }
    if (border.width > 0) {
        QPen pen(border.color, border.width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by half the border to keep the stroke
        // inside `rect`. A border of 2 and a radius of 6 give an inset of 1 and a path radius of
        // 5.
        const qreal half = border.width / 2;
        const QRectF inner = rect.adjusted(half, half, -half, -half);
        if (radius > 0)
            painter.drawRoundedRect(inner, std::max(radius - half, qreal(0)),
                                    std::max(radius - half, qreal(0)));
        else
            painter.drawRect(inner);
    }
}

// Keeps the base split() too: a frame and its content stay on one page, even when the content
// alone could be cut.
class PlacedBox final : public Placed {
public:
    PlacedBox(PlacedPtr content, qreal width, const BoxStyle& style)
        : Placed(content->height() + style.padding.top() + style.padding.bottom() + 2 * style.border.width),
          m_content(std::move(content)), m_width(width), m_style(style) {}

    void paint(QPainter& painter, QPointF topLeft) const override {
        paintFrame(painter, QRectF(topLeft, QSizeF(m_width, height())), m_style.background, m_style.border,
                   m_style.radius);
        // These offsets must agree with the amounts added to the height in the constructor and
        // taken from the width by BoxBlock, or the content would overrun the frame.
        const qreal border = m_style.border.width;
        m_content->paint(painter,
                         topLeft + QPointF(border + m_style.padding.left(), border + m_style.padding.top()));
    }

private:
    PlacedPtr m_content;
    qreal m_width;
    BoxStyle m_style;
};

class BoxBlock final : public Block {
public:
    BoxBlock(BlockPtr content, BoxStyle style) : m_content(std::move(content)), m_style(std::move(style)) {}

    qreal naturalWidth(const LayoutContext& context) const override {
        return m_content->naturalWidth(context) + horizontalInset();
    }

    PlacedPtr layout(const LayoutContext& context, qreal width) const override {
        // The content gets what the insets leave: 100 wide with padding of 8 on both sides and a
        // border of 1 makes 82. The box itself keeps the full width.
        return std::make_shared<PlacedBox>(
            m_content->layout(context, std::max(width - horizontalInset(), qreal(0))), width, m_style);
    }

private:
    qreal horizontalInset() const {
        return m_style.padding.left() + m_style.padding.right() + 2 * m_style.border.width;
    }

    BlockPtr m_content;
    BoxStyle m_style;
};

// --- QR code ------------------------------------------------------------------------------------------

struct QrMatrix {
    int size = 0;
    std::vector<bool> dark; // row by row
};

// Copies libqrencode's symbol into a plain matrix, so the library's memory can be released here.
// The 0 passed as the version lets the library choose the smallest symbol that holds the data.
QrMatrix encodeQr(const QByteArray& data, QrLevel level) {
    // Indexed by the numeric value of QrLevel, so its enumerators must run from 0 in this same
    // order.
    static constexpr QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    QRcode* code = QRcode_encodeData(static_cast<int>(data.size()),
                                     reinterpret_cast<const unsigned char*>(data.constData()), 0,
                                     levels[static_cast<int>(level)]);
    // Null means that encoding failed, for instance because the data is too long for the largest
    // symbol. The lines below dereference `code` and so rely on fail() not returning.
    if (!code)
        fail(QStringLiteral("Não foi possível gerar o QR code."));
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.dark.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
    // Only the lowest bit of each byte says dark or light; the others describe the module's role
    // and are masked out.
    for (std::size_t i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return matrix;
}

class PlacedQr final : public Placed {
public:
    PlacedQr(std::shared_ptr<const QPainterPath> modules, qreal size, QColor color)
        : Placed(size), m_modules(std::move(modules)), m_color(color) {}

    void paint(QPainter& painter, QPointF topLeft) const override {
        // One filled path of all dark runs: no seams between neighbouring squares when rasterised.
        painter.save();
        // The path is built from the origin, so the painter is moved to the piece; without the
        // restore all later pieces would be shifted.
        painter.translate(topLeft);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawPath(*m_modules);
        painter.restore();
    }

private:
    std::shared_ptr<const QPainterPath> m_modules;
    QColor m_color;
};

class QrBlock final : public Block {
public:
    QrBlock(const QrMatrix& matrix, qreal size, QColor color) : m_size(size), m_color(color) {
        // The drawing does not depend on the layout width, so it is built once and shared by all
        // placed copies. With 21 modules and a size of 63, each module is 3 wide.
        const qreal module = size / matrix.size;
        auto path = std::make_shared<QPainterPath>();
        // Under the default odd-even rule, slivers where neighbouring runs overlap through
        // rounding would stay unfilled.
        path->setFillRule(Qt::WindingFill);
        for (int y = 0; y < matrix.size; ++y) {
            int x = 0;
            while (x < matrix.size) {
                if (!matrix.dark[static_cast<std::size_t>(y * matrix.size + x)]) {
                    ++x;
                    continue;
                }
                // A run of dark modules becomes one rectangle: dark columns 4 to 6 give a start of
                // 4 and a width of 3 modules. `x` stops at the first light module or the row's
                // end.
                const int start = x;
                while (x < matrix.size && matrix.dark[static_cast<std::size_t>(y * matrix.size + x)])
                    ++x;
                path->addRect(QRectF(start * module, y * module, (x - start) * module, module));
            }
        }
        m_modules = std::move(path);
    }

    qreal naturalWidth(const LayoutContext&) const override { return m_size; }
    // The offered width is ignored: the code keeps its given size even in a narrower column.
    PlacedPtr layout(const LayoutContext&, qreal) const override {
        return std::make_shared<PlacedQr>(m_modules, m_size, m_color);
    }

private:
    std::shared_ptr<const QPainterPath> m_modules;
    qreal m_size;
    QColor m_color;
};

// --- table --------------------------------------------------------------------------------------------

struct PlacedTableRow {
    std::vector<PlacedPtr> cells;
    qreal height = 0;
};

// What every page's piece of one table shares.
struct TableGrid {
    std::vector<qreal> columnX; // left edge of each column, then the right edge of the table
    std::optional<PlacedTableRow> header;
    std::vector<PlacedTableRow> rows;
    TableStyle style;
};

// A range of rows in a grid that all pieces of the table share, so splitting copies no cells.
// Passing `withHeader` as true requires grid.header to be set.
class PlacedTable final : public Placed {
public:
    // Body rows [first, last), below the header row when `withHeader`.
    PlacedTable(std::shared_ptr<const TableGrid> grid, std::size_t first, std::size_t last, bool withHeader)
        : Placed(heightOf(*grid, first, last, withHeader)), m_grid(std::move(grid)), m_first(first),
          m_last(last), m_withHeader(withHeader) {}

    void paint(QPainter& painter, QPointF topLeft) const override {
        const TableGrid& grid = *m_grid;
        const TableStyle& style = grid.style;
        const qreal width = grid.columnX.back();

        // Backgrounds, then the cells, then the lines over both.
        std::vector<qreal> rowTops;
        qreal y = 0;
        if (m_withHeader) {
            if (style.headerBackground)
                painter.fillRect(QRectF(topLeft + QPointF(0, y), QSizeF(width, grid.header->height)),
                                 *style.headerBackground);
            paintCells(painter, *grid.header, topLeft + QPointF(0, y));
            y += grid.header->height;
            // Each entry is the bottom edge of a row and so the top of the next one; the last row
            // has no next, and its entry is dropped below.
            rowTops.push_back(y);
        }
        for (std::size_t i = m_first; i < m_last; ++i) {
            const PlacedTableRow& row = grid.rows[i];
            // The index counts from the start of the table, not of the page, so stripes carry on
            // across a break: a page that begins with row 7 begins with a striped row.
            if (style.stripe && i % 2 == 1)
                painter.fillRect(QRectF(topLeft + QPointF(0, y), QSizeF(width, row.height)), *style.stripe);
            paintCells(painter, row, topLeft + QPointF(0, y));
            y += row.height;
            rowTops.push_back(y);
        }
        if (!rowTops.empty())
            rowTops.pop_back(); // the bottom edge is the outer line

        const qreal h = height();
        for (qreal top : rowTops)
            strokeLine(painter, style.lines.betweenRows, topLeft + QPointF(0, top),
                       topLeft + QPointF(width, top));
        // columnX has one entry more than there are columns, and the first and last are outer
        // edges. Three columns give four entries and inner lines at 1 and 2.
        for (std::size_t c = 1; c + 1 < grid.columnX.size(); ++c) {
            const qreal x = grid.columnX[c];
            strokeLine(painter, style.lines.betweenColumns, topLeft + QPointF(x, 0), topLeft + QPointF(x, h));
        }
        strokeLine(painter, style.lines.top, topLeft, topLeft + QPointF(width, 0));
        strokeLine(painter, style.lines.bottom, topLeft + QPointF(0, h), topLeft + QPointF(width, h));
        strokeLine(painter, style.lines.left, topLeft, topLeft + QPointF(0, h));
        strokeLine(painter, style.lines.right, topLeft + QPointF(width, 0), topLeft + QPointF(width, h));
    }

    std::optional<Split> split(qreal available, bool mustProgress) const override {
        // With a header of 20, rows of 15 and 52 available, y goes 20, 35, 50 and a third row
        // would reach 65, so two rows stay and the tail starts at the third.
        qreal y = m_withHeader ? m_grid->header->height : 0;
        std::size_t end = m_first;
        while (end < m_last && y + m_grid->rows[end].height <= available + kTolerance)
            y += m_grid->rows[end++].height;
        // A header row alone at the foot of a page is no use: the table moves on instead.
        if (end == m_first && !mustProgress)
            return std::nullopt;
        // Rows are not cut inside, so one that is too tall is placed whole and overflows. The min
        // covers a table without body rows.
        if (end == m_first)
            end = std::min(m_first + 1, m_last);
        const bool headerAgain = m_grid->header.has_value() && m_grid->style.repeatHeader;
        PlacedPtr tail =
            end == m_last ? emptyPlaced() : std::make_shared<PlacedTable>(m_grid, end, m_last, headerAgain);
        return Split{std::make_shared<PlacedTable>(m_grid, m_first, end, m_withHeader), std::move(tail)};
    }

private:
    static qreal heightOf(const TableGrid& grid, std::size_t first, std::size_t last, bool withHeader) {
        qreal sum = withHeader ? grid.header->height : 0;
        for (std::size_t i = first; i < last; ++i)
            sum += grid.rows[i].height;
        return sum;
    }

    void paintCells(QPainter& painter, const PlacedTableRow& row, QPointF rowTopLeft) const {
        const QMarginsF& padding = m_grid->style.cellPadding;
        for (std::size_t c = 0; c < row.cells.size(); ++c)
            row.cells[c]->paint(painter,
                                rowTopLeft + QPointF(m_grid->columnX[c] + padding.left(), padding.top()));
    }

    static void strokeLine(QPainter& painter, const Line& line, QPointF from, QPointF to) {
        if (line.width <= 0)
            return;
        // Square caps close the corners where an outer edge meets the next one.
        painter.setPen(QPen(line.color, line.width, Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(from, to);
    }

    std::shared_ptr<const TableGrid> m_grid;
    std::size_t m_first;
    std::size_t m_last;
    bool m_withHeader;
};

class TableBlock final : public Block {
public:
    // Uneven tables are refused up front, because layoutRow() and paintCells() index widths and
    // column edges by cell number. An empty header is allowed and means no header row.
    explicit TableBlock(Table sheet) : m_table(std::move(sheet)) {
        for (const auto& row : m_table.rows) {
            if (row.size() != m_table.columns.size())
                fail(QStringLiteral("Tabela com número de células diferente do de colunas."));
        }
        if (!m_table.header.empty() && m_table.header.size() != m_table.columns.size())
            fail(QStringLiteral("Tabela com número de células diferente do de colunas."));
    }

    // A table therefore belongs in a fixed or flexible part of a row; a natural part would give it
    // no width.
    qreal naturalWidth(const LayoutContext&) const override { return 0; }

    PlacedPtr layout(const LayoutContext& context, qreal width) const override {
        auto grid = std::make_shared<TableGrid>();
        grid->style = m_table.style;
        std::vector<Width> columns = m_table.columns;
        for (Width& column : columns) {
            if (column.kind == Width::Natural)
                column = Width::flex(); // cells wrap to the column, so a table has no natural width
        }
        const std::vector<qreal> widths =
            resolveWidths(columns, std::vector<qreal>(columns.size(), 0), width);
        // Turns widths into edges: 30, 50 and 20 become 0, 30, 80 and 100.
        qreal x = 0;
        for (qreal w : widths) {
            grid->columnX.push_back(x);
            x += w;
        }
        grid->columnX.push_back(x);

        if (!m_table.header.empty())
            grid->header = layoutRow(context, m_table.header, widths);
        grid->rows.reserve(m_table.rows.size());
        for (const auto& cells : m_table.rows)
            grid->rows.push_back(layoutRow(context, cells, widths));
        const std::size_t count = grid->rows.size();
        const bool withHeader = grid->header.has_value();
        return std::make_shared<PlacedTable>(std::move(grid), 0, count, withHeader);
    }

private:
    PlacedTableRow layoutRow(const LayoutContext& context, const std::vector<BlockPtr>& cells,
                             const std::vector<qreal>& widths) const {
        const QMarginsF& padding = m_table.style.cellPadding;
        PlacedTableRow row;
        qreal tallest = 0;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // A column of 60 with padding of 4 on both sides leaves 52 for the cell. One narrower
            // than its padding gives zero, not a negative width.
            const qreal inner = std::max(widths[c] - padding.left() - padding.right(), qreal(0));
            row.cells.push_back(cells[c]->layout(context, inner));
            tallest = std::max(tallest, row.cells.back()->height());
        }
        row.height = tallest + padding.top() + padding.bottom();
        return row;
    }

    Table m_table;
};

} // namespace

// Finds or creates the face for a size and weight; colour and alignment play no part. Each Face is
// held by pointer, so references handed out earlier stay valid as the list grows.
const LayoutContext::Face& LayoutContext::face(const TextStyle& style) const {
    for (const auto& [key, face] : m_faces) {
        if (key.size == style.size && key.bold == style.bold)
            return *face;
    }
    const QFont font = m_fonts.font(style.size, style.bold);
    auto face = std::make_unique<Face>(Face{font, QFontMetricsF(font, m_device)});
    // A line's height and ascent as QTextLayout gives them (the height rounded up to whole units).
    QTextLayout probe(QStringLiteral("X"), font, m_device);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(1e6);
    probe.endLayout();
    // The single-line path of TextBlock::layout() uses these two values, so they must equal what a
    // full layout reports, or the same text would sit differently depending on the path taken.
    face->lineHeight = line.height();
    face->ascent = line.ascent();
    m_faces.emplace_back(Key{style.size, style.bold}, std::move(face));
    return *m_faces.back().second;
}

// Remembers each measured string per face, so naturalWidth() followed by layout() measures it
// once. This const method writes to the cache without a lock, so one context must not serve two
// threads at once.
qreal LayoutContext::width(const Face& face, const QString& text) const {
    if (const auto found = face.widths.constFind(text); found != face.widths.constEnd())
        return *found;
    const qreal measured = face.metrics.horizontalAdvance(text);
    face.widths.insert(text, measured);
    return measured;
}

// Tells whether the face itself has every character. The table knows single UTF-16 units only, so
// text with surrogates is refused and takes the full layout. Empty text gives true.
bool LayoutContext::covers(const Face& face, const QString& text) const {
    for (const QChar c : text) {
        if (c.isSurrogate())
            return false;
        // One byte for each of the 65536 code units, allocated at the first lookup: 0 means not
        // asked yet, 1 present, 2 absent.
        if (face.coverage.empty())
            face.coverage.resize(0x10000, 0);
        quint8& known = face.coverage[c.unicode()];
        if (known == 0)
            known = face.metrics.inFont(c) ? 1 : 2;
        if (known == 2)
            return false;
    }
    return true;
}

// The default for pieces that cannot be cut. It gives no split even when progress is demanded, so
// the caller must place the piece whole or move it on, as PlacedColumn does.
std::optional<Split> Placed::split(qreal, bool) const {
    return std::nullopt;
}

// Stands for nothing left over after a split. It has no state, so one instance, created on first
// use, serves all callers.
PlacedPtr emptyPlaced() {
    static const PlacedPtr empty = std::make_shared<EmptyPlaced>();
    return empty;
}

BlockPtr text(const QString& content, TextStyle style) {
    return std::make_shared<TextBlock>(content, style);
}

BlockPtr gap(qreal height) {
    return std::make_shared<GapBlock>(height);
}

BlockPtr rule(qreal thickness, QColor color) {
    return std::make_shared<RuleBlock>(thickness, color);
}

BlockPtr column(std::vector<BlockPtr> blocks, qreal spacing) {
    return std::make_shared<ColumnBlock>(std::move(blocks), spacing);
}

BlockPtr row(std::vector<RowPart> parts, RowStyle style) {
    return std::make_shared<RowBlock>(std::move(parts), style);
}

BlockPtr box(BlockPtr content, BoxStyle style) {
    return std::make_shared<BoxBlock>(std::move(content), std::move(style));
}

// Encoding happens here, so data that cannot be encoded fails when the block is created, before
// any layout.
BlockPtr qrCode(const QByteArray& data, qreal size, QrLevel level, QColor color) {
    return std::make_shared<QrBlock>(encodeQr(data, level), size, color);
}

BlockPtr table(Table sheet) {
    return std::make_shared<TableBlock>(std::move(sheet));
}

} // namespace kd::pdf
