// The stock position report of 10,000 products, next to two references in the same run:
//  - BM_StockReportReportLab: the same document built by ReportLab (bench/reportlab_stock_report.py,
//    run with the system's /usr/bin/python3; the script builds its products first and reports the CPU
//    seconds of the document alone);
//  - BM_StockReportFloor: the floor of our own stack, a bare QPainter on QPdfWriter drawing the same
//    cells into rectangles of fixed height, with no layout engine;
//  - BM_StockReport: buildReportPdf, the whole report (figures, layout, pages, header and footer).
// Times are CPU time of the building thread (of the script's process for ReportLab). The products are
// built before any timing. BM_StockReport reports `x_floor` (its time over the floor's, goal <= 1.5)
// and `x_reportlab` (ReportLab's time over its own, goal >= 10).
#include "reports/report_pdf.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <ctime>
#include <string>

namespace {

// These two carry the reference times to BM_StockReport, which is registered last for that reason.
// Zero means that the reference has not run, for example because a filter left it out.
double gReportLabMs = 0;
double gFloorMs = 0;

double threadCpuMs() {
    // This clock advances only while the calling thread runs, so waiting and the work of other
    // threads are not counted. A reading of 2 s and 500,000,000 ns becomes 2500 ms.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Product i, the same as the script's.
kd::Json product(int i) {
    // Costs run from 0.50 to 199.50 and stock from -5 to 44, so some rows have no balance or a
    // negative one. Product 10, for instance, costs 10.50, sells at 16.80, has a stock of 5 and no
    // EAN, which makes its row one line high in the floor's table.
    const double cost = (i % 200) + 0.5;
    char ean[32];
    std::snprintf(ean, sizeof ean, "789%010d", i);
    char code[16];
    std::snprintf(code, sizeof code, "P-%05d", i);
    return {{"code", code},
            {"ean", i % 10 == 0 ? "" : ean},
            {"name", "Peça de reposição " + std::to_string(i) + " modelo " + std::to_string(i % 97)},
            {"stock", std::to_string(i % 50 - 5)},
            {"min_stock", std::to_string(i % 7)},
            {"unit", i % 4 ? "UN" : "KG"},
            {"cost", QString::number(cost, 'f', 2).toStdString()},
            {"price", QString::number(cost * 1.6, 'f', 2).toStdString()},
            {"in_test", i % 97 == 0}};
}

const QList<kd::Json>& products(int count) {
    static std::map<int, QList<kd::Json>> built;
    // One list is kept per count. A std::map does not move its elements when others are added, so
    // the returned reference stays valid after a later call with another count.
    auto& rows = built[count];
    if (rows.isEmpty()) {
        rows.reserve(count);
        for (int i = 0; i < count; ++i)
            rows.push_back(product(i));
    }
    return rows;
}

kd::ReportPdfInput stockInput(int count) {
    kd::ReportPdfInput input;
    input.filterLine = QStringLiteral("Situação: Todos");
    input.isStockPosition = true;
    input.rows = products(count);
    input.companyName = QStringLiteral("Oficina Kovra Ltda");
    // A fixed time keeps the document the same from run to run, and it matches the "Gerado em"
    // text that drawFloor writes.
    input.generatedAt = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
    return input;
}

void BM_StockReportReportLab(benchmark::State& state) {
    const QString script = QStringLiteral(KOVRA_BENCH_DIR "/reportlab_stock_report.py");
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {script, QString::number(state.range(0))});
        // The wait is limited to ten minutes. A script that cannot start, runs too long or returns
        // a nonzero code ends the benchmark with its error output.
        if (!python.waitForFinished(600'000) || python.exitCode() != 0) {
            state.SkipWithError(
                ("ReportLab did not run: " + python.readAllStandardError().toStdString()).c_str());
            return;
        }
        // The script prints its CPU seconds and then the page count, separated by a space. value()
        // gives an empty string for a part that is absent, which reads as 0 instead of going out
        // of range.
        const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split(u' ');
        const double seconds = out.value(0).toDouble();
        // With UseManualTime this is the time reported, so starting Python and building the
        // script's products are left out.
        state.SetIterationTime(seconds);
        gReportLabMs = seconds * 1e3;
        state.counters["pages"] = out.value(1).toDouble();
    }
}
BENCHMARK(BM_StockReportReportLab)->Arg(10000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor: the same cells drawn straight into rectangles. Row heights come from the number of lines
// of each row's text, with no measuring, wrapping or block tree; the page count is counted before
// painting, as "Página N de M" needs it.
QByteArray drawFloor(const QList<kd::Json>& rows) {
    // The PDF goes to memory so that disk speed does not enter the measurement.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one drawing unit is one point. The sizes below and the paper rectangle,
    // which is asked for in points, rely on this.
    writer.setResolution(72);
    writer.setCreator(QString());
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(), QPageLayout::Point));
    const QRectF paper = writer.pageLayout().fullRect(QPageLayout::Point);

