// The pages of a previewed PDF: opened on a worker, drawn on workers from the addresses the viewer
// loads them by, pixel for pixel as the viewer drew them on the UI thread before.
#include "app/pdf_pages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QtConcurrent/QtConcurrentRun>

using namespace kd;

namespace {

// Two pages: A4 portrait with a dark bar and a line of text, then A4 landscape with a red square.
QByteArray twoPages() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRect(40, 40, 300, 30), QColor(0x21, 0x21, 0x21));
    painter.drawText(QPoint(40, 120), QStringLiteral("Relatório de ordens de serviço"));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.newPage();
    painter.fillRect(QRect(100, 100, 200, 200), Qt::red);
    painter.end();
    return bytes;
}

// How the viewer drew a page on the UI thread before: the document's page on white paper.
QImage drawnTheOldWay(const QByteArray& pdf, int page, int width) {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    const QSizeF points = document.pagePointSize(page);
    const QImage image =
        document.render(page, QSize(width, qRound(width * points.height() / points.width())));
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, image);
    return paper;
}

QString addressId(const QUrl& address) {
    const QString prefix = QStringLiteral("image://") + QLatin1String(pdfPageProviderName) + u'/';
    return address.toString().startsWith(prefix) ? address.toString().mid(prefix.size()) : QString();
}

QImage drawnOnAWorker(const QUrl& address) {
    const QString id = addressId(address);
    return QtConcurrent::run([id] { return PdfPageImages::draw(id); }).result();
}

TEST(PdfPages, OpenedOnAWorkerAndDrawnAsTheViewerDrewThemBefore) {
    const QByteArray pdf = twoPages();
    const std::function<std::shared_ptr<const PdfPageSource>()> open = [pdf] {
        return PdfPageSource::open(pdf);
    };
    PdfPageImages pages(QtConcurrent::run(open).result());
    ASSERT_EQ(pages.pageCount(), 2);
    EXPECT_NEAR(pages.pageAspect(0), 841.89 / 595.28, 0.01);
    EXPECT_NEAR(pages.pageAspect(1), 595.28 / 841.89, 0.01);
    EXPECT_EQ(pages.pdf(), pdf);
    const struct {
        int page;
        int width;
    } cases[] = {{0, 420}, {0, 900}, {1, 900}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.width);
        const QImage drawn = drawnOnAWorker(pages.pageImage(c.page, c.width));
        EXPECT_EQ(drawn.width(), c.width);
        EXPECT_EQ(drawn, drawnTheOldWay(pdf, c.page, c.width));
    }
    // Not a blank page: the bar and the square are there, on white.
    const QImage first = drawnOnAWorker(pages.pageImage(0, 595));
    EXPECT_EQ(first.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(first.pixelColor(100, 50), QColor(0x21, 0x21, 0x21));
    const QImage second = drawnOnAWorker(pages.pageImage(1, 842));
    EXPECT_EQ(second.pixelColor(200, 200), QColor(Qt::red));
}

TEST(PdfPages, AddressesThatNameNothing) {
    auto pages = std::make_unique<PdfPageImages>(twoPages());
    // No page beyond the document, none of no width; wider than a 300 dpi A4 page is drawn at that.
    EXPECT_TRUE(pages->pageImage(2, 600).isEmpty());
    EXPECT_TRUE(pages->pageImage(-1, 600).isEmpty());
    EXPECT_TRUE(pages->pageImage(0, 0).isEmpty());
    EXPECT_EQ(pages->pageImage(0, 5000), pages->pageImage(0, 3508));
    EXPECT_EQ(drawnOnAWorker(pages->pageImage(0, 5000)).width(), 3508);
    // Two viewers of the same bytes never share an address (a cached page of one is not the other's).
    PdfPageImages other(pages->pdf());
    EXPECT_NE(other.pageImage(0, 600), pages->pageImage(0, 600));
    // Once its viewer is gone, its addresses draw nothing; a made-up address neither.
    const QUrl closed = pages->pageImage(0, 600);
    pages.reset();
    EXPECT_TRUE(drawnOnAWorker(closed).isNull());
    EXPECT_FALSE(drawnOnAWorker(other.pageImage(0, 600)).isNull());
    for (const char* id : {"", "x/0/600", "1/0", "99999/0/600", "1/a/600"})
        EXPECT_TRUE(PdfPageImages::draw(QString::fromLatin1(id)).isNull()) << id;
    // Bytes that are not a PDF: a viewer with no pages.
    PdfPageImages broken(QByteArray("%PDF-1.4 relatório"));
    EXPECT_EQ(broken.pageCount(), 0);
    EXPECT_TRUE(broken.pageImage(0, 600).isEmpty());
}

} // namespace
