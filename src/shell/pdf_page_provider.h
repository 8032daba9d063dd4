#pragma once

#include <QQuickAsyncImageProvider>
#include <QThreadPool>

namespace kd {

// Draws the pages of the open PDF previews for QML (the addresses PdfPageImages::pageImage gives) on
// a worker of its own, one page at a time, the pages asked for first drawn first. A page whose Image
// no longer wants it (scrolled away, preview closed) before its turn is not drawn.
class PdfPageProvider : public QQuickAsyncImageProvider {
public:
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // The worker the pages are drawn on.
    static QThreadPool& pool();
};

} // namespace kd
