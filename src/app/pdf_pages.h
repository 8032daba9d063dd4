#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QPdfDocument>
#include <QUrl>

namespace kd {

// The pages of a PDF held in memory, drawn as images for a page-by-page viewer. Nothing is written to
// a file.
class PdfPageImages {
public:
    explicit PdfPageImages(QByteArray pdf);
    PdfPageImages(const PdfPageImages&) = delete;
    PdfPageImages& operator=(const PdfPageImages&) = delete;

    const QByteArray& pdf() const { return m_pdf; }
    int pageCount() const;
    // A page's height over its width (A4 portrait: about 1.414).
    qreal pageAspect(int page) const;
    // A page drawn `pixelWidth` wide on white paper, as a PNG data address for an Image; empty for a
    // page that does not exist.
    QUrl pageImage(int page, int pixelWidth);

private:
    QByteArray m_pdf;
    QBuffer m_buffer;
    QPdfDocument m_document;
    QHash<QPair<int, int>, QUrl> m_pages;
};

} // namespace kd