    const QString family = QFontDatabase::families().contains(QStringLiteral("Liberation Sans"))
                               ? QStringLiteral("Liberation Sans")
                               : QStringLiteral("Helvetica");
    const auto font = [&](qreal size, bool bold) {
        QFont f(family);
        f.setPointSizeF(size);
        f.setWeight(bold ? QFont::Bold : QFont::Normal);
        // Without hinting, glyph widths are not rounded to a pixel grid, which would be coarse at
        // 72 dots per inch.
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    };
    const QFont cellFont = font(7.2, false);
    const QFont headFont = font(7, true);
    // Measured against the writer, so the height is in the units of the page and not of a screen.
    const qreal line = QFontMetricsF(cellFont, &writer).height();

    const qreal left = 28, width = paper.width() - 56;
    const qreal fixed[] = {58, 52, 64, 64, 74, 74, 50};
    qreal fixedSum = 0;
    for (qreal w : fixed)
        fixedSum += w;
    // The first two columns share what the fixed ones leave, in the ratio 1.1 to 2.4. On A4
    // landscape the width is 842 - 56 = 786 and the fixed columns take 436, so 350 remain: 110 for
    // the code and 240 for the product.
    const qreal flex = width - fixedSum;
    const qreal widths[] = {flex * 1.1 / 3.5, flex * 2.4 / 3.5, 58, 52, 64, 64, 74, 74, 50};
    // Nine columns have ten edges; the last one is the right end of the table.
    qreal xs[10];
    xs[0] = left;
    for (int c = 0; c < 9; ++c)
        xs[c + 1] = xs[c] + widths[c];
    const QStringList titles{
        QStringLiteral("Código / EAN"), QStringLiteral("Produto"),     QStringLiteral("Saldo"),
        QStringLiteral("Mínimo"),       QStringLiteral("Custo unit."), QStringLiteral("Venda unit."),
        QStringLiteral("Valor custo"),  QStringLiteral("Valor venda"), QStringLiteral("Situação")};

