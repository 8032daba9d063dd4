/*
 * Runs the operations on an order, from status change to sharing, through the orders controller
 * against a fake backend whose answers the test sets. The user's side is scripted in ui: steps for
 * dialogs, picked dates and picked images are queued before the operation that consumes them, and
 * the messages shown are collected there. After awaiting an operation the tests compare the
 * requests sent and the messages, so both are cleared between rounds. Answers marked as held stay
 * back until release, which lets a test look at the state halfway through a request.
 */
#include "app/main_screen.h"
#include "orders/order_details_form.h"
#include "orders/order_forms.h"
#include "orders_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace kd;
using namespace kd::test;

namespace {

// The tests address these orders by position: row 0 is order 5, free and with a customer who has a
// phone, and row 1 is order 6, assigned to user 7.
const char* listedOrders = R"([
 {"id": 5, "number": 41, "status": "Aberta", "customer_id": 1, "customer_name": "Ana", "assigned_user_id": null},
 {"id": 6, "number": 42, "status": "Aberta", "customer_id": 2, "customer_name": "Bia", "assigned_user_id": 7}
])";
// The second phone has no digits, so it normalises to nothing and stands for a customer without a
// phone.
const char* customers = R"([{"id": 1, "phone": "(11) 98765-4321"}, {"id": 2, "phone": "sem telefone"}])";

// The full record as the details dialog fetches it. It has no due date and one photo, and the
// tests below count from there.
const char* orderFive =
    R"({"id": 5, "number": 41, "status": "Aberta", "customer_id": 1, "customer_name": "Ana",
  "created_by_user_id": 1, "assigned_user_id": null, "assigned_username": null, "complaint": "Não liga",
  "due_date": null, "photos": [{"id": 1, "filename": "a.jpg"}]})";

// Makes a real PNG in memory, so the photo tests decode an actual picture of known size. The
// result is binary data in a std::string, which keeps its length and may contain zero bytes.
std::string pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class OrdersOperationsTest : public OrdersFixture {};

// A step on the open order details dialog.
ScriptedUi::Step onDetails(std::function<void(OrderDetailsForm&)> change) {
    return edit<OrderDetailsForm>(std::move(change));
}

TEST_F(OrdersOperationsTest, StatusChangeReloadsOrShowsTheStrippedError) {
    signIn(ownerProfile(), {.orders = listedOrders, .customers = customers});
    backend.json("PATCH", "/work-orders/6/status", "{}");
    // Takes the row in the list and gives nothing to await, which is why the test has to poll for
    // the end. Row 1 is order 6.
    controller->startChangeStatus(1, OrderStatus::Cancelled);
    // Both conditions are needed: loading() is also false before the reload has begun, and the GET
    // alone is recorded while its answer is still on the way.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !backend.requestsTo("GET", "/work-orders").empty() && !session->loading(); }, 5000));
    EXPECT_EQ(requestLines().at(0), R"(PATCH /work-orders/6/status {"status":"Cancelada"})");
    EXPECT_TRUE(ui.messages.isEmpty());

    backend.clearRequests();
    backend.json("PATCH", "/work-orders/6/status",
                 R"({"detail": "Seu perfil não permite alterar o status."})", 403);
    // This form takes the order itself and can be awaited, so no polling is needed here.
    await(controller->changeStatus(session->orders()[1], OrderStatus::Delivered));
    // The text stands without "Exception: " in front, unlike the failures of opening and saving an
    // order.
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Seu perfil não permite alterar o status.")});
    EXPECT_EQ(backend.requests().size(), 1u); // no reload
}

TEST_F(OrdersOperationsTest, OpeningFailsWithTheWholeErrorText) {
    signIn(ownerProfile(), {.orders = listedOrders});
    backend.json("GET", "/work-orders/5", R"({"detail": "OS não encontrada."})", 404);
    await(controller->showOrder(session->orders()[0]));
    // Here the prefix "Exception: " is part of the expected text.
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Exception: OS não encontrada.")});
    EXPECT_TRUE(ui.dialogsShown.isEmpty());
}

