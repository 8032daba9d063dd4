// The work orders tab and its dialogs in a real window (Xvfb), with screenshots to look at.
#include "api/api_client.h"
#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "app/printing.h"
#include "app/qml_ui.h"
#include "orders/order_details_form.h"
#include "orders/order_item_forms.h"
#include "orders/orders_controller.h"
#include "screens/orders_screen.h"
#include "screens/widgets.h"
#include "shell/application.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace kd;
using namespace kd::test;

namespace {

using OrdersView = OrdersScreen::Tab;
using OrderCard = OrdersScreen::Card;
using DetailsDialog = OrdersScreen::DetailsDialog;
using PartDialog = OrdersScreen::PartDialog;
using OrderServiceDialog = OrdersScreen::ServiceDialog;
using ItemRemovalDialog = OrdersScreen::ItemRemovalDialog;
using PhotoDialog = OrdersScreen::PhotoDialog;
using PreviewPage = OrdersScreen::PreviewPage;
using DatePicker = Widgets::DatePicker;
using ChoiceDialog = Widgets::ChoiceDialog;

// Gives an ISO date counted from today, so day(-1) is yesterday on whatever day the suite runs.
// The sample orders take their due dates from it, which keeps "overdue" and "due soon" true
// without fixed dates.
std::string day(int offset) {
    return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
}

// Orders due yesterday (overdue), today and in 2 days (due soon), in 10 days and without date.
std::string sampleOrders() {
    // The raw literal is closed and reopened around each day() call to splice in a computed date.
    // The order of the entries matters: tests take orders()[0] and expect requests for id 1.
    // Orders 2 and 5 have no assignee, order 4 has empty texts and order 5 has a null customer and
    // a null date, so the cards are drawn with those gaps too.
    return R"([
 {"id": 1, "number": 1041, "status": "Em andamento", "customer_id": 1, "customer_name": "Maria Aparecida dos Santos Oliveira",
  "equipment": "Notebook Dell Inspiron 15 3000 — carregador original", "complaint": "Não liga depois de uma queda; a tela pisca quando consegue ligar e o teclado falha em várias teclas, cliente precisa com urgência",
  "due_date": ")" +
           day(-1) + R"(", "assigned_user_id": 7, "assigned_username": "tecnico"},
 {"id": 2, "number": 1042, "status": "Aberta", "customer_id": 2, "customer_name": "José Carlos Lima",
  "equipment": "iPhone 11", "complaint": "Tela quebrada", "due_date": ")" +
           day(0) + R"(", "assigned_user_id": null, "assigned_username": null},
 {"id": 3, "number": 1043, "status": "Aguardando peça", "customer_id": 1, "customer_name": "Ana Souza",
  "equipment": "Impressora HP 2774", "complaint": "Atolando papel", "due_date": ")" +
           day(2) + R"(", "assigned_user_id": 8, "assigned_username": "tecnico2"},
 {"id": 4, "number": 1044, "status": "Concluída", "customer_id": 2, "customer_name": "Bruno Lima",
  "equipment": "", "complaint": "", "due_date": ")" +
           day(10) + R"(", "assigned_user_id": 7, "assigned_username": "tecnico"},
 {"id": 5, "number": 1045, "status": "Aberta", "customer_id": 2, "customer_name": null,
  "equipment": "TV Samsung 50\"", "complaint": "Sem som", "due_date": null, "assigned_user_id": null, "assigned_username": null}
])";
}

// The body answered to GET /auth/me when a test runs as the owner; pass it to start().
const std::string owner = ownerProfile({"work_orders", "inventory"});
// The other answer to GET /auth/me. Its user_id 7 matches the assignee of orders 1 and 4 and of
// detailsOf(7, ...), so this user opens an order that is their own.
const char* technicianProfile = R"({"company_name": "Oficina Demo", "username": "tecnico", "user_id": 7,
    "role": "technician", "modules": ["work_orders", "inventory"], "permissions": ["orders.view_assigned",
    "orders.claim", "orders.change_status", "orders.edit_technical", "orders.view_technical",
    "orders.manage_items", "orders.manage_photos", "orders.password.read"]})";

// Builds the full order behind the details dialog. The name is pasted into the JSON without
// escaping, so it must be non-null and hold no quotes or backslashes. Item 1 has a product_id and
// is a part; item 2 has none and stands for labour. Photo 3 has a null filename, to draw a photo
// without a name.
std::string detailsOf(int assignedId, const char* assignedName) {
    return R"({"id": 1, "number": 1041, "status": "Em andamento", "customer_id": 1,
  "customer_name": "Maria Aparecida dos Santos Oliveira", "created_by_user_id": 1,
  "equipment": "Notebook Dell Inspiron 15 3000 — carregador original",
  "complaint": "Não liga depois de uma queda; a tela pisca quando consegue ligar.",
  "accompanied_items": "Carregador e capa", "observations": "Cliente pede orçamento antes do reparo.",
  "diagnosis": "Conector de carga oxidado", "solution": null, "due_date": ")" +
           day(-1) + R"(", "assigned_user_id": )" + std::to_string(assignedId) +
           R"(, "assigned_username": ")" + assignedName + R"(",
  "equipment_password": "1234", "equipment_has_no_password": false, "equipment_password_set": true,
  "equipment_password_masked": false,
  "photos": [{"id": 1, "filename": "frente.jpg"}, {"id": 2, "filename": "tela_quebrada_detalhe_lateral_esquerda.png"}, {"id": 3, "filename": null}],
  "items": [{"id": 1, "product_id": 3, "description": "Conector de carga USB-C", "quantity": "1.000", "unit_price": "45.00"},
            {"id": 2, "product_id": null, "description": "Mão de obra — troca de conector", "quantity": "1.000", "unit_price": "120.00"}]})";
}

// Base for the order tests. Call start() first in each test: it opens the window and sets the
// controller, which is null until then. Tests then act through the controller or by clicking, and
// check the drawn items and the requests that the backend received.
class OrdersWindowTest : public WindowFixture {
protected:
    // The answers are registered before the window opens, because the first load asks for them. A
    // test that needs other data registers it afterwards and triggers a new fetch, as
    // openDetails() does with the products and services.
    void start(const std::string& profile) {
        backend.json("GET", "/auth/me", profile);
        backend.json("GET", "/work-orders", sampleOrders());
        backend.json("GET", "/customers", R"([{"id": 1, "phone": "(11) 98765-4321"}])");
        answerLists({"/equipment", "/products", "/services", "/nfe/imports"});
        keepSessionToken();
        createSession();
        // An ASSERT that fails in a helper returns only from that helper, so this wrapper is what
        // stops start() when the window does not open.
        ASSERT_NO_FATAL_FAILURE(openWindow());
        // Takes the instance that the QML engine itself holds, so what a test calls here acts on
        // the same object the screens use.
        controller = engine.singletonInstance<OrdersController*>(qmlTypeId("KovraDunel", 1, 0, "Orders"));
        ASSERT_NE(controller, nullptr);
    }

    void resize(int width, int height = 800) { resizeWindow(window, width, height); }

    // Tests use the size of this list as their check: 1 means shown exactly once, 0 means not on
    // screen. Look items up again after a reload or a dialog change, since the old pointers may
    // belong to replaced items.
    QList<QQuickItem*> items(const QString& name) { return visibleItems(window, name); }

    // Scrolls the details dialog to its last row (photos, items).
    void scrollToEnd() {
        const auto scrolls = items(DetailsDialog::scroll);
        ASSERT_EQ(scrolls.size(), 1);
        // The scroll view's contentItem is its Flickable, which holds the position and the content
        // height.
        auto* flickable = scrolls[0]->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(flickable, nullptr);
        // The last position is the content height less the visible height: 1400 of content in a
        // view of 600 gives contentY 800. Setting the property jumps there at once, with no flick
        // to wait for.
        flickable->setProperty("contentY",
                               flickable->property("contentHeight").toReal() - flickable->height());
    }

