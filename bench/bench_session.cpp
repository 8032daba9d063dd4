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
#include "no_ui.h"
#include "orders/orders_controller.h"
#include "registry/registry_controller.h"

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

// A fixed linear congruential generator: the same records on every run and machine.
class Generator {
public:
    std::uint32_t next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    template <std::size_t N> const char* pick(const std::array<const char*, N>& items) {
        return items[next() % N];
    }
    std::string digits(int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out.push_back(static_cast<char>('0' + next() % 10));
        return out;
    }
    std::string money(int maxReais) {
        return std::to_string(below(maxReais) + 1) + '.' + std::to_string(10 + below(90));
    }

private:
    std::uint64_t m_state = 0x4B6F7672614475ULL;
};

constexpr std::array<const char*, 12> kFirstNames{"Maria",  "José",  "Ana",   "João",  "Francisco", "Antônia",
                                                  "Carlos", "Paulo", "Luíza", "Édson", "Márcia",    "Rafael"};
constexpr std::array<const char*, 10> kLastNames{"Silva",    "Santos", "Oliveira", "Souza", "Rodrigues",
                                                 "Ferreira", "Alves",  "Pereira",  "Lima",  "Gonçalves"};
constexpr std::array<const char*, 6> kStatuses{"Aberta",    "Em andamento", "Aguardando peça",
                                               "Concluída", "Entregue",     "Cancelada"};
constexpr std::array<const char*, 6> kKinds{"Notebook", "Celular", "Impressora",
                                            "Monitor",  "Tablet",  "Console"};
constexpr std::array<const char*, 8> kBrands{"Dell", "Samsung", "Apple", "HP",
                                             "LG",   "Lenovo",  "Sony",  "Epson"};
constexpr std::array<const char*, 8> kModels{"Inspiron 15", "Galaxy A52", "iPhone 11", "DeskJet 2774",
                                             "24MK430",     "Tab M10",    "PS4 Slim",  "L3150"};
constexpr std::array<const char*, 8> kComplaints{
    "Tela quebrada",  "Não liga",          "Bateria não segura carga",
    "Sem imagem",     "Barulho no cooler", "Conector de carga solto",
    "Atolando papel", "Reinicia sozinho"};
constexpr std::array<const char*, 6> kStreets{"Rua das Flores", "Av. Brasil",   "Rua XV de Novembro",
                                              "Rua São João",   "Av. Paulista", "Travessa do Ouvidor"};
constexpr std::array<const char*, 6> kCities{"São Paulo - SP", "Campinas - SP", "Belo Horizonte - MG",
                                             "Curitiba - PR",  "Goiânia - GO",  "Recife - PE"};
constexpr std::array<const char*, 8> kParts{"Tela LCD 15,6\"",       "Bateria 4 células", "Teclado ABNT2",
                                            "Conector USB-C",        "Fonte 65 W",        "Cabo flat",
                                            "Cartucho de tinta 664", "Pasta térmica 3 g"};
constexpr std::array<const char*, 6> kCategories{"Peças", "Acessórios", "Suprimentos",
                                                 "Cabos", "Energia",    "Ferramentas"};
constexpr std::array<const char*, 6> kServiceNames{"Troca de tela",    "Limpeza interna", "Formatação",
                                                   "Troca de bateria", "Reparo de placa", "Diagnóstico"};
constexpr std::array<const char*, 5> kSuppliers{"Distribuidora Alfa Ltda", "Eletrônicos Beta S.A.",
                                                "Comercial Gama Eireli", "Peças Delta ME",
                                                "Importadora Ômega"};

std::string personName(Generator& g) {
    return std::string(g.pick(kFirstNames)) + ' ' + g.pick(kLastNames);
}

std::string cpf(Generator& g) {
    const std::string d = g.digits(11);
    return d.substr(0, 3) + '.' + d.substr(3, 3) + '.' + d.substr(6, 3) + '-' + d.substr(9);
}