    // Cells and row heights.
    std::vector<QStringList> cells;
    std::vector<qreal> heights;
    cells.reserve(static_cast<std::size_t>(rows.size()));
    for (const kd::Json& row : rows) {
        // A negative stock is kept as it is, so the value columns of such a row are negative too.
        const double stock = kd::reportNumber(kd::field(row, "stock"));
        const QString unit = QString::fromStdString(row["unit"].get<std::string>());
        const QString ean = QString::fromStdString(row["ean"].get<std::string>());
        const QString code = QString::fromStdString(row["code"].get<std::string>());
        const double cost = kd::reportNumber(kd::field(row, "cost"));
        const double price = kd::reportNumber(kd::field(row, "price"));
        cells.push_back({ean.isEmpty() ? code : code + QStringLiteral("\nEAN ") + ean,
                         QString::fromStdString(row["name"].get<std::string>()),
                         kd::reportQuantity(row["stock"]) + u' ' + unit,
                         kd::reportQuantity(row["min_stock"]) + u' ' + unit, kd::reportMoney(cost),
                         kd::reportMoney(price), kd::reportMoney(stock * cost),
                         kd::reportMoney(stock * price),
                         row["in_test"].get<bool>() ? QStringLiteral("Em teste")
                         : stock > 0                ? QStringLiteral("Normal")
                                                    : QStringLiteral("Sem saldo")});
        // The EAN takes a second line under the code, and no other cell has a line break. The
        // extra 10 is the padding of 5 above and below the text that the drawing loop applies.
        heights.push_back((ean.isEmpty() ? 1 : 2) * line + 10);
    }
    const qreal headerRow = line + 10;
    // On paper 595 points high the body runs from 68 to 547. The first page starts its table 110
    // points lower, at 178.
    const qreal bodyTop = 28 + 40, bodyBottom = paper.height() - 32 - 16;
    const qreal firstTop = bodyTop + 110;

    // A rehearsal of the page breaks, needed because the total is printed from the first page on.
    // Its break test and starting heights must stay the same as in the painting loop, or the
    // printed total will be wrong. An empty list still counts one page.
    int pages = 1;
    qreal y = firstTop + headerRow;
    for (qreal h : heights) {
        if (y + h > bodyBottom) {
            ++pages;
            y = bodyTop + headerRow;
        }
        y += h;
    }

    QPainter painter(&writer);
    const QColor teal(0x00, 0x69, 0x5C), stripe(0xF5, 0xF5, 0xF5), lineGrey(0xE0, 0xE0, 0xE0),
        labelGrey(0x61, 0x61, 0x61), cellGrey(0x21, 0x21, 0x21);
    int page = 0;
    const auto startPage = [&](qreal top) {
        // The writer already has its first page open when painting begins, so a new one is asked
        // for only from the second on.
        if (page > 0)
            writer.newPage();
        ++page;
        painter.setFont(font(12, true));
        painter.setPen(QColor(0x00, 0x4D, 0x40));
        painter.drawText(QRectF(left, 28, width, 14), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("Oficina Kovra Ltda"));
        painter.setFont(font(8.5, false));
        painter.setPen(labelGrey);
        painter.drawText(QRectF(left, 42, width, 10), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("Relatório de posição do estoque"));
        painter.setFont(font(7, false));
        painter.drawText(QRectF(left, 44, width, 8), Qt::AlignRight | Qt::AlignTop,
                         QStringLiteral("Gerado em 05/03/2025 14:07"));
        painter.fillRect(QRectF(left, 60, width, 1.4), QColor(0x00, 0x79, 0x6B));
        painter.fillRect(QRectF(left, bodyBottom + 2, width, 0.6), lineGrey);
        painter.drawText(QRectF(left, bodyBottom + 8, width, 8), Qt::AlignRight | Qt::AlignTop,
                         QStringLiteral("Página %1 de %2").arg(page).arg(pages));
        // The title row is repeated on each page. Afterwards the cell font and pen are set again,
        // because the row loop draws its text without choosing them, and the returned height is
        // where the first row goes.
        painter.fillRect(QRectF(left, top, width, headerRow), teal);
        painter.setFont(headFont);
        painter.setPen(Qt::white);
        for (int c = 0; c < 9; ++c)
            painter.drawText(QRectF(xs[c] + 5, top + 5, widths[c] - 10, line), Qt::AlignLeft | Qt::AlignTop,
                             titles.at(c));
        painter.setFont(cellFont);
        painter.setPen(cellGrey);
        return top + headerRow;
    };
    // Draws the separators between columns and the closing line once the bottom of the table on
    // this page is known. It restores the cell pen for the text that follows.
    const auto columnLines = [&](qreal top, qreal bottom) {
        painter.setPen(QPen(lineGrey, 0.35));
        for (int c = 1; c < 9; ++c)
            painter.drawLine(QPointF(xs[c], top), QPointF(xs[c], bottom));
        painter.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 0.7));
        painter.drawLine(QPointF(left, bottom), QPointF(left + width, bottom));
        painter.setPen(cellGrey);
    };

    qreal tableTop = firstTop;
    y = startPage(tableTop);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const qreal h = heights[i];
        if (y + h > bodyBottom) {
            // The finished page must get its lines before startPage, since nothing can be drawn on
            // a page after newPage.
            columnLines(tableTop, y);
            tableTop = bodyTop;
            y = startPage(tableTop);
        }
        // Striping follows the row's index in the whole list, so a page can begin with either
        // shade. The fill comes before the text, which it would otherwise cover.
        if (i % 2)
            painter.fillRect(QRectF(left, y, width, h), stripe);
        // Columns 2 to 7 hold quantities and money and are aligned right. Text is not wrapped;
        // only the line break before the EAN starts a new line.
        for (int c = 0; c < 9; ++c)
            painter.drawText(QRectF(xs[c] + 5, y + 5, widths[c] - 10, h - 10),
                             (c >= 2 && c <= 7 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                             cells[i].at(c));
        painter.setPen(QPen(lineGrey, 0.45));
        painter.drawLine(QPointF(left, y), QPointF(left + width, y));
        painter.setPen(cellGrey);
        y += h;
    }
    columnLines(tableTop, y);
    // Ending the painter completes the PDF, so the buffer may be read only after this.
    painter.end();
    return buffer.data();
}

