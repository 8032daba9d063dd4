#include "shell/pdf_page_provider.h"

#include "app/pdf_pages.h"

#include <QAtomicInt>
#include <QRecursiveMutex>
#include <QRunnable>

#include <memory>

namespace kd {

namespace {

class PdfPageResponse;

// What the worker and the response share: the response may be deleted (its Image gone, the engine
// closing) before or while its page is drawn; the worker then hands the page to nobody.
struct PageJob {
    QRecursiveMutex lock;
    PdfPageResponse* response = nullptr;
    QAtomicInt cancelled;
};

class PdfPageResponse final : public QQuickImageResponse {
public:
    explicit PdfPageResponse(std::shared_ptr<PageJob> job) : m_job(std::move(job)) { m_job->response = this; }
    ~PdfPageResponse() override {
        QMutexLocker locked(&m_job->lock);
        m_job->response = nullptr;
    }

    // On the worker, under the job's lock. The engine deletes the response only after finished(),
    // cancelled or not.
    void deliver(QImage image, QString error) {
        m_image = std::move(image);
        m_error = std::move(error);
        emit finished();
    }
    void cancel() override { m_job->cancelled.storeRelease(1); }
    QString errorString() const override { return m_error; }
    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

private:
    std::shared_ptr<PageJob> m_job;
    QImage m_image;
    QString m_error;
};

} // namespace

QThreadPool& PdfPageProvider::pool() {
    static QThreadPool* const pool = [] {
        // Never deleted: a drawing may still run while the program ends.
        auto* made = new QThreadPool;
        // The PDF library draws one page at a time anyway.
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

QQuickImageResponse* PdfPageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
    Q_UNUSED(requestedSize);
    auto job = std::make_shared<PageJob>();
    auto* response = new PdfPageResponse(job);
    pool().start(QRunnable::create([job, id] {
        QImage image;
        QString error;
        if (!job->cancelled.loadAcquire()) {
            image = PdfPageImages::draw(id);
            if (image.isNull())
                error = QStringLiteral("A página %1 não está aberta.").arg(id);
        }
        QMutexLocker locked(&job->lock);
        if (job->response)
            job->response->deliver(std::move(image), std::move(error));
    }));
    return response;
}

} // namespace kd
