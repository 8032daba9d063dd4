// The reports tab without a window: the screen's choices drawn from the session, the period dates, and
// every outcome of a report run (requests, filter lines, rows, messages, the preview, the saved file and
// the busy flags), against the fake backend; the document built on a worker. Runs under
// TZ=America/Sao_Paulo (UTC-3, no summer time).
#include "app/home_screen_state.h"
#include "app/pdf_pages.h"
#include "common/errors.h"
#include "reports/report_pdf.h"
#include "reports/report_rules.h"
#include "reports/reports_controller.h"
#include "support/session_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>

using namespace kd;
using namespace kd::test;

namespace {

// Stock and minimum come as text, as text with a decimal comma, as null, as unreadable text, as
// negative and as plain numbers, so the same five records reach each way the stock filter reads a
// value. The expected ids and the label count of 6 (five products and the entry for all) depend on
// this list.
const char* products = R"([
    {"id": 5, "name": "Bateria", "code": "BT-1", "ean": "789100", "brand": "Moura", "category": "Peças",
     "stock": "0.000", "min_stock": "2.000", "unit": "UN"},
    {"id": 6, "name": "Cabo HDMI", "code": "CB-2", "ean": null, "brand": null, "category": "Cabos",
     "stock": "3,5", "min_stock": "3.5", "unit": "UN"},
    {"id": 7, "name": "Tela 15", "code": null, "stock": null, "min_stock": null},
    {"id": 8, "name": "Fonte", "code": "FT", "stock": "-1", "min_stock": "abc"},
    {"id": 9, "name": "Mouse", "code": "MS", "stock": 10, "min_stock": 0}
])";

// The drop-down puts the entry for all customers at index 0, so index 1 is Maria Souza (21) and
// index 2 is João Lima (22).
const char* customers = R"([{"id": 21, "name": "Maria Souza"}, {"id": 22, "name": "João Lima"}])";

// Issued around the end of 10 March 2025 in local time (UTC-3).
const char* imports = R"([
    {"id": 1, "issuer_name": "Distribuidora Norte", "invoice_number": "27677", "issued_at": "2025-03-10T23:30:00-03:00"},
    {"id": 2, "issuer_name": "Atacado Sul", "invoice_number": "A-100", "issued_at": "2025-03-11T02:30:00Z"},
    {"id": 3, "issuer_name": "Distribuidora Norte", "invoice_number": 88, "issued_at": null},
    {"id": 4, "issuer_name": "atacado sul", "invoice_number": "a-1002", "issued_at": "2025-03-01T00:00:00-03:00"}
])";

// One row, whatever the query asks: the fake backend answers by path, so the filters show in the
// request and not in the number of rows.
const char* movementRows =
    R"([{"created_at": "2025-03-05T17:07:00Z", "product_name": "Bateria", "kind": "saida",
                                "quantity": "1.000", "unit": "UN", "note": "Venda"}])";
// Two rows, which is where the "2 registros" of the save messages comes from. The second has
// neither items nor labor cost, so the real builder must also lay out an order that lacks them.
const char* orderRows =
    R"([{"number": 12, "customer_name": "Maria Souza", "status": "Aberta", "labor_cost": "80.00",
                             "items": []},
                            {"number": 13, "customer_name": "João Lima", "status": "Aberta"}])";

// The page that an address of the viewer names, drawn as the window's page provider draws it.
QImage drawnPage(const QUrl& address) {
    // An address of another form gives a null image, which fails the size and pixel checks of the
    // caller. What follows the prefix is the page's id, handed to the same drawing function.
    const QString prefix = QStringLiteral("image://") + QLatin1String(pdfPageProviderName) + u'/';
    if (!address.toString().startsWith(prefix))
        return {};
    return PdfPageImages::draw(address.toString().mid(prefix.size()));
}

// How many pixels of `image` are dark (text, rules).
int darkPixels(const QImage& image) {
    // One byte per pixel lets the loop index a line by x. Each line is fetched anew because the
    // lines of a QImage can be padded, so the width is not the distance between them.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    int dark = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            dark += line[x] < 128;
    }
    return dark;
}

// The real document builder, each call held until the test lets it go; it tells on which thread it
// ran and what it was given.
class HeldBuilder {
public:
    // Gives each gate a permit, so a build still waiting when an ASSERT leaves the test early is
    // not blocked at it. On a gate already passed the extra permit has no effect.
    ~HeldBuilder() {
        for (auto& gate : m_gates)
            gate.release(1);
    }
    // The function keeps a pointer to this object, so the object must outlive each run that uses
    // it. Tests that make one per loop turn set the new builder before they start the next run.
    ReportsController::Builder builder() {
        return [this](const ReportPdfInput& input) {
            // The atomic increment gives each call its own slot even when two builds overlap on
            // different workers: the first gets 0, the second 1. There are two slots, so one
            // instance serves at most two calls.
            const int call = m_calls++;
            m_offUiThread[call] = QThread::currentThread() != m_uiThread;
            m_inputs[call] = input;
            // Released only after the thread flag and the input are stored. The input is not
            // atomic, so a test may read it only once entered() has returned true for that call.
            m_entered.release();
            // Holds the worker here, so the run stays in its building phase until letGo() is
            // called with the same index.
            m_gates[call].acquire();
            return buildReportPdf(input);
        };
    }
    // Waits until one more call began, the UI thread's events running meanwhile.
    bool entered() {
        // Uses tryAcquire because a blocking acquire would stop the events that the run may need
        // to reach the builder. Each success takes one permit, so a second call waits for a second
        // build; after 5 seconds it gives false.
        return QTest::qWaitFor([this] { return m_entered.tryAcquire(); }, 5000);
    }
    // A permit given before the build reaches its gate is kept by the semaphore, so the order of
    // the two does not matter.
    void letGo(int call) { m_gates[call].release(); }
    bool offUiThread(int call) const { return m_offUiThread[call]; }
    const ReportPdfInput& input(int call) const { return m_inputs[call]; }
    int calls() const { return m_calls; }

private:
    // Taken when the object is made, so it must be made on the thread that runs the test.
    QThread* const m_uiThread = QThread::currentThread();
    std::atomic<int> m_calls{0};
    std::array<std::atomic<bool>, 2> m_offUiThread{};
    std::array<ReportPdfInput, 2> m_inputs;
    QSemaphore m_entered;
    // The gates start without permits, so a build waits unless it was let go.
    std::array<QSemaphore, 2> m_gates;
};

// The same pages drawn alike, page by page, at a width of the viewer.
::testing::AssertionResult samePages(const PdfPageSource& shown, const PdfPageSource& expected) {
    // An expected document without pages is a failure too, otherwise two unreadable documents
    // would pass as equal.
    if (shown.pageCount() != expected.pageCount() || expected.pageCount() == 0)
        return ::testing::AssertionFailure()
               << shown.pageCount() << " pages instead of " << expected.pageCount();
    for (int page = 0; page < expected.pageCount(); ++page) {
        // Compares the drawn pixels and not the bytes of the files, so a difference that does not
        // show on a page at this width is not reported.
        if (shown.render(page, 500) != expected.render(page, 500))
            return ::testing::AssertionFailure() << "page " << page << " differs";
    }
    return ::testing::AssertionSuccess();
}