// With KOVRA_BENCH_OUT set, the last document of each case is written to that folder for a look.
void keep(const char* name, const QByteArray& pdf) {
    const QString folder = qEnvironmentVariable("KOVRA_BENCH_OUT");
    if (folder.isEmpty())
        return;
    // Opening for writing empties an existing file, so each iteration replaces the document of the
    // one before.
    QFile file(folder + u'/' + QLatin1String(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf);
}

void BM_StockReportFloor(benchmark::State& state) {
    const QList<kd::Json>& rows = products(static_cast<int>(state.range(0)));
    double spent = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        const QByteArray pdf = drawFloor(rows);
        // The reading is taken before keep() writes the file, so a set output folder does not
        // change the figures behind x_floor and x_reportlab.
        spent += threadCpuMs() - start;
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
        keep("stock-report-floor.pdf", pdf);
    }
    // The mean of this call. The library may call the function again with more iterations, and the
    // last call's value is the one BM_StockReport uses.
    gFloorMs = spent / static_cast<double>(state.iterations());
    state.counters["pdf_kB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_StockReportFloor)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_StockReport(benchmark::State& state) {
    const kd::ReportPdfInput input = stockInput(static_cast<int>(state.range(0)));
    double spent = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        const QByteArray pdf = kd::buildReportPdf(input);
        spent += threadCpuMs() - start;
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
        keep("stock-report.pdf", pdf);
    }
    const double ms = spent / static_cast<double>(state.iterations());
    state.counters["pdf_kB"] = static_cast<double>(bytes) / 1024.0;
    // Each ratio appears only if its reference ran. The two point in opposite directions: with 300
    // ms here, a floor of 250 ms gives an x_floor of 1.2, where lower is better, and 6000 ms for
    // ReportLab gives an x_reportlab of 20, where higher is better.
    if (gFloorMs > 0)
        state.counters["x_floor"] = ms / gFloorMs;
    if (gReportLabMs > 0)
        state.counters["x_reportlab"] = gReportLabMs / ms;
}
BENCHMARK(BM_StockReport)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    // Fonts need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application reads the platform variable while it is constructed, so the default has to
    // be set before. A platform chosen by the user is kept.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; anything left over is reported and ends the
    // program with code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
