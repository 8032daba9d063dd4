// One flow against the real reference server: an order is listed, claimed, assigned, saved, and its
// tracking page opens.
#include "orders/order_details_form.h"
#include "orders/order_forms.h"
#include "orders_fixture.h"
#include "support/server_process.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

using namespace kd;
using namespace kd::test;

namespace {

class OrdersEndToEnd : public ServerTest {};

TEST_F(OrdersEndToEnd, ListedClaimedAssignedSavedAndTracked) {
    ServerClient technician(server.origin(), QStringLiteral("tecnico"), QStringLiteral("tecnico1234"));
    // Signing in already happened in the constructor, so the messages collected there are printed
    // to explain a missing token.
    ASSERT_TRUE(technician.session->hasToken()) << technician.ui.messages.join(u'\n').toStdString();
    ASSERT_FALSE(technician.session->orders().empty());
    ASSERT_GT(technician.orders->list()->model()->count(), 0);

    // Two orders waiting without technician.
    std::vector<Json> queue;
    // The test needs two orders that are still free and not cancelled, one to claim and one to
    // assign. The queue holds copies, which stay valid when the session's list is reloaded.
    for (const auto& o : technician.session->orders()) {
        if (o["assigned_user_id"].is_null() && o["status"] != "Cancelada")
            queue.push_back(o);
    }
    ASSERT_GE(queue.size(), 2u);
    const Json claimed = queue[0];
    const Json assigned = queue[1];

    // Claimed by the technician.
    await(technician.orders->claimWorkOrder(claimed));
    EXPECT_EQ(technician.ui.messages.last(),
              QStringLiteral("OS #%1 atribuída a você.").arg(textForm(claimed["number"])));
    // Looked up again by id, since the claim is only visible in the reloaded list.
    const Json* afterClaim = ClientStack::recordWith(technician.session->orders(), "id", claimed["id"]);
    ASSERT_NE(afterClaim, nullptr);
    EXPECT_EQ((*afterClaim)["assigned_username"], "tecnico");

    // Assigned by the owner through the choice dialog.
    ServerClient owner(server.origin(), QStringLiteral("dono"), QStringLiteral("dono1234"));
    // Queued before the call below, which opens the dialog this step acts on.
    owner.ui.then(edit<ChoiceForm>([](ChoiceForm& choice) {
        ASSERT_TRUE(choice.options().contains(QStringLiteral("tecnico")));
        EXPECT_EQ(choice.options().first(), QStringLiteral("Deixar sem técnico"));
        // The choice is made by position, so the name is first turned into its index.
        choice.choose(static_cast<int>(choice.options().indexOf(QStringLiteral("tecnico"))));
    }));
    await(owner.orders->reassignWorkOrder(assigned));
    EXPECT_EQ(owner.ui.messages.last(), QStringLiteral("Técnico atribuído à OS."));

    // Saved by the technician from the details dialog.
    await(technician.session->load());
    technician.ui.then(edit<OrderDetailsForm>([&](OrderDetailsForm& details) {
        EXPECT_TRUE(details.canEditTechnical());
        EXPECT_TRUE(details.canReadPassword());
        details.setText("diagnosisText", QStringLiteral("Conector de carga oxidado"));
        details.setText("solutionText", QStringLiteral("Troca do conector"));
        // Saved while the dialog is still open, so finding it closed on the next line shows that
        // the save itself closed it.
        await(technician.orders->saveOrder(&details));
        EXPECT_FALSE(details.isOpen()) << technician.ui.messages.join(u'\n').toStdString();
    }));
    // The technician has a session apart from the owner's and sees the assignment only because of
    // the load above.
    await(technician.orders->showOrder(assigned));
    const Json* saved = ClientStack::recordWith(technician.session->orders(), "id", assigned["id"]);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ((*saved)["diagnosis"], "Conector de carga oxidado");
    EXPECT_EQ((*saved)["solution"], "Troca do conector");
    EXPECT_EQ((*saved)["assigned_username"], "tecnico");

    // Shared by WhatsApp: the link in the message opens the order's tracking page.
    await(technician.orders->shareOrderTracking(*saved));
    // Exactly one URL must have been opened before the first is taken.
    ASSERT_EQ(technician.ui.openedUrls.size(), 1u) << technician.ui.messages.join(u'\n').toStdString();
    const QUrl whatsApp = technician.ui.openedUrls[0];
    EXPECT_EQ(whatsApp.host(), QStringLiteral("wa.me"));
    // The path begins with the country code, which shows that the phone was normalised.
    EXPECT_TRUE(whatsApp.path().startsWith(QLatin1String("/55")));
    const QString text = QUrlQuery(whatsApp).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    const QString prefix = QStringLiteral("Acompanhe a situação da sua ordem de serviço #%1: ")
                               .arg(textForm((*saved)["number"]));
    // What follows this prefix is taken as the page's address, so a different text must stop the
    // test here.
    ASSERT_TRUE(text.startsWith(prefix)) << text.toStdString();
    const QUrl page(text.mid(prefix.size()));

    // A new manager that carries no sign-in token: the page has to open for a customer without an
    // account.
    QNetworkAccessManager network;
    // Declared after the manager so that it is destroyed first. The manager deletes the replies it
    // still owns, and in the other order this one would be deleted twice.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(page)));
    // Waiting this way keeps the event loop running, without which the reply would never finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
        << page.toString().toStdString();
    const QString html = QString::fromUtf8(reply->readAll());
    EXPECT_TRUE(html.contains(textForm((*saved)["number"]))) << html.left(400).toStdString();
}

} // namespace
