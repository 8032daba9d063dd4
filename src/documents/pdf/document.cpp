#include "common/errors.h"
#include "documents/pdf/flow.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>

namespace kd::pdf {

namespace {

// The family a font file registers under. Every document reads its font files anew, but the same bytes
// are registered with the font database only once: the database keeps every font it is given.
QString registeredFamily(const QByteArray& data) {
    // Documents are built on worker threads too.
    static QMutex mutex;
    const QMutexLocker locker(&mutex);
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

// The writer text is measured on: 72 dots per inch, so that its units are points.
class MeasuringWriter {
public:
    MeasuringWriter() : m_writer(&m_sink) {
        m_sink.open(QIODevice::WriteOnly);
        m_writer.setResolution(72);
    }
    QPdfWriter* device() { return &m_writer; }

private:
    QBuffer m_sink;
    QPdfWriter m_writer;
};

QPageLayout paperLayout(const PageSetup& setup) {
    return QPageLayout(setup.size, setup.orientation, QMarginsF(), QPageLayout::Point);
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
    MeasuringWriter writer;
    const LayoutContext context(m_fonts, writer.device());
    return block->layout(context, width)->height();
}

Pages Document::layOut(const std::vector<BlockPtr>& blocks) const {
    MeasuringWriter writer;
    const LayoutContext context(m_fonts, writer.device());

    const QRectF paper = paperLayout(m_page).fullRect(QPageLayout::Point);
    const QMarginsF& margins = m_page.margins;
    const qreal width = paper.width() - margins.left() - margins.right();
    const qreal headerSpace =
        m_header ? m_header(1, 1)->layout(context, width)->height() + m_headerSpacing : 0;
    const qreal footerSpace =
        m_footer ? m_footer(1, 1)->layout(context, width)->height() + m_footerSpacing : 0;
    const qreal bodyTop = margins.top() + headerSpace;
    const qreal bodyHeight = paper.height() - margins.bottom() - footerSpace - bodyTop;

    // The whole flow cut into pages first, so that the page count is known to the header and footer.
    std::vector<PlacedPtr> bodies;
    PlacedPtr rest = column(blocks)->layout(context, width);
    while (true) {
        if (rest->height() <= bodyHeight + kTolerance) {
            bodies.push_back(rest);
            break;
        }
        auto cut = rest->split(bodyHeight, true);
        if (!cut || (cut->head->height() <= 0 && cut->tail->height() >= rest->height())) {
            bodies.push_back(rest); // nothing can be cut off: drawn past the bottom margin
            break;
        }
        bodies.push_back(cut->head);
        rest = cut->tail;
    }

    auto data = std::make_shared<Pages::Data>();
    data->setup = m_page;
    data->bodyTop = bodyTop;
    const int count = static_cast<int>(bodies.size());
    for (int i = 0; i < count; ++i) {
        data->pages.push_back({
            m_header ? m_header(i + 1, count)->layout(context, width) : nullptr,
            bodies[static_cast<std::size_t>(i)],
            m_footer ? m_footer(i + 1, count)->layout(context, width) : nullptr,
        });
    }
    Pages pages;
    pages.m_data = std::move(data);
    return pages;
}

Rendered Document::render(const std::vector<BlockPtr>& blocks) const {
    const Pages pages = layOut(blocks);
    return {pages.pdf(), pages.pageCount()};
}

int Pages::pageCount() const {
    return m_data ? static_cast<int>(m_data->pages.size()) : 0;
}

const PageSetup& Pages::setup() const {
    static const PageSetup none;
    return m_data ? m_data->setup : none;
}

bool Pages::paint(QPainter& painter, QPagedPaintDevice& device) const {
    const QMarginsF& margins = m_data->setup.margins;
    const qreal paperHeight = paperLayout(m_data->setup).fullRect(QPageLayout::Point).height();
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < m_data->pages.size(); ++i) {
        if (i > 0 && !device.newPage())
            return false;
        const Page& page = m_data->pages[i];
        if (page.header)
            page.header->paint(painter, QPointF(margins.left(), margins.top()));
        page.body->paint(painter, QPointF(margins.left(), m_data->bodyTop));
        if (page.footer)
            page.footer->paint(
                painter, QPointF(margins.left(), paperHeight - margins.bottom() - page.footer->height()));
    }
    return true;
}

QByteArray Pages::pdf() const {
    if (!m_data)
        return {};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setCreator(QString());
    // The painter's origin is the corner of the paper; the margins are kept by the layout.
    writer.setPageLayout(paperLayout(m_data->setup));
    QPainter painter;
    if (!painter.begin(&writer))
        fail(QStringLiteral("Não foi possível iniciar o documento PDF."));
    paint(painter, writer);
    painter.end();
    return buffer.data();
}

bool Pages::print(QPrinter& printer) const {
    if (!m_data)
        return false;
    // The origin on the paper's corner: the layout already keeps the document's margins.
    printer.setFullPage(true);
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Point).size();
    const QSizeF page = paperLayout(m_data->setup).fullRect(QPageLayout::Point).size();
    const qreal fit = std::min({1.0, paper.width() / page.width(), paper.height() / page.height()});
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Points to the printer's dots, then the page centred on the paper.
    painter.scale(printer.logicalDpiX() / 72.0, printer.logicalDpiY() / 72.0);
    painter.translate((paper.width() - page.width() * fit) / 2, (paper.height() - page.height() * fit) / 2);
    painter.scale(fit, fit);
    const bool painted = paint(painter, printer);
    return painter.end() && painted;
}

} // namespace kd::pdf