    // Opens the details dialog of the first order, runs `look`, then closes it.
    void withDetailsDialog(const std::function<void(OrderDetailsForm&)>& look) {
        // The task runs for as long as the dialog is open, so it is held here and awaited only
        // after the form is rejected; awaiting it sooner would block with nobody to close the
        // dialog. The caller must have registered the answer to GET /work-orders/1 before this.
        auto task = controller->showOrder(session->orders()[0]);
        auto* dialog = waitForDialog(window, DetailsDialog::dialog);
        ASSERT_NE(dialog, nullptr);
        // The dialog exposes its form as a plain property. The cast gives null if the object is of
        // another type, which the next check catches.
        auto* form = qobject_cast<OrderDetailsForm*>(dialog->property("form").value<QObject*>());
        ASSERT_NE(form, nullptr);
        // An ASSERT that fails inside `look` leaves only that lambda, so the dialog is still
        // closed below and the task still finishes.
        look(*form);
        form->reject();
        await(std::move(task));
        // The task can end before the dialog has left the screen. Waiting for it to go lets a
        // caller open the same dialog again, as the wheel test does in its loop, without finding
        // the old one.
        ASSERT_TRUE(waitForDialogGone(window, DetailsDialog::dialog));
    }

    // Set by start() from the engine; tests do not delete it.
    OrdersController* controller = nullptr;
};

TEST_F(OrdersWindowTest, TabWithOverdueDueSoonAndNormalCards) {
    start(owner);
    // The same window is resized rather than reopened, so the cards also have to lay themselves
    // out again between the two widths.
    for (const int width : {600, 1280}) {
        SCOPED_TRACE(width);
        resize(width);
        ASSERT_EQ(items(OrdersView::view).size(), 1);
        EXPECT_EQ(items(OrdersView::chip("Todos")).size(), 1);
        // Cards are drawn with the due line in the colour of its state.
        QMap<QString, QColor> colours;
        // Keyed by the text of the line, which works because each due date in the sample is
        // different. A line that is not drawn is missing from the map, and value() then gives an
        // invalid colour that fails the comparison.
        for (auto* line : items(OrderCard::dueLine))
            colours[line->property("text").toString()] = line->property("color").value<QColor>();
        // The order sent with yesterday's ISO date has to read dd/MM/yyyy on the card, in the
        // overdue colour.
        EXPECT_EQ(colours.value(QStringLiteral("Entrega prevista: ") +
                                QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy"))),
                  QColor("#BA1A1A"));
        // An order due today is not overdue yet: it has the due-soon colour, which marks the
        // boundary between the two states.
        EXPECT_EQ(colours.value(QStringLiteral("Entrega prevista: ") +
                                QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))),
                  QColor("#FF5722"));
        screenshot(QStringLiteral("orders-%1").arg(width));
    }
    // A search that matches nothing.
    resize(1280);
    // Sets the filter on the list model directly, so this covers the filtering and the empty text,
    // not the typing in the search field.
    controller->list()->setSearchText(QStringLiteral("nada disso"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return items(OrdersView::emptyText).size() == 1; }, 3000));
    ASSERT_EQ(items(OrdersView::emptyText).size(), 1);
    EXPECT_EQ(items(OrdersView::emptyText)[0]->property("text").toString(),
              QStringLiteral("Nenhuma OS corresponde a estes filtros."));
}

TEST_F(OrdersWindowTest, DetailsDialogAsOwner) {
    start(owner);
    resize(1280, 900);
    // Registered after start() but before the dialog is opened, because showOrder() fetches the
    // order from this path.
    backend.json("GET", "/work-orders/1", detailsOf(7, "tecnico"));
    withDetailsDialog([&](OrderDetailsForm& form) {
        // Checked twice on purpose: the form's own answer, and then the row really drawn, so a
        // binding that ignores the form would show up.
        EXPECT_TRUE(form.technicianRowShown());
        EXPECT_EQ(items(DetailsDialog::technicianRow).size(), 1);
        EXPECT_EQ(items(DetailsDialog::saveButton).size(), 1);
        screenshot(QStringLiteral("order-details-owner"));
        // The first screenshot has the top of the form; the second, after scrolling, has the
        // photos and the items.
        scrollToEnd();
        screenshot(QStringLiteral("order-details-owner-end"));
    });
}

TEST_F(OrdersWindowTest, DetailsDialogAsTechnician) {
    start(technicianProfile);
    resize(1280, 900);
    // The same body as in the owner's test, so the differences between the two dialogs come from
    // the profile alone.
    backend.json("GET", "/work-orders/1", detailsOf(7, "tecnico"));
    withDetailsDialog([&](OrderDetailsForm& form) {
        EXPECT_TRUE(form.canEditTechnical());
        // The profile includes orders.password.read, and the field is expected on screen.
        EXPECT_EQ(items(DetailsDialog::passwordField).size(), 1);
        // Choosing the technician is not offered to this profile, so the row must be absent and
        // not just disabled.
        EXPECT_EQ(items(DetailsDialog::technicianRow).size(), 0);
        screenshot(QStringLiteral("order-details-technician"));
        scrollToEnd();
        screenshot(QStringLiteral("order-details-technician-end"));
    });
}

TEST_F(OrdersWindowTest, DatePickerDialog) {
    start(owner);
    resize(1000);
    // The arguments are the start day, the first and last allowed days and the title. The date is
    // fixed because the texts below depend on it: 5 March 2025 is a Wednesday, hence "qua.". The
    // task ends when the picker is closed.
    auto task = ui.pickDate(QDate(2025, 3, 5), QDate(2020, 1, 1), QDate(2100, 1, 1),
                            QStringLiteral("Prazo previsto para entrega"));
    ASSERT_NE(waitForDialog(window, DatePicker::dialog), nullptr);
    ASSERT_EQ(items(DatePicker::headline).size(), 1);
    EXPECT_EQ(items(DatePicker::headline)[0]->property("text").toString(), QStringLiteral("qua., 5 de mar."));
    EXPECT_EQ(items(DatePicker::month)[0]->property("text").toString(), QStringLiteral("março de 2025"));
    // Weekday initials from Sunday, as a Brazilian calendar starts its week, and Portuguese buttons.
    const auto weekdays = items(DatePicker::weekdays);
    ASSERT_EQ(weekdays.size(), 1);
    QStringList initials;
    // Walks the children depth first and collects each text in order, since the labels may sit at
    // any depth under the weekday row. It is a std::function because a lambda cannot call itself
    // by its own name.
    std::function<void(QQuickItem*)> read = [&](QQuickItem* at) {
        for (auto* child : at->childItems()) {
            if (child->inherits("QQuickText"))
                initials << child->property("text").toString();
            read(child);
        }
    };
    read(weekdays[0]);
    // Both the letters and their order count: a week starting on Monday would give "S T Q Q S S
    // D".
    EXPECT_EQ(initials.join(u' '), QStringLiteral("D S T Q Q S S"));
    ASSERT_EQ(items(DatePicker::cancelButton).size(), 1);
    EXPECT_EQ(items(DatePicker::cancelButton)[0]->property("text").toString(), QStringLiteral("Cancelar"));
    screenshot(QStringLiteral("date-picker"));
    // Emits the button's signal directly, so the result does not depend on where the button lies
    // or on the window being active.
    QMetaObject::invokeMethod(items(DatePicker::okButton)[0], "clicked");
    const auto picked = await(std::move(task));
    // An empty optional means the picker was cancelled, so this has to hold before the value is
    // read.
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, QDate(2025, 3, 5));
}

