/*
 * Drives the real QML window against a fake backend and checks what the registry and order dialogs
 * show, accept and send. RegistryWindowTest loads small fixed records and works mostly through the
 * forms' C++ methods; DialogUseTest builds on it with real clicks and keys, and ListUseTest adds
 * long lists. The usual path is: set the backend's answers, start a controller coroutine, find the
 * dialog it opens, act on it, close it, and only then await the coroutine. The backend, session
 * and window come from the shared fixture, so answers must be in place before the step that
 * requests them.
 */
#include "app/main_screen.h"
#include "api/api_client.h"
#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "app/qml_ui.h"
#include "orders/new_order.h"
#include "orders/new_order_form.h"
#include "orders/order_forms.h"
#include "orders/orders_controller.h"
#include "registry/registry_controller.h"
#include "registry/registry_forms.h"
#include "shell/application.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace kd;
using namespace kd::test;

namespace {

// The owner's permissions list is empty, so what the tests let this user do, such as deactivating
// a service, follows from the role and not from listed permissions.
const char* profile = R"({"company_name": "Oficina Demo", "username": "dono", "user_id": 1, "role": "owner",
    "modules": ["work_orders"], "permissions": []})";

// The records mix full values, nulls and empty strings: the third customer has a null document and
// address but an empty phone and email. Tests count on the order and the names: index 0 is Maria,
// "souza" leaves one row, and "ferr" leaves two.
const char* customers = R"([
    {"id": 1, "name": "Maria Aparecida da Silva Ferreira", "document": "123.456.789-09",
     "phone": "(11) 98765-4321", "email": "maria.ferreira@exemplo.com.br", "address": "Rua das Flores, 123 — Centro"},
    {"id": 2, "name": "João Souza", "document": "98.765.432/0001-10", "phone": "(21) 3333-4444", "email": null,
     "address": "Av. Brasil, 500"},
    {"id": 3, "name": "Oficina Ferragens Ltda", "document": null, "phone": "", "email": "", "address": null}
])";

// Customer 1 has two pieces, customer 2 has one and customer 3 has none. The Enter test needs 12
// to stay the only piece of customer 2; a second one would leave two rows in its picker, and Enter
// would choose nothing.
const char* equipment = R"([
    {"id": 10, "customer_id": 1, "kind": "Notebook", "brand": "Dell", "model": "Inspiron 15 3000",
     "serial_number": "SN-4471-BR", "notes": "Tela trincada no canto"},
    {"id": 11, "customer_id": 1, "kind": "Celular", "brand": "Samsung", "model": "Galaxy A52", "serial_number": null},
    {"id": 12, "customer_id": 2, "kind": "Impressora", "brand": "HP", "model": "LaserJet", "serial_number": "HP-77"}
])";

// One active and one inactive service, in that order: tests take index 0 as the one that can be
// deactivated and index 1 as the one that can't. Prices are decimal strings, not JSON numbers.
const char* services = R"([
    {"id": 5, "name": "Formatação com backup", "description": "Backup dos arquivos e reinstalação do sistema",
     "category": "Software", "unit_price": "120.00", "active": true},
    {"id": 6, "name": "Troca de tela", "description": "", "category": null, "unit_price": "250.00", "active": false}
])";

// Ten orders, all for customer 1, with ids 1 to 10; orderFetches() walks the same range, so the
// two must be changed together. Order 1 carries a long complaint to try the layout, and even
// numbers have no equipment text.
std::string orders() {
    Json list = Json::array();
    // Picked by n % 5, so the cycle starts at the second entry: order 1 is "Em andamento", order 3
    // is "Pronta", and orders 5 and 10 wrap round to "Aberta".
    const char* statuses[] = {"Aberta", "Em andamento", "Aguardando peça", "Pronta", "Entregue"};
    for (int n = 1; n <= 10; ++n)
        list.push_back({{"id", n},
                        {"number", n},
                        {"customer_id", 1},
                        {"status", statuses[n % 5]},
                        {"equipment", n % 2 ? "Notebook Dell Inspiron 15 3000" : ""},
                        {"complaint", n == 1 ? "Não liga depois de cair da mesa; o cliente diz que a bateria "
                                               "estufou e a tela pisca quando liga na tomada."
                                             : "Lento"}});
    return list.dump();
}

// Base of all the tests here. Each test gets a fresh fixture, so answers or profiles changed in
// one test don't reach the next.
class RegistryWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        // The answers and the session token are set before createSession(), so they are already
        // there for whatever the session asks for as it starts. A test that needs other data
        // replaces an answer later and loads again.
        backend.json("GET", "/auth/me", profile);
        backend.json("GET", "/customers", customers);
        backend.json("GET", "/equipment", equipment);
        backend.json("GET", "/services", services);
        backend.json("GET", "/work-orders", orders());
        vault.values.insert(QStringLiteral("session_token"), QStringLiteral("t"));
        createSession();
        // A failed ASSERT inside openWindow() would only leave openWindow() itself. The wrapper
        // turns it into an end of SetUp, so the lines below don't go on with a window that failed
        // to open.
        ASSERT_NO_FATAL_FAILURE(openWindow());
        // Both controllers are found as children of the session, which owns them; the fixture only
        // borrows the pointers. The null checks stop a test here instead of letting it crash at
        // its first use.
        registry = session->findChild<RegistryController*>();
        newOrder = session->findChild<NewOrderController*>();
        ASSERT_NE(registry, nullptr);
        ASSERT_NE(newOrder, nullptr);
    }

    // Only the width varies in these tests; the height stays at 860. DialogUseTest::resizeTo sets
    // both.
    void resize(int width) { resizeWindow(window, width, 860); }

    // Gives the first visible match, or null when none is visible. Tests compare the result with
    // null to tell whether something is on screen, so a hidden item counts as absent.
    QQuickItem* item(const QString& name) {
        const auto found = visibleItems(window, name);
        return found.isEmpty() ? nullptr : found.first();
    }

    // The open dialog with this object name and its form.
    template <typename Form> Form* dialogForm(const char* name) {
        // The result of the wait isn't checked here: if the dialog doesn't appear, the loop below
        // finds no open form, and the caller gets null to assert on.
        waitForDialog(window, QString::fromLatin1(name));
        // Several objects may carry the same name, so the first match isn't enough. The cast drops
        // those whose form is of another type or missing, and isOpen() drops those whose dialog is
        // closed.
        for (auto* object : window->findChildren<QObject*>(QString::fromLatin1(name))) {
            if (auto* form = qobject_cast<Form*>(object->property("form").value<QObject*>());
                form && form->isOpen())
                return form;
        }
        return nullptr;
    }

    // Set in SetUp and valid for as long as the session lives.
    RegistryController* registry = nullptr;
    NewOrderController* newOrder = nullptr;
};

// One wide and one narrow window, on either side of the 700 at which the long-list test expects
// the action button to change its form.
const int widths[] = {1100, 420};