// Saving: a failure keeps the dialog with everything typed; a success closes it and reloads.
TEST_F(OrdersOperationsTest, SaveFailureKeepsTheDialogAndSuccessClosesAndReloads) {
    signIn(ownerProfile(), {.orders = listedOrders});
    backend.json("GET", "/work-orders/5", orderFive);
    int patches = 0;
    // The first save is refused and the next accepted, so one dialog goes through both outcomes.
    backend.on("PATCH", "/work-orders/5", [&](const RecordedRequest&) {
        return ++patches == 1 ? FakeReply{422, R"({"detail": "Prazo inválido."})"} : FakeReply{200, "{}"};
    });
    // The answer the date picker will give when the step below calls pickDueDay.
    ui.pickedDates.push_back(QDate(2025, 3, 20));
    // This step leaves the dialog open, and the next step then continues on the same one.
    ui.then(onDetails([&](OrderDetailsForm& f) {
        f.setText("complaintText", QStringLiteral("Liga e desliga"));
        await(controller->pickDueDay(&f));
        await(controller->saveOrder(&f));
        EXPECT_TRUE(f.isOpen());
        EXPECT_EQ(f.complaintText(), QStringLiteral("Liga e desliga"));
        // The refusal shows in the dialog, not in the message bar under it.
        EXPECT_EQ(f.failure(), QStringLiteral("Exception: Prazo inválido."));
        EXPECT_FALSE(f.busy());
        EXPECT_TRUE(ui.messages.isEmpty());
        // Drops the refused PATCH from the record, so that lines[0] below is the accepted one.
        backend.clearRequests();
    }));
    // Nothing is typed again: the body checked below comes from what survived the refusal.
    ui.then(onDetails([&](OrderDetailsForm& f) { await(controller->saveOrder(&f)); }));
    await(controller->showOrder(session->orders()[0]));
    // The checks inside the steps run only if the steps do, so this makes sure none was left over.
    EXPECT_TRUE(ui.scriptDone());
    ASSERT_EQ(ui.dateRequests.size(), 1u);
    // The order has no due date, so the picker starts at today, 5 March 2025.
    EXPECT_EQ(ui.dateRequests[0].initial, today);
    EXPECT_EQ(ui.dateRequests[0].first, QDate(2020, 1, 1));
    EXPECT_EQ(ui.dateRequests[0].last, QDate(2100, 1, 1));
    EXPECT_EQ(ui.dateRequests[0].helpText, QStringLiteral("Prazo previsto para entrega"));
    const auto lines = requestLines();
    ASSERT_GE(lines.size(), 2u);
    // The whole body is compared. Texts that the order lacks go out as empty strings, not as null,
    // and the picked day goes out as year-month-day.
    EXPECT_EQ(
        lines[0],
        R"(PATCH /work-orders/5 {"complaint":"Liga e desliga","observations":"","accompanied_items":"","due_date":"2025-03-20","diagnosis":"","solution":""})");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /work-orders"), lines.end()); // reloaded
    EXPECT_TRUE(ui.messages.isEmpty()); // no message on success
}

// After "Pegar para mim" in the dialog the shown order is refreshed; typed texts and rights stay.
TEST_F(OrdersOperationsTest, ClaimFromTheDialogRefreshesTheShownOrder) {
    // The technician may edit technical fields, but order 5 belongs to nobody yet, so the dialog
    // opens with them locked and the claim button shown.
    signIn(technicianProfile({"orders.view_assigned", "orders.claim", "orders.edit_technical"}),
           {.orders = listedOrders});
    int fetches = 0;
    // The first fetch opens the dialog and the second is the refresh after the claim. The second
    // answer leaves out the complaint and other keys on purpose.
    backend.on("GET", "/work-orders/5", [&](const RecordedRequest&) {
        return FakeReply{
            200, ++fetches == 1
                     ? orderFive
                     : R"({"id": 5, "number": 41, "assigned_user_id": 7, "assigned_username": "tecnico"})"};
    });
    backend.json("POST", "/work-orders/5/claim", "{}");
    ui.then(onDetails([&](OrderDetailsForm& f) {
        EXPECT_TRUE(f.claimShown());
        EXPECT_FALSE(f.canEditTechnical());
        f.setText("observationsText", QStringLiteral("anotado"));
        await(controller->claimFromDialog(&f));
        EXPECT_FALSE(f.claimShown());
        EXPECT_EQ(f.shownOrder()["assigned_username"], "tecnico");
        // The refresh did not contain the complaint, so its fields must be merged into the shown
        // order and not replace it.
        EXPECT_EQ(f.shownOrder()["complaint"], "Não liga");
        // The text typed before the claim is still there after the refresh.
        EXPECT_EQ(f.observationsText(), QStringLiteral("anotado"));
        EXPECT_FALSE(f.canEditTechnical()); // worked out at opening only
        f.reject();
    }));
    await(controller->showOrder(session->orders()[0]));
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("OS #41 atribuída a você.")});
    EXPECT_EQ(backend.requestsTo("POST", "/work-orders/5/claim").at(0).body, "{}");

    // A refused claim shows the stripped text and does not reload; the refresh still runs silently.
    backend.clearRequests();
    ui.messages.clear();
    backend.json("POST", "/work-orders/5/claim", R"({"detail": "OS já atribuída."})", 409);
    // Called without a dialog this time, as from a card in the list.
    await(controller->claimWorkOrder(session->orders()[0]));
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("OS já atribuída.")});
    EXPECT_EQ(requestLines(), (std::vector<std::string>{"POST /work-orders/5/claim {}"}));
}