// Each test starts signed in as the owner with the three lists above in the session and both
// report addresses answered. Stock position and invoices are drawn from those lists, while
// movements and orders go to the backend. The dialogs take their answers from queues in `ui`,
// which must be filled before the run reaches them.
class ReportsTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        signIn(ownerProfile(), {.customers = customers, .products = products, .nfeImports = imports});
        // Default answers; a test that needs another one registers it again for the same path, and
        // the later one takes its place.
        backend.json("GET", "/reports/stock-movements", movementRows);
        backend.json("GET", "/reports/work-orders", orderRows);
    }
    void addControllers() override {
        reports = new ReportsController(*session);
        reports->setBuilder([this](const ReportPdfInput& input) {
            built.push_back(input);
            // Read at the time of the build, so a test can switch the failure on and off between
            // runs without setting another builder.
            if (builderFails)
                fail(QStringLiteral("a página não coube"));
            return QByteArray("%PDF-1.4 relatório");
        });
    }

    // Writes the settings directly, past the drop-downs, so a test can also store what the lists
    // do not offer, such as product 99 or the kind "Outro".
    void settings(const std::function<void(ReportSettings&)>& change) {
        reports->updateSettings(change);
    }
    // Gives a reference to the live settings. A test that compares before and after must copy them
    // first, or it compares the object with itself.
    const ReportSettings& current() const { return reports->settings(); }
    // The query of the only report request ("" when it had none, "-" when there was no request).
    std::string onlyReportTarget() const {
        std::vector<std::string> targets;
        for (const auto& r : backend.requests()) {
            // A search backwards from position 0 can match only at the start, so this keeps the
            // report addresses and skips the requests of signing in and loading lists.
            if (r.path.rfind("/reports/", 0) == 0)
                targets.push_back(r.target);
        }
        // A second report request fails the test here, even though the first one is still
        // returned.
        EXPECT_LE(targets.size(), 1u);
        // The "-" separates a run that asked the backend nothing from one that asked without
        // parameters, whose target is the bare path.
        return targets.empty() ? "-" : targets.front();
    }
    // A save run whose dialog answers `path`: the messages shown.
    QStringList save(const std::optional<QString>& path) {
        // Queued before the run, because the dialog takes its answer while the run goes on. An
        // empty optional stands for a cancelled dialog.
        ui.savePaths.push_back(path);
        await(reports->generateReport(false));
        // These are all messages since the list was last cleared, so a caller that checks a single
        // run clears it first.
        return ui.messages;
    }

    ReportsController* reports = nullptr;
    std::vector<ReportPdfInput> built;
    bool builderFails = false;
    // Made anew for each test and removed with it, but shared by the loop turns within one test,
    // which is what the file counts rely on.
    QTemporaryDir folder;
};

// --- pure rules -----------------------------------------------------------------------------------

TEST(ReportRules, BoundariesAreLocalMidnightsInUtc) {
    // The expected times hold only in this zone, so the test stops at once if it runs under
    // another one.
    ASSERT_EQ(qgetenv("TZ"), QByteArray("America/Sao_Paulo"));
    // The end boundary is the midnight that follows the date, so the whole last day falls inside:
    // 1 March as an end gives 2 March 03:00 UTC. The other rows carry this over the end of a year
    // and into a leap day.
    const struct {
        QDate date;
        bool isEnd;
        const char* expected;
    } cases[] = {
        {QDate(2025, 3, 1), false, "2025-03-01T03:00:00.000Z"},
        {QDate(2025, 3, 1), true, "2025-03-02T03:00:00.000Z"},
        {QDate(2024, 12, 31), true, "2025-01-01T03:00:00.000Z"},
        {QDate(2024, 2, 28), true, "2024-02-29T03:00:00.000Z"},
        {QDate(2000, 1, 1), false, "2000-01-01T02:00:00.000Z"}, // summer time then: UTC-2
    };
    for (const auto& c : cases)
        EXPECT_EQ(reportBoundary(c.date, c.isEnd), QString::fromLatin1(c.expected))
            << c.date.toString().toStdString();
}

