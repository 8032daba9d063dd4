#pragma once

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

class QPdfDocument;

namespace kd {

// The image provider that draws the pages of the open previews, as QML names it in an address
// ("image://pdfpage/…"); the window registers it (shell/pdf_page_provider.h).
inline constexpr char pdfPageProviderName[] = "pdfpage";

// A PDF held in memory, opened once, whose pages are drawn on any thread, one at a time (the PDF
// library is not reentrant). Opening reads the document and the size of every page, so a long
// document is best opened on a worker too. Nothing is written to a file.
class PdfPageSource {
public:
    // Opens `pdf` on the calling thread; a document that cannot be read has no pages.
    static std::shared_ptr<const PdfPageSource> open(QByteArray pdf);
    ~PdfPageSource();
    PdfPageSource(const PdfPageSource&) = delete;
    PdfPageSource& operator=(const PdfPageSource&) = delete;

    const QByteArray& pdf() const { return m_pdf; }
    int pageCount() const { return static_cast<int>(m_aspects.size()); }
    // A page's height over its width (A4 portrait: about 1.414); √2 for a page that does not exist.
    qreal pageAspect(int page) const;
    // A page drawn `pixelWidth` wide (at most 3508, a 300 dpi A4 page's long side) on white paper; a
    // null image for a page that does not exist.
    QImage render(int page, int pixelWidth) const;
    // The width a page is drawn at when `pixelWidth` is asked for.
    static int drawnWidth(int pixelWidth);

private:
    explicit PdfPageSource(QByteArray pdf);

    QByteArray m_pdf;
    std::vector<qreal> m_aspects;
    mutable QMutex m_lock;
    QPdfDocument* m_document = nullptr;
};

// The pages of a PDF for a page-by-page viewer on the UI thread. The viewer's Image loads each page
// from the address pageImage() gives; the page provider draws it on a worker (draw()), so neither
// opening the preview nor scrolling it waits for a page to be drawn.
class PdfPageImages {
public:
    // Opens `pdf` here; prefer handing over a source opened on a worker.
    explicit PdfPageImages(QByteArray pdf);
    explicit PdfPageImages(std::shared_ptr<const PdfPageSource> source);
    ~PdfPageImages();
    PdfPageImages(const PdfPageImages&) = delete;
    PdfPageImages& operator=(const PdfPageImages&) = delete;

    const QByteArray& pdf() const { return m_source->pdf(); }
    int pageCount() const { return m_source->pageCount(); }
    qreal pageAspect(int page) const { return m_source->pageAspect(page); }
    // Where an Image loads a page drawn `pixelWidth` wide on white paper; empty for a page that does
    // not exist. Cheap: nothing is drawn here.
    QUrl pageImage(int page, int pixelWidth) const;

    // The page an address of pageImage() names (the part after "image://pdfpage/"), drawn as it says;
    // a null image once its viewer is gone or for an address that names nothing. Any thread.
    static QImage draw(const QString& id);

private:
    std::shared_ptr<const PdfPageSource> m_source;
    quint64 m_id;
};

} // namespace kd