TEST_F(OrdersOperationsTest, ReassignOffersActiveTechniciansAndSendsTheChoice) {
    signIn(ownerProfile(), {.orders = listedOrders});
    // Only the two active technicians may be offered: the employee fails by role and "antigo" by
    // not being active.
    backend.json("GET", "/users", R"([
        {"id": 7, "username": "tecnico", "role": "technician", "active": true},
        {"id": 3, "username": "vendedor", "role": "employee", "active": true},
        {"id": 8, "username": "antigo", "role": "technician", "active": false},
        {"id": 9, "username": "tecnico2", "role": "technician", "active": true}])");
    backend.json("PATCH", "/work-orders/6/assignment", "{}");
    struct Case {
        int choice; // -1: dismissed
        std::string body;
        QString message;
    };
    // The choice is a position in the options, where 0 is "Deixar sem técnico". Choice 2 is
    // therefore tecnico2, whose id 9 goes into the body, and choice 0 sends an explicit null.
    const Case cases[] = {{2, R"({"user_id":9})", QStringLiteral("Técnico atribuído à OS.")},
                          {0, R"({"user_id":null})", QStringLiteral("OS voltou para a fila sem técnico.")},
                          {-1, "", QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        backend.clearRequests();
        ui.messages.clear();
        // A step is used up by one dialog, so a new one is queued in each round.
        ui.then(edit<ChoiceForm>([&](ChoiceForm& choice) {
            EXPECT_EQ(choice.title(), QStringLiteral("Atribuir técnico à OS #42"));
            EXPECT_EQ(choice.options(), (QStringList{"Deixar sem técnico", "tecnico", "tecnico2"}));
            if (c.choice < 0)
                choice.reject();
            else
                choice.choose(c.choice);
        }));
        await(controller->reassignWorkOrder(session->orders()[1]));
        const auto patches = backend.requestsTo("PATCH", "/work-orders/6/assignment");
        if (c.choice < 0) {
            // Dismissing the dialog is not the same as choosing nobody: no PATCH may go out, while
            // choice 0 sends one.
            EXPECT_TRUE(patches.empty());
            EXPECT_TRUE(ui.messages.isEmpty());
        } else {
            ASSERT_EQ(patches.size(), 1u);
            EXPECT_EQ(patches[0].body, c.body);
            // A single list request: the reload after the change.
            EXPECT_EQ(backend.requestsTo("GET", "/work-orders").size(), 1u);
            EXPECT_EQ(ui.messages, QStringList{c.message});
        }
    }
}

