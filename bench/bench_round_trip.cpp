// A status change from an order card of a busy shop, against the real kovra-server over loopback:
// 20,000 orders, 5,000 customers, 5,000 equipment, 2,000 products, 200 services and 1,000 NF-e
// imports, seeded through the server's store before it starts. Timed from the call to the redrawn
// list: the PATCH, the reload of the six lists, and the tabs' models rebuilt and reset.
//   BM_StatusChangeRoundTrip/tags:0   every list asked for whole (a transport that drops the tags,
//                                     as a proxy that knows nothing of them would);
//   BM_StatusChangeRoundTrip/tags:1   the lists asked for with their tags, as the client does.
//   quiet:1                           the click comes after a quiet spell in which the session let the
//                                     JSON reader's buffers go (quiet:0: within readerIdleMs of the
//                                     previous load, which left them for the next one).
// Wall time per iteration (the user waits for the server too); `median_ms` is the median of the
// iterations, `orders_server_ms` the median of the server's own time for the orders answer.
// BM_ReadOrdersAnswer compares the client's readers (a tree of values, and the compact record list
// of the load) with nlohmann's parser on the server's own /work-orders answer, in the same run.
#include "api/api_client.h"
#include "app/home_screen_state.h"
#include "auth/passwords.h"
#include "common/json_reader.h"
#include "nfe/nfe_controller.h"
#include "no_ui.h"
#include "orders/orders_controller.h"
#include "orders/orders_view_model.h"
#include "registry/registry_controller.h"
#include "stock/stock_controller.h"
#include "store/store.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace kovra::server;

namespace {

constexpr int kOrders = 20'000;
constexpr int kCustomers = 5'000;
constexpr int kEquipment = 5'000;
constexpr int kProducts = 2'000;
constexpr int kServices = 200;
constexpr int kImports = 1'000;
const std::string kPassword = "dono-bench-1";

const kd::OrderStatus::Value kStatuses[] = {kd::OrderStatus::Open, kd::OrderStatus::InProgress,
                                            kd::OrderStatus::AwaitingPart, kd::OrderStatus::Done};

std::string digits(int value, int width) {
    std::string text = std::to_string(value);
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(text.size()))), '0') + text;
}

void seed(Store& store) {
    User owner;
    owner.username = "dono";
    owner.role = "owner";
    owner.modules = {"work_orders", "inventory", "nfe_cupom"};
    owner.passwordHash = hashPassword(kPassword);
    const int64_t company = store.createCompany("Oficina Movimentada", owner);
    const int64_t ownerId = store.userByName("dono")->id;

    std::vector<int64_t> customers;
    for (int i = 0; i < kCustomers; ++i)
        customers.push_back(store.createCustomer(
            company,
            Customer{0, "Cliente " + std::to_string(i) + " da Silva", "123.456.789-" + digits(i % 100, 2),
                     "(11) 9" + digits(i, 4) + "-0000", "cliente" + std::to_string(i) + "@email.com.br",
                     "Rua das Flores, " + std::to_string(i) + " - São Paulo - SP"}));
    std::vector<int64_t> equipment;
    for (int i = 0; i < kEquipment; ++i) {
        Equipment e;
        e.customerId = customers[static_cast<size_t>(i) % customers.size()];
        e.kind = "Notebook";
        e.brand = i % 2 ? "Dell" : "Lenovo";
        e.model = "Modelo " + std::to_string(i % 40);
        e.serialNumber = "SN" + digits(i, 8);
        equipment.push_back(store.createEquipment(company, e));
    }
    for (int i = 0; i < kProducts; ++i) {
        Product p;
        p.name = "Peça " + std::to_string(i);
        p.code = "P" + digits(i, 6);
        p.ean = "789" + digits(i, 10);
        p.brand = "Marca";
        p.category = "Peças";
        p.unit = "UN";
        p.stock = 10'000 + i;
        p.price = 5'000 + i;
        p.cost = 2'500 + i;
        store.createProduct(company, p);
    }
    Service firstService;
    for (int i = 0; i < kServices; ++i) {
        Service s{0, "Serviço " + std::to_string(i), "Inclui teste completo", "Reparos", 8'000 + i, true};
        s.id = store.createService(company, s);
        if (i == 0)
            firstService = s;
    }
    for (int i = 0; i < kOrders; ++i) {
        NewOrder o;
        o.customerId = customers[static_cast<size_t>(i) % customers.size()];
        o.equipmentId = equipment[static_cast<size_t>(i) % equipment.size()];
        o.complaint = "Não liga após queda, tela piscando";
        o.accompaniedItems = i % 3 ? "" : "Carregador";
        o.dueDate = "2030-01-" + digits(1 + i % 28, 2);
        o.equipmentPassword = "1234";
        o.createdByUserId = ownerId;
        const int64_t id = store.createOrder(company, o);
        if (i % 4 == 0)
            store.addServiceItem(company, id, firstService, 1000, 8000, ownerId);
    }
    for (int i = 0; i < kImports; ++i) {
        NfeImportPlan plan;
        plan.record.invoiceNumber = std::to_string(1000 + i);
        plan.record.series = "1";
        plan.record.issuerName = "Distribuidora Alfa Ltda";
        plan.record.issuerDocument = "12.345.678/0001-" + digits(i % 100, 2);
        plan.record.issuedAt = "2025-05-10T10:00:00-03:00";
        plan.record.invoiceTotal = "1520.40";
        plan.record.accessKey = "3525" + digits(i, 40);
        plan.note = "Entrada de NF-e";
        store.importNfe(company, ownerId, plan);
    }
}

QCoro::Task<void> signalWhenDone(QCoro::Task<void> task, bool* done, QEventLoop* loop) {
    co_await std::move(task);
    *done = true;
    loop->quit();
}

void await(QCoro::Task<void> task) {
    QEventLoop loop;
    bool done = false;
    signalWhenDone(std::move(task), &done, &loop);
    if (!done)
        loop.exec();
}

// The network of the client, dropping "If-None-Match" from every request when told to.
class Network : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    bool dropTags = false;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* data) override {
        if (!dropTags)
            return QNetworkAccessManager::createRequest(operation, request, data);
        QNetworkRequest plain(request);
        plain.setRawHeader("If-None-Match", QByteArray());
        return QNetworkAccessManager::createRequest(operation, plain, data);
    }
};