// A user who may only look: no edit or deactivate buttons on the cards, no creation button.
TEST_F(RegistryWindowTest, ViewersSeeNoEditButtons) {
    // Replaces the owner's profile that was loaded in SetUp while the window is already open, so
    // the test also covers buttons that have to disappear after a change of rights.
    session->applyProfile(Json::parse(R"({"username": "ana", "role": "employee", "modules": ["work_orders"],
        "permissions": ["customers.view", "equipment.view", "services.view"]})"));
    resize(1100);
    const struct {
        int tab;
        const char* button;
    } tabs[] = {{1, "editCustomerButton"},
                {2, "editEquipmentButton"},
                {4, "editServiceButton"},
                {4, "deactivateServiceButton"}};
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.button);
        session->screen().setSelectedTab(tab.tab);
        settle(window);
        // namedItems also returns hidden items, unlike item(). That is needed here: the buttons
        // have to exist and be invisible. Without the check that the list isn't empty, a renamed
        // button would let the loop below pass without testing anything.
        const auto buttons = namedItems(window->contentItem(), QString::fromLatin1(tab.button));
        EXPECT_FALSE(buttons.isEmpty());
        for (auto* button : buttons)
            EXPECT_FALSE(button->isVisible());
        // An empty action text stands for "no creation button" on this tab.
        EXPECT_EQ(session->screen().actionText(), QString());
    }
    session->screen().setSelectedTab(1);
    screenshot(QStringLiteral("customers-read-only-1100"));
}

TEST_F(RegistryWindowTest, TabsShowTheCards) {
    for (const int width : widths) {
        resize(width);
        const QString suffix = QStringLiteral("-%1").arg(width);
        const struct {
            int tab;
            const char* view;
            const char* shot;
        } tabs[] = {{1, "customersView", "customers"},
                    {2, "equipmentView", "equipment"},
                    {4, "servicesView", "services"}};
        for (const auto& tab : tabs) {
            SCOPED_TRACE(tab.view);
            session->screen().setSelectedTab(tab.tab);
            settle(window);
            // ASSERT and not EXPECT, because a screenshot of the wrong tab would be of no use.
            // Since item() skips hidden items, this proves that the tab was really switched.
            ASSERT_NE(item(QString::fromLatin1(tab.view)), nullptr);
            screenshot(QString::fromLatin1(tab.shot) + suffix);
        }
        // The owner may deactivate only the active service.
        const auto deactivate = namedItems(window->contentItem(), QStringLiteral("deactivateServiceButton"));
        // The count must be right before the indexes are used. There are two buttons for two
        // services even though one is hidden; the order follows the service list, so [0] belongs
        // to the active service 5 and [1] to the inactive service 6.
        ASSERT_EQ(deactivate.size(), 2);
        EXPECT_TRUE(deactivate[0]->isVisible());
        EXPECT_FALSE(deactivate[1]->isVisible());
    }
}

// A tap on a customer's card opens its details; a tap on one of its orders closes them and opens
// the order's details dialog.
TEST_F(RegistryWindowTest, CustomerCardThenOrderRowOpenTheOrder) {
    // The details of order 3 are fetched separately from the list, so this answer must be set
    // before the order is opened.
    backend.json(
        "GET", "/work-orders/3",
        R"({"id": 3, "number": 3, "customer_id": 1, "status": "Pronta", "complaint": "Lento", "photos": []})");
    resize(1100);
    session->screen().setSelectedTab(1);
    settle(window);
    const auto cards = visibleItems(window, QStringLiteral("customerCard"));
    ASSERT_EQ(cards.size(), 3);
    // Invokes the card's `opened` by name, so the test depends neither on where the card lies nor
    // on its C++ type. The tests in DialogUseTest cover real clicks.
    QMetaObject::invokeMethod(cards[0], "opened");
    auto* customer = dialogForm<CustomerForm>("customerDialog");
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(customer->title(), QStringLiteral("Cliente: Maria Aparecida da Silva Ferreira"));
    // The argument is a row index, not an order id: row 2 is the third order, with id 3, as the
    // request checked below confirms.
    customer->openOrder(2);
    // Dialogs are popups, not items: found among the window's objects.
    const auto openDetails = [this] { return openDialog(window, QStringLiteral("orderDetailsDialog")); };
    // The order's dialog appears only after the customer's dialog has closed and the details have
    // been fetched, so the test polls for up to five seconds instead of looking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return openDetails() != nullptr; }, 5000));
    // Exactly one fetch shows that the tap opened the order once. No PATCH shows that leaving the
    // customer's dialog this way doesn't save the customer.
    EXPECT_EQ(backend.requestsTo("GET", "/work-orders/3").size(), 1u);
    EXPECT_TRUE(backend.requestsTo("PATCH", "/customers/1").empty());
    screenshot(QStringLiteral("order-from-customer-1100"));
    if (auto* details = openDetails())
        QMetaObject::invokeMethod(details, "close");
    // Closing takes time, so the test waits until the dialog is gone before the fixture is torn
    // down.
    EXPECT_TRUE(waitForDialogGone(window, QStringLiteral("orderDetailsDialog")));
}

TEST_F(RegistryWindowTest, CustomerDetailsAndServiceEditor) {
    for (const int width : widths) {
        resize(width);
        const QString suffix = QStringLiteral("-%1").arg(width);
        // The call returns while its dialog is still open, and the task stands for the unfinished
        // rest. It is kept and awaited only after reject(); awaiting it earlier would block,
        // because nothing would close the dialog.
        auto details = registry->showCustomer(session->customers()[0]);
        auto* customer = dialogForm<CustomerForm>("customerDialog");
        ASSERT_NE(customer, nullptr);
        EXPECT_NE(item(QStringLiteral("saveCustomerButton")), nullptr);
        screenshot(QStringLiteral("customer-details") + suffix);
        customer->reject();
        await(std::move(details));

        auto editor = registry->editService(session->services()[0]);
        auto* service = dialogForm<ServiceForm>("serviceDialog");
        ASSERT_NE(service, nullptr);
        EXPECT_NE(item(QStringLiteral("activeSwitch")), nullptr);
        screenshot(QStringLiteral("service-editor") + suffix);
        // An invalid price keeps the dialog open with its texts.
        service->fields()[3]->setText(QStringLiteral("-1"));
        service->submit();
        EXPECT_TRUE(service->isOpen());
        service->reject();
        await(std::move(editor));

        // Passing customer 1 fixes the owner of the new equipment, so the dialog shows
        // `lockedCustomer`. Without an argument it opens with a selector, as the focus test below
        // expects.
        auto added = registry->addEquipment(1);
        auto* equipmentForm = dialogForm<EquipmentForm>("equipmentDialog");
        ASSERT_NE(equipmentForm, nullptr);
        EXPECT_NE(item(QStringLiteral("lockedCustomer")), nullptr);
        screenshot(QStringLiteral("new-equipment-for-customer") + suffix);
        equipmentForm->reject();
        // A cancelled dialog gives an empty optional, which is how the caller tells "cancelled"
        // from "created".
        EXPECT_EQ(await(std::move(added)), std::nullopt);
    }
}