// The picker by keyboard alone: the calendar has the keys when it opens; arrows move the day (a week
// up and down), Page Up and Page Down the month (Shift: the year), Enter picks. A month that starts
// on Sunday has its 1st in the first row of the grid, with no empty row above it.
TEST_F(OrdersWindowTest, DatePickerByKeyboard) {
    start(owner);
    for (const int width : {1280, 420}) {
        SCOPED_TRACE(width);
        resize(width);
        // 30 May is chosen for its neighbours: two steps to the right cross into June, and 31 May
        // has no counterpart in June, which tests how a month step shortens the day.
        auto task = ui.pickDate(QDate(2025, 5, 30), QDate(2020, 1, 1), QDate(2100, 1, 1),
                                QStringLiteral("Prazo previsto para entrega"));
        auto* dialog = waitForDialog(window, DatePicker::dialog);
        ASSERT_NE(dialog, nullptr);
        auto* form = qobject_cast<DatePickerForm*>(dialog->property("form").value<QObject*>());
        ASSERT_NE(form, nullptr);
        // Lets the opening finish before the focus is examined.
        settle(window);
        ASSERT_EQ(items(DatePicker::calendar).size(), 1);
        EXPECT_TRUE(items(DatePicker::calendar)[0]->hasActiveFocus());
        // Activation is only a request to the window system, so the wait below confirms it before
        // any key is sent.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Each step starts from the day the previous one left, so the rows cannot be reordered or
        // removed singly. From 31 May, Page Down gives 30 June, because June has no 31st, and Page
        // Up then gives 30 May: the shortened day is kept and the 31 is not restored. The last two
        // steps go up a week to 23 May and then a month on to 23 June.
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            QDate expected;
        } steps[] = {
            {Qt::Key_Right, {}, QDate(2025, 5, 31)},
            {Qt::Key_Right, {}, QDate(2025, 6, 1)},
            {Qt::Key_Down, {}, QDate(2025, 6, 8)},
            {Qt::Key_Up, {}, QDate(2025, 6, 1)},
            {Qt::Key_Left, {}, QDate(2025, 5, 31)},
            {Qt::Key_PageDown, {}, QDate(2025, 6, 30)},
            {Qt::Key_PageUp, {}, QDate(2025, 5, 30)},
            {Qt::Key_PageDown, Qt::ShiftModifier, QDate(2026, 5, 30)},
            {Qt::Key_PageUp, Qt::ShiftModifier, QDate(2025, 5, 30)},
            {Qt::Key_Up, {}, QDate(2025, 5, 23)},
            {Qt::Key_PageDown, {}, QDate(2025, 6, 23)},
        };
        for (const auto& step : steps) {
            // Names the expected day in a failure, as every step fails on the same line.
            SCOPED_TRACE(step.expected.toString(Qt::ISODate).toStdString());
            QTest::keyClick(window, step.key, step.modifiers);
            EXPECT_EQ(form->selected(), step.expected);
            // True for two steps: once arriving from 31 May by the right arrow, and once from 8
            // June by the up arrow. The layout must be the same both ways.
            if (step.expected == QDate(2025, 6, 1)) {
                // June 2025 starts on a Sunday: the 1st at the top left of the grid, the 7th beside it.
                settle(window);
                EXPECT_EQ(items(DatePicker::month)[0]->property("text").toString(),
                          QStringLiteral("junho de 2025"));
                auto* grid = items(DatePicker::days)[0];
                auto* first = items(DatePicker::day(1))[0];
                auto* seventh = items(DatePicker::day(7))[0];
                // Equal tops show that no empty week stands above the 1st; equal left edges show
                // that Sunday is the first column.
                EXPECT_EQ(sceneRect(first).top(), sceneRect(grid).top());
                EXPECT_EQ(sceneRect(first).left(), sceneRect(grid).left());
                // 7 June is the Saturday of that week, so sharing the first row means the whole
                // week fits in it.
                EXPECT_EQ(sceneRect(seventh).top(), sceneRect(grid).top());
                // The chosen day carries the keyboard's ring while the calendar has the keys.
                ASSERT_EQ(items(DatePicker::keyRing).size(), 1);
                screenshot(QStringLiteral("date-picker-sunday-%1").arg(width));
            }
        }
        // The headline has followed the keys: 23 June 2025 is a Monday, "seg.".
        EXPECT_EQ(items(DatePicker::headline)[0]->property("text").toString(),
                  QStringLiteral("seg., 23 de jun."));
        // Enter goes to the calendar, which still has the focus, and accepts the chosen day
        // without the OK button.
        QTest::keyClick(window, Qt::Key_Return);
        const auto picked = await(std::move(task));
        EXPECT_EQ(picked, std::optional<QDate>(QDate(2025, 6, 23)));
        // The next round opens another picker with the same name, so this one has to be gone
        // first.
        ASSERT_TRUE(waitForDialogGone(window, DatePicker::dialog));
    }
}

// The photo viewer shows the decoded picture scaled into 760 × 620; the technician choice lists the options.
TEST_F(OrdersWindowTest, PhotoAndTechnicianChoiceDialogs) {
    start(owner);
    resize(1280, 900);
    // Larger than the viewer in both directions and 4:3, so it has to be scaled down and the kept
    // proportion can be checked.
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(QColor("#2E7D32"));
    // The temporary painter is destroyed at the end of this statement, which ends the painting
    // before the picture is saved.
    QPainter(&picture).fillRect(200, 200, 1200, 800, QColor("#FFC107"));
    QByteArray png;
    // Encodes the picture as PNG in memory; the backend then answers it as Base64 inside JSON, so
    // the viewer has to decode both.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    backend.json("GET", "/work-orders/1/photos/9",
                 R"({"data_base64": ")" + png.toBase64().toStdString() + R"("})");
    // The photo is passed as its own JSON object, so id 9 need not be in any order's photo list;
    // it only has to match the path answered above.
    auto photoTask = controller->showOrderPhoto(1, Json{{"id", 9}, {"filename", "placa_frente.png"}});
    ASSERT_NE(waitForDialog(window, PhotoDialog::dialog), nullptr);
    // The dialog can be up before the picture is decoded, and its size means nothing until the
    // status says it is ready.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return items(PhotoDialog::image).size() == 1 &&
                   items(PhotoDialog::image)[0]->property("status").toInt() == 1;
        },
        3000));
    const auto images = items(PhotoDialog::image);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0]->property("status").toInt(), 1); // Image.Ready
    // The width decides: 760/1600 is 0.475 and 620/1200 about 0.517, and the smaller factor is
    // used. The height is then 1200 × 0.475 = 570, under the limit of 620.
    EXPECT_EQ(images[0]->width(), 760);
    EXPECT_EQ(images[0]->height(), 570);
    screenshot(QStringLiteral("order-photo"));
    // A dialog is a QObject but not an item, so it is looked up by object name among the window's
    // children and not with items().
    for (auto* object : window->findChildren<QObject*>()) {
        if (object->objectName() == PhotoDialog::dialog)
            QMetaObject::invokeMethod(object->property("form").value<QObject*>(), "reject");
    }
    await(std::move(photoTask));

    backend.json("GET", "/users", R"([{"id": 7, "username": "tecnico", "role": "technician", "active": true},
        {"id": 8, "username": "tecnico2", "role": "technician", "active": true}])");
    auto choiceTask = controller->reassignWorkOrder(session->orders()[0]);
    ASSERT_NE(waitForDialog(window, ChoiceDialog::dialog), nullptr);
    // Choice 0 comes before the users, so choice 2 is the second of them, tecnico2. The test with
    // 30 users shows the same numbering.
    ASSERT_EQ(items(ChoiceDialog::choice(2)).size(), 1);
    screenshot(QStringLiteral("technician-choice"));
    for (auto* object : window->findChildren<QObject*>()) {
        if (object->objectName() == ChoiceDialog::dialog)
            QMetaObject::invokeMethod(object, "close"); // dismissed: nothing changes
    }
    await(std::move(choiceTask));
    // Read after the task has ended, so a request sent late by the operation would be counted too.
    EXPECT_TRUE(backend.requestsTo("PATCH", "/work-orders/1/assignment").empty());
}