TEST(ReportRules, QueryEncoding) {
    // Names and values are both encoded in the form style: a blank becomes "+", a real plus
    // becomes "%2B", and "ç" becomes its two UTF-8 bytes "%C3%A7". The characters "~._-" stay as
    // they are, the parameters keep their order, and an empty list gives an empty string.
    const struct {
        QueryParameters parameters;
        const char* expected;
    } cases[] = {
        {{{QStringLiteral("from_at"), QStringLiteral("2025-03-01T03:00:00.000Z")}},
         "from_at=2025-03-01T03%3A00%3A00.000Z"},
        {{{QStringLiteral("status_filter"), QStringLiteral("Aguardando peça")},
          {QStringLiteral("number"), QStringLiteral("12")}},
         "status_filter=Aguardando+pe%C3%A7a&number=12"},
        {{{QStringLiteral("a b"), QStringLiteral("x&y=z+w/%~._-")}}, "a+b=x%26y%3Dz%2Bw%2F%25~._-"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeQuery(c.parameters), QString::fromLatin1(c.expected));
}

TEST(ReportRules, OrderNumberIsAWholeNumberWithOptionalSign) {
    // Outer blanks are dropped but inner ones refuse the text, and leading zeros still read as
    // decimal. The last value has 20 digits, more than a qint64 holds, and must give no number and
    // not a wrapped one.
    const struct {
        const char* text;
        std::optional<qint64> number;
    } cases[] = {{" 12 ", 12},
                 {"+7", 7},
                 {"-3", -3},
                 {"007", 7},
                 {"12a", std::nullopt},
                 {"", std::nullopt},
                 {"1.0", std::nullopt},
                 {"1 2", std::nullopt},
                 {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(reportOrderNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST(ReportRules, SuppliersSortedByCharacterCodesWithoutDuplicates) {
    // Null, empty and absent names are left out, the repeated "Alfa" is kept once, and the number
    // 123 is taken as text. Case counts, so "Alfa" and "alfa" are two suppliers.
    const std::vector<Json> records = Json::parse(R"([{"issuer_name": "beta"}, {"issuer_name": "Alfa"},
        {"issuer_name": "Ágil"}, {"issuer_name": "alfa"}, {"issuer_name": "Beta"}, {"issuer_name": null},
        {"issuer_name": ""}, {}, {"issuer_name": "Alfa"}, {"issuer_name": 123}, {"issuer_name": "Zeta"}])");
    // Character code order puts digits first, then capitals, then small letters, and "Ágil" last
    // because "Á" has a higher code than "b". A locale-aware sort would fail here.
    EXPECT_EQ(reportSuppliers(records),
              (QStringList{QStringLiteral("123"), QStringLiteral("Alfa"), QStringLiteral("Beta"),
                           QStringLiteral("Zeta"), QStringLiteral("alfa"), QStringLiteral("beta"),
                           QStringLiteral("Ágil")}));
}

TEST(ReportRules, SavePathAndFileName) {
    // The ending is recognised in any case and then left as typed. Only a true ".pdf" at the end
    // counts: "r.pdf.txt" gets another one, and "rpdf" has no dot, so it gets one too.
    const struct {
        const char* chosen;
        const char* saved;
    } cases[] = {{"/tmp/r.pdf", "/tmp/r.pdf"},
                 {"/tmp/r.PDF", "/tmp/r.PDF"},
                 {"/tmp/r.Pdf", "/tmp/r.Pdf"},
                 {"/tmp/r", "/tmp/r.pdf"},
                 {"/tmp/r.pdf.txt", "/tmp/r.pdf.txt.pdf"},
                 {"/tmp/rpdf", "/tmp/rpdf.pdf"}};
    for (const auto& c : cases)
        EXPECT_EQ(reportSavePath(QString::fromLatin1(c.chosen)), QString::fromLatin1(c.saved));
    // One-digit month, day, minute and second show that each part is padded: 5 March 2025 at
    // 14:07:09 gives 20250305140709.
    const QDateTime at(QDate(2025, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    EXPECT_EQ(reportFileName(reportKind::movements, at),
              QStringLiteral("relatorio_movimentacoes_20250305140709.pdf"));
    EXPECT_EQ(reportFileName(reportKind::stockPosition, at),
              QStringLiteral("relatorio_posicao_estoque_20250305140709.pdf"));
    EXPECT_EQ(reportFileName(reportKind::invoices, at),
              QStringLiteral("relatorio_nfe_entrada_20250305140709.pdf"));
    EXPECT_EQ(reportFileName(reportKind::workOrders, at),
              QStringLiteral("relatorio_ordens_servico_20250305140709.pdf"));
    // An unknown kind takes the name of the work orders, in line with the run, which also treats
    // it as orders.
    EXPECT_EQ(reportFileName(QStringLiteral("outro"), at),
              QStringLiteral("relatorio_ordens_servico_20250305140709.pdf"));
}

// --- the screen -----------------------------------------------------------------------------------

TEST_F(ReportsTest, KindsOfferedByModuleAndPermission) {
    // The cases run in order on one controller, so the chosen kind carries over. Movements stays
    // chosen while it is offered. In the fourth case it is gone and the choice moves to invoices,
    // although orders stand first in the list; with no kind left it becomes orders. The second and
    // third cases differ by "products.view", without which the stock position is not offered.
    const struct {
        Json profile;
        QStringList kinds;
        const char* type;
    } cases[] = {
        {ownerProfile(),
         {reportKind::movements, reportKind::stockPosition, reportKind::workOrders, reportKind::invoices},
         "Movimentações de estoque"},
        {profileOf("employee", 3, "ana", {"reports.view"}, {"inventory"}),
         {reportKind::movements},
         "Movimentações de estoque"},
        {profileOf("employee", 3, "ana", {"reports.view", "products.view"}, {"inventory", "nfe_cupom"}),
         {reportKind::movements, reportKind::stockPosition, reportKind::invoices},
         "Movimentações de estoque"},
        {profileOf("employee", 3, "ana", {"reports.view"}, {"nfe_cupom", "work_orders"}),
         {reportKind::workOrders, reportKind::invoices},
         "Notas fiscais de entrada"},
        {profileOf("employee", 3, "ana", {"reports.view"}, {}), {}, "Ordens de serviço"},
    };
    for (const auto& c : cases) {
        session->applyProfile(c.profile);
        EXPECT_EQ(reports->kinds(), c.kinds) << c.type;
        EXPECT_EQ(reports->reportType(), QString::fromUtf8(c.type));
        // The section follows from the kind: movements and invoices have their own, and any other
        // kind gets "orders".
        EXPECT_EQ(reports->filterSection(),
                  reports->reportType() == reportKind::movements  ? QStringLiteral("movements")
                  : reports->reportType() == reportKind::invoices ? QStringLiteral("invoices")
                                                                  : QStringLiteral("orders"));
    }
}

TEST_F(ReportsTest, SettingsOutliveSignOutAndOnlyTheKindFollowsTheProfile) {
    // The index counts the kinds offered to the current profile, so 2 means work orders only
    // because the owner is offered all four.
    reports->chooseKind(2); // "Ordens de serviço"
    reports->chooseStatus(3);
    reports->chooseCustomer(2);
    reports->setOrderNumberText(QStringLiteral("12"));
    reports->chooseSupplier(1);
    settings([](ReportSettings& s) { s.start = QDate(2025, 3, 1); });
    // A copy, since current() returns a reference that would follow the changes made below.
    const ReportSettings before = current();
    ASSERT_EQ(before.status, QStringLiteral("Aguardando peça"));
    ASSERT_EQ(before.customerId, 22);
    ASSERT_EQ(before.supplier, QStringLiteral("Atacado Sul"));
    await(session->signOut());
    EXPECT_TRUE(current() == before);
    // This profile offers invoices only, so the stored kind must give way. Status, customer, order
    // number, supplier and start date stay, though several of them have no use for invoices.
    session->applyProfile(profileOf("employee", 3, "ana", {"reports.view"}, {"nfe_cupom"}));
    ReportSettings expected = before;
    expected.type = reportKind::invoices;
    EXPECT_TRUE(current() == expected);
}

TEST_F(ReportsTest, PeriodButtonsAndClearing) {
    EXPECT_EQ(reports->startText(), QStringLiteral("De: Qualquer data"));
    EXPECT_EQ(reports->endText(), QStringLiteral("Até: Qualquer data"));
    EXPECT_FALSE(reports->periodSet());
    settings([](ReportSettings& s) { s.end = QDate(2025, 3, 1); });
    EXPECT_EQ(reports->endText(), QStringLiteral("Até: 01/03/2025"));
    EXPECT_TRUE(reports->periodSet());
    // The stock position hides the period without clearing it.
    reports->chooseKind(1);
    EXPECT_FALSE(reports->showPeriod());
    EXPECT_EQ(current().end, QDate(2025, 3, 1));
    reports->chooseKind(0);
    EXPECT_TRUE(reports->showPeriod());
    // Sets the start as well, so that clearPeriod() is tested with both dates present.
    settings([](ReportSettings& s) { s.start = QDate(2025, 2, 1); });
    reports->clearPeriod();
    EXPECT_FALSE(current().start);
    EXPECT_FALSE(current().end);
    EXPECT_FALSE(reports->periodSet());
}

TEST_F(ReportsTest, DropDownsShowTheStoredChoices) {
    // Four imports give three suppliers: "Distribuidora Norte" occurs twice and is listed once,
    // while "Atacado Sul" and "atacado sul" differ in case and are both listed.
    EXPECT_EQ(reports->supplierLabels(),
              (QStringList{QStringLiteral("Todos os fornecedores"), QStringLiteral("Atacado Sul"),
                           QStringLiteral("Distribuidora Norte"), QStringLiteral("atacado sul")}));
    reports->chooseSupplier(3);
    EXPECT_EQ(current().supplier, QStringLiteral("atacado sul"));
    EXPECT_EQ(reports->supplierIndex(), 3);
    // A supplier that no longer occurs shows as all of them, and the setting stays.
    settings([](ReportSettings& s) { s.supplier = QStringLiteral("Fornecedor Antigo"); });
    EXPECT_EQ(reports->supplierIndex(), 0);
    EXPECT_EQ(current().supplier, QStringLiteral("Fornecedor Antigo"));

    EXPECT_EQ(reports->productLabels().first(), QStringLiteral("Todos os produtos"));
    EXPECT_EQ(reports->productLabels().size(), 6);
    // Index 0 is the entry for all, so index 2 is the second product of the list, id 6.
    reports->chooseProduct(2);
    EXPECT_EQ(current().productId, 6);
    EXPECT_EQ(reports->productIndex(), 2);
    EXPECT_EQ(reports->productText(), QStringLiteral("Cabo HDMI"));
    // The entry for all is stored as no product at all, not as an id of its own.
    reports->chooseProduct(0);
    EXPECT_FALSE(current().productId);
    // Id 99 is in no record. Unlike a stale supplier, which shows as the entry for all, a stale
    // product selects nothing (-1) and shows a neutral text, so the user can see that a filter is
    // still set.
    settings([](ReportSettings& s) { s.productId = 99; });
    EXPECT_EQ(reports->productIndex(), -1);
    EXPECT_EQ(reports->productText(), QStringLiteral("Produto selecionado"));

    // What is stored is the value that goes into the request, here "saida", and not the label
    // shown.
    reports->chooseMovementKind(2);
    EXPECT_EQ(current().movementKind, QStringLiteral("saida"));
    reports->chooseStatus(0);
    EXPECT_EQ(current().status, QStringLiteral("Todos"));
    EXPECT_EQ(reports->statusLabels().first(), QStringLiteral("Todos os status"));
    reports->chooseStockFilter(2);
    EXPECT_EQ(current().stockFilter, QStringLiteral("Sem saldo"));
    reports->chooseCustomer(1);
    EXPECT_EQ(reports->customerText(), QStringLiteral("Maria Souza"));
}

TEST_F(ReportsTest, ChoosingADate) {
    // The dialog opens at the stored date, or at today when there is none. An empty `picked` is a
    // cancelled dialog and must leave the stored date as it was.
    const struct {
        bool isStart;
        std::optional<QDate> stored;
        std::optional<QDate> picked;
        QDate initial;
        const char* help;
    } cases[] = {
        {true, std::nullopt, QDate(2025, 3, 1), QDate::currentDate(), "Data inicial do relatório"},
        {false, QDate(2024, 5, 6), QDate(2024, 5, 10), QDate(2024, 5, 6), "Data final do relatório"},
        {false, QDate(2024, 5, 6), std::nullopt, QDate(2024, 5, 6), "Data final do relatório"},
    };
    for (const auto& c : cases) {
        // Only the date under test is set; the other keeps its value from the case before. The
        // second case thus picks an end of 10 May 2024 while the start is already 1 March 2025,
        // and it is accepted.
        settings([&c](ReportSettings& s) { (c.isStart ? s.start : s.end) = c.stored; });
        ui.dateRequests.clear();
        ui.pickedDates.push_back(c.picked);
        await(reports->chooseReportDate(c.isStart));
        ASSERT_EQ(ui.dateRequests.size(), 1u);
        EXPECT_EQ(ui.dateRequests[0].initial, c.initial);
        // The range offered is fixed from 2000 to 2100 and does not shrink to fit the other date
        // of the period.
        EXPECT_EQ(ui.dateRequests[0].first, QDate(2000, 1, 1));
        EXPECT_EQ(ui.dateRequests[0].last, QDate(2100, 1, 1));
        EXPECT_EQ(ui.dateRequests[0].helpText, QString::fromUtf8(c.help));
        EXPECT_EQ(c.isStart ? current().start : current().end, c.picked ? c.picked : c.stored);
    }
    // A start after the end is accepted here; the report run refuses it.
    settings([](ReportSettings& s) { s.end = QDate(2024, 1, 1); });
    ui.pickedDates.push_back(QDate(2024, 2, 1));
    await(reports->chooseReportDate(true));
    EXPECT_EQ(current().start, QDate(2024, 2, 1));
}

// --- report runs ----------------------------------------------------------------------------------

TEST_F(ReportsTest, RequestsAndFilterLinesOfEveryKind) {
    const QString allPeriod = QStringLiteral("Período: início não informado até data atual");
    // The target "-" means that no report request was made. For movements and orders the row count
    // is that of the fixed answer; for stock position and invoices it is what the filter leaves of
    // the session's lists. The parameters are compared as one string, so their order counts as
    // well.
    const struct {
        const char* name;
        std::function<void(ReportSettings&)> change;
        std::string target;
        QString line;
        size_t rows;
    } cases[] = {
        {"movements, nothing set", [](ReportSettings&) {}, "/reports/stock-movements",
         allPeriod + QStringLiteral("; Produto: Todos os produtos; Tipo: Todas"), 1},
        {"movements, one day, kind and product",
         [](ReportSettings& s) {
             // One day as both start and end must still span 24 hours: from_at is 1 March 03:00
             // UTC and to_at is 2 March 03:00 UTC.
             s.start = s.end = QDate(2025, 3, 1);
             s.movementKind = QStringLiteral("saida");
             s.productId = 6;
         },
         "/reports/"
         "stock-movements?from_at=2025-03-01T03%3A00%3A00.000Z&to_at=2025-03-02T03%3A00%3A00.000Z&kind=saida&"
         "product_id=6",
         QStringLiteral("Período: 01/03/2025 até 01/03/2025; Produto: Cabo HDMI; Tipo: saida"),
         1},
        {"movements, a product no longer listed",
         [](ReportSettings& s) {
             // With no start, from_at is left out altogether. The end of 31 March becomes 1 April
             // 03:00 UTC, and the unknown product is still sent by its id while the line shows a
             // neutral text.
             s.end = QDate(2025, 3, 31);
             s.productId = 99;
         },
         "/reports/stock-movements?to_at=2025-04-01T03%3A00%3A00.000Z&product_id=99",
         QStringLiteral(
             "Período: início não informado até 31/03/2025; Produto: Produto selecionado; Tipo: Todas"),
         1},
        {"orders, nothing set", [](ReportSettings& s) { s.type = reportKind::workOrders; },
         "/reports/work-orders", allPeriod + QStringLiteral("; Cliente: Todos os clientes; Status: Todos"),
         2},
        {"orders, every filter",
         [](ReportSettings& s) {
             s.type = reportKind::workOrders;
             s.start = QDate(2025, 2, 1);
             s.status = QStringLiteral("Aguardando peça");
             s.customerId = 22;
             // The blanks around the number must reach neither the request nor the filter line.
             s.orderNumberText = QStringLiteral("  12 ");
         },
         "/reports/"
         "work-orders?from_at=2025-02-01T03%3A00%3A00.000Z&status_filter=Aguardando+pe%C3%A7a&customer_id=22&"
         "number=12",
         QStringLiteral(
             "Período: 01/02/2025 até data atual; Cliente: João Lima; Status: Aguardando peça; OS: 12"),
         2},
        {"orders, a customer no longer listed",
         [](ReportSettings& s) {
             s.type = reportKind::workOrders;
             s.customerId = 404;
         },
         "/reports/work-orders?customer_id=404",
         allPeriod + QStringLiteral("; Cliente: Cliente selecionado; Status: Todos"), 2},
        {"any other kind reads as orders, its number sent",
         [](ReportSettings& s) {
             s.type = QStringLiteral("Outro");
             s.orderNumberText = QStringLiteral("-4");
         },
         "/reports/work-orders?number=-4",
         allPeriod + QStringLiteral("; Cliente: Todos os clientes; Status: Todos; OS: -4"), 2},
        {"a number typed for another kind is neither checked nor sent",
         [](ReportSettings& s) { s.orderNumberText = QStringLiteral("12a"); }, "/reports/stock-movements",
         allPeriod + QStringLiteral("; Produto: Todos os produtos; Tipo: Todas"), 1},
        {"stock position, start after end ignored",
         [](ReportSettings& s) {
             // This period would be refused for movements and invoices. The stock position has no
             // period, so the run goes through and the filter line does not mention one.
             s.type = reportKind::stockPosition;
             s.start = QDate(2025, 3, 2);
             s.end = QDate(2025, 3, 1);
         },
         "-", QStringLiteral("Situação: Todos os produtos"), 5},
        {"stock position, search as typed",
         [](ReportSettings& s) {
             s.type = reportKind::stockPosition;
             s.stockFilter = QStringLiteral("Sem saldo");
             // Trimmed for the line but kept in capitals, while the match ignores case: "MOURA"
             // finds the brand "Moura" of product 5, whose stock of 0.000 also passes "Sem saldo".
             // The invoice number below is shown in small letters instead.
             s.productSearchText = QStringLiteral("  MOURA ");
         },
         "-", QStringLiteral("Situação: Sem saldo; Pesquisa: MOURA"), 1},
        {"invoices, everything", [](ReportSettings& s) { s.type = reportKind::invoices; }, "-",
         allPeriod + QStringLiteral("; Fornecedor: Todos"), 4},
        {"invoices, supplier and number lower-cased",
         [](ReportSettings& s) {
             s.type = reportKind::invoices;
             s.supplier = QStringLiteral("Atacado Sul");
             s.invoiceNumberText = QStringLiteral(" A-1 ");
             // Supplier and number both match import 2 ("a-100" contains "a-1"), so it is the end
             // date alone that drops it: it was issued on 10 March local time. This leaves no
             // rows.
             s.end = QDate(2025, 3, 9);
         },
         "-",
         QStringLiteral(
             "Período: início não informado até 09/03/2025; Fornecedor: Atacado Sul; NF-e: a-1"),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings([&c](ReportSettings& s) {
            // Back to the defaults before each change, so that no case sees the filters of the one
            // before.
            s = ReportSettings{};
            c.change(s);
        });
        backend.clearRequests();
        ui.messages.clear();
        built.clear();
        // The save dialog opens only when there are rows, so an answer queued for an empty result
        // would stay behind for the next case. The cancelled dialog ends the run without a
        // message.
        if (c.rows > 0)
            ui.savePaths.push_back(std::nullopt);
        await(reports->generateReport(false));
        EXPECT_EQ(onlyReportTarget(), c.target);
        // An empty result ends the run before the builder is called.
        if (c.rows == 0) {
            EXPECT_EQ(ui.messages,
                      QStringList{QStringLiteral("Nenhum registro encontrado com esses filtros.")});
            EXPECT_TRUE(built.empty());
            continue;
        }
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(u'\n').toStdString();
        ASSERT_EQ(built.size(), 1u);
        EXPECT_EQ(built[0].filterLine, c.line);
        EXPECT_EQ(built[0].rows.size(), static_cast<qsizetype>(c.rows));
        EXPECT_EQ(built[0].companyName, QStringLiteral("Oficina Demo"));
        // The builder is told the kind by three flags; for work orders, and for the unknown kind,
        // all three must be false.
        const QString& type = current().type;
        EXPECT_EQ(built[0].isMovements, type == reportKind::movements);
        EXPECT_EQ(built[0].isStockPosition, type == reportKind::stockPosition);
        EXPECT_EQ(built[0].isInvoices, type == reportKind::invoices);
        // The time is taken during the run, so the check allows a minute and does not ask for an
        // exact value.
        EXPECT_LE(qAbs(built[0].generatedAt.secsTo(QDateTime::currentDateTime())), 60);
    }
}

TEST_F(ReportsTest, StockPositionKeepsTheRowsOfItsFilter) {
    // The search is trimmed at its ends only, ignores case and looks in name, code, EAN, brand and
    // category. A negative stock counts as no stock (product 8), and a stock equal to the minimum
    // counts as at the minimum (product 6, 3.5 and 3.5). Filter and search must both hold, and the
    // order of the list is kept.
    const struct {
        const char* filter;
        const char* search;
        std::vector<int> ids;
    } cases[] = {
        {"Todos os produtos", "", {5, 6, 7, 8, 9}},
        // Missing or unreadable stock counts as 0; "3,5" reads as 3.5.
        {"Sem saldo", "", {5, 7, 8}},
        // A minimum of 0, missing or unreadable never counts.
        {"No mínimo ou abaixo", "", {5, 6}},
        {"Todos os produtos", "cabos", {6}},    // category
        {"Todos os produtos", "789100", {5}},   // EAN
        {"Todos os produtos", "moura", {5}},    // brand, any case
        {"Todos os produtos", "bt-1 789", {5}}, // code and EAN are joined by one blank: "bt-1 789100"
        {"Todos os produtos", "bt-1  789", {}},
        {"Todos os produtos", "null", {}}, // a missing value is "", not "null"
        {"Sem saldo", "fonte", {8}},
    };
    const std::vector<Json> list = Json::parse(products);
    for (const auto& c : cases) {
        std::vector<int> ids;
        for (const Json& row :
             stockPositionRows(list, QString::fromUtf8(c.filter), QString::fromUtf8(c.search)))
            ids.push_back(row["id"].get<int>());
        EXPECT_EQ(ids, c.ids) << c.filter << " / " << c.search;
    }
}

TEST_F(ReportsTest, InvoicesKeepTheRowsOfTheirFilter) {
    // Import 3 has no date, so it is kept only while neither end of the period is set. Import 4
    // was issued at local midnight on 1 March, so a start of 2 March leaves it out. The number is
    // trimmed, compared in any case and may match a part, while the supplier must match exactly.
    const struct {
        std::optional<QDate> start, end;
        const char* supplier;
        const char* number;
        std::vector<int> ids;
    } cases[] = {
        {std::nullopt, std::nullopt, "Todos", "", {1, 2, 3, 4}}, // no period: an import without date is kept
        // 23:30 local on the end date is inside; 02:30Z on the 11th is 23:30 of the 10th too.
        {std::nullopt, QDate(2025, 3, 10), "Todos", "", {1, 2, 4}},
        {QDate(2025, 3, 11), std::nullopt, "Todos", "", {}},
        {QDate(2025, 3, 10), QDate(2025, 3, 10), "Todos", "", {1, 2}},
        {QDate(2025, 3, 2), std::nullopt, "Todos", "", {1, 2}},
        {std::nullopt, std::nullopt, "Distribuidora Norte", "", {1, 3}},
        {std::nullopt, std::nullopt, "atacado sul", "", {4}},      // exact, case counts
        {std::nullopt, std::nullopt, "Fornecedor Antigo", "", {}}, // a stale supplier still filters
        {std::nullopt, std::nullopt, "Todos", " A-100 ", {2, 4}},  // "a-100" is in "a-1002"
        {std::nullopt, std::nullopt, "Todos", "88", {3}},          // a number value in its text form
    };
    const std::vector<Json> list = Json::parse(imports);
    for (const auto& c : cases) {
        std::vector<int> ids;
        for (const Json& row :
             invoiceRows(list, c.start, c.end, QString::fromUtf8(c.supplier), QString::fromUtf8(c.number)))
            ids.push_back(row["id"].get<int>());
        EXPECT_EQ(ids, c.ids) << c.supplier << " / " << c.number;
    }
}

TEST_F(ReportsTest, ChecksBeforeAnythingIsAsked) {
    // The period is checked for invoices too, although they need no request. The number is checked
    // for work orders only, and a decimal such as "1.5" is refused like letters are.
    const struct {
        std::function<void(ReportSettings&)> change;
        QString message;
    } cases[] = {
        {[](ReportSettings& s) {
             s.start = QDate(2025, 3, 2);
             s.end = QDate(2025, 3, 1);
         },
         QStringLiteral("A data inicial precisa ser anterior ou igual à data final.")},
        {[](ReportSettings& s) {
             s.type = reportKind::invoices;
             s.start = QDate(2025, 3, 2);
             s.end = QDate(2025, 3, 1);
         },
         QStringLiteral("A data inicial precisa ser anterior ou igual à data final.")},
        {[](ReportSettings& s) {
             s.type = reportKind::workOrders;
             s.orderNumberText = QStringLiteral("12a");
         },
         QStringLiteral("Informe um número válido para a OS.")},
        {[](ReportSettings& s) {
             s.type = reportKind::workOrders;
             s.orderNumberText = QStringLiteral("1.5");
         },
         QStringLiteral("Informe um número válido para a OS.")},
    };
    for (const auto& c : cases) {
        settings([&c](ReportSettings& s) {
            s = ReportSettings{};
            c.change(s);
        });
        const ReportSettings before = current();
        backend.clearRequests();
        ui.messages.clear();
        // Made after the settings were changed, so those signals are not counted and 0 means that
        // the run itself changed nothing.
        QSignalSpy changes(reports, &ReportsController::settingsChanged);
        // Run as a preview, so a run that was not stopped would show up in the list of dialogs.
        await(reports->generateReport(true));
        EXPECT_EQ(ui.messages, QStringList{c.message});
        EXPECT_TRUE(backend.requests().empty());
        EXPECT_EQ(changes.count(), 0); // the busy flags never went up
        EXPECT_TRUE(current() == before);
        EXPECT_TRUE(ui.dialogsShown.isEmpty());
    }
}

TEST_F(ReportsTest, SavedWhereChosenWithTheCountInTheMessage) {
    // Shows the rule for the ending on the disk: the file is written under the corrected name, and
    // the ending "PDF" keeps its capitals.
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {{"um", "um.pdf"}, {"dois.PDF", "dois.PDF"}, {"tres.pdf", "tres.pdf"}};
    settings([](ReportSettings& s) { s.type = reportKind::workOrders; });
    for (const auto& c : cases) {
        ui.messages.clear();
        ui.saveRequests.clear();
        const QString chosen = folder.filePath(QString::fromLatin1(c.chosen));
        EXPECT_EQ(save(chosen),
                  QStringList{QStringLiteral("Relatório PDF salvo com 2 registros. Abra o arquivo para "
                                             "imprimir ou compartilhar.")});
        QFile written(folder.filePath(QString::fromLatin1(c.written)));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.written;
        EXPECT_EQ(written.readAll(), QByteArray("%PDF-1.4 relatório"));
        ASSERT_EQ(ui.saveRequests.size(), 1u);
        EXPECT_EQ(ui.saveRequests[0].title, QStringLiteral("Salvar relatório formatado em PDF"));
        EXPECT_EQ(ui.saveRequests[0].filter, QStringLiteral("PDF (*.pdf)"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^relatorio_ordens_servico_[0-9]{14}\\.pdf$"))
                        .match(ui.saveRequests[0].suggestedName)
                        .hasMatch())
            << ui.saveRequests[0].suggestedName.toStdString();
    }
    // Exactly three files: nothing was written as plain "um", and no temporary file was left
    // behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 3);
    // A file of that name is replaced; one row still says "registros".
    backend.json("GET", "/reports/work-orders", R"([{"number": 1}])");
    ui.messages.clear();
    EXPECT_EQ(save(folder.filePath(QStringLiteral("um"))),
              QStringList{QStringLiteral(
                  "Relatório PDF salvo com 1 registros. Abra o arquivo para imprimir ou compartilhar.")});
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 3);
}

TEST_F(ReportsTest, EveryOutcomeClearsTheBusyFlags) {
    const QString failed = QStringLiteral("Não foi possível gerar o relatório: ");
    // The table follows the run through its stages: the answer, its shape, the number of rows, the
    // layout, the dialog and the file. One element that is not an object refuses the whole answer,
    // even after a good first row. An empty result is not a failure, so its message lacks the
    // common prefix.
    const struct {
        const char* name;
        std::string answer;
        int status;
        bool builderFails;
        std::optional<QString> savePath; // none: cancelled (asked only when the document was built)
        QStringList messages;
    } cases[] = {
        {"backend refusal",
         R"({"detail": "Seu perfil não permite consultar relatórios."})",
         403,
         false,
         std::nullopt,
         {failed + QStringLiteral("Exception: Seu perfil não permite consultar relatórios.")}},
        {"not an array",
         R"({"rows": []})",
         200,
         false,
         std::nullopt,
         {failed + QStringLiteral("Exception: Resposta inválida da API: o relatório não é um array JSON.")}},
        {"an element not an object",
         R"([{"number": 1}, 2])",
         200,
         false,
         std::nullopt,
         {failed + QStringLiteral(
                       "Exception: Resposta inválida da API: uma linha do relatório não é um objeto JSON.")}},
        {"no rows",
         "[]",
         200,
         false,
         std::nullopt,
         {QStringLiteral("Nenhum registro encontrado com esses filtros.")}},
        {"layout failure",
         orderRows,
         200,
         true,
         std::nullopt,
         {failed + QStringLiteral("Exception: a página não coube")}},
        {"save cancelled", orderRows, 200, false, std::nullopt, {}},
        {"file not writable", orderRows, 200, false, QStringLiteral("/sem/pasta/relatorio.pdf"), {}},
    };
    settings([](ReportSettings& s) { s.type = reportKind::workOrders; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.json("GET", "/reports/work-orders", c.answer, c.status);
        builderFails = c.builderFails;
        ui.messages.clear();
        ui.saveRequests.clear();
        // The dialog comes last, so it is reached only by the cases whose answer is good and whose
        // build succeeds. Those two need an answer in the queue, and the others must not leave one
        // there.
        const bool asksWhere = c.status == 200 && c.answer == orderRows && !c.builderFails;
        if (asksWhere)
            ui.savePaths.push_back(c.savePath);
        await(reports->generateReport(false));
        EXPECT_EQ(ui.saveRequests.size(), asksWhere ? 1u : 0u);
        // The text after the last colon depends on the system, so only the start of the message is
        // compared. The empty list in the table is not used for this case.
        if (c.savePath) {
            ASSERT_EQ(ui.messages.size(), 1);
            EXPECT_TRUE(ui.messages[0].startsWith(
                failed + QStringLiteral("Exception: Não foi possível gravar o arquivo "
                                        "/sem/pasta/relatorio.pdf: ")))
                << ui.messages[0].toStdString();
        } else {
            EXPECT_EQ(ui.messages, c.messages);
        }
        EXPECT_FALSE(current().busy);
        EXPECT_FALSE(current().previewing);
        EXPECT_EQ(current().type, reportKind::workOrders);
    }
}

TEST_F(ReportsTest, BusyFlagsTellWhichButtonIsWorking) {
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview);
        // The last argument marks the reply as one that hold() keeps back until release(), so the
        // flags can be looked at in the middle of a run.
        backend.on("GET", "/reports/stock-movements", FakeReply{200, movementRows, "application/json", true});
        backend.hold();
        // Not awaited yet: the run goes on to its request and stops there, with the busy flags
        // already up. It is awaited after the reply is let go.
        auto running = reports->generateReport(preview);
        EXPECT_TRUE(reports->busy());
        EXPECT_EQ(reports->previewBusy(), preview);
        EXPECT_EQ(reports->generateBusy(), !preview);
        EXPECT_EQ(reports->previewLabel(),
                  preview ? QStringLiteral("Preparando visualização...") : QStringLiteral("Visualizar PDF"));
        EXPECT_EQ(reports->generateLabel(),
                  preview ? QStringLiteral("Gerar PDF") : QStringLiteral("Gerando PDF..."));
        // A second press while it runs asks nothing.
        await(reports->generateReport(!preview));
        // Each kind of run ends in its own dialog, whose answer must be in place before the reply
        // is released. Pressing the button closes the preview, and the empty path cancels the
        // save.
        if (preview)
            ui.then(press(false));
        else
            ui.savePaths.push_back(std::nullopt);
        backend.release();
        await(std::move(running));
        // Two presses but a single request: the second press was dropped and not put off until
        // later.
        EXPECT_EQ(backend.requestsTo("GET", "/reports/stock-movements").size(), 1u);
        // Without this the second turn of the loop would count the request of the first as well.
        backend.clearRequests();
        EXPECT_FALSE(reports->busy());
        EXPECT_EQ(reports->previewLabel(), QStringLiteral("Visualizar PDF"));
        EXPECT_EQ(reports->generateLabel(), QStringLiteral("Gerar PDF"));
    }
}

TEST_F(ReportsTest, PreviewShowsTheDocumentInADialog) {
    // The viewer has to open and draw the pages, so this test needs a real PDF and not the fixed
    // bytes of the fixture.
    reports->setBuilder(buildReportPdf);
    const struct {
        QString type;
        const char* title;
    } cases[] = {{reportKind::movements, "Visualização — Movimentações de estoque"},
                 {reportKind::stockPosition, "Visualização — Posição do estoque"},
                 {reportKind::invoices, "Visualização — NF-e de entrada"},
                 {reportKind::workOrders, "Visualização — Ordens de serviço"}};
    for (const auto& c : cases) {
        settings([&c](ReportSettings& s) { s.type = c.type; });
        // The checks are made inside the dialog's callback. If no preview opened they would be
        // skipped without a failure, so this flag is checked after the run.
        bool seen = false;
        ui.then(edit<ReportPreviewForm>([&](ReportPreviewForm& form) {
            seen = true;
            EXPECT_EQ(form.title(), QString::fromUtf8(c.title));
            EXPECT_GE(form.pageCount(), 1);
            EXPECT_TRUE(form.pdf().startsWith("%PDF"));
            // The run lasts as long as its dialog is open, so the button is still busy here and
            // free only after reject().
            EXPECT_TRUE(reports->previewBusy());
            // The viewer's address draws the first page 400 wide, on white paper with the text on it.
            const QImage first = drawnPage(form.pageImage(0, 400));
            EXPECT_EQ(first.width(), 400);
            // The aspect is height divided by width; one pixel is left for rounding.
            EXPECT_NEAR(first.height(), 400 * form.pageAspect(0), 1);
            EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::white));
            EXPECT_GT(darkPixels(first), 100) << "nothing drawn";
            // Pages are counted from 0, so the page count is the first index past the end and must
            // give an empty address.
            EXPECT_TRUE(form.pageImage(form.pageCount(), 400).isEmpty());
            form.reject();
        }));
        await(reports->generateReport(true));
        EXPECT_TRUE(seen) << c.title;
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(u'\n').toStdString();
        EXPECT_TRUE(ui.saveRequests.empty());
        EXPECT_FALSE(reports->busy());
    }
}

TEST_F(ReportsTest, SignOutDuringTheRequestChangesNothing) {
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview);
        settings([](ReportSettings& s) {
            s.type = reportKind::workOrders;
            s.status = QStringLiteral("Aberta");
        });
        backend.on("GET", "/reports/work-orders", FakeReply{200, orderRows, "application/json", true});
        backend.hold();
        ui.messages.clear();
        auto running = reports->generateReport(preview);
        ASSERT_TRUE(reports->busy());
        // The request is still open at this point. Its reply comes only after the sign-out and
        // must not lead to a build, a message or a dialog; no dialog answer is queued for that
        // reason.
        await(session->signOut());
        backend.release();
        await(std::move(running));
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_TRUE(ui.dialogsShown.isEmpty());
        EXPECT_TRUE(ui.saveRequests.empty());
        EXPECT_TRUE(built.empty());
        // A filter outlives the sign-out, unlike the busy flags.
        EXPECT_EQ(current().status, QStringLiteral("Aberta"));
        // The buttons come back for whoever signs in next.
        EXPECT_FALSE(current().busy);
        EXPECT_FALSE(current().previewing);
        // The next turn needs a signed-in session again for its run.
        signIn(ownerProfile(), {.customers = customers, .products = products, .nfeImports = imports});
    }
}

// The document is laid out on a worker: from the click until it is built the button that started the
// run shows its progress while the UI thread goes on with its events, and what is previewed or saved
// is the document the builder makes of the same input when called directly.
TEST_F(ReportsTest, DocumentBuiltOffTheUiThreadWhileTheButtonShowsProgress) {
    settings([](ReportSettings& s) { s.type = reportKind::workOrders; });
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview);
        // A new one for each turn, so the build of this run is call 0. It must be set as the
        // builder before the run starts, since the one set in the turn before is gone.
        HeldBuilder held;
        reports->setBuilder(held.builder());
        ui.messages.clear();
        ui.saveRequests.clear();
        ui.dialogsShown.clear();
        const QString target = folder.filePath(QStringLiteral("relatorio.pdf"));
        // Opened inside the callback and kept here, because the form cannot be relied on once its
        // dialog is closed.
        std::shared_ptr<const PdfPageSource> previewed;
        if (preview) {
            ui.then(edit<ReportPreviewForm>([&](ReportPreviewForm& form) {
                previewed = PdfPageSource::open(form.pdf());
                // The viewer's pages are those of the bytes it holds.
                EXPECT_EQ(form.pageCount(), previewed->pageCount());
                EXPECT_EQ(drawnPage(form.pageImage(0, 500)), previewed->render(0, 500));
                form.reject();
            }));
        } else {
            ui.savePaths.push_back(target);
        }
        auto running = reports->generateReport(preview);
        // From here on the worker is held inside the builder, so each check up to letGo() sees the
        // run in the middle of its build.
        ASSERT_TRUE(held.entered());
        EXPECT_TRUE(held.offUiThread(0));
        EXPECT_EQ(reports->previewBusy(), preview);
        EXPECT_EQ(reports->generateBusy(), !preview);
        EXPECT_EQ(preview ? reports->previewLabel() : reports->generateLabel(),
                  preview ? QStringLiteral("Preparando visualização...") : QStringLiteral("Gerando PDF..."));
        // The UI thread is free while the document is being laid out.
        bool ticked = false;
        // A timer of 0 ms fires only when the thread gets back to its events, so it shows that
        // they still run while the document is held.
        QTimer::singleShot(0, [&ticked] { ticked = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 1000));
        EXPECT_TRUE(ui.dialogsShown.isEmpty());
        EXPECT_TRUE(ui.saveRequests.empty());
        EXPECT_TRUE(reports->busy());

        held.letGo(0);
        await(std::move(running));
        // Every dialog answer was used, so the preview callback or the save path was really
        // reached.
        EXPECT_TRUE(ui.scriptDone());
        EXPECT_FALSE(reports->busy());
        // Built again from the input the worker was given, including its time of generation, so
        // that a date printed on the page cannot make the two differ.
        const auto expected = PdfPageSource::open(buildReportPdf(held.input(0)));
        if (preview) {
            ASSERT_TRUE(previewed);
            EXPECT_TRUE(samePages(*previewed, *expected));
            EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(u'\n').toStdString();
        } else {
            QFile written(target);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_TRUE(samePages(*PdfPageSource::open(written.readAll()), *expected));
            EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Relatório PDF salvo com 2 registros. Abra o "
                                                              "arquivo para imprimir ou compartilhar.")});
        }
    }
}