// The server over a freshly seeded database, and a client signed in as the owner with every tab's
// model, as the window builds them.
struct Shop {
    QTemporaryDir dir;
    QProcess server;
    QString origin;
    QString failure;
    kd::MemoryVault vault;
    kd::MemoryPreferenceStore preferences;
    kd::bench::NoUi ui;
    std::unique_ptr<kd::HomeScreenState> session;
    kd::OrdersController* orders = nullptr;
    Network* network = nullptr;
    QByteArray pending;      // the server's output not yet read up to a line's end
    double lastOrdersMs = 0; // the server's time for its latest orders answer

    Shop() {
        const QString db = dir.filePath(QStringLiteral("shop.db"));
        {
            auto store = openSqliteStore(db.toStdString());
            seed(*store);
        }
        // The server writes its address and then its request log to standard error: one channel.
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral(KOVRA_SERVER_BIN),
                     {QStringLiteral("serve"), QStringLiteral("--db"), db, QStringLiteral("--listen"),
                      QStringLiteral("127.0.0.1:0")});
        QString log;
        static const QRegularExpression listening(
            QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)\\s"));
        while (origin.isEmpty() && server.waitForReadyRead(10'000)) {
            log += QString::fromUtf8(server.readAll());
            if (const auto match = listening.match(log); match.hasMatch())
                origin = match.captured(1);
        }
        if (origin.isEmpty()) {
            failure = QStringLiteral("the server did not start: ") + log;
            return;
        }
        // From here on only the orders answer's own time is taken from the request log ("GET
        // /work-orders ... 12.3ms user=..."); the rest is read and dropped so the pipe never fills.
        QObject::connect(&server, &QProcess::readyRead, &server, [this] {
            pending += server.readAll();
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                const qsizetype ms = line.lastIndexOf("ms user=");
                const qsizetype from = line.lastIndexOf(' ', ms);
                if (line.startsWith("GET /work-orders ") && ms > 0 && from >= 0)
                    lastOrdersMs = line.mid(from + 1, ms - from - 1).toDouble();
            }
        });

        auto* api = new kd::ApiClient(kd::BaseUrl{origin, {}}, vault, preferences);
        network = new Network(api);
        api->setNetwork(network);
        session = std::make_unique<kd::HomeScreenState>(api, ui);
        orders = new kd::OrdersController(*session);
        new kd::RegistryController(*session);
        new kd::StockController(*session);
        new kd::NfeController(*session);
        session->signInForm().setUserText(QStringLiteral("dono"));
        session->signInForm().setPasswordText(QString::fromStdString(kPassword));
        await(session->signIn());
        if (session->hasLoadError() || session->orders().size() != kOrders ||
            session->customers().size() != kCustomers || session->equipment().size() != kEquipment ||
            session->products().size() != kProducts || session->services().size() != kServices ||
            session->nfeImports().size() != kImports)
            failure = QStringLiteral("the shop did not load: %1 (%2 orders)")
                          .arg(session->loadErrorText())
                          .arg(session->orders().size());
    }
    ~Shop() {
        session.reset();
        server.terminate();
        server.waitForFinished(5'000);
    }
};

