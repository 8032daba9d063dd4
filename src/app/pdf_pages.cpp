#include "app/pdf_pages.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kd {

PdfPageImages::PdfPageImages(QByteArray pdf) : m_pdf(std::move(pdf)) {
    m_buffer.setData(m_pdf);
    if (m_buffer.open(QIODevice::ReadOnly))
        m_document.load(&m_buffer);
}

int PdfPageImages::pageCount() const {
    return m_document.status() == QPdfDocument::Status::Ready ? m_document.pageCount() : 0;
}

qreal PdfPageImages::pageAspect(int page) const {
    const QSizeF size = page >= 0 && page < pageCount() ? m_document.pagePointSize(page) : QSizeF();
    return size.width() > 0 ? size.height() / size.width() : std::sqrt(2.0);
}

QUrl PdfPageImages::pageImage(int page, int pixelWidth) {
    if (page < 0 || page >= pageCount() || pixelWidth <= 0)
        return {};
    // Never drawn wider than a 300 dpi A4 page on its long side.
    pixelWidth = std::min(pixelWidth, 3508);
    const auto key = qMakePair(page, pixelWidth);
    if (const auto found = m_pages.constFind(key); found != m_pages.constEnd())
        return *found;
    const QSize size(pixelWidth, qRound(pixelWidth * pageAspect(page)));
    const QImage image = m_document.render(page, size);
    // Documents leave their background transparent.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        painter.drawImage(0, 0, image);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    paper.save(&buffer, "PNG");
    const QUrl url(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    // Every width the window was drawn at is kept until there are too many of them.
    if (m_pages.size() >= 4 * pageCount())
        m_pages.clear();
    m_pages.insert(key, url);
    return url;
}

} // namespace kd
