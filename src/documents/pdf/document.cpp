#include "common/errors.h"
#include "documents/pdf/flow.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFontDatabase>
#include <QHash>
#include <QPdfWriter>

namespace kd::pdf {

namespace {

// The family a font file registers under. Every document reads its font files anew, but the same bytes
// are registered with the font database only once: the database keeps every font it is given.
QString registeredFamily(const QByteArray& data) {
    static QHash<QByteArray, QString> families;
    const QByteArray key = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    if (const auto found = families.constFind(key); found != families.constEnd())
        return *found;
    const int id = QFontDatabase::addApplicationFontFromData(data);
    const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (names.isEmpty())
        fail(QStringLiteral("O arquivo de fonte não pôde ser carregado."));
    families.insert(key, names.front());
    return names.front();
}

} // namespace

FontPair FontPair::fromData(const QByteArray& regular, const QByteArray& bold) {
    FontPair pair;
    pair.m_regularFamily = registeredFamily(regular);
    pair.m_boldFamily = registeredFamily(bold);
    return pair;
}

FontPair FontPair::fromFamilies(const QString& regular, const QString& bold) {
    FontPair pair;
    pair.m_regularFamily = regular;
    pair.m_boldFamily = bold;
    return pair;
}

QFont FontPair::font(qreal pointSize, bool bold) const {
    QFont font(bold ? m_boldFamily : m_regularFamily);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setPointSizeF(pointSize);
    // Outlines at their design widths: what is measured is what the PDF shows.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

Document::Document(FontPair fonts, PageSetup page) : m_fonts(std::move(fonts)), m_page(std::move(page)) {}

void Document::setHeader(Band band, qreal spacing) {
    m_header = std::move(band);
    m_headerSpacing = spacing;
}

void Document::setFooter(Band band, qreal spacing) {
    m_footer = std::move(band);
    m_footerSpacing = spacing;
}

qreal Document::measure(const BlockPtr& block, qreal width) const {
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    writer.setResolution(72);
    const LayoutContext context(m_fonts, &writer);
    return block->layout(context, width)->height();
}

Rendered Document::render(const std::vector<BlockPtr>& blocks) const {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setCreator(QString());
    // The painter's origin is the corner of the paper; the margins are kept by the layout below.
    writer.setPageLayout(QPageLayout(m_page.size, m_page.orientation, QMarginsF(), QPageLayout::Point));
    const LayoutContext context(m_fonts, &writer);

    const QRectF paper = writer.pageLayout().fullRect(QPageLayout::Point);
    const QMarginsF& margins = m_page.margins;
    const qreal width = paper.width() - margins.left() - margins.right();
    const qreal headerSpace =
        m_header ? m_header(1, 1)->layout(context, width)->height() + m_headerSpacing : 0;
    const qreal footerSpace =
        m_footer ? m_footer(1, 1)->layout(context, width)->height() + m_footerSpacing : 0;
    const qreal bodyTop = margins.top() + headerSpace;
    const qreal bodyHeight = paper.height() - margins.bottom() - footerSpace - bodyTop;

    // Layout pass: the whole flow cut into pages, so that the page count is known before painting.
    std::vector<PlacedPtr> pages;
    PlacedPtr rest = column(blocks)->layout(context, width);
    while (true) {
        if (rest->height() <= bodyHeight + kTolerance) {
            pages.push_back(rest);
            break;
        }
        auto cut = rest->split(bodyHeight, true);
        if (!cut || (cut->head->height() <= 0 && cut->tail->height() >= rest->height())) {
            pages.push_back(rest); // nothing can be cut off: drawn past the bottom margin
            break;
        }
        pages.push_back(cut->head);
        rest = cut->tail;
    }

    QPainter painter;
    if (!painter.begin(&writer))
        fail(QStringLiteral("Não foi possível iniciar o documento PDF."));
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            writer.newPage();
        if (m_header)
            m_header(i + 1, count)
                ->layout(context, width)
                ->paint(painter, QPointF(margins.left(), margins.top()));
        pages[static_cast<std::size_t>(i)]->paint(painter, QPointF(margins.left(), bodyTop));
        if (m_footer) {
            const PlacedPtr footer = m_footer(i + 1, count)->layout(context, width);
            footer->paint(painter,
                          QPointF(margins.left(), paper.height() - margins.bottom() - footer->height()));
        }
    }
    painter.end();
    return {buffer.data(), count};
}

} // namespace kd::pdf