TEST_F(RegistryWindowTest, NewOrderFormAndItsPickers) {
    for (const int width : widths) {
        resize(width);
        const QString suffix = QStringLiteral("-%1").arg(width);
        auto task = newOrder->addOrder();
        auto* form = dialogForm<NewOrderForm>("newOrderDialog");
        ASSERT_NE(form, nullptr);
        screenshot(QStringLiteral("new-order-empty") + suffix);

        form->pickCustomer();
        auto* customerPicker = dialogForm<CustomerPickerForm>("customerPickerDialog");
        ASSERT_NE(customerPicker, nullptr);
        // The letter "s" occurs in all three names, so the screenshot shows a filtered list that
        // still has several rows, and row 0 is still Maria.
        customerPicker->setSearchText(QStringLiteral("s"));
        screenshot(QStringLiteral("customer-picker") + suffix);
        // Row 0 of the search result is customer 1, which the wait below checks. An empty optional
        // compares unequal to one holding 1, so polling goes on until the choice has arrived.
        customerPicker->choose(0);
        // The form takes the choice once the picker's dialog is gone.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return form->chosenCustomerId() == std::optional<Json>(1); }, 3000));

        // The customer has to be chosen first, since the equipment offered belongs to that
        // customer. Customer 1 has two pieces; the test only needs one of them to be taken and
        // doesn't check which.
        form->pickEquipment();
        auto* equipmentPicker = dialogForm<EquipmentPickerForm>("equipmentPickerDialog");
        ASSERT_NE(equipmentPicker, nullptr);
        screenshot(QStringLiteral("equipment-picker") + suffix);
        equipmentPicker->choose(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->chosenEquipmentId().has_value(); }, 3000));

        form->complaint()->setText(QStringLiteral("Não liga depois de cair; tela pisca"));
        form->accompaniedItems()->setText(QStringLiteral("Carregador e capa"));
        form->password()->setText(QStringLiteral("1234"));
        form->setDueDay(QDate(2025, 3, 5));
        std::vector<PickedFile> photos;
        // Three image types and one long name, which tries how the chips wrap or shorten at 420
        // wide. The size 3 matches the three bytes of "abc"; the contents are no real images.
        for (const char* name : {"frente.jpg", "traseira_com_arranhado_no_canto.png", "tela.webp"})
            photos.push_back({QString::fromLatin1(name), 3, QByteArrayLiteral("abc")});
        form->addPhotos(std::move(photos));
        EXPECT_NE(item(QStringLiteral("photoChips")), nullptr);
        screenshot(QStringLiteral("new-order-filled") + suffix);
        // The photo chips at the end of the scrolled form.
        auto* scroll = window->findChild<QQuickItem*>(QStringLiteral("newOrderScroll"));
        ASSERT_NE(scroll, nullptr);
        // The scroll view's content item is the flickable that holds the position, so the
        // scrolling below has to be set there and not on the view.
        auto* flickable = scroll->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(flickable, nullptr);
        // The furthest scroll position is the content height less the height of the view: with
        // 1000 of content in a view of 600, contentY becomes 400 and the last line sits at the
        // bottom edge.
        flickable->setProperty("contentY",
                               flickable->property("contentHeight").toReal() - flickable->height());
        screenshot(QStringLiteral("new-order-filled-end") + suffix);
        form->reject();
        await(std::move(task));
    }
}

} // namespace

// ---- Dialogs driven as a user drives them: real clicks and keys through the window ------------

class DialogUseTest : public RegistryWindowTest {
protected:
    void resizeTo(int width, int height) { resizeWindow(window, width, height); }

    // Hides the function of the same name in kd::test and supplies the window. The call inside
    // must stay qualified, or it would find this method itself, whose parameters don't fit.
    QObject* waitForDialog(const char* name) {
        return kd::test::waitForDialog(window, QString::fromLatin1(name));
    }

    // Accepts null, so it can wrap waitForDialog directly: a dialog that didn't open and a form of
    // another type both give null, and one ASSERT_NE in the test covers both cases.
    template <typename Form> Form* formOf(QObject* dialog) {
        return dialog ? qobject_cast<Form*>(dialog->property("form").value<QObject*>()) : nullptr;
    }

    // The visible item of that name inside an open dialog or the window.
    // Scrolled into its dialog's view, so a click at its centre reaches it.
    QQuickItem* shownItem(const QString& name) {
        for (auto* candidate : visibleItems(window, name)) {
            // An item can count as visible and still have no width, and then there is nothing to
            // click. Such candidates are passed over in favour of a later one with the same name.
            if (candidate->width() > 0) {
                // This moves the view, so a lookup is not free of side effects: positions measured
                // before a call may no longer hold after it.
                scrollIntoView(candidate);
                return candidate;
            }
        }
        return nullptr;
    }

    // What a text field shows on screen, which is not necessarily what its form holds.
    static QString shownText(QQuickItem* field) {
        // The text is read from the inner `input` item and not from the field, so a display that
        // has come apart from the form is noticed. The fallback text can't be mistaken for an
        // empty field, so a missing input makes comparisons with an empty string fail.
        auto* input = field->property("input").value<QQuickItem*>();
        return input ? input->property("text").toString() : QStringLiteral("(no input)");
    }

    // Inside this class and those derived from it, this name hides the free function orders() that
    // builds the JSON. SetUp belongs to the base class and still calls the free one.
    OrdersController* orders() { return session->findChild<OrdersController*>(); }

    // How often an order's details were asked for (a click that reaches a card of the list asks).
    size_t orderFetches() {
        // Counts from the start of the test, and opening a details dialog adds to it as well.
        // Tests therefore note the number first and compare it later instead of expecting zero.
        size_t count = 0;
        for (int id = 1; id <= 10; ++id)
            count += backend.requestsTo("GET", "/work-orders/" + std::to_string(id)).size();
        return count;
    }
};

std::string orderDetails(const char* dueDate) {
    // The due date is pasted in as raw JSON, so the caller supplies the quotes: "null" gives a
    // null date, while a date must arrive with its own quotation marks around it.
    return R"({"id": 1, "number": 1, "status": "Aberta", "customer_id": 1, "customer_name": "Maria Aparecida da Silva Ferreira",
  "created_by_user_id": 1, "equipment": "Notebook Dell Inspiron 15 3000", "complaint": "Não liga",
  "accompanied_items": "", "observations": "", "diagnosis": null, "solution": null, "due_date": )" +
           std::string(dueDate) + R"(, "assigned_user_id": null, "assigned_username": null,
  "equipment_password": "", "equipment_has_no_password": false, "equipment_password_set": false,
  "equipment_password_masked": false, "photos": [], "items": []})";
}

