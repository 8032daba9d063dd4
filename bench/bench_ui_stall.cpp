// How long the UI thread stops drawing while a slow click is answered: opening a large photo (a
// 4032 × 3024 JPEG of about 3 MB, sent in base64 as the backend does) and the first work order
// preview. A 1 ms timer ticks on the UI thread's event loop while the work runs; `longest_stall_ms` is
// the longest gap between two ticks (how long the window, its running bar included, stood still) and
// `total_ms` the time until the result is ready.
//
// Baseline in the same run: the way it was done on the UI thread (the photo decoded whole and
// encoded whole as PNG; the document built and its first page drawn in one go), next to the way it is
// done now (the photo prepared on a worker, the document built on a worker, the first page still drawn
// on the UI thread). Inputs are built before any timing.
#include "app/pdf_pages.h"
#include "documents/fonts_folder.h"
#include "documents/work_order_pdf.h"
#include "orders/order_forms.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace {

// A photo-like picture: smooth light with grain, so the JPEG is as large as a phone's.
const QByteArray& largePhotoBase64() {
    static const QByteArray base64 = [] {
        QImage image(4032, 3024, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient light(0, 0, image.width(), image.height());
        light.setColorAt(0, QColor(40, 90, 120));
        light.setColorAt(1, QColor(220, 200, 160));
        painter.fillRect(image.rect(), light);
        painter.end();
        QRandomGenerator grain(26);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int n = grain.bounded(-18, 19);
                const QRgb p = line[x];
                line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255),
                               qBound(0, qBlue(p) + n, 255));
            }
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
        return jpeg.toBase64();
    }();
    return base64;
}

kd::WorkOrderPdfInput previewedOrder() {
    kd::Json order = kd::Json::parse(R"({
        "id": 7, "number": 1042, "status": "Em andamento", "customer_name": "Maria Souza",
        "equipment": "Notebook Dell Inspiron 15 3000", "complaint": "Não liga depois de uma queda.",
        "accompanied_items": "Carregador", "due_date": "2025-03-10", "created_at": "2025-03-07T13:45:00Z",
        "assigned_username": "carlos.tecnico", "items": []})");
    for (int i = 1; i <= 10; ++i)
        order["items"].push_back({{"id", i},
                                  {"description", "Peça " + std::to_string(i)},
                                  {"quantity", "1.000"},
                                  {"unit_price", "10.50"}});
    return {order,
            QStringLiteral("Conector danificado."),
            QStringLiteral("Troca do conector."),
            QStringLiteral(""),
            QStringLiteral("Oficina Kovra Ltda"),
            QStringLiteral("https://os.kovra.example/t/8fK2-pQ7xZa1Lm0bV9cR3tY6uW4sE5dH")};
}

// The UI thread's event loop, ticking every millisecond, while `onUiThread` runs on it (posted as
// one event, as a click's handler is) and `offThread` on a worker; ends when both are done.
struct Stall {
    double longestMs = 0;
    double totalMs = 0;
};

Stall measure(const std::function<void()>& onUiThread, const std::function<void()>& offThread) {
    QEventLoop loop;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    int pending = 0;
    const auto done = [&] {
        if (--pending == 0)
            loop.quit();
    };
    QFutureWatcher<void> worker;
    QObject::connect(&worker, &QFutureWatcher<void>::finished, done);
    clock.start();
    sinceTick.start();
    ticker.start();
    if (offThread) {
        ++pending;
        worker.setFuture(QtConcurrent::run(offThread));
    }
    if (onUiThread) {
        ++pending;
        QTimer::singleShot(0, [&] {
            onUiThread();
            done();
        });
    }
    loop.exec();
    longest = std::max(longest, sinceTick.nsecsElapsed());
    return {longest / 1e6, clock.nsecsElapsed() / 1e6};
}

void report(benchmark::State& state, const std::vector<Stall>& runs) {
    double longest = 0, total = 0;
    for (const auto& run : runs) {
        longest = std::max(longest, run.longestMs);
        total += run.totalMs;
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["total_ms"] = total / static_cast<double>(runs.size());
}

// Before: decoded whole and encoded whole as PNG on the UI thread (and decoded again by the view).
void BM_PhotoOnUiThread(benchmark::State& state) {
    const QByteArray& base64 = largePhotoBase64();
    state.counters["jpeg_kB"] = static_cast<double>(base64.size()) * 3 / 4 / 1024;
    std::vector<Stall> runs;
    for (auto _ : state) {
        runs.push_back(measure(
            [&base64] {
                QImage image;
                image.loadFromData(QByteArray::fromBase64(base64));
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
                benchmark::DoNotOptimize(png.toBase64());
            },
            {}));
    }
    report(state, runs);
}
BENCHMARK(BM_PhotoOnUiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// Now: prepared on a worker; the UI thread only waits.
void BM_PhotoOffThread(benchmark::State& state) {
    const QByteArray& base64 = largePhotoBase64();
    std::vector<Stall> runs;
    for (auto _ : state) {
        kd::PreparedPhoto photo;
        runs.push_back(measure({}, [&] { photo = kd::preparePhoto(base64); }));
        benchmark::DoNotOptimize(photo.source);
    }
    report(state, runs);
}
BENCHMARK(BM_PhotoOffThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// Before: the document built and its first page drawn (900 px wide) on the UI thread.
void BM_FirstPreviewOnUiThread(benchmark::State& state) {
    const kd::WorkOrderPdfInput input = previewedOrder();
    const auto fonts = kd::systemFontsFolder();
    std::vector<Stall> runs;
    for (auto _ : state) {
        runs.push_back(measure(
            [&] {
                const kd::WorkOrderPdf pdf = kd::buildWorkOrderPdf(input, *fonts);
                kd::PdfPageImages pages(pdf.bytes);
                benchmark::DoNotOptimize(pages.pageImage(0, 900));
            },
            {}));
    }
    report(state, runs);
}
BENCHMARK(BM_FirstPreviewOnUiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// Now: the document built on a worker, then its first page drawn on the UI thread.
void BM_FirstPreviewOffThread(benchmark::State& state) {
    const kd::WorkOrderPdfInput input = previewedOrder();
    const auto fonts = kd::systemFontsFolder();
    std::vector<Stall> runs;
    for (auto _ : state) {
        kd::WorkOrderPdf pdf;
        Stall built = measure({}, [&] { pdf = kd::buildWorkOrderPdf(input, *fonts); });
        const Stall drawn = measure(
            [&] {
                kd::PdfPageImages pages(pdf.bytes);
                benchmark::DoNotOptimize(pages.pageImage(0, 900));
            },
            {});
        built.longestMs = std::max(built.longestMs, drawn.longestMs);
        built.totalMs += drawn.totalMs;
        runs.push_back(built);
    }
    report(state, runs);
}
BENCHMARK(BM_FirstPreviewOffThread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Fonts and pictures need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    largePhotoBase64(); // built before any timing
    // The fonts are registered once per process: before any timing, for both ways alike.
    kd::buildWorkOrderPdf(previewedOrder(), *kd::systemFontsFolder());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
