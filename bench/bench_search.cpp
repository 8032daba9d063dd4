/*
 * Times filtering 50,000 generated records against a typed query, next to a plain substring scan
 * and the cost of building the search keys. Data flows one way: records are generated, keys are
 * made from them, and the baseline's texts are copied out of the keys. Each stage is a
 * function-local static built on first use, so a benchmark must fetch its data before its timing
 * loop or the first iteration would pay for the setup.
 */
#include "common/search.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRecords = 50'000;

// A fixed linear congruential generator: the same records on every run and machine.
class Generator {
public:
    std::uint32_t next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the top 31 bits, since the low bits of a generator modulo 2^64 repeat
        // with short periods. The multiplication above relies on unsigned wraparound.
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    template <std::size_t N> const char* pick(const std::array<const char*, N>& items) {
        return items[next() % N];
    }
    // Returns text so that leading zeros survive; a count of zero gives an empty string and draws
    // nothing.
    std::string digits(int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out.push_back(static_cast<char>('0' + next() % 10));
        return out;
    }

private:
    std::uint64_t m_state = 0x4B6F7672614475ULL;
};

constexpr std::array<const char*, 12> kFirstNames{"Maria",  "José",  "Ana",   "João",  "Francisco", "Antônia",
                                                  "Carlos", "Paulo", "Luíza", "Édson", "Márcia",    "Rafael"};
constexpr std::array<const char*, 10> kLastNames{"Silva",    "Santos", "Oliveira", "Souza", "Rodrigues",
                                                 "Ferreira", "Alves",  "Pereira",  "Lima",  "Gonçalves"};
constexpr std::array<const char*, 6> kStatuses{"Aberta",    "Em diagnóstico", "Aguardando peça",
                                               "Em reparo", "Pronta",         "Entregue"};
constexpr std::array<const char*, 8> kEquipment{
    "Notebook Dell Inspiron", "Celular Samsung A52", "iPhone 11",   "Impressora HP 2774",
    "Monitor LG 24\"",        "Tablet Lenovo M10",   "Console PS4", "Micro-ondas Electrolux"};
constexpr std::array<const char*, 8> kComplaints{
    "Tela quebrada",  "Não liga",          "Bateria não segura carga",
    "Sem imagem",     "Barulho no cooler", "Conector de carga solto",
    "Atolando papel", "Reinicia sozinho"};
constexpr std::array<const char*, 6> kStreets{"Rua das Flores", "Av. Brasil",   "Rua XV de Novembro",
                                              "Rua São João",   "Av. Paulista", "Travessa do Ouvidor"};

// Ten searchable values per record, as the work order list passes them (some absent).
std::vector<std::vector<kd::Json>> makeRecords() {
    // One generator feeds all records, so adding or removing a draw changes every value after it
    // and with it the hit counts.
    Generator g;
    std::vector<std::vector<kd::Json>> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        std::vector<kd::Json> values;
        values.reserve(10);
        values.emplace_back(1000 + i);
        values.emplace_back(g.pick(kStatuses));
        values.emplace_back(g.pick(kComplaints));
        // A null keeps the slot for about one record in three, so each record still has ten
        // values.
        values.emplace_back(g.next() % 3 == 0 ? kd::Json() : kd::Json("Troca de componente"));
        // The condition and the amount are separate draws: a null uses one, a price two. A second
        // draw giving 437 after % 900 becomes "437,90".
        values.emplace_back(g.next() % 4 == 0 ? kd::Json()
                                              : kd::Json(std::to_string(g.next() % 900) + ",90"));
        values.emplace_back(g.pick(kEquipment));
        values.emplace_back(std::string(g.pick(kFirstNames)) + ' ' + g.pick(kLastNames));
        const std::string cpf = g.digits(11);
        // Punctuates the eleven digits as 3.3.3-2: "12345678901" becomes "123.456.789-01".
        values.emplace_back(cpf.substr(0, 3) + '.' + cpf.substr(3, 3) + '.' + cpf.substr(6, 3) + '-' +
                            cpf.substr(9));
        values.emplace_back(std::string(g.pick(kStreets)) + ", " + std::to_string(g.next() % 2000));
        // 11 + (0 to 88) stays within 11 to 99, so the prefix always has two digits, as in "(11)
        // 91234-5678".
        values.emplace_back("(" + std::to_string(11 + g.next() % 89) + ") 9" + g.digits(4) + '-' +
                            g.digits(4));
        records.push_back(std::move(values));
    }
    return records;
}