// The refusal of "Criar" is told inside the dialog; a message that arrives while the dialog is open
// is drawn above the dialog and its dim, in its own colour.
TEST_F(DialogUseTest, RefusedCreateIsToldInsideTheDialogAndMessagesStayAboveIt) {
    resizeTo(1280, 800);
    session->screen().setSelectedTab(0);
    auto task = newOrder->addOrder();
    auto* form = formOf<NewOrderForm>(waitForDialog("newOrderDialog"));
    ASSERT_NE(form, nullptr);
    // Nothing has been filled in, so the missing customer is the reason for the refusal, and the
    // text checked below names it.
    clickItem(window, shownItem(QStringLiteral("createOrderButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(QStringLiteral("dialogFailureText")) != nullptr; }, 2000));
    EXPECT_EQ(shownItem(QStringLiteral("dialogFailureText"))->property("text").toString(),
              QStringLiteral("Cadastre ou selecione um cliente para criar a OS."));
    EXPECT_TRUE(form->isOpen());
    screenshot(QStringLiteral("new-order-refused-1280"));

    session->message(QStringLiteral("Lista de clientes atualizada."));
    auto* bar = findItem(window->contentItem(), QStringLiteral("snackbar"));
    ASSERT_NE(bar, nullptr);
    // The bar fades in. Its colour can only be measured at full opacity, because before that the
    // dimmed background would mix into it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->opacity() >= 1; }, 2000));
    EXPECT_EQ(bar->property("text").toString(), QStringLiteral("Lista de clientes atualizada."));
    settle(window);
    // The image is indexed with scene coordinates below, which fits when one scene unit is one
    // pixel of the grabbed picture.
    const QImage image = window->grabWindow();
    const QRectF rect = sceneRect(bar);
    // Checked before any pixel is read, because a bar that is partly outside the window would lead
    // to points outside the image.
    ASSERT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(rect));
    // The bar's padding, left of its text: the bar's own colour, neither covered nor dimmed.
    for (const qreal y : {rect.top() + 6, rect.center().y(), rect.bottom() - 6}) {
        for (const qreal x : {rect.left() + 5, rect.left() + 10}) {
            const QColor seen = image.pixelColor(QPointF(x, y).toPoint());
            // Adds up the distances of the three channels from the expected 2B 32 31. A total of 6
            // allows for rounding in drawing: 2D 33 30 differs by 2 + 1 + 1 = 4 and passes, while
            // a dimmed bar would be much further away.
            EXPECT_LE(
                std::abs(seen.red() - 0x2B) + std::abs(seen.green() - 0x32) + std::abs(seen.blue() - 0x31), 6)
                << "at " << x << "," << y << ": " << seen.name().toStdString();
        }
    }
    screenshot(QStringLiteral("new-order-message-over-dialog-1280"));
    form->reject();
    await(std::move(task));
}

// A refused save is told inside the open dialog, above its fields, which keep what was typed; the
// running bar shows while the request is out.
TEST_F(DialogUseTest, RefusedSaveShowsItsFailureInsideTheOpenDialog) {
    backend.json("PATCH", "/customers/1", R"({"detail": "CPF/CNPJ já cadastrado para outro cliente."})", 422);
    // Both widths run against the same refusal. The form is rejected at the end of each round, so
    // the second round starts with a newly opened dialog that has no failure text.
    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{420, 800}}) {
        SCOPED_TRACE(width);
        resizeTo(width, height);
        auto details = registry->showCustomer(session->customers()[0]);
        auto* dialog = waitForDialog("customerDialog");
        auto* form = formOf<CustomerForm>(dialog);
        ASSERT_NE(form, nullptr);
        form->fields()[1]->setText(QStringLiteral("123.456.789-09"));
        // The answer is held back before the click. Otherwise it could arrive between two polls,
        // and the running bar would come and go unseen.
        backend.hold();
        clickItem(window, shownItem(QStringLiteral("saveCustomerButton")));
        // At once, before the answer: the running bar inside the dialog, the dialog still open.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shownItem(QStringLiteral("dialogBusy")) != nullptr; }, 2000));
        EXPECT_TRUE(form->isOpen());
        backend.release();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shownItem(QStringLiteral("dialogFailure")) != nullptr; }, 5000));
        auto* failure = shownItem(QStringLiteral("dialogFailure"));
        auto* text = shownItem(QStringLiteral("dialogFailureText"));
        ASSERT_NE(text, nullptr);
        // The expected text has three parts: the controller's own introduction, the word
        // "Exception:", and the `detail` from the backend's 422 answer. It shows that the server's
        // reason reaches the user.
        EXPECT_EQ(
            text->property("text").toString(),
            QStringLiteral(
                "Não foi possível salvar o cliente: Exception: CPF/CNPJ já cadastrado para outro cliente."));
        settle(window);
        // Inside the dialog, wholly on screen, and the field still showing what was typed.
        auto* dialogItem = qobject_cast<QQuickItem*>(dialog->property("contentItem").value<QObject*>());
        ASSERT_NE(dialogItem, nullptr);
        const QRectF shown = sceneRect(failure);
        EXPECT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(shown));
        // The failure must end where the dialog's content begins, so it lies above the fields and
        // doesn't cover them. The added 1 tolerates a touching edge and fractions of a pixel.
        EXPECT_LT(shown.bottom(), sceneRect(dialogItem).top() + 1);
        EXPECT_GT(shown.left(), 0);
        EXPECT_EQ(form->fields()[1]->text(), QStringLiteral("123.456.789-09"));
        // The running bar must be gone after a failure too, not only after a successful save.
        EXPECT_EQ(shownItem(QStringLiteral("dialogBusy")), nullptr);
        screenshot(QStringLiteral("customer-save-refused-%1").arg(width));
        form->reject();
        await(std::move(details));
        EXPECT_TRUE(waitForDialogGone(window, QStringLiteral("customerDialog")));
    }
}