// A start day outside the allowed range opens the picker on the nearest allowed day.
TEST_F(OrdersWindowTest, DatePickerStartsInsideItsRange) {
    start(owner);
    // The start day lies eight months before the first allowed day, 1 January 2020, a Wednesday.
    // The headline must show that day, and accepting at once must return it.
    auto task = ui.pickDate(QDate(2019, 5, 1), QDate(2020, 1, 1), QDate(2100, 1, 1),
                            QStringLiteral("Prazo previsto para entrega"));
    ASSERT_NE(waitForDialog(window, DatePicker::dialog), nullptr);
    ASSERT_EQ(items(DatePicker::headline).size(), 1);
    EXPECT_EQ(items(DatePicker::headline)[0]->property("text").toString(), QStringLiteral("qua., 1 de jan."));
    QMetaObject::invokeMethod(items(DatePicker::okButton)[0], "clicked");
    EXPECT_EQ(await(std::move(task)), std::optional<QDate>(QDate(2020, 1, 1)));
}

// The card's own controls reach their operations: "Pegar para mim", the status menu, a tap on the card.
TEST_F(OrdersWindowTest, CardControlsStartTheirOperations) {
    start(owner);
    resize(1280, 900);
    backend.json("POST", "/work-orders/2/claim", "{}");
    backend.json("PATCH", "/work-orders/1/status", "{}");
    backend.json("GET", "/work-orders/1", detailsOf(7, "tecnico"));
    // Sends a real click to the middle of the item. Scene coordinates are the window's
    // coordinates, which is what mouseClick expects.
    const auto click = [&](QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    };

    // Opening the window has already fetched the list, so the reload is recognised by one request
    // more than this count.
    const size_t listFetches = backend.requestsTo("GET", "/work-orders").size();
    const auto claims = items(OrderCard::claimButton);
    ASSERT_GE(claims.size(), 1);
    click(claims[0]); // the first unassigned order, #1042
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !backend.requestsTo("POST", "/work-orders/2/claim").empty(); }, 3000));
    // The reload after the claim, drawn.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The request alone is not enough: the session must also have finished loading, or the
            // cards would still be those from before the claim.
            return backend.requestsTo("GET", "/work-orders").size() == listFetches + 1 && !session->loading();
        },
        3000));
    // The reload may replace the cards, so the menu buttons are looked up only after the new ones
    // are drawn.
    settle(window);

    const auto menus = items(OrderCard::statusMenuButton);
    ASSERT_GE(menus.size(), 1);
    // The first card is order 1, whose status path is answered above.
    click(menus[0]);
    QQuickItem* cancel = nullptr;
    // Searches the whole tree under the given item for the visible entry and leaves it in
    // `cancel`. The menu is drawn in the window's overlay and not inside the card, so the search
    // starts at the window's content.
    std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        if (item->inherits("QQuickMenuItem") && item->isVisible() &&
            item->property("text").toString() == QStringLiteral("Cancelar OS"))
            cancel = item;
        for (auto* child : item->childItems())
            find(child);
    };
    // The menu is open once its item is shown and its opening animation (fade and scale) has ended.
    const auto menuOpen = [&] {
        // The check also finds the entry again on each call, so `cancel` is not left pointing at
        // an item of a closed menu.
        cancel = nullptr;
        find(window->contentItem());
        // Climbs from the entry to the popup that holds it, as the opening animation changes that
        // popup's opacity and scale and not the entry's. With no entry found the loop does not run
        // and the menu counts as closed.
        for (QQuickItem* at = cancel; at; at = at->parentItem()) {
            if (at->inherits("QQuickPopupItem"))
                return at->opacity() == 1.0 && at->scale() == 1.0;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(menuOpen, 3000));
    ASSERT_NE(cancel, nullptr);
    // The entries sit on the menu's own surface, not over the cards beneath.
    const QRectF entry = sceneRect(cancel);
    // Samples 4 pixels inside the right edge, at half height, where the background is seen and not
    // the label.
    EXPECT_TRUE(showsColour(window, QPointF(entry.right() - 4, entry.center().y()), QColor("#E9EFEE")));
    screenshot(QStringLiteral("orders-status-menu"));
    click(cancel);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !backend.requestsTo("PATCH", "/work-orders/1/status").empty(); }, 3000));
    // The exact body is compared: the entry reads "Cancelar OS", but the status sent is
    // "Cancelada".
    EXPECT_EQ(backend.requestsTo("PATCH", "/work-orders/1/status")[0].body, R"({"status":"Cancelada"})");
    // The next click goes to a card, so the menu must be closed and the reload finished; an open
    // menu could take the click instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menuOpen() && !session->loading(); }, 3000));

    const auto titles = items(OrderCard::title);
    ASSERT_GE(titles.size(), 1);
    click(titles[0]);
    // The tap is shown to work by the fetch of the full order, and then by the dialog itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backend.requestsTo("GET", "/work-orders/1").empty(); }, 3000));
    auto* details = waitForDialog(window, DetailsDialog::dialog);
    ASSERT_NE(details, nullptr);
    QMetaObject::invokeMethod(details, "close");
    EXPECT_TRUE(waitForDialogGone(window, DetailsDialog::dialog));
}

// The image picker is the platform file dialog; cancelling gives no files, choosing reads them.
TEST_F(OrdersWindowTest, ImagePickerCancelsOrReadsTheChosenFiles) {
    start(owner);
    // Searches again on every call and gives null when no picker exists, so it serves both to wait
    // for the dialog and to see it gone.
    const auto picker = [&] {
        QObject* found = nullptr;
        for (auto* object : window->findChildren<QObject*>()) {
            if (object->objectName() == Widgets::FilePickers::images)
                found = object;
        }
        return found;
    };
    auto cancelled = ui.pickImages();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker() != nullptr; }, 3000));
    ASSERT_NE(picker(), nullptr);
    // Rejecting the dialog stands for the user's cancel. The task must still finish, with an empty
    // list.
    QMetaObject::invokeMethod(picker(), "reject");
    EXPECT_TRUE(await(std::move(cancelled)).empty());

    QTemporaryDir dir;
    // The upper-case extension checks that the name is handed on as it is on disk.
    QFile photo(dir.filePath(QStringLiteral("Frente.JPG")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpeg bytes");
    // Closing flushes the 10 bytes, so the size read from the disk by the picker is right.
    photo.close();
    auto chosen = ui.pickImages();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker() != nullptr; }, 3000));
    ASSERT_NE(picker(), nullptr);
    auto* form = qobject_cast<ImagePickerForm*>(picker()->property("form").value<QObject*>());
    ASSERT_NE(form, nullptr);
    // Feeds the form directly, as the platform dialog would after a choice. The second file does
    // not exist, to see what becomes of a file that has vanished since it was listed.
    form->choose({QUrl::fromLocalFile(photo.fileName()),
                  QUrl::fromLocalFile(dir.filePath(QStringLiteral("sumiu.png")))});
    const auto files = await(std::move(chosen));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, QStringLiteral("Frente.JPG"));
    EXPECT_EQ(files[0].size, 10);
    // Described only: the bytes are read later, by the operation, once the checks pass.
    EXPECT_TRUE(files[0].bytes.isEmpty());
    EXPECT_EQ(files[0].path, photo.fileName());
    EXPECT_EQ(files[1].name, QStringLiteral("sumiu.png"));
    // The missing file is not dropped: it keeps its place in the list with size 0, so later steps
    // still know its name.
    EXPECT_EQ(files[1].size, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker() == nullptr; }, 3000)); // the dialog went with its form
}