std::string cnpj(Generator& g) {
    const std::string d = g.digits(14);
    return d.substr(0, 2) + '.' + d.substr(2, 3) + '.' + d.substr(5, 3) + '/' + d.substr(8, 4) + '-' +
           d.substr(12);
}

std::string phone(Generator& g) {
    return "(" + std::to_string(11 + g.below(89)) + ") 9" + g.digits(4) + '-' + g.digits(4);
}

std::string day(Generator& g, int year) {
    const int month = 1 + g.below(12);
    const int dayOfMonth = 1 + g.below(28);
    return std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month) +
           (dayOfMonth < 10 ? "-0" : "-") + std::to_string(dayOfMonth);
}

QByteArray bytesOf(const kd::Json& list) {
    return QByteArray::fromStdString(list.dump());
}

// Work orders as the backend lists them: every field of the record, a few with items.
QByteArray makeOrders(Generator& g) {
    kd::Json list = kd::Json::array();
    for (int i = 0; i < kRecords; ++i) {
        const bool assigned = g.below(3) != 0;
        const bool hasDiagnosis = g.below(2) == 0;
        kd::Json items = kd::Json::array();
        for (int k = g.below(3); k > 0; --k)
            items.push_back({{"id", i * 3 + k},
                             {"product_id", 1 + g.below(kRecords)},
                             {"service_id", nullptr},
                             {"description", g.pick(kParts)},
                             {"quantity", "1.000"},
                             {"unit_price", g.money(900)}});
        list.push_back(
            {{"id", i + 1},
             {"number", i + 1},
             {"status", g.pick(kStatuses)},
             {"customer_id", 1 + g.below(kRecords)},
             {"customer_name", personName(g)},
             {"equipment_id", 1 + g.below(kRecords)},
             {"equipment", std::string(g.pick(kKinds)) + ' ' + g.pick(kBrands) + ' ' + g.pick(kModels)},
             {"complaint", g.pick(kComplaints)},
             {"accompanied_items", g.below(2) ? "Carregador e capa" : ""},
             {"observations", ""},
             {"diagnosis", hasDiagnosis ? "Verificado defeito na placa" : ""},
             {"solution", ""},
             {"due_date", g.below(5) == 0 ? kd::Json() : kd::Json(day(g, 2026))},
             {"created_at", day(g, 2025) + "T14:3" + std::to_string(g.below(10)) + ":00Z"},
             {"created_by_user_id", 1 + g.below(10)},
             {"assigned_user_id", assigned ? kd::Json(1 + g.below(10)) : kd::Json()},
             {"assigned_username", assigned ? kd::Json("tecnico") : kd::Json()},
             {"equipment_password", nullptr},
             {"equipment_has_no_password", g.below(2) == 0},
             {"equipment_password_set", false},
             {"equipment_password_masked", false},
             {"labor_cost", g.money(400)},
             {"items", std::move(items)},
             {"photos", kd::Json::array()}});
    }
    return bytesOf(list);
}