// Type a password, check "Equipamento não possui senha", uncheck it: the field shows what the form
// holds, and goes on reporting what is typed.
TEST_F(DialogUseTest, PasswordFieldShowsWhatTheFormHolds) {
    resizeTo(1280, 800);
    backend.json("GET", "/work-orders/1", orderDetails("null"));
    const struct { const char* dialog; } cases[] = {{"newOrderDialog"}, {"orderDetailsDialog"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        const bool details = std::string(c.dialog) == "orderDetailsDialog";
        // Both branches give a QCoro::Task<void>, so one loop can drive either dialog. The details
        // dialog fetches order 1, for which the answer was set above.
        QCoro::Task<void> task = details ? orders()->showOrder(session->orders()[0]) : newOrder->addOrder();
        QObject* dialog = waitForDialog(c.dialog);
        ASSERT_NE(dialog, nullptr);
        auto* form = qobject_cast<DialogForm*>(dialog->property("form").value<QObject*>());
        ASSERT_NE(form, nullptr);
        // The two forms keep the password in different places: the details form as a property, the
        // new order form as a field object. The lambda evens this out and reads anew at each call.
        const auto held = [&] {
            if (details)
                return form->property("passwordText").toString();
            return qobject_cast<NewOrderForm*>(form)->password()->text();
        };
        auto* field = shownItem(QStringLiteral("passwordField"));
        ASSERT_NE(field, nullptr);
        // Gives the field the focus through a real click, as the keys that follow go to whatever
        // item has the focus in the window.
        clickItem(window, field);
        typeText(window, QStringLiteral("1234"));
        EXPECT_EQ(held(), QStringLiteral("1234"));
        EXPECT_EQ(shownText(field), QStringLiteral("1234"));

        // Checking the box clears the held password at once, and unchecking it doesn't bring
        // "1234" back: the form and the screen both stay empty.
        clickItem(window, shownItem(QStringLiteral("noPasswordBox")));
        EXPECT_TRUE(form->property("noPassword").toBool());
        EXPECT_EQ(held(), QString());
        clickItem(window, shownItem(QStringLiteral("noPasswordBox")));
        EXPECT_FALSE(form->property("noPassword").toBool());
        // Looked up again because the old pointer need not still be the item on show after the box
        // was toggled twice; this also scrolls the field back into view.
        field = shownItem(QStringLiteral("passwordField"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(shownText(field), held());
        EXPECT_EQ(shownText(field), QString());

        // Typing once more shows that the field is still connected to the form. Exactly "98" in
        // both places also proves that nothing of "1234" was left behind.
        clickItem(window, field);
        typeText(window, QStringLiteral("98"));
        EXPECT_EQ(held(), QStringLiteral("98"));
        EXPECT_EQ(shownText(field), QStringLiteral("98"));
        screenshot(QStringLiteral("password-after-uncheck-") + QString::fromLatin1(c.dialog));
        form->reject();
        await(std::move(task));
        settle(window);
    }
}

// A day picked in the date picker becomes the form's day; the form stays open and the click reaches
// nothing below the dialogs.
TEST_F(DialogUseTest, PickingADayKeepsTheFormAndSetsTheDay) {
    resizeTo(1280, 800);
    session->screen().setSelectedTab(0);
    backend.json("GET", "/work-orders/1", orderDetails(R"("2025-03-05")"));
    // The new order's picker opens on the current month, so the expected day is built from today.
    // Day 22, or 21 when today is the 22nd, exists in each month and differs from today, so a day
    // that was merely preselected can't pass the test.
    const QDate today = QDate::currentDate();
    const struct {
        const char* dialog;
        const char* dueButton;
        QDate expected;
    } cases[] = {
        {"newOrderDialog", "dueDayButton", QDate(today.year(), today.month(), today.day() == 22 ? 21 : 22)},
        {"orderDetailsDialog", "dueButton", QDate(2025, 3, 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        const bool details = std::string(c.dialog) == "orderDetailsDialog";
        // The details dialog is opened from its card, as a user opens it; its GET is expected.
        QCoro::Task<void> task = details ? orders()->showOrder(session->orders()[0]) : newOrder->addOrder();
        QObject* dialog = waitForDialog(c.dialog);
        ASSERT_NE(dialog, nullptr);
        auto* form = qobject_cast<DialogForm*>(dialog->property("form").value<QObject*>());
        if (!details)
            qobject_cast<NewOrderForm*>(form)->chooseCustomer(Json(1));
        // Taken after the dialog is open, so the fetch that belongs to opening the details is
        // already included. A later increase would mean that a click went through to a card
        // underneath.
        const size_t fetches = orderFetches();

        clickItem(window, shownItem(QString::fromLatin1(c.dueButton)));
        QObject* picker = waitForDialog("datePickerDialog");
        ASSERT_NE(picker, nullptr);
        auto* pickerForm = formOf<DatePickerForm>(picker);
        ASSERT_NE(pickerForm, nullptr);
        auto* cell = shownItem(QStringLiteral("day_%1").arg(c.expected.day()));
        ASSERT_NE(cell, nullptr);
        clickItem(window, cell);
        // Once the day is selected, the state is settled and checked again, because the risk is in
        // what follows the click: the same press could close the picker or the form, or change the
        // day once more.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pickerForm->selected() == c.expected; }, 3000));
        settle(window);
        EXPECT_TRUE(pickerForm->isOpen());
        EXPECT_TRUE(form->isOpen());
        EXPECT_EQ(pickerForm->selected(), c.expected);
        screenshot(QStringLiteral("date-picked-") + QString::fromLatin1(c.dialog));
        // The spy has to be connected before the click, or a signal sent during the click would be
        // lost.
        QSignalSpy pickerClosed(pickerForm, &DialogForm::closed);
        clickItem(window, shownItem(QStringLiteral("datePickerOk")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pickerClosed.isEmpty(); }, 3000));
        // The signal's first argument tells whether the dialog was accepted: true here after OK,
        // false after Escape in the focus test.
        EXPECT_TRUE(pickerClosed[0][0].toBool());
        ASSERT_TRUE(waitForDialogGone(window, QStringLiteral("datePickerDialog")));

        // For the details case this is "Entrega prevista: 22/03/2025", while the order was loaded
        // with 5 March. The text on the button shows that the day went from the picker into the
        // form.
        const QString dueText =
            QStringLiteral("Entrega prevista: ") + c.expected.toString(QStringLiteral("dd/MM/yyyy"));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return form->property("dueButtonText").toString() == dueText; }, 3000))
            << form->property("dueButtonText").toString().toStdString();
        EXPECT_TRUE(form->isOpen());
        // Checks the other dialog of the pair: a click that passed through to the window below
        // could have opened it.
        EXPECT_EQ(openDialog(window, QString::fromLatin1(details ? "newOrderDialog" : "orderDetailsDialog")),
                  nullptr);
        EXPECT_EQ(orderFetches(), fetches);
        if (form->isOpen())
            form->reject();
        await(std::move(task));
        settle(window);
    }
}

// Drops the result of a task, so coroutines with different result types fit into one table of
// functions returning Task<void>. The task is taken by value and lives in this coroutine's frame
// until it has finished.
template <typename T> QCoro::Task<void> whenDone(QCoro::Task<T> task) {
    co_await std::move(task);
}

// Every dialog opens with the focus in its first field (inside the dialog when it has none), and
// Escape cancels it.
TEST_F(DialogUseTest, DialogsOpenInTheirFirstFieldAndEscapeCancels) {
    resizeTo(1280, 800);
    backend.json("GET", "/work-orders/1", orderDetails("null"));
    // The reassignment dialog offers users to choose from, so it needs this answer before it can
    // open.
    backend.json("GET", "/users",
                 R"([{"id": 7, "username": "tecnico", "role": "technician", "active": true}])");
    // These three forms are shown directly through `ui`, without a controller to create them. They
    // are declared before the loop so that they outlive the dialogs showing them.
    CustomerPickerForm customerPicker(session->customers());
    EquipmentPickerForm equipmentPicker(session->equipment(), Json(1), true);
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor("#2E7D32"));
    PhotoForm photo(QStringLiteral("frente.jpg"), picture);
    // Each row holds a function and not a running task, so its dialog opens only when the loop
    // reaches it and one dialog is open at a time. equipmentDialog appears twice because its first
    // field depends on whether the customer is given.
    const struct {
        const char* dialog;
        const char* firstField; // a field's label or object name; empty: the dialog has no field
        std::function<QCoro::Task<void>()> open;
    } cases[] = {
        {"fieldsDialog", "Nome", [&] { return whenDone(registry->addCustomer()); }},
        {"customerDialog", "Nome", [&] { return whenDone(registry->showCustomer(session->customers()[0])); }},
        {"equipmentDialog", "customerSelector", [&] { return whenDone(registry->addEquipment()); }},
        {"equipmentDialog", "Tipo de equipamento", [&] { return whenDone(registry->addEquipment(1)); }},
        {"serviceDialog", "Nome do serviço", [&] { return whenDone(registry->editService()); }},
        {"serviceDeactivationDialog", "",
         [&] { return whenDone(registry->deactivateService(session->services()[0])); }},
        {"newOrderDialog", "Problema relatado", [&] { return whenDone(newOrder->addOrder()); }},
        {"customerPickerDialog", "Pesquisar cliente",
         [&] { return whenDone(ui.showDialog(&customerPicker)); }},
        {"equipmentPickerDialog", "Pesquisar equipamento deste cliente",
         [&] { return whenDone(ui.showDialog(&equipmentPicker)); }},
        {"orderDetailsDialog", "Problema relatado",
         [&] { return whenDone(orders()->showOrder(session->orders()[0])); }},
        {"choiceDialog", "", [&] { return whenDone(orders()->reassignWorkOrder(session->orders()[0])); }},
        {"photoDialog", "", [&] { return whenDone(ui.showDialog(&photo)); }},
        {"datePickerDialog", "",
         [&] {
             return whenDone(ui.pickDate(QDate(2025, 3, 5), QDate(2020, 1, 1), QDate(2100, 1, 1),
                                         QStringLiteral("Prazo previsto para entrega")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + c.firstField);
        auto task = c.open();
        QObject* dialog = waitForDialog(c.dialog);
        ASSERT_NE(dialog, nullptr);
        auto* form = qobject_cast<DialogForm*>(dialog->property("form").value<QObject*>());
        ASSERT_NE(form, nullptr);
        settle(window);
        // Holds for dialogs without fields as well: the focus has to be inside the dialog, or
        // Escape would not reach it.
        EXPECT_TRUE(dialog->property("activeFocus").toBool());
        if (*c.firstField) {
            bool inField = false;
            // The focused item is usually the inner text input, not the field with the label. The
            // search therefore climbs through the parents until a label or object name matches.
            // Labels are compared as UTF-8 because they contain letters such as "ç", which Latin-1
            // would garble.
            for (QQuickItem* at = window->activeFocusItem(); at && !inField; at = at->parentItem())
                inField = at->property("label").toString() == QString::fromUtf8(c.firstField) ||
                          at->objectName() == QString::fromUtf8(c.firstField);
            EXPECT_TRUE(inField) << (window->activeFocusItem()
                                         ? window->activeFocusItem()->metaObject()->className()
                                         : "no focus");
        }
        QSignalSpy closed(form, &DialogForm::closed);
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 3000));
        // One signal and not two: Escape must close the dialog once, and the false argument
        // checked below says that it was cancelled.
        ASSERT_EQ(closed.size(), 1);
        EXPECT_FALSE(closed[0][0].toBool());
        // When Escape had no effect, the wait above has already recorded the failure. Rejecting
        // the form here lets the task end, so the await below doesn't hang.
        if (!task.isReady())
            form->reject();
        await(std::move(task));
        settle(window);
    }
    // Escape in the choice of an assignee must leave the order as it was, so no change may have
    // been sent.
    EXPECT_TRUE(backend.requestsTo("PATCH", "/work-orders/1/assignment").empty());
}

// Enter in a picker's search chooses the row when exactly one is left.
TEST_F(DialogUseTest, EnterInAPickerSearchChoosesTheOnlyRow) {
    resizeTo(1280, 800);
    auto task = newOrder->addOrder();
    auto* form = formOf<NewOrderForm>(waitForDialog("newOrderDialog"));
    ASSERT_NE(form, nullptr);
    clickItem(window, shownItem(QStringLiteral("pickCustomerButton")));
    auto* picker = formOf<CustomerPickerForm>(waitForDialog("customerPickerDialog"));
    ASSERT_NE(picker, nullptr);
    // Keys go to the window without a click first, because the picker opens with the focus in its
    // search field.
    typeText(window, QStringLiteral("ferr")); // Maria … Ferreira and Oficina Ferragens
    EXPECT_EQ(picker->rows().size(), 2);
    QTest::keyClick(window, Qt::Key_Return);
    settle(window);
    EXPECT_TRUE(picker->isOpen());
    // Four presses remove the four letters of "ferr" and leave an empty search; the next word
    // would otherwise be added to it.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(window, Qt::Key_Backspace);
    typeText(window, QStringLiteral("souza"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->chosenCustomerId().has_value(); }, 3000));
    EXPECT_EQ(form->chosenCustomerId(), std::optional<Json>(2));

    // João Souza has one piece of equipment: Enter in the empty search takes it.
    ASSERT_TRUE(waitForDialogGone(window, QStringLiteral("customerPickerDialog")));
    clickItem(window, shownItem(QStringLiteral("pickEquipmentButton")));
    auto* equipmentPicker = formOf<EquipmentPickerForm>(waitForDialog("equipmentPickerDialog"));
    ASSERT_NE(equipmentPicker, nullptr);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->chosenEquipmentId().has_value(); }, 3000));
    EXPECT_EQ(form->chosenEquipmentId(), std::optional<Json>(12));
    form->reject();
    await(std::move(task));
}