// With more technicians than the window holds, the choice scrolls and the last one can be chosen.
TEST_F(OrdersWindowTest, TechnicianChoiceScrollsToTheLastUser) {
    start(owner);
    resize(1280, 800);
    // Ids run from 101 to 130, so the id sent at the end tells which row was chosen: number n has
    // id 100 + n.
    Json users = Json::array();
    for (int i = 1; i <= 30; ++i)
        users.push_back({{"id", 100 + i},
                         {"username", "tecnico" + std::to_string(i)},
                         {"role", "technician"},
                         {"active", true}});
    backend.json("GET", "/users", users.dump());
    backend.json("PATCH", "/work-orders/1/assignment", "{}");
    auto task = controller->reassignWorkOrder(session->orders()[0]);
    ASSERT_NE(waitForDialog(window, ChoiceDialog::dialog), nullptr);
    const auto lists = items(ChoiceDialog::list);
    ASSERT_EQ(lists.size(), 1);
    // Wheel down until the last option is inside the list's view (or the wheel gives up).
    const auto lastInView = [&] {
        // The row may not exist until the list has scrolled near it, hence the check for empty. It
        // must lie wholly inside the list, because half a row could put the click outside.
        const auto last = items(ChoiceDialog::choice(30));
        return !last.isEmpty() && sceneRect(lists[0]).contains(sceneRect(last[0]));
    };
    // Each round turns the wheel down by 10 and gives the list up to a second to get there. The
    // result of the wait is ignored, since the check after the loop decides.
    for (int round = 0; round < 5 && !lastInView(); ++round) {
        wheelOver(window, lists[0], -10);
        (void)QTest::qWaitFor(lastInView, 1000);
    }
    ASSERT_TRUE(lastInView());
    screenshot(QStringLiteral("technician-choice-30"));
    clickItem(window, items(ChoiceDialog::choice(30))[0]);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !backend.requestsTo("PATCH", "/work-orders/1/assignment").empty(); }, 3000));
    // 130 is 100 + 30: the last technician was booked, not a neighbouring row.
    EXPECT_EQ(backend.requestsTo("PATCH", "/work-orders/1/assignment")[0].body, R"({"user_id":130})");
    await(std::move(task));
}

// The mouse wheel over a multi-line field scrolls the details dialog while the field's text fits;
// a longer text scrolls inside its field.
TEST_F(OrdersWindowTest, WheelOverAMultiLineFieldScrollsTheDialog) {
    start(owner);
    resize(1280, 800);
    const std::string longComplaint = "Não liga depois de uma queda.\nA tela pisca quando consegue ligar.\nO "
                                      "teclado falha em várias teclas."
                                      "\nCliente precisa com urgência.\nJá foi aberto por outra assistência.";
    for (const std::string& complaint : {std::string("Não liga"), longComplaint}) {
        SCOPED_TRACE(complaint);
        // The short text is 9 bytes in UTF-8 and the long one far more than 20, so the length
        // tells the two cases apart without a second list.
        const bool fits = complaint.size() < 20;
        // Parses the standard order and replaces one field, so both rounds differ only in the
        // complaint.
        Json details = Json::parse(detailsOf(7, "tecnico"));
        details["complaint"] = complaint;
        backend.json("GET", "/work-orders/1", details.dump());
        withDetailsDialog([&](OrderDetailsForm&) {
            const auto fields = items(DetailsDialog::complaintField);
            ASSERT_EQ(fields.size(), 1);
            auto* dialogArea = items(DetailsDialog::scroll)[0]->property("contentItem").value<QQuickItem*>();
            ASSERT_NE(dialogArea, nullptr);
            // If the dialog itself could not scroll, the short case would prove nothing, so this
            // is required first.
            ASSERT_GT(dialogArea->property("contentHeight").toReal(), dialogArea->height());
            QQuickItem* fieldArea = nullptr;
            // Finds the text field's inner Flickable. The check on fieldArea keeps the first one
            // met, as the walk goes on through the remaining children.
            std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
                for (auto* child : at->childItems()) {
                    if (child->inherits("QQuickFlickable") && !fieldArea)
                        fieldArea = child;
                    find(child);
                }
            };
            find(fields[0]);
            ASSERT_NE(fieldArea, nullptr);
            wheelOver(window, fields[0], -6);
            // Short text: the dialog has to move and the field stay. Long text: the other way
            // round. One pair of checks then serves both cases.
            QQuickItem* moved = fits ? dialogArea : fieldArea;
            QQuickItem* still = fits ? fieldArea : dialogArea;
            EXPECT_TRUE(QTest::qWaitFor([&] { return moved->property("contentY").toReal() > 0; }, 1000));
            // Read after the other area has moved, so the wheel has taken effect by then and a
            // zero here means that this one did not share it.
            EXPECT_EQ(still->property("contentY").toReal(), 0);
        });
    }
}

// --- parts, services, removal and the printed order -----------------------------------------------

const char* stockProducts = R"([
 {"id": 3, "name": "Conector de carga USB-C tipo original com flex e microfone para notebooks Dell Inspiron", "code": "CN-USBC-15",
  "brand": "Dell", "price": "45.9", "stock": "12.000", "unit": "un", "supplier_name": "Distribuidora Sul"},
 {"id": 4, "name": "Pasta térmica", "code": null, "price": "1234.5", "stock": null, "unit": "g"},
 {"id": 5, "active": false, "name": "Bateria antiga", "code": "B0", "price": "10.00", "stock": "1", "unit": "un"}
])";
// The second service has no description, category or price; the service dialog shows its price as
// "0".
const char* catalogueServices = R"([
 {"id": 21, "active": true, "name": "Troca de conector", "description": "Inclui solda e teste de carga.", "category": "Notebook", "unit_price": "120.00"},
 {"id": 22, "active": true, "name": "Limpeza interna", "description": null, "category": null, "unit_price": null}
])";

// Stands in for the system print dialog and keeps what it was asked to print.
class RecordingPrinter : public DocumentPrinter {
public:
    // Keeps the job and finishes at once, as if the user had confirmed. The job carries its paint
    // function, so a test can still run it afterwards.
    QCoro::Task<void> print(PrintJob job) override {
        jobs.push_back(std::move(job));
        co_return;
    }
    std::vector<PrintJob> jobs;
};

// Whether the job paints a PDF file of at least one page on a printer.
bool printsPages(const PrintJob& job) {
    // The folder and the PDF in it are removed when the function returns, so runs leave nothing
    // behind.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    // Applies the job's own settings, then sends the output to a file, so no real printer is
    // needed.
    setUpPrinter(printer, job);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // Calling an empty function object would throw, so a job without a painter is reported as
    // false first. The painter's own false result counts as a failure as well.
    if (!job.paint || !job.paint(printer))
        return false;
    QFile file(path);
    // Looks for the PDF signature and for more than 1000 bytes, so an empty or barely started file
    // is not accepted.
    return file.open(QIODevice::ReadOnly) && file.readAll().startsWith("%PDF") && file.size() > 1000;
}

