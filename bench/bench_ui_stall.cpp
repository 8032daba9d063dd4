// How long the UI thread stops drawing while a slow click is answered: opening a large photo (a
// 4032 × 3024 JPEG of about 3 MB, sent in base64 as the backend does), the first work order preview,
// and the preview of a long report (the stock position of 5,000 products, about 280 pages). A 1 ms
// timer ticks on the UI thread's event loop while the work runs; `longest_stall_ms` is the longest gap
// between two ticks (how long the window, its progress included, stood still) and `total_ms` the time
// until the result is ready (for a preview: its first page drawn).
//
// Baseline in the same run: the way it was done on the UI thread (the photo decoded whole and encoded
// whole as PNG; the document built, opened and its first page drawn and encoded as a PNG address in one
// go), next to the way it is done now (the photo prepared on a worker; the document built on a worker,
// the report opened there too, the work order opened on the UI thread, and the first page drawn on a
// worker as the page provider draws it). Each "now" case reports `x_shorter_stall`, the baseline's
// longest stall over its own. Inputs are built before any timing. The baselines draw only the first
// page; the window drew every sheet it created (two or three) the same way, so they understate.
#include "app/pdf_pages.h"
#include "documents/fonts_folder.h"
#include "orders/order_forms.h"
#include "orders/work_order_pdf.h"
#include "reports/report_pdf.h"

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
#include <map>

namespace {

// The longest stall of each baseline, by the name of the way it is done now.
std::map<std::string, double> gBaselineStallMs;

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

// The stock position of `count` products, as the reports tab sends it to the builder.
kd::ReportPdfInput stockReport(int count) {
    kd::ReportPdfInput input;
    input.filterLine = QStringLiteral("Situação: Todos os produtos");
    input.isStockPosition = true;
    input.companyName = QStringLiteral("Oficina Kovra Ltda");
    input.generatedAt = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
    input.rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double cost = (i % 200) + 0.5;
        input.rows.push_back(
            {{"code", "P-" + std::to_string(10000 + i)},
             {"ean", i % 10 == 0 ? "" : "789" + std::to_string(1000000000 + i)},
             {"name", "Peça de reposição " + std::to_string(i) + " modelo " + std::to_string(i % 97)},
             {"stock", std::to_string(i % 50 - 5)},
             {"min_stock", std::to_string(i % 7)},
             {"unit", i % 4 ? "UN" : "KG"},
             {"cost", QString::number(cost, 'f', 2).toStdString()},
             {"price", QString::number(cost * 1.6, 'f', 2).toStdString()}});
    }
    return input;
}

const kd::ReportPdfInput& largeReport() {
    static const kd::ReportPdfInput input = stockReport(5000);
    return input;
}