// The chosen customer's name stays in sight after the picker closes.
TEST_F(DialogUseTest, ChosenCustomerStaysInView) {
    for (const int width : widths) {
        SCOPED_TRACE(width);
        resizeTo(width, 800);
        auto task = newOrder->addOrder();
        auto* form = formOf<NewOrderForm>(waitForDialog("newOrderDialog"));
        ASSERT_NE(form, nullptr);
        clickItem(window, shownItem(QStringLiteral("pickCustomerButton")));
        auto* picker = formOf<CustomerPickerForm>(waitForDialog("customerPickerDialog"));
        ASSERT_NE(picker, nullptr);
        typeText(window, QStringLiteral("souza"));
        settle(window);
        const auto rows = visibleItems(window, QStringLiteral("pickerRow"));
        // Exactly one row proves that the search has taken effect, so the click lands on João
        // Souza and not on a row of the unfiltered list.
        ASSERT_EQ(rows.size(), 1);
        clickItem(window, rows[0]);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return form->chosenCustomerId() == std::optional<Json>(2); }, 3000));
        settle(window);
        // findItem is used and not shownItem, because shownItem would scroll the box into view
        // itself and so bring about what this test is meant to check.
        auto* name = findItem(window->contentItem(), QStringLiteral("customerBox"));
        ASSERT_NE(name, nullptr);
        auto* scroll = window->findChild<QQuickItem*>(QStringLiteral("newOrderScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sceneRect(scroll).contains(sceneRect(name)); }, 3000))
            << "box at " << sceneRect(name).y() << ", view from " << sceneRect(scroll).y();
        screenshot(QStringLiteral("new-order-customer-chosen-%1").arg(width));
        form->reject();
        await(std::move(task));
        settle(window);
    }
}

