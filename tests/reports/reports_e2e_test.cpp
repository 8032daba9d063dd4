// The reports against the real reference server and its demo shop: each kind produced through the
// client's operation, saved where the save dialog answers, and read back with pdftotext.
#include "app/home_screen_state.h"
#include "reports/report_rules.h"
#include "reports/reports_controller.h"
#include "support/readback.h"
#include "support/server_process.h"
#include "support/session_fixture.h"

#include "common/dates.h"

#include <QDir>
#include <QFile>

using namespace kd;
using namespace kd::test;

namespace {

// A client stack signed in to the given server, with a reports controller on top. The tests change
// the controller's settings, call saved, then compare the PDF text and the messages left in ui
// with what the session holds.
class ReportsClient : public ClientStack {
public:
    // Runs in this constructor's body because the base is complete by then: a virtual call made
    // from here reaches the addControllers below, which a call from the base constructor would
    // not. The session has to exist before the sign-in.
    ReportsClient(const QString& origin, const QString& user, const QString& password) {
        startSession(BaseUrl{origin, {}});
        signInAs(user, password);
    }
    // Null until addControllers runs. The initializer is applied before the constructor body, so
    // it cannot wipe the pointer set there.
    ReportsController* reports = nullptr;

    // Produces the report of the session's settings, saved as `name` among the artifacts; its text.
    QString saved(const QString& name) {
        // Dropping earlier messages lets the tests compare the whole list, which shows that the
        // run said exactly one thing.
        ui.messages.clear();
        ui.savePaths.clear(); // a run that found no rows never asked for the last one
        const QString path = QDir(artifactsDir()).filePath(name);
        // A PDF left by an earlier run would pass for this one's result, since the existence check
        // below is the only sign that something was saved.
        QFile::remove(path + QStringLiteral(".pdf"));
        ui.savePaths.push_back(path); // without ".pdf": the operation appends it
        await(reports->generateReport(false));
        // A null string means that no file was written, which is how the test recognises a report
        // without rows.
        return QFile::exists(path + QStringLiteral(".pdf")) ? pdfText(path + QStringLiteral(".pdf"))
                                                            : QString();
    }

protected:
    void addControllers() override { reports = new ReportsController(*session); }
};

class ReportsEndToEnd : public ServerTest {};

TEST_F(ReportsEndToEnd, EachKindSavedForTheDemoShop) {
    ReportsClient owner(server.origin(), QStringLiteral("dono"), QStringLiteral("dono1234"));
    ASSERT_TRUE(owner.session->hasToken()) << owner.ui.messages.join(u'\n').toStdString();
    // Starts each case from default settings, so a status, period or movement kind set for one
    // report cannot narrow the next. The inner lambda holds change by reference, and change lives
    // only until set returns, so updateSettings has to call it before returning.
    const auto set = [&owner](const std::function<void(ReportSettings&)>& change) {
        owner.reports->updateSettings([&change](ReportSettings& s) {
            s = ReportSettings{};
            change(s);
        });
    };

    // Work orders of the last 40 days: the demo shop opened all of its orders then.
    set([](ReportSettings& s) {
        s.type = reportKind::workOrders;
        s.start = QDate::currentDate().addDays(-40);
        s.end = QDate::currentDate();
    });
    QString text = owner.saved(QStringLiteral("e2e_relatorio_ordens"));
    const qsizetype orders = static_cast<qsizetype>(owner.session->orders().size());
    // With no orders the run would end in the "Nenhum registro" message, and the count compared
    // below would mean nothing.
    ASSERT_GT(orders, 0);
    // Comparing with every order in the session holds only while none of them is older than the 40
    // days asked for.
    EXPECT_EQ(owner.ui.messages,
              QStringList{QStringLiteral("Relatório PDF salvo com ") + QString::number(orders) +
                          QStringLiteral(" registros. Abra o arquivo para imprimir ou compartilhar.")});
    // The expected pieces are listed in the order they appear on the page, and an empty result
    // means none was missing.
    EXPECT_EQ(missingInOrder(
                  text, {QStringLiteral("Oficina Demo"), QStringLiteral("RELATÓRIO DE ORDENS DE SERVIÇO"),
                         QStringLiteral("Filtros aplicados: Período: ") +
                             formatDate(QDate::currentDate().addDays(-40)) + QStringLiteral(" até ") +
                             formatDate(QDate::currentDate()),
                         QStringLiteral("DETALHAMENTO DAS ORDENS")}),
              QString());
    EXPECT_TRUE(text.contains(QStringLiteral("Página 1 de "))) << text.left(400).toStdString();

    // One status only: the backend filters, the message counts what it answered.
    set([](ReportSettings& s) {
        s.type = reportKind::workOrders;
        s.status = QStringLiteral("Entregue");
    });
    text = owner.saved(QStringLiteral("e2e_relatorio_ordens_entregues"));
    // Counted from the session's own orders, independently of the answer that the report was built
    // from. An order without a status falls back to "" and adds 0.
    qsizetype delivered = 0;
    for (const Json& order : owner.session->orders())
        delivered += order.value("status", "") == "Entregue";
    ASSERT_GT(delivered, 0);
    EXPECT_EQ(owner.ui.messages,
              QStringList{QStringLiteral("Relatório PDF salvo com ") + QString::number(delivered) +
                          QStringLiteral(" registros. Abra o arquivo para imprimir ou compartilhar.")});
    // This would also hold for an empty text, so the check for the status line after it is what
    // proves there was a report to read.
    EXPECT_FALSE(text.contains(QStringLiteral("Aguardando peça")));
    EXPECT_TRUE(text.contains(QStringLiteral("Status: Entregue")));

    // Stock movements: the parts booked on the demo's orders left stock.
    set([](ReportSettings& s) {
        s.type = reportKind::movements;
        s.movementKind = QStringLiteral("saida");
    });
    text = owner.saved(QStringLiteral("e2e_relatorio_movimentacoes"));
    // Stops the test here on any other count, because the next line reads the first message.
    ASSERT_EQ(owner.ui.messages.size(), 1);
    // Only the start is compared: the session's lists are not used here to work out how many
    // movements to expect.
    EXPECT_TRUE(owner.ui.messages[0].startsWith(QStringLiteral("Relatório PDF salvo com ")))
        << owner.ui.messages[0].toStdString();
    EXPECT_EQ(missingInOrder(text, {QStringLiteral("RELATÓRIO DE MOVIMENTAÇÕES DE ESTOQUE"),
                                    QStringLiteral("Tipo: saida"), QStringLiteral("Saída")}),
              QString());
    EXPECT_FALSE(text.contains(QStringLiteral("Entrada ")));

    // Stock position from the session's products.
    set([](ReportSettings& s) { s.type = reportKind::stockPosition; });
    text = owner.saved(QStringLiteral("e2e_relatorio_posicao_estoque"));
    // No filter is set, so the count has to match all the products in the session.
    EXPECT_EQ(owner.ui.messages,
              QStringList{QStringLiteral("Relatório PDF salvo com ") +
                          QString::number(owner.session->products().size()) +
                          QStringLiteral(" registros. Abra o arquivo para imprimir ou compartilhar.")});
    EXPECT_EQ(missingInOrder(text, {QStringLiteral("RELATÓRIO DE POSIÇÃO DO ESTOQUE"),
                                    QStringLiteral("Filtros aplicados: Situação: Todos os produtos"),
                                    QStringLiteral("Totais estimados")}),
              QString());

    // The demo shop has imported no NF-e yet.
    set([](ReportSettings& s) { s.type = reportKind::invoices; });
    text = owner.saved(QStringLiteral("e2e_relatorio_nfe_vazio"));
    EXPECT_EQ(owner.ui.messages,
              QStringList{QStringLiteral("Nenhum registro encontrado com esses filtros.")});
    // saved removed any older file, so an empty text here shows that the run wrote none.
    EXPECT_TRUE(text.isEmpty());

    // A supplier's invoice imported through the backend, the lists loaded again: the report lists it.
    QFile xmlFile(QStringLiteral(KOVRA_NFE_CLIENT_FIXTURES "/sample1.xml"));
    ASSERT_TRUE(xmlFile.open(QIODevice::ReadOnly));
    Json items = Json::array();
    for (int line = 1; line <= 4; ++line) {
        const std::string n = std::to_string(line);
        // A GTIN-13 with its check digit: odd places weigh 1, even places 3.
        std::string ean = "78910000100" + n;
        // For n = 1 the twelve digits 789100001001 sum to 7 + 24 + 9 + 3 + 1 + 3 = 47, so the
        // check digit is 3. For n = 2 the sum is 50 and 10 - 0 gives 10, which the outer % 10
        // turns into the single digit 0.
        int sum = 0;
        for (std::size_t i = 0; i < ean.size(); ++i)
            sum += (ean[i] - '0') * (i % 2 == 0 ? 1 : 3);
        ean.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
        items.push_back(Json{
            {"item_number", n},  {"name", "Peça " + n}, {"code", "NF-" + n},  {"ean", ean},
            {"unit", "PC"},      {"brand", ""},         {"category", ""},     {"price", "99.90"},
            {"ncm", "85143011"}, {"cest", ""},          {"cfop", "6107"},     {"origin", "0"},
            {"icms_cst", "20"},  {"pis_cst", "01"},     {"cofins_cst", "01"}, {"ipi_cst", "53"},
            {"icms_rate", "0"},  {"pis_rate", "0"},     {"cofins_rate", "0"}, {"ipi_rate", "0"}});
    }
    const Json imported =
        await(owner.session->api().request(QStringLiteral("/nfe/import"), QStringLiteral("POST"),
                                           Json{{"xml", xmlFile.readAll().toStdString()}, {"items", items}}));
    ASSERT_TRUE(imported.is_object()) << imported.dump();
    await(owner.session->load());
    // Exactly one, because the message expected below names 1 record.
    ASSERT_EQ(owner.session->nfeImports().size(), 1u);

    // The settings are still those of the empty invoice run above, with no period or supplier, so
    // the import alone accounts for the different result.
    text = owner.saved(QStringLiteral("e2e_relatorio_nfe_entrada"));
    EXPECT_EQ(owner.ui.messages,
              QStringList{QStringLiteral(
                  "Relatório PDF salvo com 1 registros. Abra o arquivo para imprimir ou compartilhar.")});
    EXPECT_EQ(
        missingInOrder(text, {QStringLiteral("RELATÓRIO DE NF-E DE ENTRADA"),
                              QStringLiteral("Filtros aplicados: Período: início não informado até data "
                                             "atual; Fornecedor: Todos"),
                              QStringLiteral("27677"), QStringLiteral("Fornos Ltda.")}),
        QString());
    // Checked after all the runs, including the one that found nothing: none may leave the
    // controller marked as busy.
    EXPECT_FALSE(owner.reports->settings().busy);
}

TEST_F(ReportsEndToEnd, RefusedWithoutTheRight) {
    // "personalizado" has reports.view but not the inventory module: the server refuses the movements.
    ReportsClient custom(server.origin(), QStringLiteral("personalizado"),
                         QStringLiteral("personalizado1234"));
    // The sign-in itself has to succeed, so that the refusal below comes from the report and not
    // from a missing session.
    ASSERT_TRUE(custom.session->hasToken());
    custom.reports->updateSettings([](ReportSettings& s) { s.type = reportKind::movements; });
    custom.ui.messages.clear();
    // No save path is queued, since the run is expected to fail before there is anything to save.
    await(custom.reports->generateReport(false));
    ASSERT_EQ(custom.ui.messages.size(), 1);
    EXPECT_EQ(
        custom.ui.messages[0],
        QStringLiteral(
            "Não foi possível gerar o relatório: Exception: Seu perfil não permite acessar o estoque."));
}

} // namespace