// How the viewer drew a page before: on the calling thread, on white paper, encoded as a PNG data
// address.
QUrl pageAsPngAddress(const kd::PdfPageSource& pages, int page, int width) {
    const QImage paper = pages.render(page, width);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    paper.save(&buffer, "PNG");
    return QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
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

// One step after another: the longest stall of any, their times added.
Stall operator+(Stall a, const Stall& b) {
    a.longestMs = std::max(a.longestMs, b.longestMs);
    a.totalMs += b.totalMs;
    return a;
}

// `baselineOf`: for a baseline, the name of the way it is done now; for a way done now, its own name.
void report(benchmark::State& state, const std::vector<Stall>& runs, const std::string& baselineOf,
            bool isBaseline) {
    double longest = 0, total = 0;
    for (const auto& run : runs) {
        longest = std::max(longest, run.longestMs);
        total += run.totalMs;
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["total_ms"] = total / static_cast<double>(runs.size());
    if (isBaseline)
        gBaselineStallMs[baselineOf] = longest;
    else if (const auto found = gBaselineStallMs.find(baselineOf);
             found != gBaselineStallMs.end() && longest > 0)
        state.counters["x_shorter_stall"] = found->second / longest;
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
    report(state, runs, "photo", true);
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
    report(state, runs, "photo", false);
}
BENCHMARK(BM_PhotoOffThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// Before: the document built, opened, and its first page drawn (900 px wide) on the UI thread.
void BM_FirstPreviewOnUiThread(benchmark::State& state) {
    const kd::WorkOrderPdfInput input = previewedOrder();
    const auto fonts = kd::systemFontsFolder();
    std::vector<Stall> runs;
    for (auto _ : state) {
        runs.push_back(measure(
            [&] {
                const kd::WorkOrderPdf pdf = kd::buildWorkOrderPdf(input, *fonts);
                const auto pages = kd::PdfPageSource::open(pdf.bytes);
                benchmark::DoNotOptimize(pageAsPngAddress(*pages, 0, 900));
            },
            {}));
    }
    report(state, runs, "order", true);
}
BENCHMARK(BM_FirstPreviewOnUiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first page drawn by the page provider's way: its address asked on the UI thread, the page drawn
// on a worker.
Stall firstPageOffThread(const kd::PdfPageImages& pages) {
    QString id;
    const Stall asked = measure([&] { id = pages.pageImage(0, 900).toString().section(u'/', 3); }, {});
    QImage drawn;
    const Stall shown = measure({}, [&] { drawn = kd::PdfPageImages::draw(id); });
    if (drawn.isNull())
        qFatal("the first page was not drawn");
    return asked + shown;
}

// Now: the document built on a worker, opened on the UI thread (the preview form opens it), its first
// page drawn on a worker.
void BM_FirstPreviewOffThread(benchmark::State& state) {
    const kd::WorkOrderPdfInput input = previewedOrder();
    const auto fonts = kd::systemFontsFolder();
    std::vector<Stall> runs;
    for (auto _ : state) {
        kd::WorkOrderPdf pdf;
        const Stall built = measure({}, [&] { pdf = kd::buildWorkOrderPdf(input, *fonts); });
        std::unique_ptr<kd::PdfPageImages> pages;
        const Stall opened = measure([&] { pages = std::make_unique<kd::PdfPageImages>(pdf.bytes); }, {});
        runs.push_back(built + opened + firstPageOffThread(*pages));
    }
    report(state, runs, "order", false);
}
BENCHMARK(BM_FirstPreviewOffThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// Before: the report built, opened and its first page drawn on the UI thread.
void BM_ReportPreviewOnUiThread(benchmark::State& state) {
    const kd::ReportPdfInput& input = largeReport();
    std::vector<Stall> runs;
    int pageCount = 0;
    for (auto _ : state) {
        runs.push_back(measure(
            [&] {
                const auto pages = kd::PdfPageSource::open(kd::buildReportPdf(input));
                pageCount = pages->pageCount();
                benchmark::DoNotOptimize(pageAsPngAddress(*pages, 0, 900));
            },
            {}));
    }
    state.counters["pages"] = pageCount;
    report(state, runs, "report", true);
}
BENCHMARK(BM_ReportPreviewOnUiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// Now: the report built and opened on a worker (as the reports tab does), the preview's viewer made on
// the UI thread, its first page drawn on a worker.
void BM_ReportPreviewOffThread(benchmark::State& state) {
    const kd::ReportPdfInput& input = largeReport();
    std::vector<Stall> runs;
    for (auto _ : state) {
        std::shared_ptr<const kd::PdfPageSource> source;
        const Stall built = measure({}, [&] { source = kd::PdfPageSource::open(kd::buildReportPdf(input)); });
        std::unique_ptr<kd::PdfPageImages> pages;
        const Stall shown = measure([&] { pages = std::make_unique<kd::PdfPageImages>(source); }, {});
        runs.push_back(built + shown + firstPageOffThread(*pages));
    }
    report(state, runs, "report", false);
}
BENCHMARK(BM_ReportPreviewOffThread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Fonts and pictures need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    largePhotoBase64(); // built before any timing
    largeReport();
    // The fonts are registered once per process: before any timing, for both ways alike.
    kd::buildWorkOrderPdf(previewedOrder(), *kd::systemFontsFolder());
    kd::buildReportPdf(stockReport(10));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