// ---- Long lists ------------------------------------------------------------------------------

class ListUseTest : public DialogUseTest {
protected:
    // `count` records of every kind, so every list scrolls; `change` alters one order and one
    // customer, `drop` leaves out the order and the customer with that id.
    void loadMany(int count, bool change = false, int drop = 0) {
        // These locals hide the constants of the same names at the top of the file. The answers
        // set from them below take the place of those from SetUp.
        Json customers = Json::array(), equipment = Json::array(), services = Json::array(),
             orders = Json::array();
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            if (i != drop) {
                // Only record 3 can change: the customer becomes "Cliente renomeado 3", while the
                // order gets a new status and keeps its `customer_name`. Nothing is added or
                // moved, so a list of 40 still has 40 entries.
                customers.push_back({{"id", i},
                                     {"name", (change && i == 3 ? "Cliente renomeado " : "Cliente ") + n},
                                     {"document", nullptr},
                                     {"phone", "(11) 90000-" + n},
                                     {"email", nullptr},
                                     {"address", "Rua " + n}});
                orders.push_back({{"id", i},
                                  {"number", 1000 + i},
                                  {"customer_id", i},
                                  {"customer_name", "Cliente " + n},
                                  {"status", change && i == 3 ? "Em andamento" : "Aberta"},
                                  {"equipment", "Notebook"},
                                  {"complaint", "Não liga"},
                                  {"due_date", nullptr},
                                  {"assigned_user_id", nullptr},
                                  {"assigned_username", nullptr}});
            }
            // Equipment and services are outside the `drop` test, so they stay complete. Their ids
            // start at 101 and 201, which keeps them apart from customer and order ids in a
            // failure message.
            equipment.push_back({{"id", 100 + i},
                                 {"customer_id", i},
                                 {"kind", "Notebook"},
                                 {"brand", "Dell"},
                                 {"model", "Modelo " + n},
                                 {"serial_number", "SN-" + n}});
            services.push_back({{"id", 200 + i},
                                {"name", "Serviço " + n},
                                {"description", "Descrição do serviço"},
                                {"category", "Software"},
                                {"unit_price", "10.00"},
                                {"active", true}});
        }
        backend.json("GET", "/customers", customers.dump());
        backend.json("GET", "/equipment", equipment.dump());
        backend.json("GET", "/services", services.dump());
        backend.json("GET", "/work-orders", orders.dump());
        // Waits for the whole load, so the new records are in the session when the method returns;
        // settling then gives the lists time to lay out their cards.
        await(session->load());
        settle(window);
    }

    QQuickItem* shownList(const char* name) {
        const auto found = visibleItems(window, QString::fromLatin1(name));
        return found.isEmpty() ? nullptr : found.first();
    }

    // The card of `list` at a point of the window: its object name and title.
    static QString cardAt(QQuickItem* list, QPointF point) {
        // A list's cards are children of its content item. Hidden ones are skipped because they
        // may keep an old position and would then be taken for the card at that point.
        auto* content = list->property("contentItem").value<QQuickItem*>();
        for (auto* card : content->childItems()) {
            if (!card->isVisible() || !sceneRect(card).contains(point))
                continue;
            auto* title = findItem(card, QStringLiteral("cardTitle"));
            // Object name and title are joined with a bar, so two cards count as the same only if
            // both agree. An empty result means that no card lies there, for example in the gap
            // between two.
            return card->objectName() + u'|' + (title ? title->property("text").toString() : QString());
        }
        return {};
    }
};

// With many results, ↓ and ↑ move the marked row of the customer picker through the list, which
// scrolls to keep it in sight, and Enter chooses it.
TEST_F(ListUseTest, CustomerPickerByArrowKeysAndEnter) {
    loadMany(25);
    for (const int width : widths) {
        SCOPED_TRACE(width);
        resizeTo(width, 800);
        auto task = newOrder->addOrder();
        auto* form = formOf<NewOrderForm>(waitForDialog("newOrderDialog"));
        ASSERT_NE(form, nullptr);
        clickItem(window, shownItem(QStringLiteral("pickCustomerButton")));
        auto* picker = formOf<CustomerPickerForm>(waitForDialog("customerPickerDialog"));
        ASSERT_NE(picker, nullptr);
        // Key presses need an active window with a focused item, so activation is awaited before
        // typing starts.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        typeText(window, QStringLiteral("cliente"));
        ASSERT_EQ(picker->rows().size(), 25);
        EXPECT_EQ(picker->currentRow(), -1);
        QTest::keyClick(window, Qt::Key_Return); // several rows, none marked: Enter chooses nothing
        settle(window);
        EXPECT_TRUE(picker->isOpen());

        // Starting with no row marked (-1), 14 presses of ↓ lead to row 13, and two of ↑ back to
        // row 11. Rows count from 0, so that is "Cliente 12". Going both ways also makes the list
        // scroll down before it moves back.
        for (int i = 0; i < 14; ++i)
            QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Up);
        QTest::keyClick(window, Qt::Key_Up);
        EXPECT_EQ(picker->currentRow(), 11);
        settle(window);
        // The marked row is drawn as such and lies inside the list's view.
        QQuickItem* marked = nullptr;
        for (auto* row : visibleItems(window, QStringLiteral("pickerRow"))) {
            if (row->property("marked").toBool())
                marked = row;
        }
        ASSERT_NE(marked, nullptr);
        EXPECT_EQ(marked->property("title").toString(), QStringLiteral("Cliente 12"));
        // A row's parent is the list's content item, and the parent of that is the list itself.
        // The check of the class name stops the test if this nesting changes, before the wrong
        // rectangle is measured.
        auto* list = marked->parentItem()->parentItem();
        ASSERT_TRUE(list->inherits("QQuickListView"));
        EXPECT_TRUE(sceneRect(list).contains(sceneRect(marked)))
            << "row at " << sceneRect(marked).y() << ", list from " << sceneRect(list).y() << " to "
            << sceneRect(list).bottom();
        screenshot(QStringLiteral("customer-picker-arrows-%1").arg(width));
        // Typing again starts a new search with no row marked.
        typeText(window, QStringLiteral(" 2"));
        EXPECT_EQ(picker->currentRow(), -1);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Down);
        // The search is now "cliente 2", and two presses of ↓ lead from -1 to row 1. "Cliente 12"
        // matches although it doesn't contain the typed text in one piece, so the parts of the
        // search are matched separately.
        EXPECT_EQ(picker->currentRow(), 1);
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->chosenCustomerId().has_value(); }, 3000));
        // "cliente 2" matches Cliente 2, Cliente 12, Cliente 20…: the second row is Cliente 12.
        EXPECT_EQ(form->chosenCustomerId(), std::optional<Json>(12));
        ASSERT_TRUE(waitForDialogGone(window, QStringLiteral("customerPickerDialog")));
        form->reject();
        await(std::move(task));
        settle(window);
    }
}