// A refusal, or an answer of the wrong shape, ends the reassignment with its text: no choice opens
// and nothing is sent.
TEST_F(OrdersOperationsTest, ReassignStopsOnRefusalsAndMalformedUsers) {
    signIn(ownerProfile(), {.orders = listedOrders});
    struct Case {
        int status;
        const char* users;
        QString message;
    };
    // After the plain refusal come three answers with status 200 that still cannot be used: an
    // object instead of an array, an id given as text and an id left out. The last two end in the
    // same message, which names the technician.
    const Case cases[] = {
        {403, R"({"detail": "Seu perfil não permite gerenciar usuários."})",
         QStringLiteral("Seu perfil não permite gerenciar usuários.")},
        {200, R"({"users": []})",
         QStringLiteral("Resposta inválida da API: a lista de usuários não é um array JSON.")},
        {200, R"([{"id": "7", "username": "tecnico", "role": "technician", "active": true}])",
         QStringLiteral("Resposta inválida da API: o técnico tecnico não tem um id inteiro.")},
        {200, R"([{"username": "tecnico", "role": "technician", "active": true}])",
         QStringLiteral("Resposta inválida da API: o técnico tecnico não tem um id inteiro.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.users);
        backend.clearRequests();
        ui.messages.clear();
        // Cleared in each round, so a dialog from an earlier row cannot be mistaken for one of
        // this row.
        ui.dialogsShown.clear();
        backend.json("GET", "/users", c.users, c.status);
        await(controller->reassignWorkOrder(session->orders()[1]));
        EXPECT_EQ(ui.messages, QStringList{c.message});
        EXPECT_TRUE(ui.dialogsShown.isEmpty());
        // The operation ends at the user list, so neither a PATCH nor a reload follows.
        EXPECT_EQ(requestLines(), std::vector<std::string>{"GET /users"});
    }
}

// An operation that outlives a sign-out changes nothing: no message, no reload, for the next user.
TEST_F(OrdersOperationsTest, OperationsEndingAfterSignOutStayQuiet) {
    signIn(ownerProfile(), {.orders = listedOrders});
    // Both answers are held until the user has signed out.
    backend.on("PATCH", "/work-orders/6/status",
               FakeReply{422, R"({"detail": "Status inválido."})", "application/json", true});
    // One operation will succeed and the other be refused, because a late success could cause a
    // reload and a late failure a message.
    backend.on("POST", "/work-orders/6/claim", FakeReply{200, "{}", "application/json", true});
    for (int refused = 0; refused < 2; ++refused) {
        SCOPED_TRACE(refused);
        // Holding starts before the operation does, so its answer cannot arrive ahead of the
        // sign-out.
        backend.hold();
        backend.clearRequests();
        ui.messages.clear();
        // Started but not awaited: its request goes out now and the operation stays suspended
        // while the user signs out.
        auto running = refused ? controller->changeStatus(session->orders()[1], OrderStatus::Done)
                               : controller->claimWorkOrder(session->orders()[1]);
        await(session->signOut());
        // Only now does the answer arrive, when the session it belonged to is over.
        backend.release();
        await(std::move(running));
        // The request did reach the backend, so the silence checked below is not that of an
        // operation that never ran.
        EXPECT_EQ(backend
                      .requestsTo(refused ? "PATCH" : "POST",
                                  refused ? "/work-orders/6/status" : "/work-orders/6/claim")
                      .size(),
                  1u);
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_TRUE(backend.requestsTo("GET", "/work-orders").empty());
        // The sign-out emptied the list, and the late answer must not fill it again.
        EXPECT_TRUE(session->orders().empty());
        // Signed in again for the next round.
        storeToken();
        // Comes back through the stored token, and the reload then brings the orders in again.
        await(session->api().restore());
        await(session->reload());
        // The next round takes row 1 from this list, so it must not be empty.
        ASSERT_FALSE(session->orders().empty());
    }
}

// Adding photos from the dialog: picking checks, sequential uploads, the new chips, the reload, and
// the failure message with its "Exception: ".
TEST_F(OrdersOperationsTest, AddPhotosFromTheDialog) {
    signIn(ownerProfile(), {.orders = listedOrders});
    int fetches = 0;
    // The dialog opens with one photo, and from the second fetch on the order has three.
    backend.on("GET", "/work-orders/5", [&](const RecordedRequest&) {
        return FakeReply{200,
                         ++fetches == 1 ? orderFive : R"({"id": 5, "photos": [{"id": 1, "filename": "a.jpg"},
                                                   {"id": 2, "filename": "b.png"}, {"id": 3, "filename": "c.webp"}]})"};
    });
    int uploads = 0;
    // The uploads count across all the picks: b.png, c.webp and d.jpg are accepted and the fourth,
    // f.jpeg, is refused. x.gif and e.jpg never get this far.
    backend.on("POST", "/work-orders/5/photos", [&](const RecordedRequest&) {
        return ++uploads == 4 ? FakeReply{422, R"({"detail": "Imagem inválida."})"} : FakeReply{201, "{}"};
    });
    // One list of files for each time the picker opens, used in this order by the four calls of
    // addPhotos.
    ui.pickedImages.push_back({{QStringLiteral("b.png"), 3, "abc"},
                               {QStringLiteral("x.gif"), 3, "abc"},
                               {QStringLiteral("c.webp"), 2, "hi"}});
    // e.jpg passes the checks of name and size but has neither bytes nor a path to read them from,
    // so it fails when its turn to upload comes.
    ui.pickedImages.push_back({{QStringLiteral("d.jpg"), 1, "d"}, {QStringLiteral("e.jpg"), 0, {}}});
    ui.pickedImages.push_back({{QStringLiteral("f.jpeg"), 1, "f"}});
    // An empty list is what a cancelled picker returns.
    ui.pickedImages.push_back({});
    ui.then(onDetails([&](OrderDetailsForm& f) {
        await(controller->addPhotos(&f));
        // One photo at opening and three now: the chips come from the order fetched again after
        // the uploads.
        EXPECT_EQ(f.photos().size(), 3);
        const auto posts = backend.requestsTo("POST", "/work-orders/5/photos");
        // The refused gif does not stop the others. The bodies below carry "abc" as YWJj and "hi"
        // as aGk=, in the order of picking.
        ASSERT_EQ(posts.size(), 2u);
        EXPECT_EQ(posts[0].body, R"({"filename":"b.png","mime_type":"image/png","data_base64":"YWJj"})");
        EXPECT_EQ(posts[1].body, R"({"filename":"c.webp","mime_type":"image/webp","data_base64":"aGk="})");
        // The list is reloaded once for the whole batch, not once for each photo.
        EXPECT_EQ(backend.requestsTo("GET", "/work-orders").size(), 1u);
        EXPECT_EQ(ui.messages,
                  QStringList{QStringLiteral("Formato não aceito: x.gif. Use JPG, PNG ou WebP.")});

        // The second file cannot be read: the first stays uploaded.
        ui.messages.clear();
        await(controller->addPhotos(&f));
        // Two uploads from before plus d.jpg make three. The files go one after the other, so the
        // first was already sent when e.jpg failed.
        EXPECT_EQ(backend.requestsTo("POST", "/work-orders/5/photos").size(), 3u);
        EXPECT_EQ(ui.messages,
                  QStringList{QStringLiteral(
                      "Não foi possível adicionar as fotos: Exception: Não foi possível ler e.jpg.")});

        // The backend refuses.
        ui.messages.clear();
        await(controller->addPhotos(&f));
        EXPECT_EQ(ui.messages, QStringList{QStringLiteral(
                                   "Não foi possível adicionar as fotos: Exception: Imagem inválida.")});

        // Cancelled picker: nothing at all.
        backend.clearRequests();
        ui.messages.clear();
        await(controller->addPhotos(&f));
        // The record was cleared just before, so this covers uploads, the refresh of the order and
        // the list reload.
        EXPECT_TRUE(backend.requests().empty());
        EXPECT_TRUE(ui.messages.isEmpty());
        f.reject();
    }));
    await(controller->showOrder(session->orders()[0]));
    // Once for each call of addPhotos, the cancelled one included.
    EXPECT_EQ(ui.imagePickerOpened, 4);
}

