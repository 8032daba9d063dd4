// Parsing the six list answers of a load and replacing the session lists, against a bare JSON parse
// of the same bytes.
#include "api/api_client.h"
#include "common/json.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace {

QByteArray makeList(int records, int seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    const char* names[] = {"Maria da Silva", "João Souza", "Ana Pereira", "Carlos Lima", "Fernanda Costa"};
    const char* statuses[] = {"Aberta", "Em andamento", "Aguardando peça", "Concluída", "Entregue"};
    kd::Json list = kd::Json::array();
    for (int i = 0; i < records; ++i) {
        list.push_back({{"id", i + 1},
                        {"number", i + 1},
                        {"status", statuses[random() % 5]},
                        {"customer_id", random() % 3000},
                        {"customer_name", names[random() % 5]},
                        {"equipment", "Notebook Dell Inspiron 15 série " + std::to_string(random() % 100000)},
                        {"complaint", "Não liga após queda; tela com manchas e teclado falhando"},
                        {"diagnosis", nullptr},
                        {"due_date", "2026-12-" + std::to_string(10 + random() % 18)},
                        {"assigned_user_id", (random() % 4 == 0) ? kd::Json(nullptr) : kd::Json(random() % 10)},
                        {"assigned_username", "tecnico"},
                        {"labor_cost", "150.00"}});
    }
    return QByteArray::fromStdString(list.dump());
}

const std::array<QByteArray, 6>& answers() {
    static const std::array<QByteArray, 6> lists = [] {
        std::array<QByteArray, 6> out;
        for (int i = 0; i < 6; ++i)
            out[static_cast<size_t>(i)] = makeList(20000, i);
        return out;
    }();
    return lists;
}

void BM_ParseAndReplaceSixLists(benchmark::State& state) {
    std::array<std::vector<kd::Json>, 6> session;
    for (auto _ : state) {
        std::array<std::vector<kd::Json>, 6> lists;
        for (size_t i = 0; i < 6; ++i) {
            kd::Json answer = kd::parseAnswer(answers()[i], QByteArrayLiteral("application/json; charset=utf-8"));
            lists[i].reserve(answer.size());
            for (auto& record : answer)
                lists[i].push_back(std::move(record));
        }
        session = std::move(lists);
        benchmark::DoNotOptimize(session);
    }
    qint64 bytes = 0;
    for (const auto& a : answers())
        bytes += a.size();
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ParseAndReplaceSixLists)->Unit(benchmark::kMillisecond);

void BM_BareParseSixLists(benchmark::State& state) {
    for (auto _ : state) {
        for (size_t i = 0; i < 6; ++i) {
            auto value = kd::Json::parse(answers()[i].constData(), answers()[i].constData() + answers()[i].size());
            benchmark::DoNotOptimize(value);
        }
    }
    qint64 bytes = 0;
    for (const auto& a : answers())
        bytes += a.size();
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_BareParseSixLists)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