const std::vector<std::vector<kd::Json>>& records() {
    static const auto all = makeRecords();
    return all;
}

const std::vector<kd::SearchKey>& keys() {
    static const auto all = [] {
        std::vector<kd::SearchKey> out;
        out.reserve(records().size());
        for (const auto& values : records())
            out.push_back(kd::makeSearchKey(values));
        return out;
    }();
    return all;
}

// The naive filter a list could do instead: one lower-cased text per record, one substring test.
const std::vector<QString>& haystacks() {
    static const auto all = [] {
        std::vector<QString> out;
        out.reserve(keys().size());
        for (const auto& key : keys())
            out.push_back(key.haystack);
        return out;
    }();
    return all;
}

// Expects the hits of a single pass, not a sum over iterations, so the counter doesn't depend on
// how long the benchmark ran.
void finish(benchmark::State& state, std::int64_t hits) {
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["hits"] = static_cast<double>(hits);
    // The rate flag divides records by elapsed time and the invert flag flips that into seconds
    // per record: 5,000,000 records in 1 s give 2e-7, which the console prints as 200n.
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kRecords),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One keystroke: prepare the query, filter every record.
void searchQuery(benchmark::State& state, const char* query) {
    const auto& all = keys();
    const QString text = QString::fromUtf8(query);
    std::int64_t hits = 0;
    for (auto _ : state) {
        // Built inside the loop because preparing the query is part of what each keystroke costs.
        const kd::SearchQuery prepared(text);
        hits = 0;
        for (const auto& key : all)
            hits += prepared.matches(key) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    finish(state, hits);
}

// Looks for the whole query as one contiguous piece, space included, so "silva tela" must occur in
// exactly that form. Its hits can therefore differ from those of searchQuery for the same text.
void substringBaseline(benchmark::State& state, const char* query) {
    const auto& all = haystacks();
    const QString text = QString::fromUtf8(query);
    std::int64_t hits = 0;
    for (auto _ : state) {
        const QString lowered = text.toLower();
        hits = 0;
        for (const auto& haystack : all)
            hits += haystack.contains(lowered, Qt::CaseSensitive) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    finish(state, hits);
}

// The vector lives inside the loop, so allocating and freeing all keys counts towards the time.
void buildKeys(benchmark::State& state) {
    const auto& all = records();
    for (auto _ : state) {
        std::vector<kd::SearchKey> out;
        out.reserve(all.size());
        for (const auto& values : all)
            out.push_back(kd::makeSearchKey(values));
        // Exposing the buffer's address lets the clobber below force the written keys to count as
        // used, so the compiler can't drop the work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kRecords),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_CAPTURE(searchQuery, one_word, "maria")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(substringBaseline, one_word, "maria")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchQuery, two_words, "silva tela")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(substringBaseline, two_words, "silva tela")->Unit(benchmark::kMillisecond);
// A phone such as "(11) 99123-4567" contains 1199 only across punctuation, while numbers such as
// 1199 or 11990 in the first value contain it unbroken.
BENCHMARK_CAPTURE(searchQuery, phone_digits, "1199")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(substringBaseline, phone_digits, "1199")->Unit(benchmark::kMillisecond);
// No generated value contains this text, so the baseline can't stop early and must rule out a
// match in every haystack.
BENCHMARK_CAPTURE(searchQuery, no_match, "xyzzy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(substringBaseline, no_match, "xyzzy")->Unit(benchmark::kMillisecond);
BENCHMARK(buildKeys)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