// Adds to the base tests an order that stays open for the whole test. openDetails() starts the
// dialog's task and TearDown() ends it, so a test may return at any point, even after a failed
// check, without leaving the task running.
class OrderItemsWindowTest : public OrdersWindowTest {
protected:
    // The owner, with the stock and the service catalogue loaded, the details of order #1041 open.
    void openDetails() {
        start(owner);
        // start() has already answered these two paths, so they are answered again here and the
        // session is loaded a second time to take the new lists in.
        backend.json("GET", "/products", stockProducts);
        backend.json("GET", "/services", catalogueServices);
        await(session->load());
        backend.json("GET", "/work-orders/1", detailsOf(7, "tecnico"));
        // The task has to outlive this method, as the dialog stays open during the test. It is
        // stored in the fixture and awaited in TearDown().
        detailsTask.emplace(controller->showOrder(session->orders()[0]));
        auto* dialog = waitForDialog(window, DetailsDialog::dialog);
        ASSERT_NE(dialog, nullptr);
        details = qobject_cast<OrderDetailsForm*>(dialog->property("form").value<QObject*>());
        ASSERT_NE(details, nullptr);
    }
    void TearDown() override {
        // The pointer clears itself when the form is destroyed, so a test that has closed the
        // dialog itself causes no call on a dead object.
        if (details)
            details->reject();
        // Awaited only after the form is rejected, as the task waits for the dialog to close.
        if (detailsTask)
            await(std::move(*detailsTask));
        // The base comes last: the task must be finished before what it works with is taken down.
        OrdersWindowTest::TearDown();
    }
    // Scrolls the item into view and clicks it.
    void click(const QString& name) {
        const auto found = items(name);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        // An item below the edge of its scroll area still counts as found, but a mouse click there
        // would miss it.
        scrollIntoView(found[0]);
        // The click uses the item's position, so the scrolling has to be laid out first.
        settle(window);
        clickItem(window, found[0]);
    }
    // Keys reach the focused item only while the window is active, and window tests share one display:
    // each keyboard step makes the window active, and is typed again until `done` (the steps below are
    // safe to repeat).
    void keyboard(const std::function<void()>& keys, const std::function<bool()>& done) {
        // At most three attempts, each with up to 2 seconds for `done`. The first success returns,
        // so the keys are not sent again once they have worked.
        for (int attempt = 0; attempt < 3; ++attempt) {
            window->requestActivate();
            (void)QTest::qWaitForWindowActive(window);
            keys();
            if (QTest::qWaitFor(done, 2000))
                return;
        }
        // A non-fatal failure: the test goes on, and the checks after the call tell what state it
        // was left in.
        ADD_FAILURE() << "the keys had no effect";
    }
    // Replaces the text of the focused field as a user does: select everything, then type.
    void retype(const QString& text, const std::function<bool()>& done) {
        keyboard(
            [&] {
                // Selecting everything first makes a repeated attempt start afresh: after a
                // half-typed "1," the field still ends up with "1,5".
                QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(window, Qt::Key_Backspace);
                typeText(window, text);
            },
            done);
    }
    void press(Qt::Key key, const std::function<bool()>& done) {
        // `done` should describe a state that a second press would not undo, because the key may
        // be sent more than once.
        keyboard([&] { QTest::keyClick(window, key); }, done);
    }
    // Gives an empty text when no message bar is shown, so callers can compare without checking
    // for the bar first.
    QString shownMessage() {
        const auto bars = items(Widgets::MessageBar::bar);
        return bars.isEmpty() ? QString() : bars[0]->property("text").toString();
    }
    bool waitForMessage(const QString& text) {
        // The whole text must match, so an earlier message still on screen does not end the wait.
        return QTest::qWaitFor([&] { return shownMessage() == text; }, 5000);
    }
    // Takes the screenshot at 1280×800 and at 420 wide.
    void bothWidths(const QString& name) {
        resize(1280, 800);
        screenshot(name + QStringLiteral("-1280"));
        resize(420, 800);
        screenshot(name + QStringLiteral("-420"));
        // Goes back to the wide size, so the steps after a screenshot do not depend on it.
        resize(1280, 800);
    }

    // Empty until openDetails() has run; TearDown() moves the task out to await it.
    std::optional<QCoro::Task<void>> detailsTask;
    // A guarded pointer, because the form can be destroyed before the test ends.
    QPointer<OrderDetailsForm> details;
};

TEST_F(OrderItemsWindowTest, PartDialogSearchesSelectsAndBooksThePart) {
    // Without the wrapper, a failed check in openDetails() would end only that method and the test
    // would go on with no dialog.
    ASSERT_NO_FATAL_FAILURE(openDetails());
    // The constants are turned into QString because removeItemButton() gives QString and the list
    // needs a single type. Indexes 0 and 1 are the part and the labour line of the sample order.
    for (const QString& name :
         {QString(DetailsDialog::addPartButton), QString(DetailsDialog::addServiceButton),
          DetailsDialog::removeItemButton(0), DetailsDialog::removeItemButton(1),
          QString(DetailsDialog::previewButton), QString(DetailsDialog::printButton),
          QString(DetailsDialog::whatsAppButton), QString(DetailsDialog::saveButton)})
        EXPECT_EQ(items(name).size(), 1) << name.toStdString();
    scrollToEnd();
    bothWidths(QStringLiteral("order-details-items"));

    click(DetailsDialog::addPartButton);
    auto* dialog = waitForDialog(window, PartDialog::dialog);
    ASSERT_NE(dialog, nullptr);
    auto* form = qobject_cast<OrderPartForm*>(dialog->property("form").value<QObject*>());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Peça usada na OS #1041"));
    // The inactive product is not offered; the first row starts selected.
    EXPECT_EQ(items(PartDialog::row(1)).size(), 1);
    // Three products are loaded and two rows shown. The product without an "active" value is
    // offered like an active one.
    EXPECT_EQ(items(PartDialog::row(2)).size(), 0);
    const auto heading = items(PartDialog::tableHeading);
    ASSERT_EQ(heading.size(), 1);
    // Samples 6 pixels in from the corner, to hit the heading's background and not its text.
    EXPECT_TRUE(showsColour(window, sceneRect(heading[0]).topLeft() + QPointF(6, 6), QColor("#DDE4E2")));
    // At 1280 the whole table, "Saldo disponível" included, is seen without scrolling sideways.
    const auto table = items(PartDialog::table);
    ASSERT_EQ(table.size(), 1);
    EXPECT_LE(table[0]->property("contentWidth").toReal(), table[0]->width());
    // The half pixel allows for fractional positions in the layout.
    EXPECT_LE(sceneRect(heading[0]).right(), sceneRect(table[0]).right() + 0.5);
    // Typing in the search (it has the focus) selects the first match, drawn selected.
    retype(QStringLiteral("pasta"), [&] { return form->searchText() == QStringLiteral("pasta"); });
    // The form has the search text before the rows are redrawn, so the wait is for the second row
    // to disappear. "pasta" matches only product 4.
    ASSERT_TRUE(QTest::qWaitFor([&] { return items(PartDialog::row(1)).isEmpty(); }, 3000));
    const auto rows = items(PartDialog::row(0));
    ASSERT_EQ(rows.size(), 1);
    // The selection has moved by itself from the first product to the match; without that, Enter
    // could book a part that is no longer listed.
    EXPECT_EQ(field(*form->selectedProduct(), "id"), 4);
    EXPECT_TRUE(showsColour(window, sceneRect(rows[0]).topLeft() + QPointF(4, 4), QColor("#CCE8E6")));
    bothWidths(QStringLiteral("order-part-search"));

    // No match: the table gives way to its text and "Adicionar" is disabled.
    retype(QStringLiteral("zzz"), [&] { return form->searchText() == QStringLiteral("zzz"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return items(PartDialog::emptyText).size() == 1; }, 3000));
    // With no row there is no product to book, so the button has to refuse.
    EXPECT_FALSE(items(PartDialog::confirmButton)[0]->isEnabled());
    screenshot(QStringLiteral("order-part-nothing-found"));

    retype(QStringLiteral("usb"), [&] { return form->searchText() == QStringLiteral("usb"); });
    // One row again, product 3, which the search finds by "usb".
    ASSERT_TRUE(QTest::qWaitFor([&] { return items(PartDialog::row(0)).size() == 1; }, 3000));
    backend.json("POST", "/work-orders/1/items", "{}", 201);
    // The order to be fetched after the booking, with the new part as a third item. It is
    // registered before Enter is pressed, as the refresh follows the booking with no pause for the
    // test.
    Json refreshed = Json::parse(detailsOf(7, "tecnico"));
    refreshed["items"].push_back({{"id", 3},
                                  {"product_id", 3},
                                  {"description", "Conector novo"},
                                  {"quantity", "1.500"},
                                  {"unit_price", "45.90"}});
    backend.json("GET", "/work-orders/1", refreshed.dump());
    // Clicking moves the focus from the search to the quantity, where the next keys have to go.
    click(PartDialog::quantityField);
    retype(QStringLiteral("1,5"), [&] { return form->quantityText() == QStringLiteral("1,5"); });
    // Enter presses "Adicionar".
    press(Qt::Key_Return, [&] { return !backend.requestsTo("POST", "/work-orders/1/items").empty(); });
    ASSERT_TRUE(waitForDialogGone(window, PartDialog::dialog));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Peça associada à OS e retirada do estoque.")));
    // The comma typed by the user becomes a point and the quantity gets three decimals: "1,5" is
    // sent as "1.500".
    EXPECT_EQ(backend.requestsTo("POST", "/work-orders/1/items").at(0).body,
              R"({"product_id":3,"quantity":"1.500"})");
    // The details dialog shows the new line, typed texts kept.
    ASSERT_TRUE(QTest::qWaitFor([&] { return items(DetailsDialog::itemRow(2)).size() == 1; }, 5000));
    scrollToEnd();
    screenshot(QStringLiteral("order-details-part-added"));
}

