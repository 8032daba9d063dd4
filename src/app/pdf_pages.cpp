/*
 * Draws PDF pages for on-screen viewers, away from the UI thread. A PdfPageSource holds the opened
 * document and its page proportions; a PdfPageImages registers that source under a fresh number
 * and builds page addresses with it. An address comes back through draw(), which looks the source
 * up in the shared registry and renders the page. The registry and each document have their own
 * lock, because drawings may run on several threads.
 */
#include "app/pdf_pages.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPdfDocument>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace kd {

namespace {

// The documents of the open viewers by the number in their pages' addresses. A number is never
// reused, so an image cached for a closed viewer is never shown by a later one.
struct OpenViewers {
    // Guards both members below, as viewers register on one thread while draw() looks them up on
    // others.
    QMutex lock;
    // Weak pointers, so that the registry does not keep the document of a closed viewer in memory.
    QHash<quint64, std::weak_ptr<const PdfPageSource>> sources;
    quint64 last = 0;
};

OpenViewers& openViewers() {
    static OpenViewers viewers;
    return viewers;
}

} // namespace

PdfPageSource::PdfPageSource(QByteArray pdf) : m_pdf(std::move(pdf)), m_document(new QPdfDocument) {
    // The document reads from the buffer for as long as it draws pages, so the buffer is its
    // child: it moves threads and is deleted with it.
    auto* buffer = new QBuffer(m_document);
    buffer->setData(m_pdf);
    if (buffer->open(QIODevice::ReadOnly))
        m_document->load(buffer);
    if (m_document->status() == QPdfDocument::Status::Ready) {
        m_aspects.reserve(static_cast<size_t>(m_document->pageCount()));
        for (int page = 0; page < m_document->pageCount(); ++page) {
            const QSizeF size = m_document->pagePointSize(page);
            // A page of 595 by 842 points gives about 1.415; a page without a width gets the A4
            // proportion instead of a division by zero. When loading failed the list stays empty,
            // and pageCount() is then 0.
            m_aspects.push_back(size.width() > 0 ? size.height() / size.width() : std::sqrt(2.0));
        }
    }
    // Opened on a worker, the document (a QObject) belongs to the UI thread from now on, where it is
    // also deleted.
    if (auto* app = QCoreApplication::instance(); app && m_document->thread() != app->thread())
        m_document->moveToThread(app->thread());
}

std::shared_ptr<const PdfPageSource> PdfPageSource::open(QByteArray pdf) {
    // The constructor is private, which rules out std::make_shared here.
    return std::shared_ptr<const PdfPageSource>(new PdfPageSource(std::move(pdf)));
}

PdfPageSource::~PdfPageSource() {
    // The last drawing may end on a worker after its viewer closed.
    if (m_document->thread() == QThread::currentThread())
        delete m_document;
    else
        m_document->deleteLater();
}

// Needs no lock, because m_aspects does not change after construction.
qreal PdfPageSource::pageAspect(int page) const {
    return page >= 0 && page < pageCount() ? m_aspects[static_cast<size_t>(page)] : std::sqrt(2.0);
}

int PdfPageSource::drawnWidth(int pixelWidth) {
    return std::min(pixelWidth, 3508);
}

QImage PdfPageSource::render(int page, int pixelWidth) const {
    if (page < 0 || page >= pageCount() || pixelWidth <= 0)
        return {};
    pixelWidth = drawnWidth(pixelWidth);
    const QSize size(pixelWidth, qRound(pixelWidth * pageAspect(page)));
    QImage image;
    {
        // Held only for the drawing itself; the white paper below belongs to this call alone.
        QMutexLocker locked(&m_lock);
        image = m_document->render(page, size);
    }
    // Documents leave their background transparent.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, image);
    painter.end();
    return paper;
}

PdfPageImages::PdfPageImages(QByteArray pdf) : PdfPageImages(PdfPageSource::open(std::move(pdf))) {}

PdfPageImages::PdfPageImages(std::shared_ptr<const PdfPageSource> source) : m_source(std::move(source)) {
    // m_source is never null after this, so the inline accessors use it without a check.
    if (!m_source)
        m_source = PdfPageSource::open({});
    OpenViewers& viewers = openViewers();
    QMutexLocker locked(&viewers.lock);
    m_id = ++viewers.last;
    viewers.sources.insert(m_id, m_source);
}

PdfPageImages::~PdfPageImages() {
    OpenViewers& viewers = openViewers();
    QMutexLocker locked(&viewers.lock);
    viewers.sources.remove(m_id);
}

QUrl PdfPageImages::pageImage(int page, int pixelWidth) const {
    if (page < 0 || page >= pageCount() || pixelWidth <= 0)
        return {};
    return QUrl(QStringLiteral("image://%1/%2/%3/%4")
                    .arg(QLatin1String(pdfPageProviderName))
                    .arg(m_id)
                    .arg(page)
                    .arg(PdfPageSource::drawnWidth(pixelWidth)));
}

QImage PdfPageImages::draw(const QString& id) {
    const QStringList parts = id.split(u'/');
    if (parts.size() != 3)
        return {};
    bool viewerOk = false, pageOk = false, widthOk = false;
    const quint64 viewer = parts[0].toULongLong(&viewerOk);
    const int page = parts[1].toInt(&pageOk);
    const int width = parts[2].toInt(&widthOk);
    if (!viewerOk || !pageOk || !widthOk)
        return {};
    std::shared_ptr<const PdfPageSource> source;
    {
        OpenViewers& viewers = openViewers();
        QMutexLocker locked(&viewers.lock);
        // An unknown number yields an empty weak pointer, and its lock() a null source. A source
        // found here stays alive through the drawing even if its viewer closes, and the registry
        // is unlocked before the slow render starts.
        source = viewers.sources.value(viewer).lock();
    }
    return source ? source->render(page, width) : QImage();
}

} // namespace kd