// A sign-out while the document is being built lets the buttons go at once; the run it silenced shows
// nothing when its document arrives, and leaves alone the newer run of whoever signed in next,
// whether it ends before or after that one.
TEST_F(ReportsTest, SignOutDuringTheBuildChangesNothing) {
    settings([](ReportSettings& s) { s.type = reportKind::workOrders; });
    // Both orders matter. If the older run ends first it could clear the flags of the newer one;
    // if it ends last it could show its document after all is done.
    for (const bool olderEndsFirst : {true, false}) {
        SCOPED_TRACE(olderEndsFirst);
        // In this test call 0 belongs to the run before the sign-out and call 1 to the one after
        // it.
        HeldBuilder held;
        reports->setBuilder(held.builder());
        ui.messages.clear();
        ui.dialogsShown.clear();
        auto older = reports->generateReport(true);
        ASSERT_TRUE(held.entered());
        await(session->signOut());
        EXPECT_FALSE(current().busy);
        EXPECT_FALSE(current().previewing);

        // The next user signs in on the same screen.
        Json login = ownerProfile();
        login["access_token"] = "t2";
        backend.json("POST", "/auth/login", login.dump());
        session->signInForm().setUserText(QStringLiteral("dono"));
        session->signInForm().setPasswordText(QStringLiteral("segredo"));
        await(session->signIn());
        ASSERT_TRUE(session->profileLoaded());
        settings([](ReportSettings& s) { s.type = reportKind::workOrders; });
        // One answer is scripted and each opening is counted, so a preview shown by the older run
        // would be noticed.
        int previews = 0;
        ui.then(edit<ReportPreviewForm>([&](ReportPreviewForm& form) {
            ++previews;
            EXPECT_TRUE(reports->previewBusy());
            form.reject();
        }));
        auto newer = reports->generateReport(true);
        // The older build still holds its worker, so this succeeds only if the second build can
        // start beside it. With one thread for all builds it would run into the timeout.
        ASSERT_TRUE(held.entered());
        ASSERT_TRUE(reports->previewBusy());
        if (olderEndsFirst) {
            // Lets the silenced run finish while the newer one is still building.
            held.letGo(0);
            await(std::move(older));
            // The newer run still holds its button, and nothing of the older one showed.
            EXPECT_TRUE(reports->previewBusy());
            EXPECT_EQ(reports->previewLabel(), QStringLiteral("Preparando visualização..."));
            EXPECT_TRUE(ui.dialogsShown.isEmpty());
            held.letGo(1);
            await(std::move(newer));
        } else {
            held.letGo(1);
            await(std::move(newer));
            // The newer run ends and clears its own flags although the older one has not finished.
            EXPECT_FALSE(reports->busy());
            held.letGo(0);
            await(std::move(older));
        }
        // The sign-out does not skip the older build: it was started, ran to its end, and only its
        // result was dropped.
        EXPECT_EQ(held.calls(), 2);
        EXPECT_EQ(previews, 1);
        EXPECT_EQ(ui.dialogsShown, QStringList{QStringLiteral("ReportPreviewDialog")});
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(u'\n').toStdString();
        EXPECT_FALSE(current().busy);
        EXPECT_FALSE(current().previewing);
    }
}