TEST_F(OrderItemsWindowTest, ServiceDialogTellsAnInvalidQuantityWhileItStaysOpen) {
    ASSERT_NO_FATAL_FAILURE(openDetails());
    click(DetailsDialog::addServiceButton);
    auto* dialog = waitForDialog(window, OrderServiceDialog::dialog);
    ASSERT_NE(dialog, nullptr);
    auto* form = qobject_cast<OrderServiceForm*>(dialog->property("form").value<QObject*>());
    ASSERT_NE(form, nullptr);
    // The first service starts selected, and its price "120.00" is shown with a comma.
    EXPECT_EQ(items(OrderServiceDialog::priceField)[0]->property("text").toString(), QStringLiteral("120,00"));
    EXPECT_EQ(items(OrderServiceDialog::description)[0]->property("text").toString(),
              QStringLiteral("Inclui solda e teste de carga."));
    // Choosing the second row puts its price ("0" for none) in the field.
    click(OrderServiceDialog::row(1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return items(OrderServiceDialog::priceField)[0]->property("text").toString() == QStringLiteral("0");
        },
        3000));
    // Returns to the service that has a price, so the quantity of 0 entered next is the only thing
    // wrong.
    click(OrderServiceDialog::row(0));
    click(OrderServiceDialog::quantityField);
    retype(QStringLiteral("0"), [&] { return form->quantityText() == QStringLiteral("0"); });
    // Gives the refusal's text, or an empty one while no label is shown, so it can be polled.
    const auto failureText = [&] {
        const auto labels = items(Widgets::DialogStatus::failureText);
        return labels.isEmpty() || !labels[0]->isVisible() ? QString() : labels[0]->property("text").toString();
    };
    press(Qt::Key_Return, [&] { return failureText() == QStringLiteral("Informe quantidade e preço válidos."); });
    // Still open, with what was typed.
    EXPECT_NE(openDialog(window, OrderServiceDialog::dialog), nullptr);
    EXPECT_EQ(items(OrderServiceDialog::quantityField)[0]->property("text").toString(), QStringLiteral("0"));
    // The quantity is refused before anything is sent to the backend.
    EXPECT_TRUE(backend.requestsTo("POST", "/work-orders/1/items").empty());
    // The refusal belongs in the dialog, so the window's message bar must be absent, empty or
    // fully faded out.
    EXPECT_TRUE(shownMessage().isEmpty() || items(Widgets::MessageBar::bar)[0]->opacity() == 0);
    // The refusal is told inside the dialog, under its title, at either width.
    for (const int width : {1280, 420}) {
        resize(width, 800);
        settle(window);
        const auto labels = items(Widgets::DialogStatus::failureText);
        ASSERT_EQ(labels.size(), 1);
        const QRectF told = sceneRect(labels[0]);
        auto* title = dialog->property("header").value<QQuickItem*>();
        ASSERT_NE(title, nullptr);
        // Contained whole, not just touching: a text that wraps or is cut off at 420 would reach
        // outside the header.
        EXPECT_TRUE(sceneRect(title).contains(told)) << width;
        const QRectF shownArea(0, 0, window->width(), window->height());
        EXPECT_TRUE(shownArea.contains(told)) << width;
    }
    bothWidths(QStringLiteral("order-service-invalid"));

    // The answer is registered only now that a request is expected.
    backend.json("POST", "/work-orders/1/items", "{}", 201);
    click(OrderServiceDialog::quantityField);
    retype(QStringLiteral("2"), [&] { return form->quantityText() == QStringLiteral("2"); });
    click(OrderServiceDialog::confirmButton);
    ASSERT_TRUE(waitForDialogGone(window, OrderServiceDialog::dialog));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !backend.requestsTo("POST", "/work-orders/1/items").empty(); }, 5000));
    // The service keeps the price shown in the field and sends both numbers with a point. The
    // quantity is written "2.0" here, unlike the three decimals of a part.
    EXPECT_EQ(backend.requestsTo("POST", "/work-orders/1/items")[0].body,
              R"({"service_id":21,"quantity":"2.0","unit_price":"120.00"})");
}

