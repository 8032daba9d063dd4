// One flow against the real reference server: an order is listed, claimed, assigned, saved, and its
// tracking page opens.
#include "api/api_client.h"
#include "app/home_screen_state.h"
#include "orders/order_details_form.h"
#include "orders/order_forms.h"
#include "orders/orders_controller.h"
#include "support/async.h"
#include "support/scripted_ui.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace kd;
using namespace kd::test;

namespace {

#ifdef KOVRA_SERVER_PATH
const QString serverPath = QStringLiteral(KOVRA_SERVER_PATH);
#else
const QString serverPath;
#endif

// The server on a free loopback port over a freshly seeded demo database.
class Server {
public:
    bool start() {
        const QString db = dir.filePath(QStringLiteral("demo.db"));
        QProcess seed;
        seed.start(serverPath, {QStringLiteral("seed-demo"), QStringLiteral("--db"), db});
        if (!seed.waitForFinished(60000) || seed.exitCode() != 0)
            return false;
        process.start(serverPath, {QStringLiteral("serve"), QStringLiteral("--db"), db,
                                   QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        static const QRegularExpression listening(QStringLiteral("listening on (http://[0-9.:]+)"));
        QString log;
        return QTest::qWaitFor(
                   [&] {
                       log += QString::fromUtf8(process.readAllStandardError());
                       const auto match = listening.match(log);
                       if (match.hasMatch())
                           origin = match.captured(1);
                       return !origin.isEmpty() || process.state() == QProcess::NotRunning;
                   },
                   20000) &&
               !origin.isEmpty();
    }
    ~Server() {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
    QTemporaryDir dir;
    QProcess process;
    QString origin;
};

// One signed-in user with the orders controller.
struct Client {
    Client(const QString& origin, const QString& user, const QString& password) {
        session =
            std::make_unique<HomeScreenState>(new ApiClient(BaseUrl{origin, {}}, vault, preferences), ui);
        controller = new OrdersController(*session);
        await(session->initialize());
        session->setLoginUserText(user);
        session->setLoginPasswordText(password);
        await(session->signIn());
    }
    const Json* order(const Json& id) const {
        for (const auto& o : session->orders()) {
            if (o["id"] == id)
                return &o;
        }
        return nullptr;
    }
    MemoryVault vault;
    MemoryPreferenceStore preferences;
    ScriptedUi ui;
    std::unique_ptr<HomeScreenState> session;
    OrdersController* controller = nullptr;
};

TEST(OrdersEndToEnd, ListedClaimedAssignedSavedAndTracked) {
    if (serverPath.isEmpty())
        GTEST_SKIP() << "built without the reference server";
    Server server;
    ASSERT_TRUE(server.start());

    Client technician(server.origin, QStringLiteral("tecnico"), QStringLiteral("tecnico1234"));
    ASSERT_TRUE(technician.session->hasToken()) << technician.ui.messages.join(u'\n').toStdString();
    ASSERT_FALSE(technician.session->orders().empty());
    ASSERT_GT(technician.controller->list()->model()->count(), 0);

    // Two orders waiting without technician.
    std::vector<Json> queue;
    for (const auto& o : technician.session->orders()) {
        if (o["assigned_user_id"].is_null() && o["status"] != "Cancelada")
            queue.push_back(o);
    }
    ASSERT_GE(queue.size(), 2u);
    const Json claimed = queue[0];
    const Json assigned = queue[1];

    // Claimed by the technician.
    await(technician.controller->claimWorkOrder(claimed));
    EXPECT_EQ(technician.ui.messages.last(),
              QStringLiteral("OS #%1 atribuída a você.").arg(textForm(claimed["number"])));
    ASSERT_NE(technician.order(claimed["id"]), nullptr);
    EXPECT_EQ((*technician.order(claimed["id"]))["assigned_username"], "tecnico");

    // Assigned by the owner through the choice dialog.
    Client owner(server.origin, QStringLiteral("dono"), QStringLiteral("dono1234"));
    owner.ui.then([](DialogForm& form) {
        auto* choice = qobject_cast<ChoiceForm*>(&form);
        ASSERT_NE(choice, nullptr);
        ASSERT_TRUE(choice->options().contains(QStringLiteral("tecnico")));
        EXPECT_EQ(choice->options().first(), QStringLiteral("Deixar sem técnico"));
        choice->choose(static_cast<int>(choice->options().indexOf(QStringLiteral("tecnico"))));
    });
    await(owner.controller->reassignWorkOrder(assigned));
    EXPECT_EQ(owner.ui.messages.last(), QStringLiteral("Técnico atribuído à OS."));

    // Saved by the technician from the details dialog.
    await(technician.session->load());
    technician.ui.then([&](DialogForm& form) {
        auto* details = qobject_cast<OrderDetailsForm*>(&form);
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(details->canEditTechnical());
        EXPECT_TRUE(details->canReadPassword());
        details->setText("diagnosisText", QStringLiteral("Conector de carga oxidado"));
        details->setText("solutionText", QStringLiteral("Troca do conector"));
        await(technician.controller->saveOrder(details));
        EXPECT_FALSE(details->isOpen()) << technician.ui.messages.join(u'\n').toStdString();
    });
    await(technician.controller->showOrder(assigned));
    const Json* saved = technician.order(assigned["id"]);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ((*saved)["diagnosis"], "Conector de carga oxidado");
    EXPECT_EQ((*saved)["solution"], "Troca do conector");
    EXPECT_EQ((*saved)["assigned_username"], "tecnico");

    // Shared by WhatsApp: the link in the message opens the order's tracking page.
    await(technician.controller->shareOrderTracking(*saved));
    ASSERT_EQ(technician.ui.openedUrls.size(), 1u) << technician.ui.messages.join(u'\n').toStdString();
    const QUrl whatsApp = technician.ui.openedUrls[0];
    EXPECT_EQ(whatsApp.host(), QStringLiteral("wa.me"));
    EXPECT_TRUE(whatsApp.path().startsWith(QLatin1String("/55")));
    const QString text = QUrlQuery(whatsApp).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    const QString prefix = QStringLiteral("Acompanhe a situação da sua ordem de serviço #%1: ")
                               .arg(textForm((*saved)["number"]));
    ASSERT_TRUE(text.startsWith(prefix)) << text.toStdString();
    const QUrl page(text.mid(prefix.size()));

    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(page)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
        << page.toString().toStdString();
    const QString html = QString::fromUtf8(reply->readAll());
    EXPECT_TRUE(html.contains(textForm((*saved)["number"]))) << html.left(400).toStdString();
}

} // namespace
