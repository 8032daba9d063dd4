// Loading the session's six lists of 20,000 records each:
//  - the whole reload the user waits for: the real HomeScreenState::load() over an ApiClient whose
//    transport answers from memory, the lists replaced, and the tabs' list models (orders, customers,
//    equipment, services) rebuilding their search keys and resetting;
//  - parsing the answers and replacing plain lists, without the client or the models;
//  - the baseline: a bare JSON parse of the same bytes.
// Every answer is built before any benchmark runs, so no iteration pays for it.
#include "api/api_client.h"
#include "app/home_screen_state.h"
#include "common/json.h"
#include "common/json_reader.h"
#include "no_ui.h"
#include "orders/orders_controller.h"
#include "registry/registry_controller.h"
#include "sample_lists.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 20'000;

// The six list paths, in the order the session asks for them.
constexpr std::array<const char*, 6> kPaths{"/work-orders", "/customers", "/equipment",
                                            "/products",    "/services",  "/nfe/imports"};

// The six answers, in the order of kPaths; built once in main, before any benchmark runs.
struct Answers {
    std::array<QByteArray, 6> bodies;
    std::int64_t bytes = 0;
};
const Answers* gAnswers = nullptr;

Answers makeAnswers() {
    Answers a;
    const auto lists = kd::bench::sampleLists({kRecords, kRecords, kRecords, kRecords, kRecords, kRecords});
    for (size_t i = 0; i < lists.size(); ++i) {
        a.bodies[i] = QByteArray::fromStdString(lists[i]);
        a.bytes += a.bodies[i].size();
    }
    return a;
}

const QByteArray kContentType = QByteArrayLiteral("application/json; charset=utf-8");

// --- a transport that answers from memory -----------------------------------------------------

// One answer served from bytes already in memory: status 200, JSON, finished on the next turn of
// the event loop as a network reply would be.
class CannedReply : public QNetworkReply {
public:
    CannedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, int status,
                QByteArray body, QObject* parent)
        : QNetworkReply(parent), m_body(std::move(body)) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setRawHeader(QByteArrayLiteral("Content-Type"), kContentType);
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        open(QIODevice::ReadOnly);
        QTimer::singleShot(0, this, [this] {
            emit metaDataChanged();
            emit readyRead();
            setFinished(true);
            emit finished();
        });
    }

    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return (m_body.size() - m_offset) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::min(maxSize, m_body.size() - m_offset);
        if (count <= 0)
            return m_offset >= m_body.size() ? -1 : 0;
        std::memcpy(data, m_body.constData() + m_offset, static_cast<size_t>(count));
        m_offset += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

// Serves each list path its prebuilt answer; any other path is a 404.
class CannedNetwork : public QNetworkAccessManager {
public:
    CannedNetwork(const Answers& answers, QObject* parent)
        : QNetworkAccessManager(parent), m_answers(answers) {}
    int requests = 0;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice*) override {
        ++requests;
        const QString path = request.url().path();
        for (size_t i = 0; i < kPaths.size(); ++i) {
            if (path == QLatin1String(kPaths[i]))
                return new CannedReply(operation, request, 200, m_answers.bodies[i], this);
        }
        return new CannedReply(operation, request, 404, QByteArrayLiteral(R"({"detail": "Não encontrado."})"),
                               this);
    }

private:
    const Answers& m_answers;
};

using kd::bench::NoUi;

QCoro::Task<void> signalWhenDone(QCoro::Task<void> task, bool* done, QEventLoop* loop) {
    co_await std::move(task);
    *done = true;
    loop->quit();
}

// Runs the task to its end inside an event loop, as the window's loop would.
void await(QCoro::Task<void> task) {
    QEventLoop loop;
    bool done = false;
    signalWhenDone(std::move(task), &done, &loop);
    if (!done)
        loop.exec();
}

// The session as the window builds it for an owner with every module, with the models the tabs
// draw connected to it, over the in-memory transport.
struct Window {
    Window() {
        auto* api =
            new kd::ApiClient(kd::BaseUrl{QStringLiteral("http://127.0.0.1:8000"), {}}, vault, preferences);
        network = new CannedNetwork(*gAnswers, api);
        api->setNetwork(network);
        session = std::make_unique<kd::HomeScreenState>(api, ui);
        await(api->saveToken(QStringLiteral("token")));
        session->applyProfile(kd::Json::parse(R"({"company_name": "Oficina Kovra", "username": "dono",
            "user_id": 1, "role": "owner", "require_product_price": true, "require_product_fiscal_data": true,
            "modules": ["work_orders", "inventory", "nfe_cupom"], "permissions": []})"));
        orders = new kd::OrdersController(*session);
        registry = new kd::RegistryController(*session);
        // The first load fills the lists, so every measured load replaces full lists as "Atualizar"
        // does; the second grows the heap to hold old and new lists at once, as every later one does.
        await(session->load());
        await(session->load());
    }

    // Empty when the session holds every record and each tab model shows all of its list.
    QString fault() const {
        if (session->hasLoadError())
            return session->loadErrorText();
        const std::array<const kd::RecordList*, 6> lists{&session->orders(),    &session->customers(),
                                                         &session->equipment(), &session->products(),
                                                         &session->services(),  &session->nfeImports()};
        for (const auto* list : lists) {
            if (list->size() != kRecords)
                return QStringLiteral("a list has %1 records").arg(list->size());
        }
        for (const kd::RecordListModel* model :
             {orders->list()->model(), registry->customers(), registry->equipment(), registry->services()}) {
            if (model->count() != kRecords)
                return QStringLiteral("a tab model shows %1 rows").arg(model->count());
        }
        return {};
    }

