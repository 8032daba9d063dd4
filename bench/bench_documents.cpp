// Building the printed work order: the whole document (fonts read from their files, layout, QR code,
// PDF written to memory) for 10 and for 200 items, the tracking link given, no network. Each order is
// built before any timing. Baseline in the same run: a one-page PDF with the same two fonts and one
// line of text, the fixed cost of writing a PDF with embedded fonts.
#include "documents/fonts_folder.h"
#include "documents/pdf/pdf.h"
#include "orders/work_order_pdf.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>

#include <string>

namespace {

kd::WorkOrderPdfInput orderWith(int items) {
    kd::Json order = kd::Json::parse(R"({
        "id": 7, "number": 1042, "status": "Em andamento", "customer_id": 3, "customer_name": "Maria Souza",
        "equipment_id": 5, "equipment": "Notebook Dell Inspiron 15 3000", "complaint": "Não liga depois de uma queda; tela com manchas.",
        "accompanied_items": "Carregador e mochila", "due_date": "2025-03-10", "created_at": "2025-03-07T13:45:00Z",
        "assigned_user_id": 2, "assigned_username": "carlos.tecnico", "items": []})");
    for (int i = 1; i <= items; ++i) {
        order["items"].push_back({{"id", i},
                                  {"product_id", i % 3 ? kd::Json(100 + i) : kd::Json()},
                                  {"description", "Peça de reposição número " + std::to_string(i)},
                                  {"quantity", std::to_string(1 + i % 4) + ".000"},
                                  {"unit_price", std::to_string(10 + i % 90) + ".50"}});
    }
    return {order,
            QStringLiteral("Placa-mãe com curto no circuito de carga; conector danificado."),
            QStringLiteral("Troca do conector de carga, limpeza interna e testes de bateria."),
            QStringLiteral("Cliente autoriza orçamento até R$ 600."),
            QStringLiteral("Oficina Kovra Ltda"),
            QStringLiteral("https://os.kovra.example/t/8fK2-pQ7xZa1Lm0bV9cR3tY6uW4sE5dH")};
}

void BM_WorkOrderPdf(benchmark::State& state) {
    const kd::WorkOrderPdfInput input = orderWith(static_cast<int>(state.range(0)));
    const auto fonts = kd::systemFontsFolder();
    qint64 bytes = 0;
    for (auto _ : state) {
        const kd::WorkOrderPdf pdf = kd::buildWorkOrderPdf(input, *fonts);
        if (!pdf.ok()) {
            state.SkipWithError(pdf.failure.toStdString().c_str());
            break;
        }
        bytes = pdf.bytes.size();
        benchmark::DoNotOptimize(pdf.bytes.constData());
    }
    state.counters["pdf_kB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_WorkOrderPdf)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

// The baseline: the same fonts read and embedded, one page, one line.
void BM_OneLinePdf(benchmark::State& state) {
    const auto fonts = kd::systemFontsFolder();
    for (auto _ : state) {
        QFile regular(fonts->regularFontPath());
        QFile bold(fonts->boldFontPath());
        regular.open(QIODevice::ReadOnly);
        bold.open(QIODevice::ReadOnly);
        const kd::pdf::Document document(kd::pdf::FontPair::fromData(regular.readAll(), bold.readAll()));
        const auto out = document.render({kd::pdf::text(QStringLiteral("Ordem de Serviço"), {.bold = true}),
                                          kd::pdf::text(QStringLiteral("Maria Souza"))});
        benchmark::DoNotOptimize(out.pdf.constData());
    }
}
BENCHMARK(BM_OneLinePdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Fonts need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