// The save dialog proposes "relatorio_<kind>_<local date and time of the run>.pdf" for every kind.
TEST_F(ReportsTest, SaveDialogProposesTheKindsNameWithTheTimeOfTheRun) {
    const struct {
        QString type;
        const char* prefix;
    } cases[] = {{reportKind::movements, "relatorio_movimentacoes_"},
                 {reportKind::stockPosition, "relatorio_posicao_estoque_"},
                 {reportKind::invoices, "relatorio_nfe_entrada_"},
                 {reportKind::workOrders, "relatorio_ordens_servico_"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        settings([&c](ReportSettings& s) { s.type = c.type; });
        ui.saveRequests.clear();
        ui.messages.clear();
        // The name holds whole seconds, so its time can lie up to 999 ms before the run. A run at
        // 10:00:05.400 is stamped 10:00:05, which would be earlier than a start taken at
        // 10:00:05.300 without this allowance.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-999);
        save(std::nullopt);
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(u'\n').toStdString();
        ASSERT_EQ(ui.saveRequests.size(), 1u);
        const QString name = ui.saveRequests[0].suggestedName;
        // Splits the name into the part for the kind and the 14 digits of the time, so that each
        // can be checked by itself.
        const QRegularExpressionMatch parts =
            QRegularExpression(QStringLiteral("^(relatorio_[a-z_]+_)([0-9]{14})\\.pdf$")).match(name);
        ASSERT_TRUE(parts.hasMatch()) << name.toStdString();
        EXPECT_EQ(parts.captured(1), QString::fromLatin1(c.prefix));
        // Parsed without a zone and so as local time, which makes it comparable with the two local
        // times taken around the run.
        const QDateTime stamped = QDateTime::fromString(parts.captured(2), QStringLiteral("yyyyMMddHHmmss"));
        ASSERT_TRUE(stamped.isValid()) << name.toStdString();
        EXPECT_GE(stamped, before) << name.toStdString();
        EXPECT_LE(stamped, after) << name.toStdString();
    }
}

} // namespace