TEST_F(OrdersOperationsTest, ShowPhotoScalesIntoTheDialogOrTellsWhy) {
    signIn(ownerProfile(), {.orders = listedOrders});
    struct Case {
        std::string answer;
        int width, height; // of the shown picture
        QString title;
        QString message;
    };
    // The big picture has to shrink by 0.4 to fit, 1900 × 0.4 = 760 and 1000 × 0.4 = 400. The
    // small one fits already and must keep its 300 × 200, not be enlarged.
    const std::string big = QByteArray::fromStdString(pngBytes(1900, 1000)).toBase64().toStdString();
    const std::string small = QByteArray::fromStdString(pngBytes(300, 200)).toBase64().toStdString();
    // The failures are told apart by stage: text that is not base64, bytes that decode but hold no
    // picture, and a refusal by the backend. A zero size marks rows in which no picture is shown.
    const Case cases[] = {
        {R"({"data_base64": ")" + big + R"("})", 760, 400, QStringLiteral("frente.jpg"), {}},
        {R"({"data_base64": ")" + small + R"("})", 300, 200, QStringLiteral("Foto da OS"), {}},
        {R"({"data_base64": "@@@"})",
         0,
         0,
         {},
         QStringLiteral("Não foi possível abrir a foto: Exception: A foto recebida não está em base64.")},
        {R"({"data_base64": "aGVsbG8="})",
         0,
         0,
         {},
         QStringLiteral("Não foi possível abrir a foto: Exception: A foto recebida não é uma imagem.")},
        {R"({"detail": "Foto não encontrada."})",
         0,
         0,
         {},
         QStringLiteral("Não foi possível abrir a foto: Exception: Foto não encontrada.")},
    };
    for (const auto& c : cases) {
        // Cut short because the encoded pictures are far too long for a failure message.
        SCOPED_TRACE(c.answer.substr(0, 40));
        ui.messages.clear();
        // The status follows from the expected message: only the row with "encontrada" is a
        // refusal, and the others answer 200.
        backend.json("GET", "/work-orders/5/photos/3", c.answer,
                     c.message.contains(u"encontrada") ? 404 : 200);
        // A step is queued only when a dialog should open. Left over from a failing row, it would
        // be taken by the next dialog.
        if (c.message.isEmpty()) {
            ui.then(edit<PhotoForm>([&](PhotoForm& photo) {
                EXPECT_EQ(photo.title(), c.title);
                EXPECT_EQ(photo.displayWidth(), c.width);
                EXPECT_EQ(photo.displayHeight(), c.height);
                // The picture is embedded as PNG even when its name is frente.jpg, so the type
                // does not follow the name.
                EXPECT_TRUE(photo.source().toString().startsWith(QLatin1String("data:image/png;base64,")));
                photo.reject();
            }));
        }
        // A null file name makes the title fall back to "Foto da OS".
        const Json photo = c.title == QLatin1String("frente.jpg")
                               ? Json{{"id", 3}, {"filename", "frente.jpg"}}
                               : Json{{"id", 3}, {"filename", nullptr}};
        await(controller->showOrderPhoto(5, photo));
        EXPECT_EQ(ui.messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_TRUE(ui.scriptDone());
    }
}

// Progress shows in the order dialog from the click on a photo until the photo is ready, and clears
// when it could not be opened too; of two photos asked for one after the other only the later opens.
TEST_F(OrdersOperationsTest, PhotoProgressShowsAtOnceAndClears) {
    signIn(ownerProfile(), {.orders = listedOrders});
    // Stands in for the open order dialog. The controller gets it as the form on which to show
    // progress.
    DialogForm details(QStringLiteral("OrderDetailsDialog"));
    const std::string photo = R"({"data_base64": ")" +
                              QByteArray::fromStdString(pngBytes(1900, 1000)).toBase64().toStdString() +
                              R"("})";
    backend.hold();
    // Both photos are held back, so the progress can be seen before an answer arrives.
    backend.on("GET", "/work-orders/5/photos/3", FakeReply{.status = 200, .body = photo, .held = true});
    backend.on("GET", "/work-orders/5/photos/4",
               FakeReply{.status = 200, .body = R"({"data_base64": "aGVsbG8="})", .held = true});

    // Shown, then the failure: the progress ends with both.
    auto opening = controller->showOrderPhoto(5, Json{{"id", 3}, {"filename", "frente.jpg"}}, &details);
    // Nothing has been awaited yet, so the progress must start within the call itself.
    EXPECT_TRUE(details.busy());
    // By the time the photo opens, the dialog beneath must no longer be busy. Checking after the
    // await alone would miss progress that ran on behind the photo.
    ui.then(edit<PhotoForm>([&details](PhotoForm& form) {
        EXPECT_FALSE(details.busy());
        EXPECT_EQ(form.displayWidth(), 760);
        form.reject();
    }));
    backend.release();
    await(std::move(opening));
    EXPECT_FALSE(details.busy());
    // No new hold was set, so this one runs to its end, and the progress must clear on failure as
    // well.
    await(controller->showOrderPhoto(5, Json{{"id", 4}}, &details));
    EXPECT_FALSE(details.busy());
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral(
                  "Não foi possível abrir a foto: Exception: A foto recebida não é uma imagem.")});
    EXPECT_TRUE(ui.scriptDone());

    // Two photos asked for before either arrived: only the later one opens, whichever arrives first.
    ui.dialogsShown.clear();
    // Holds again, so that both requests are on their way before the first answer.
    backend.hold();
    backend.on("GET", "/work-orders/5/photos/4", FakeReply{.status = 200, .body = photo, .held = true});
    // The second call makes the first one obsolete although its request is already out. The titles
    // differ, which shows which photo was opened.
    auto first = controller->showOrderPhoto(5, Json{{"id", 3}, {"filename", "primeira.jpg"}}, &details);
    auto second = controller->showOrderPhoto(5, Json{{"id", 4}, {"filename", "segunda.jpg"}}, &details);
    // Only one step is queued, for the one dialog that should open.
    ui.then(edit<PhotoForm>([](PhotoForm& form) {
        EXPECT_EQ(form.title(), QStringLiteral("segunda.jpg"));
        form.reject();
    }));
    backend.release();
    // The overtaken call must still come to an end, without a dialog of its own.
    await(std::move(first));
    await(std::move(second));
    // Exactly one entry: the overtaken photo did not open, neither before nor after the other.
    EXPECT_EQ(ui.dialogsShown, QStringList{QStringLiteral("PhotoDialog")});
    // The progress must not stay on because one of the two calls was dropped.
    EXPECT_FALSE(details.busy());
    EXPECT_TRUE(ui.scriptDone());
}