TEST_F(OrderItemsWindowTest, RemovalAsksFirstAndRefreshesTheOrder) {
    ASSERT_NO_FATAL_FAILURE(openDetails());
    click(DetailsDialog::removeItemButton(0));
    auto* dialog = waitForDialog(window, ItemRemovalDialog::dialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Remover peça da OS?"));
    // The stored quantity "1.000" is told to the user as 1. The text says that the stock will be
    // restored, as this item is a part.
    EXPECT_EQ(
        items(ItemRemovalDialog::text)[0]->property("text").toString(),
        QStringLiteral("“Conector de carga USB-C” será removida da OS #1041. A quantidade de 1 voltará ao "
                       "estoque e ficará registrada no histórico de movimentações."));
    const auto fill = items(ItemRemovalDialog::removeButtonFill);
    ASSERT_EQ(fill.size(), 1);
    // Samples 20 pixels from the left edge, clear of the label: with a width of 120 the centre is
    // at 60, less 60 − 20 = 40, which gives 20.
    EXPECT_TRUE(showsColour(window,
                            sceneRect(fill[0]).center() - QPointF(sceneRect(fill[0]).width() / 2 - 20, 0),
                            QColor("#BA1A1A")));
    bothWidths(QStringLiteral("order-item-removal"));
    // Esc cancels.
    press(Qt::Key_Escape, [&] { return openDialog(window, ItemRemovalDialog::dialog) == nullptr; });
    ASSERT_TRUE(waitForDialogGone(window, ItemRemovalDialog::dialog));
    // Cancelling must send nothing, and only the question closes: the details stay open behind it.
    EXPECT_TRUE(backend.requestsTo("DELETE", "/work-orders/1/items/1").empty());
    EXPECT_NE(openDialog(window, DetailsDialog::dialog), nullptr);

    // 204 has no body, so the operation has to accept an empty answer as success.
    backend.json("DELETE", "/work-orders/1/items/1", "", 204);
    click(DetailsDialog::removeItemButton(0));
    ASSERT_NE(waitForDialog(window, ItemRemovalDialog::dialog), nullptr);
    // Enter presses "Remover".
    press(Qt::Key_Return, [&] { return !backend.requestsTo("DELETE", "/work-orders/1/items/1").empty(); });
    ASSERT_TRUE(waitForMessage(
        QStringLiteral("Peça removida; 1 voltou ao estoque e foi registrada no histórico.")));
    // The dialog stays open and the order is fetched again into it, so nothing typed there is lost.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return backend.requestsTo("GET", "/work-orders/1").size() == 2; }, 5000));
    auto* kept = waitForDialog(window, DetailsDialog::dialog);
    ASSERT_NE(kept, nullptr);
    auto* form = qobject_cast<OrderDetailsForm*>(kept->property("form").value<QObject*>());
    ASSERT_NE(form, nullptr);
    // The same object as at the opening: the form was refreshed in place and not replaced.
    EXPECT_EQ(form, details.data());
    form->reject();
    ASSERT_TRUE(waitForDialogGone(window, DetailsDialog::dialog));
}

// The preview scrolls by the wheel and by the keys (arrows, Page Up and Page Down, Home and End) down
// to the QR code and the signature lines at the end of the document, and back to its top.
TEST_F(OrderItemsWindowTest, PreviewScrollsByWheelAndKeys) {
    ASSERT_NO_FATAL_FAILURE(openDetails());
    backend.json("POST", "/work-orders/1/tracking-link",
                 R"({"tracking_url": "https://acompanhe.example/os/1041"})");
    // 420 wide the sheet is small: a short window still needs scrolling.
    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{420, 480}}) {
        SCOPED_TRACE(width);
        resize(width, height);
        click(DetailsDialog::previewButton);
        // Allows more time than other dialogs, as the tracking link is requested and the document
        // made before the page is shown.
        ASSERT_NE(waitForDialog(window, PreviewPage::page, 10000), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return items(PreviewPage::sheet(0)).size() == 1; }, 5000));
        settle(window);
        auto* pages = items(PreviewPage::pages)[0];
        // The keys below are sent without a click first, so the page must take the focus on
        // opening.
        EXPECT_TRUE(pages->hasActiveFocus());
        const auto y = [pages] { return pages->property("contentY").toReal(); };
        const auto still = [pages] { return !pages->property("moving").toBool(); };
        const qreal top = y();
        // The largest contentY the view can reach: where the content starts, plus its height and
        // bottom margin, less the visible height. With 0, 1700, 16 and 740 this gives 976.
        const qreal end = pages->property("originY").toReal() + pages->property("contentHeight").toReal() +
                          pages->property("bottomMargin").toReal() - pages->height();
        // Leaves room for the steps below; otherwise a key that does nothing could not be told
        // from a page already at its end.
        ASSERT_GT(end, top + 200) << "the document is taller than the window";

        // The wheel, down and back up.
        wheelOver(window, pages, -4);
        // Also waits for the movement to stop, so the turn back starts from rest.
        EXPECT_TRUE(QTest::qWaitFor([&] { return y() > top + 40 && still(); }, 3000)) << y();
        // More than enough to return from 4 steps down, so the view has to stop exactly at its top
        // and not run past it.
        wheelOver(window, pages, 30);
        EXPECT_TRUE(QTest::qWaitFor([&] { return y() == top && still(); }, 3000)) << y();

        // The keys.
        press(Qt::Key_Down, [&] { return y() > top; });
        const qreal afterArrow = y();
        // More than half a view tells a page step from an arrow step, without fixing its exact
        // length.
        press(Qt::Key_PageDown, [&] { return y() > afterArrow + pages->height() / 2; });
        // Within one pixel, as the computed end may be fractional.
        press(Qt::Key_End, [&] { return qAbs(y() - end) < 1; });
        // The end of the sheet, with the QR code and the signature lines, is inside the view.
        const QRectF sheet = sceneRect(items(PreviewPage::sheet(0))[0]);
        EXPECT_LE(sheet.bottom(), sceneRect(pages).bottom());
        screenshot(QStringLiteral("order-preview-end-%1").arg(width));
        press(Qt::Key_PageUp, [&] { return y() < end - pages->height() / 2; });
        press(Qt::Key_Home, [&] { return y() == top; });

        click(PreviewPage::backButton);
        // The preview has to be gone before the next round clicks the button in the details dialog
        // again.
        ASSERT_TRUE(waitForDialogGone(window, PreviewPage::page));
    }
}

TEST_F(OrderItemsWindowTest, PreviewPageShowsThePagesAndPrintsUnderTheOrdersJobName) {
    RecordingPrinter printer;
    // Set before any printing, so the jobs come here and no system dialog opens. The printer is a
    // local object and is only lent, so it is taken back at the end of the test.
    ui.setPrinter(&printer);
    ASSERT_NO_FATAL_FAILURE(openDetails());
    backend.json("POST", "/work-orders/1/tracking-link",
                 R"({"tracking_url": "https://acompanhe.example/os/1041"})");
    click(DetailsDialog::printButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return printer.jobs.size() == 1; }, 10000));
    EXPECT_EQ(printer.jobs[0].name, QStringLiteral("OS_1041.pdf"));
    EXPECT_FALSE(printer.jobs[0].landscape);
    // Runs the recorded painter for real, because the name and the orientation alone do not show
    // that the document can be drawn.
    EXPECT_TRUE(printsPages(printer.jobs[0]));

    click(DetailsDialog::previewButton);
    auto* page = waitForDialog(window, PreviewPage::page, 10000);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(items(PreviewPage::title).size(), 1);
    EXPECT_EQ(items(PreviewPage::title)[0]->property("text").toString(),
              QStringLiteral("Pré-visualizar OS #1041"));
    // The page covers the window, its first sheet drawn on white paper.
    EXPECT_EQ(page->property("width").toReal(), window->width());
    ASSERT_TRUE(QTest::qWaitFor([&] { return items(PreviewPage::sheet(0)).size() == 1; }, 5000));
    const QRectF sheet = sceneRect(items(PreviewPage::sheet(0))[0]);
    // Samples the middle of the sheet's width, 20 pixels below its upper edge, inside the blank
    // margin.
    EXPECT_TRUE(showsColour(window, sheet.topLeft() + QPointF(sheet.width() / 2, 20), QColor(Qt::white)));
    bothWidths(QStringLiteral("order-preview"));

    click(PreviewPage::landscapeButton);
    click(PreviewPage::printButton);
    // The second job comes from the preview and the first from the details dialog, so both ways of
    // printing reach the same printer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return printer.jobs.size() == 2; }, 5000));
    EXPECT_EQ(printer.jobs[1].name, QStringLiteral("OS_1041.pdf"));
    // The orientation chosen in the preview goes with the job, while its name stays the same.
    EXPECT_TRUE(printer.jobs[1].landscape);
    click(PreviewPage::backButton);
    ASSERT_TRUE(waitForDialogGone(window, PreviewPage::page));
    EXPECT_NE(openDialog(window, DetailsDialog::dialog), nullptr);
    // The local printer is destroyed when the test returns, before TearDown() runs, so the pointer
    // to it has to be cleared here.
    ui.setPrinter(nullptr);
}

} // namespace