    kd::MemoryVault vault;
    kd::MemoryPreferenceStore preferences;
    NoUi ui;
    CannedNetwork* network = nullptr;
    std::unique_ptr<kd::HomeScreenState> session;
    kd::OrdersController* orders = nullptr;
    kd::RegistryController* registry = nullptr;
};

std::unique_ptr<Window> gWindow;

// Milliseconds per iteration of the bare parse in this run, for the reload's ratio to it.
double gBareParseMs = 0;

// CPU time of this thread, as the benchmark library reports it: on a shared machine the wall clock
// mostly measures the other processes, and a load runs on this one thread.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double msPerIteration(double startMs, benchmark::IterationCount iterations) {
    return iterations ? (threadCpuMs() - startMs) / static_cast<double>(iterations) : 0;
}

// The baseline: nlohmann's parse of the six answers, each value then dropped.
void BM_BareParseSixLists(benchmark::State& state) {
    const auto& bodies = gAnswers->bodies;
    const double start = threadCpuMs();
    for (auto _ : state) {
        for (const auto& body : bodies) {
            auto value = kd::Json::parse(body.constData(), body.constData() + body.size());
            benchmark::DoNotOptimize(value);
        }
    }
    gBareParseMs = msPerIteration(start, state.iterations());
    state.SetBytesProcessed(state.iterations() * gAnswers->bytes);
}
BENCHMARK(BM_BareParseSixLists)->Unit(benchmark::kMillisecond);

// The client's reader of the same bytes, building the same records; `x_faster` is how many times
// faster than the bare nlohmann parse of this run.
void BM_FastReadSixLists(benchmark::State& state) {
    std::array<std::string, 6> texts; // padded as the client's decoded answers are
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i] = kd::paddedString(static_cast<size_t>(gAnswers->bodies[i].size()));
        texts[i].assign(gAnswers->bodies[i].constData(), static_cast<size_t>(gAnswers->bodies[i].size()));
        if (kd::readPaddedJson(texts[i]) != kd::Json::parse(texts[i])) {
            state.SkipWithError("the reader built other records than nlohmann");
            return;
        }
    }
    const double start = threadCpuMs();
    for (auto _ : state) {
        for (const auto& text : texts) {
            auto value = kd::readPaddedJson(text);
            benchmark::DoNotOptimize(value);
        }
    }
    const double ms = msPerIteration(start, state.iterations());
    state.SetBytesProcessed(state.iterations() * gAnswers->bytes);
    if (ms > 0 && gBareParseMs > 0)
        state.counters["x_faster"] = gBareParseMs / ms;
}
BENCHMARK(BM_FastReadSixLists)->Unit(benchmark::kMillisecond);

// The client's decoding of each answer (charset check, parse) and the replacement of six plain lists.
void BM_ParseAndReplaceSixLists(benchmark::State& state) {
    const auto& bodies = gAnswers->bodies;
    const auto parseAll = [&bodies] {
        std::array<std::vector<kd::Json>, 6> lists;
        for (size_t i = 0; i < bodies.size(); ++i) {
            kd::Json answer = kd::parseAnswer(bodies[i], kContentType);
            lists[i].reserve(answer.size());
            for (auto& record : answer)
                lists[i].push_back(std::move(record));
        }
        return lists;
    };
    // Full lists before timing, so each iteration also frees the old ones; the second untimed
    // replacement grows the heap to hold two generations at once, as every later one does.
    auto session = parseAll();
    session = parseAll();
    for (auto _ : state) {
        session = parseAll();
        benchmark::DoNotOptimize(session);
    }
    state.SetBytesProcessed(state.iterations() * gAnswers->bytes);
}
BENCHMARK(BM_ParseAndReplaceSixLists)->Unit(benchmark::kMillisecond);

// The whole reload: six requests through the ApiClient, answers decoded and checked, the session's
// lists replaced, and the orders, customers, equipment and services models rebuilding their search
// keys and resetting.
void BM_ReloadSixLists(benchmark::State& state) {
    if (!gWindow)
        gWindow = std::make_unique<Window>(); // built and loaded once, outside any timing
    Window& window = *gWindow;
    if (const QString fault = window.fault(); !fault.isEmpty()) {
        state.SkipWithError(fault.toStdString().c_str());
        return;
    }
    const int requestsBefore = window.network->requests;
    const double start = threadCpuMs();
    for (auto _ : state)
        await(window.session->load());
    const double ms = msPerIteration(start, state.iterations());
    if (const QString fault = window.fault(); !fault.isEmpty()) {
        state.SkipWithError(fault.toStdString().c_str());
        return;
    }
    if (window.network->requests - requestsBefore != static_cast<int>(6 * state.iterations())) {
        state.SkipWithError("a reload did not send exactly the six list requests");
        return;
    }
    state.SetBytesProcessed(state.iterations() * gAnswers->bytes);
    if (gBareParseMs > 0)
        state.counters["x_bare_parse"] = ms / gBareParseMs;
}
BENCHMARK(BM_ReloadSixLists)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const Answers answers = makeAnswers();
    gAnswers = &answers;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gWindow.reset(); // its QObjects go before the application object
    return 0;
}