// "Pegar para mim" from a card shows the window's progress from the click to the end, failed or not.
TEST_F(OrdersOperationsTest, ClaimProgressShowsInTheWindowAndClears) {
    signIn(technicianProfile({"orders.view_assigned", "orders.claim"}), {.orders = listedOrders});
    // Runs the same claim once accepted and once refused, since the progress has to end on both
    // paths.
    for (const int status : {200, 409}) {
        SCOPED_TRACE(status);
        backend.hold();
        backend.on("POST", "/work-orders/5/claim",
                   FakeReply{.status = status,
                             .body = status == 200 ? "{}" : R"({"detail": "Já atribuída."})",
                             .held = true});
        auto claiming = controller->claimWorkOrder(session->orders()[0]);
        // Checked while the answer is held, the only moment at which the progress can be seen.
        EXPECT_TRUE(session->screen().working());
        backend.release();
        await(std::move(claiming));
        EXPECT_FALSE(session->screen().working());
    }
}

TEST_F(OrdersOperationsTest, ShareTrackingOpensWhatsAppOrExplains) {
    signIn(ownerProfile(), {.orders = listedOrders, .customers = customers});
    const std::string link = R"({"tracking_url": "https://oficina.example/t/AbC-123"})";
    struct Case {
        std::string name;
        int order;
        std::string answer;
        bool canOpen;
        QString url;
        QString message;
    };
    const QString prefix = QStringLiteral("Não foi possível preparar o compartilhamento: ");
    // Row by row: everything works, the customer has no usable phone, the system declines to open
    // the link, and the backend returns no link. The last three share the prefix and differ in the
    // reason after it.
    const Case cases[] = {
        {"opened",
         0,
         link,
         true,
         QStringLiteral(
             "https://wa.me/5511987654321?text=Acompanhe%20a%20situa%C3%A7%C3%A3o%20da%20sua%20ordem%20de%20"
             "servi%C3%A7o%20%2341%3A%20https%3A%2F%2Foficina.example%2Ft%2FAbC-123"),
         {}},
        {"no phone",
         1,
         link,
         true,
         {},
         prefix + QStringLiteral("Exception: Cadastre o telefone do cliente para abrir o WhatsApp.")},
        {"launcher refuses",
         0,
         link,
         false,
         {},
         prefix + QStringLiteral("Exception: Não foi possível abrir o WhatsApp neste dispositivo.")},
        {"no link",
         0,
         R"({"tracking_url": null})",
         true,
         {},
         prefix + QStringLiteral("Exception: A API não retornou o link de acompanhamento.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        ui.openedUrls.clear();
        // Decides whether the scripted launcher accepts a URL, which is how the refusal in the
        // third row is produced.
        ui.canOpenUrls = c.canOpen;
        const Json& order = session->orders()[static_cast<size_t>(c.order)];
        // The path follows the order of the row, 5 or 6, so each answer is set where the
        // controller will ask for it.
        backend.json("POST", orderPath(order["id"], QStringLiteral("/tracking-link")).toStdString(),
                     c.answer);
        await(controller->shareOrderTracking(order));
        EXPECT_EQ(ui.messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        if (!c.url.isEmpty()) {
            ASSERT_EQ(ui.openedUrls.size(), 1u);
            // Compared fully encoded, so that the escapes of the message and of the link inside it
            // are checked as they are sent.
            EXPECT_EQ(ui.openedUrls[0].toString(QUrl::FullyEncoded), c.url);
        }
    }
    // Creating the link needs no data, but the POST still carries an empty JSON object.
    EXPECT_EQ(backend.requestsTo("POST", "/work-orders/5/tracking-link").at(0).body, "{}");
}

} // namespace
