// The work orders tab per keystroke over 50,000 orders: search through the prebuilt keys, the filter,
// and every chip count, next to a plain substring scan over prebuilt haystacks.
#include "loaded_session.h"
#include "orders/orders_controller.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <random>

namespace {

// Sets both the length of the generated list and the count the benchmark expects after the load,
// so the two cannot drift apart.
constexpr int kOrders = 50'000;
// What a user types, one keystroke at a time.
const QStringList kKeystrokes{QStringLiteral("m"),        QStringLiteral("ma"),
                              QStringLiteral("mar"),      QStringLiteral("mari"),
                              QStringLiteral("maria"),    QStringLiteral("maria s"),
                              QStringLiteral("maria si"), QStringLiteral("maria sil")};

std::string makeOrders() {
    // The fixed seed repeats the same sequence on each run, so timings from different runs are
    // taken over the same orders.
    std::mt19937 random(7);
    const char* first[] = {"Maria", "José",  "Ana",    "João",   "Carlos",
                           "Paulo", "Luíza", "Márcia", "Rafael", "Antônia"};
    const char* last[] = {"Silva", "Santos", "Oliveira", "Souza", "Lima", "Pereira", "Gonçalves", "Alves"};
    const char* statuses[] = {"Aberta",    "Em andamento", "Aguardando peça",
                              "Concluída", "Entregue",     "Cancelada"};
    const char* equipment[] = {"Notebook Dell Inspiron", "Celular Samsung A52", "iPhone 11",
                               "Impressora HP 2774",     "Monitor LG 24",       "Console PS4"};
    const char* complaints[] = {
        "Tela quebrada",           "Não liga",        "Bateria não segura carga", "Sem imagem",
        "Conector de carga solto", "Reinicia sozinho"};
    kd::Json list = kd::Json::array();
    for (int i = 0; i < kOrders; ++i) {
        // Drawn once per order, because the user id and the user name must be both set or both
        // null. About two orders in three are assigned.
        const bool assigned = random() % 3 != 0;
        // The customer ids fall in 1 to 5000, the same range makeCustomers produces. The due day
        // is 10 plus 0 to 17, so it has two digits without padding and is a real day of December.
        list.push_back({{"id", i + 1},
                        {"number", i + 1},
                        {"status", statuses[random() % 6]},
                        {"customer_id", random() % 5000 + 1},
                        {"customer_name", std::string(first[random() % 10]) + " " + last[random() % 8]},
                        {"equipment", equipment[random() % 6]},
                        {"complaint", complaints[random() % 6]},
                        {"diagnosis", random() % 2 ? kd::Json("Verificado defeito na placa") : kd::Json()},
                        {"solution", nullptr},
                        {"due_date", "2026-12-" + std::to_string(10 + random() % 18)},
                        {"assigned_user_id", assigned ? kd::Json(random() % 10) : kd::Json()},
                        {"assigned_username", assigned ? kd::Json("tecnico") : kd::Json()}});
    }
    return list.dump();
}

std::string makeCustomers() {
    kd::Json list = kd::Json::array();
    // The multipliers vary the values without changing their width: customer 1 gets document
    // 100000007-00, customer 5000 gets 100035000-00.
    for (int i = 1; i <= 5000; ++i)
        list.push_back({{"id", i},
                        {"document", std::to_string(100000000 + i * 7) + "-00"},
                        {"address", "Rua " + std::to_string(i)},
                        {"phone", "(11) 9" + std::to_string(10000000 + i * 13)}});
    return list.dump();
}

// The session loaded over loopback HTTP, with the controller under test.
struct Loaded {
    kd::bench::LoadedSession loaded{
        R"({"username": "dono", "user_id": 1, "role": "owner", "modules": ["work_orders"]})",
        {{"/work-orders", makeOrders()}, {"/customers", makeCustomers()}}};
    // Members are initialised in the order they are declared, so the session exists before this
    // pointer and the controller that uses it. The constructor body runs last, which means the
    // orders arrive with the controller already attached.
    kd::HomeScreenState* session = &loaded.session();
    kd::OrdersController* controller = new kd::OrdersController(*session);
    Loaded() { loaded.load(); }
};

Loaded& loaded() {
    // Built and loaded on the first call, then shared by both benchmarks, so the load is paid once
    // and stays outside the timed loops.
    static Loaded instance;
    return instance;
}

// One keystroke: the search text changes and the tab derives its list and its nine chip counts.
void BM_OrdersViewPerKeystroke(benchmark::State& state) {
    auto& l = loaded();
    // A short or failed load would give a fast but meaningless time, so the run stops with an
    // error instead.
    if (l.session->orders().size() != kOrders) {
        state.SkipWithError("the orders did not load");
        return;
    }
    int key = 0;
    for (auto _ : state) {
        // The texts repeat in a cycle: after "maria sil" the search goes back to "m". The reported
        // time is thus an average over broad and narrow searches. Reading the counts and the row
        // count inside the loop keeps the work of deriving them in the measurement.
        l.controller->list()->setSearchText(kKeystrokes[key++ % kKeystrokes.size()]);
        benchmark::DoNotOptimize(l.controller->list()->counts().all);
        benchmark::DoNotOptimize(l.controller->list()->model()->count());
    }
    // The session is shared and the library may call this function several times, so the search is
    // left empty for the next call.
    l.controller->list()->setSearchText(QString());
}
BENCHMARK(BM_OrdersViewPerKeystroke)->Unit(benchmark::kMillisecond);

// The floor: each keystroke's text searched as one substring in prebuilt, lower-cased haystacks.
void BM_PlainSubstringScan(benchmark::State& state) {
    auto& l = loaded();
    std::vector<QString> haystacks;
    haystacks.reserve(l.session->orders().size());
    for (const auto& order : l.session->orders()) {
        QString text;
        for (const char* key :
             {"number", "status", "complaint", "diagnosis", "solution", "equipment", "customer_name"}) {
            // Solution is null in every generated order and diagnosis in about half. The space
            // after each field stops a query from matching across two neighbours, such as the end
            // of the equipment and the start of the customer name.
            if (!order[key].is_null())
                text += kd::textForm(order[key]).toLower() + u' ';
        }
        haystacks.push_back(text);
    }
    int key = 0;
    for (auto _ : state) {
        // The keystrokes are already lower case, so a case-sensitive search is enough. Accents are
        // not folded: "mar" does not find "márcia".
        const QString query = kKeystrokes[key++ % kKeystrokes.size()];
        int hits = 0;
        for (const auto& haystack : haystacks)
            hits += haystack.contains(query) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_PlainSubstringScan)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must exist before the first call of loaded(), whose loopback requests need Qt's event
    // handling.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
