// What a loaded shop costs in memory: an owner signed in through the real load path (loopback HTTP,
// the ApiClient, HomeScreenState::load and the tabs' models with their search keys), with 20,000 and
// 50,000 orders beside 5,000 customers and 5,000 equipment. Counters, in MB:
//   raw_json   the bytes of the answers as the backend sent them;
//   data       the heap the session holds for them once loaded (the main thread's arena and mapped
//              blocks, measured after the load minus before the session existed; the loopback
//              backend's copy of the answers is made before);
//   baseline   the heap of nlohmann's own DOM of the same answers, each list kept as a vector of
//              records, measured the same way in the same run;
//   working    the same heap right after the load, while the JSON reader still holds its buffers
//              for the next load (the session lets them go after readerIdleMs without a load);
//   x_raw      data / raw_json (the goal is at most 2); rss_mb the process's resident size.
#include "common/json_reader.h"
#include "loaded_session.h"
#include "nfe/nfe_controller.h"
#include "orders/orders_controller.h"
#include "registry/registry_controller.h"
#include "sample_lists.h"
#include "stock/stock_controller.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <malloc.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kProfile = R"({"company_name": "Oficina Kovra", "username": "dono", "user_id": 1,
    "role": "owner", "modules": ["work_orders", "inventory", "nfe_cupom"], "permissions": []})";
const char* const kPaths[] = {"/work-orders", "/customers", "/equipment",
                              "/products",    "/services",  "/nfe/imports"};

double heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double residentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

constexpr double kMb = 1024.0 * 1024.0;

void BM_LoadedShopMemory(benchmark::State& state) {
    const kd::bench::ListSizes sizes{static_cast<int>(state.range(0)), 5000, 5000, 0, 0, 0};
    const auto answers = kd::bench::sampleLists(sizes); // built before anything is measured
    std::map<std::string, std::string> byPath;
    double raw = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        byPath[kPaths[i]] = answers[i];
        raw += static_cast<double>(answers[i].size());
    }

    double data = 0;
    double baseline = 0;
    double working = 0;
    double rss = 0;
    for (auto _ : state) {
        // The baseline: nlohmann's DOM of the same answers, as plain lists of records.
        malloc_trim(0);
        double before = heapBytes();
        {
            std::vector<std::vector<kd::Json>> lists;
            for (const auto& text : answers) {
                kd::Json answer = kd::Json::parse(text);
                auto& list = lists.emplace_back();
                list.reserve(answer.size());
                for (auto& record : answer)
                    list.push_back(std::move(record));
            }
            baseline = heapBytes() - before;
            benchmark::DoNotOptimize(lists);
        }

        // The loopback backend's own copy of the answers is made before the measure: it is the
        // server's memory, not the client's.
        auto served = byPath;
        malloc_trim(0);
        before = heapBytes();
        kd::bench::LoadedSession loaded(kProfile, std::move(served));
        auto& session = loaded.session();
        new kd::OrdersController(session); // owned by the session, as the window has them
        new kd::RegistryController(session);
        new kd::StockController(session);
        new kd::NfeController(session);
        loaded.load();
        if (session.orders().size() != static_cast<size_t>(sizes.orders) ||
            session.customers().size() != static_cast<size_t>(sizes.customers)) {
            state.SkipWithError("the load did not bring every record");
            return;
        }
        // Right after the load the reader still holds its working buffers for the next load; the
        // session lets them go once it has been quiet for a while (readerIdleMs).
        malloc_trim(0);
        working = heapBytes() - before;
        kd::releaseJsonReader();
        malloc_trim(0);
        data = heapBytes() - before;
        rss = residentMb();
    }
    state.counters["raw_json"] = raw / kMb;
    state.counters["data"] = data / kMb;
    state.counters["baseline"] = baseline / kMb;
    state.counters["working"] = working / kMb;
    state.counters["x_raw"] = data / raw;
    state.counters["rss_mb"] = rss;
}
BENCHMARK(BM_LoadedShopMemory)
    ->ArgName("orders")
    ->Arg(20000)
    ->Arg(50000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