std::unique_ptr<Shop> gShop;

const kd::Json* byId(const kd::RecordList& list, const kd::Json& id) {
    for (const auto& record : list) {
        if (kd::field(record, "id") == id)
            return &record;
    }
    return nullptr;
}

Shop& shop() {
    if (!gShop)
        gShop = std::make_unique<Shop>();
    return *gShop;
}

void BM_StatusChangeRoundTrip(benchmark::State& state) {
    Shop& s = shop();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toStdString().c_str());
        return;
    }
    const bool tags = state.range(0) != 0;
    const bool quiet = state.range(1) != 0;
    s.network->dropTags = !tags;
    kd::RecordListModel& model = *s.orders->list()->model();
    std::vector<double> times;
    std::vector<double> serverTimes;
    int turn = 0;
    for (auto _ : state) {
        // The first card of the list, moved to the next status each time.
        const kd::Json order = model.recordAt(0);
        s.lastOrdersMs = 0;
        if (quiet)
            kd::releaseJsonReader(); // as the session does after readerIdleMs without a load
        const kd::OrderStatus::Value status = kStatuses[++turn % 4];
        QElapsedTimer timer;
        timer.start();
        await(s.orders->changeStatus(order, status));
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1e3);
        // The log line comes with the answer; let it arrive before reading it.
        QDeadlineTimer logged(1000);
        while (s.lastOrdersMs == 0 && !logged.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        serverTimes.push_back(s.lastOrdersMs);
        const kd::Json* now = byId(s.session->orders(), kd::field(order, "id"));
        if (s.session->hasLoadError() || !now || kd::field(*now, "status") != kd::orderStatusText(status).toStdString()) {
            state.SkipWithError("the list did not show the new status");
            return;
        }
    }
    std::sort(times.begin(), times.end());
    std::sort(serverTimes.begin(), serverTimes.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["orders_server_ms"] = serverTimes[serverTimes.size() / 2];
    }
    std::string tagged;
    for (int tab = 0; tab < kd::listCount; ++tab)
        tagged += s.session->listTag(kd::Tab(tab)).empty() ? '-' : 'T';
    state.SetLabel("tags held: " + tagged);
}
BENCHMARK(BM_StatusChangeRoundTrip)
    ->ArgNames({"tags", "quiet"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The /work-orders answer of this shop, fetched once; read by nlohmann (the baseline, first) and by
// the client's reader. `x_faster` is the reader's speed-up in this run.
std::string gOrdersAnswer;
double gNlohmannMs = 0;

QCoro::Task<void> fetchOrders(kd::ApiClient* api) {
    const auto answer = co_await api->requestList(QStringLiteral("/work-orders"), {});
    if (answer.records)
        gOrdersAnswer = kd::Json(answer.records->toVector()).dump();
}

bool ordersAnswer() {
    Shop& s = shop();
    if (!s.failure.isEmpty())
        return false;
    if (gOrdersAnswer.empty())
        await(fetchOrders(&s.session->api()));
    return !gOrdersAnswer.empty();
}

void BM_ReadOrdersAnswer(benchmark::State& state) {
    if (!ordersAnswer()) {
        state.SkipWithError("no answer");
        return;
    }
    const int64_t way = state.range(0);
    const bool fast = way != 0;
    std::string text = kd::paddedString(gOrdersAnswer.size());
    text.assign(gOrdersAnswer);
    const kd::Json expected = kd::Json::parse(text);
    const auto records = kd::readPaddedRecordList(text);
    if (kd::readPaddedJson(text) != expected || !records || kd::Json(records->toVector()) != expected) {
        state.SkipWithError("the reader built other records than nlohmann");
        return;
    }
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        if (way >= 2) {
            if (way == 3)
                kd::releaseJsonReader();
            auto list = kd::readPaddedRecordList(text);
            benchmark::DoNotOptimize(list);
        } else {
            kd::Json value = fast ? kd::readPaddedJson(text) : kd::Json::parse(text);
            benchmark::DoNotOptimize(value);
        }
    }
    const double ms =
        static_cast<double>(timer.nsecsElapsed()) / 1e6 / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    if (!fast)
        gNlohmannMs = ms;
    else if (gNlohmannMs > 0)
        state.counters["x_faster"] = gNlohmannMs / ms;
}
// fast:0 nlohmann's tree (the baseline), fast:1 the reader's tree, fast:2 the compact record list the
// client's load now reads list answers into, fast:3 the same with the reader's buffers made afresh for
// each reading (as after a quiet spell).
BENCHMARK(BM_ReadOrdersAnswer)->ArgName("fast")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gShop.reset(); // its QObjects go before the application object
    return 0;
}