QByteArray makeCustomers(Generator& g) {
    kd::Json list = kd::Json::array();
    for (int i = 0; i < kRecords; ++i) {
        const std::string name = personName(g);
        std::string email;
        for (const char c : name)
            email.push_back(c == ' ' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        list.push_back(
            {{"id", i + 1},
             {"name", name},
             {"document", g.below(5) == 0 ? cnpj(g) : cpf(g)},
             {"phone", phone(g)},
             {"email", g.below(4) == 0 ? std::string() : email + std::to_string(i) + "@email.com.br"},
             {"address", std::string(g.pick(kStreets)) + ", " + std::to_string(1 + g.below(2000)) + " - " +
                             g.pick(kCities)}});
    }
    return bytesOf(list);
}

QByteArray makeEquipment(Generator& g) {
    kd::Json list = kd::Json::array();
    for (int i = 0; i < kRecords; ++i)
        list.push_back({{"id", i + 1},
                        {"customer_id", 1 + g.below(kRecords)},
                        {"kind", g.pick(kKinds)},
                        {"brand", g.pick(kBrands)},
                        {"model", g.pick(kModels)},
                        {"serial_number", "SN" + g.digits(10)},
                        {"notes", g.below(3) == 0 ? "Riscos na tampa" : ""}});
    return bytesOf(list);
}

QByteArray makeProducts(Generator& g) {
    kd::Json list = kd::Json::array();
    for (int i = 0; i < kRecords; ++i) {
        const bool fiscal = g.below(4) != 0;
        const auto rate = [&](const char* value) { return fiscal ? kd::Json(value) : kd::Json(); };
        list.push_back({{"id", i + 1},
                        {"name", std::string(g.pick(kParts)) + ' ' + g.pick(kBrands)},
                        {"code", "P" + std::to_string(100000 + i)},
                        {"ean", "789" + g.digits(10)},
                        {"brand", g.pick(kBrands)},
                        {"category", g.pick(kCategories)},
                        {"supplier_name", g.pick(kSuppliers)},
                        {"supplier_document", cnpj(g)},
                        {"unit", "UN"},
                        {"stock", std::to_string(g.below(200)) + ".000"},
                        {"min_stock", std::to_string(g.below(10)) + ".000"},
                        {"cost", g.money(300)},
                        {"price", g.money(600)},
                        {"ncm", fiscal ? "8473" + g.digits(4) : ""},
                        {"cest", fiscal ? "21" + g.digits(5) : ""},
                        {"cfop", fiscal ? "5102" : ""},
                        {"origin", fiscal ? "0" : ""},
                        {"icms_cst", fiscal ? "102" : ""},
                        {"pis_cst", fiscal ? "49" : ""},
                        {"cofins_cst", fiscal ? "49" : ""},
                        {"ipi_cst", fiscal ? "99" : ""},
                        {"icms_rate", rate("18.00")},
                        {"pis_rate", rate("0.65")},
                        {"cofins_rate", rate("3.00")},
                        {"ipi_rate", rate("0.00")},
                        {"active", g.below(10) != 0},
                        {"in_test", false}});
    }
    return bytesOf(list);
}

QByteArray makeServices(Generator& g) {
    kd::Json list = kd::Json::array();
    for (int i = 0; i < kRecords; ++i)
        list.push_back({{"id", i + 1},
                        {"name", std::string(g.pick(kServiceNames)) + ' ' + g.pick(kKinds) + ' ' +
                                     std::to_string(i + 1)},
                        {"description", "Inclui teste completo e garantia de 90 dias"},
                        {"category", g.pick(kCategories)},
                        {"unit_price", g.money(500)},
                        {"active", g.below(8) != 0}});
    return bytesOf(list);
}

QByteArray makeNfeImports(Generator& g) {
    kd::Json list = kd::Json::array();
    for (int i = 0; i < kRecords; ++i) {
        kd::Json names = kd::Json::array();
        const int count = 1 + g.below(4);
        for (int k = 0; k < count; ++k)
            names.push_back(g.pick(kParts));
        list.push_back({{"id", i + 1},
                        {"invoice_number", std::to_string(1000 + i)},
                        {"series", "1"},
                        {"issuer_name", g.pick(kSuppliers)},
                        {"issuer_document", cnpj(g)},
                        {"issued_at", day(g, 2025) + "T10:00:00-03:00"},
                        {"invoice_total", g.money(5000)},
                        {"item_count", count},
                        {"item_names", std::move(names)},
                        {"access_key", "35" + g.digits(42)}});
    }
    return bytesOf(list);
}

// The six answers, in the order of kPaths; built once in main, before any benchmark runs.
struct Answers {
    std::array<QByteArray, 6> bodies;
    std::int64_t bytes = 0;
};
const Answers* gAnswers = nullptr;

Answers makeAnswers() {
    Generator g;
    Answers a;
    a.bodies = {makeOrders(g),   makeCustomers(g), makeEquipment(g),
                makeProducts(g), makeServices(g),  makeNfeImports(g)};
    for (const auto& body : a.bodies)
        a.bytes += body.size();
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
}
}
;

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