// Scrolled to its end, every list shows its last card clear of the round or extended action button.
TEST_F(ListUseTest, EveryListLeavesRoomUnderItsLastCard) {
    loadMany(25);
    const struct {
        int tab;
        const char* list;
    } tabs[] = {{0, "orderList"}, {1, "recordList"}, {2, "recordList"}, {4, "serviceList"}};
    for (const int width : {1280, 420}) {
        resizeTo(width, 800);
        for (const auto& tab : tabs) {
            SCOPED_TRACE(QStringLiteral("tab %1 at %2").arg(tab.tab).arg(width).toStdString());
            session->screen().setSelectedTab(tab.tab);
            settle(window);
            auto* list = shownList(tab.list);
            ASSERT_NE(list, nullptr);
            // A list view estimates its length from the cards it has built so far, so one jump may
            // stop short of the end. Each repeat starts from a better estimate.
            for (int i = 0; i < 3; ++i) {
                QMetaObject::invokeMethod(list, "positionViewAtEnd");
                settle(window);
            }
            auto* content = list->property("contentItem").value<QQuickItem*>();
            QQuickItem* last = nullptr;
            for (auto* card : content->childItems()) {
                // The content item may have other children besides the cards, such as low
                // decorations; the height limit of 30 leaves those out. The lowest card is found
                // by its y, because the order of the children need not be the order on screen.
                if (card->isVisible() && card->height() > 30 && (!last || card->y() > last->y()))
                    last = card;
            }
            ASSERT_NE(last, nullptr);
            // Below 700 the button is round and above that it is extended, under a different
            // object name, so the test has to look for the one that fits the width.
            auto* button =
                item(QString::fromLatin1(width < 700 ? "roundActionButton" : "extendedActionButton"));
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(sceneRect(last).intersects(sceneRect(button)))
                << "card " << sceneRect(last).bottom() << ", button from " << sceneRect(button).top();
            screenshot(QStringLiteral("list-end-tab%1-%2").arg(tab.tab).arg(width));
        }
    }
}

// A reload that replaces the records keeps the list where it was: the same card stays under the
// pointer, whether a record changed or one above the view left the list.
TEST_F(ListUseTest, ReloadKeepsTheCardUnderThePointer) {
    resizeTo(1280, 800);
    const struct {
        int tab;
        const char* list;
        bool change;
        int drop;
    } cases[] = {{0, "orderList", true, 0},
                 {0, "orderList", false, 2},
                 {1, "recordList", true, 0},
                 {1, "recordList", false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("tab %1, change %2, drop %3").arg(c.tab).arg(c.change).arg(c.drop).toStdString());
        // Restores the full, unchanged list at the start of each case, so a record dropped or
        // changed in the case before doesn't count.
        loadMany(40);
        session->screen().setSelectedTab(c.tab);
        settle(window);
        auto* list = shownList(c.list);
        ASSERT_NE(list, nullptr);
        // Far enough down that cards 2 and 3, the ones that are dropped or changed, no longer lie
        // under the pointer.
        list->setProperty("contentY", 1200);
        settle(window);
        // The pointer rests on the middle of the card nearest the middle of the list.
        QPointF pointer = sceneRect(list).center();
        // The centre of the list may fall into the gap between two cards, where cardAt gives an
        // empty text. Moving down by 10 reaches the next card, and the assertion below confirms
        // it.
        if (cardAt(list, pointer).isEmpty())
            pointer.ry() += 10; // in the gap between two cards
        QTest::mouseMove(window, pointer.toPoint());
        const QString before = cardAt(list, pointer);
        ASSERT_FALSE(before.isEmpty());
        const qreal contentY = list->property("contentY").toReal();

        loadMany(40, c.change, c.drop);
        EXPECT_EQ(cardAt(list, pointer), before);
        // With the same number of cards, the position must not move at all. When a card above has
        // been dropped, the position has to change for the same card to stay under the pointer, so
        // only the card is compared in that case.
        if (c.drop == 0)
            EXPECT_EQ(list->property("contentY").toReal(), contentY);
    }
    screenshot(QStringLiteral("customers-after-reload-1280"));
}

// A dialog's scroll bar runs in a lane of its own: no field reaches under it or past the view, at
// 1280 and at 420 wide.
TEST_F(DialogUseTest, ScrollBarNeverCoversAField) {
    backend.json("GET", "/work-orders/1", orderDetails("null"));
    const struct {
        const char* dialog;
        std::function<QCoro::Task<void>()> open;
    } cases[] = {
        {"fieldsDialog", [&] { return whenDone(registry->addCustomer()); }},
        {"customerDialog", [&] { return whenDone(registry->showCustomer(session->customers()[0])); }},
        {"newOrderDialog", [&] { return whenDone(newOrder->addOrder()); }},
        {"orderDetailsDialog", [&] { return whenDone(orders()->showOrder(session->orders()[0])); }},
    };
    for (const int width : {1280, 420}) {
        // The narrow window is lower as well, which makes it likelier that a form is longer than
        // its view and needs the scroll bar.
        resizeTo(width, width < 700 ? 640 : 800);
        for (const auto& c : cases) {
            SCOPED_TRACE(
                QStringLiteral("%1 at %2").arg(QString::fromLatin1(c.dialog)).arg(width).toStdString());
            auto task = c.open();
            QObject* dialog = waitForDialog(c.dialog);
            ASSERT_NE(dialog, nullptr);
            auto* scroll = dialog->property("contentItem").value<QQuickItem*>();
            ASSERT_NE(scroll, nullptr);
            // The lane of 16 is demanded only when the content is taller than the view. When
            // everything fits, there is no bar to avoid, and a field may reach the view's right
            // edge.
            const bool overflowing = scroll->property("contentHeight").toReal() > scroll->height();
            const qreal lane = overflowing ? 16 : 0;
            QList<QQuickItem*> fields;
            // A field is recognised by having both a `lines` and a `label` property, whatever its
            // type. The search doesn't go into a field once found, so its inner parts aren't
            // measured separately. It is a std::function because the lambda has to call itself.
            std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
                for (auto* child : at->childItems()) {
                    if (child->property("lines").isValid() && child->property("label").isValid())
                        fields << child;
                    else
                        find(child);
                }
            };
            find(scroll);
            // Without this check, a renamed property would leave the list empty, and the loop
            // below would pass without measuring anything.
            ASSERT_FALSE(fields.isEmpty());
            for (auto* field : fields) {
                if (!field->isVisible())
                    continue;
                EXPECT_LE(sceneRect(field).right(), sceneRect(scroll).right() - lane)
                    << field->property("label").toString().toStdString();
                EXPECT_GE(sceneRect(field).left(), sceneRect(scroll).left());
            }
            if (width < 700)
                screenshot(QStringLiteral("scroll-lane-%1-%2").arg(QString::fromLatin1(c.dialog)).arg(width));
            // Closes the dialog through its form and then awaits the task, so the next round
            // doesn't find this dialog still open under the same name or on top of its own.
            qobject_cast<DialogForm*>(dialog->property("form").value<QObject*>())->reject();
            await(std::move(task));
            settle(window);
        }
    }
}
