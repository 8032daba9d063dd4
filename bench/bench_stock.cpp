// The stock tab per keystroke over 50,000 products: the search through the prebuilt keys of the
// nine searched values and the list model's new rows, next to a plain substring scan over prebuilt
// haystacks of the same values.
#include "loaded_session.h"
#include "stock/stock_controller.h"
#include "stock/stock_text.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <random>

namespace {

// Builds 50,000 product records as one JSON text and hands it to a loopback server as the answer
// for /products, so both benchmarks work on records that came in through the session's own load.
// They share one loaded session, made on first use and kept until the process ends. The first
// benchmark drives the controller's search text and row count, and the second reads the session's
// products directly. Both go through the same ten texts in the same order, so their times can be
// set side by side.
constexpr int kProducts = 50'000;
// What a user types, one keystroke at a time.
const QStringList kKeystrokes{QStringLiteral("t"),       QStringLiteral("te"),       QStringLiteral("tel"),
                              QStringLiteral("tela"),    QStringLiteral("tela "),    QStringLiteral("tela s"),
                              QStringLiteral("tela sa"), QStringLiteral("tela sam"), QStringLiteral("8517"),
                              QStringLiteral("12.345.6")};

std::string makeProducts() {
    // The fixed seed gives the same sequence on each run, so times from two runs are taken over
    // the same products.
    std::mt19937 random(11);
    const char* kinds[] = {"Tela", "Bateria", "Conector de carga", "Câmera traseira", "Alto-falante", "Flex"};
    const char* models[] = {"iPhone 11",     "Galaxy A52",    "Moto G8",
                            "Redmi Note 10", "Dell Inspiron", "IdeaPad 3"};
    const char* brands[] = {"Samsung", "Apple", "Motorola", "Xiaomi", "Genérica", "Dell"};
    const char* categories[] = {"Telas", "Baterias", "Conectores", "Câmeras", "Áudio", "Cabos"};
    const char* suppliers[] = {"Distribuidora Norte", "Peças Sul", "Central de Peças Ltda",
                               "Importadora Leste"};
    kd::Json list = kd::Json::array();
    for (int i = 0; i < kProducts; ++i) {
        const auto digits = [&random](int n) {
            std::string out;
            for (int d = 0; d < n; ++d)
                out.push_back(static_cast<char>('0' + random() % 10));
            return out;
        };
        // The document has the shape 12.345.678/0001-90, so the keystroke text "12.345.6" fits
        // only one that starts with those six digits, about one chance in a million per product.
        // Half the products have an empty cest, a third a null icms_rate, and about one in ten is
        // inactive.
        list.push_back(
            {{"id", i + 1},
             {"name", std::string(kinds[random() % 6]) + " " + models[random() % 6]},
             {"code", "P-" + std::to_string(i + 1)},
             {"ean", "789" + digits(10)},
             {"brand", brands[random() % 6]},
             {"category", categories[random() % 6]},
             {"supplier_name", suppliers[random() % 4]},
             {"supplier_document", digits(2) + "." + digits(3) + "." + digits(3) + "/0001-" + digits(2)},
             {"unit", "UN"},
             {"stock", std::to_string(random() % 50) + ".000"},
             {"min_stock", "1.000"},
             {"cost", "10.00"},
             {"price", "25.90"},
             {"ncm", "8517" + digits(4)},
             {"cest", random() % 2 ? kd::Json("") : kd::Json("21064" + digits(2))},
             {"icms_rate", random() % 3 ? kd::Json("18.00") : kd::Json()},
             {"active", random() % 10 != 0}});
    }
    return list.dump();
}

// The session loaded over loopback HTTP, with the controller under test.
struct Loaded {
    kd::bench::LoadedSession loaded{
        R"({"username": "dono", "user_id": 1, "role": "owner", "modules": ["inventory"]})",
        {{"/products", makeProducts()}}};
    kd::HomeScreenState* session = &loaded.session();
    kd::StockController* controller = new kd::StockController(*session);
    // Members are initialised in the order they are declared, so the controller already exists
    // when the load starts.
    Loaded() { loaded.load(); }
};

Loaded& loaded() {
    static Loaded instance;
    return instance;
}

// One keystroke: the search text changes and the tab's list model shows its new rows.
void BM_ProductSearchPerKeystroke(benchmark::State& state) {
    auto& l = loaded();
    // Without this check a failed load would be timed as a very fast search over few or no rows.
    if (l.session->products().size() != kProducts) {
        state.SkipWithError("the products did not load");
        return;
    }
    int key = 0;
    int shown = 0;
    for (auto _ : state) {
        // The index wraps after ten texts: iteration 10 types "t" again.
        l.controller->productSearch()->setText(kKeystrokes[key++ % kKeystrokes.size()]);
        // Asking for the count keeps the new rows inside the timed step.
        shown = l.controller->products()->count();
        benchmark::DoNotOptimize(shown);
    }
    // This is the row count of the last text typed, so it depends on how many iterations ran.
    state.counters["rows_last"] = shown;
    // The controller outlives this call, so the search is cleared for the next user of it.
    l.controller->productSearch()->setText(QString());
}
BENCHMARK(BM_ProductSearchPerKeystroke)->Unit(benchmark::kMillisecond);

// The floor: each keystroke's text searched as one substring in prebuilt, lower-cased haystacks of
// the same nine values.
void BM_ProductPlainSubstringScan(benchmark::State& state) {
    auto& l = loaded();
    std::vector<QString> haystacks;
    haystacks.reserve(l.session->products().size());
    for (const auto& product : l.session->products()) {
        QString text;
        for (const auto& value : kd::productSearchValues(product)) {
            // The space keeps two neighbouring values from joining into a false match.
            if (!value.is_null())
                text += kd::textForm(value).toLower() + u' ';
        }
        haystacks.push_back(text);
    }
    int key = 0;
    for (auto _ : state) {
        const QString query = kKeystrokes[key++ % kKeystrokes.size()];
        int hits = 0;
        for (const auto& haystack : haystacks)
            hits += haystack.contains(query) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_ProductPlainSubstringScan)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // It must exist before the first call of loaded(), which runs an event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
