#include "api/api_client.h"
#include "shell/application.h"
#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "app/qml_ui.h"
#include "orders/new_order.h"
#include "orders/new_order_form.h"
#include "registry/registry_controller.h"
#include "registry/registry_forms.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace kd;
using namespace kd::test;

namespace {

const char* profile = R"({"company_name": "Oficina Demo", "username": "dono", "user_id": 1, "role": "owner",
    "modules": ["work_orders"], "permissions": []})";

const char* customers = R"([
    {"id": 1, "name": "Maria Aparecida da Silva Ferreira", "document": "123.456.789-09",
     "phone": "(11) 98765-4321", "email": "maria.ferreira@exemplo.com.br", "address": "Rua das Flores, 123 — Centro"},
    {"id": 2, "name": "João Souza", "document": "98.765.432/0001-10", "phone": "(21) 3333-4444", "email": null,
     "address": "Av. Brasil, 500"},
    {"id": 3, "name": "Oficina Ferragens Ltda", "document": null, "phone": "", "email": "", "address": null}
])";

const char* equipment = R"([
    {"id": 10, "customer_id": 1, "kind": "Notebook", "brand": "Dell", "model": "Inspiron 15 3000",
     "serial_number": "SN-4471-BR", "notes": "Tela trincada no canto"},
    {"id": 11, "customer_id": 1, "kind": "Celular", "brand": "Samsung", "model": "Galaxy A52", "serial_number": null},
    {"id": 12, "customer_id": 2, "kind": "Impressora", "brand": "HP", "model": "LaserJet", "serial_number": "HP-77"}
])";

const char* services = R"([
    {"id": 5, "name": "Formatação com backup", "description": "Backup dos arquivos e reinstalação do sistema",
     "category": "Software", "unit_price": "120.00", "active": true},
    {"id": 6, "name": "Troca de tela", "description": "", "category": null, "unit_price": "250.00", "active": false}
])";

std::string orders() {
    Json list = Json::array();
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

class RegistryWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        backend.json("GET", "/auth/me", profile);
        backend.json("GET", "/customers", customers);
        backend.json("GET", "/equipment", equipment);
        backend.json("GET", "/services", services);
        backend.json("GET", "/work-orders", orders());
        vault.values.insert(QStringLiteral("session_token"), QStringLiteral("t"));
        createSession();
        ASSERT_NO_FATAL_FAILURE(openWindow());
        registry = session->findChild<RegistryController*>();
        newOrder = session->findChild<NewOrderController*>();
        ASSERT_NE(registry, nullptr);
        ASSERT_NE(newOrder, nullptr);
    }

    void resize(int width) {
        window->resize(width, 860);
        QTest::qWait(150);
    }

    QQuickItem* item(const QString& name) {
        for (auto* found : window->contentItem()->findChildren<QQuickItem*>(name)) {
            if (found->isVisible())
                return found;
        }
        // Dialogs live in the overlay, outside the content item's children.
        for (auto* found : window->findChildren<QQuickItem*>(name)) {
            if (found->isVisible())
                return found;
        }
        return nullptr;
    }

    // Every item under `root` with this object name, in drawing order (list delegates included).
    static void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
        for (auto* child : root->childItems()) {
            if (child->objectName() == name)
                out << child;
            collect(child, name, out);
        }
    }

    // The open dialog with this object name and its form.
    template <typename Form> Form* dialogForm(const char* name) {
        QTest::qWait(300);
        for (auto* object : window->findChildren<QObject*>(QString::fromLatin1(name))) {
            if (auto* form = qobject_cast<Form*>(object->property("form").value<QObject*>());
                form && form->isOpen())
                return form;
        }
        return nullptr;
    }

    RegistryController* registry = nullptr;
    NewOrderController* newOrder = nullptr;
};

const int widths[] = {1100, 420};

// A user who may only look: no edit or deactivate buttons on the cards, no creation button.
TEST_F(RegistryWindowTest, ViewersSeeNoEditButtons) {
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
        session->setSelectedTab(tab.tab);
        QTest::qWait(100);
        QList<QQuickItem*> buttons;
        collect(window->contentItem(), QString::fromLatin1(tab.button), buttons);
        EXPECT_FALSE(buttons.isEmpty());
        for (auto* button : buttons)
            EXPECT_FALSE(button->isVisible());
        EXPECT_EQ(session->actionText(), QString());
    }
    session->setSelectedTab(1);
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
            session->setSelectedTab(tab.tab);
            QTest::qWait(100);
            ASSERT_NE(item(QString::fromLatin1(tab.view)), nullptr);
            screenshot(QString::fromLatin1(tab.shot) + suffix);
        }
        // The owner may deactivate only the active service.
        QList<QQuickItem*> deactivate;
        collect(window->contentItem(), QStringLiteral("deactivateServiceButton"), deactivate);
        ASSERT_EQ(deactivate.size(), 2);
        EXPECT_TRUE(deactivate[0]->isVisible());
        EXPECT_FALSE(deactivate[1]->isVisible());
    }
}

// A tap on a customer's card opens its details; a tap on one of its orders closes them and opens
// the order's details dialog.
TEST_F(RegistryWindowTest, CustomerCardThenOrderRowOpenTheOrder) {
    backend.json(
        "GET", "/work-orders/3",
        R"({"id": 3, "number": 3, "customer_id": 1, "status": "Pronta", "complaint": "Lento", "photos": []})");
    resize(1100);
    session->setSelectedTab(1);
    QTest::qWait(150);
    QList<QQuickItem*> cards;
    collect(window->contentItem(), QStringLiteral("customerCard"), cards);
    ASSERT_EQ(cards.size(), 3);
    QMetaObject::invokeMethod(cards[0], "opened");
    auto* customer = dialogForm<CustomerForm>("customerDialog");
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(customer->title(), QStringLiteral("Cliente: Maria Aparecida da Silva Ferreira"));
    customer->openOrder(2);
    // Dialogs are popups, not items: found among the window's objects.
    const auto openDetails = [this]() -> QObject* {
        for (auto* dialog : window->findChildren<QObject*>(QStringLiteral("orderDetailsDialog"))) {
            if (dialog->property("opened").toBool())
                return dialog;
        }
        return nullptr;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return openDetails() != nullptr; }, 5000));
    EXPECT_EQ(backend.requestsTo("GET", "/work-orders/3").size(), 1u);
    EXPECT_TRUE(backend.requestsTo("PATCH", "/customers/1").empty());
    screenshot(QStringLiteral("order-from-customer-1100"));
    if (auto* details = openDetails())
        QMetaObject::invokeMethod(details, "close");
    QTest::qWait(200);
}

TEST_F(RegistryWindowTest, CustomerDetailsAndServiceEditor) {
    for (const int width : widths) {
        resize(width);
        const QString suffix = QStringLiteral("-%1").arg(width);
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

        auto added = registry->addEquipment(1);
        auto* equipmentForm = dialogForm<EquipmentForm>("equipmentDialog");
        ASSERT_NE(equipmentForm, nullptr);
        EXPECT_NE(item(QStringLiteral("lockedCustomer")), nullptr);
        screenshot(QStringLiteral("new-equipment-for-customer") + suffix);
        equipmentForm->reject();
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
        customerPicker->setSearchText(QStringLiteral("s"));
        screenshot(QStringLiteral("customer-picker") + suffix);
        customerPicker->choose(0);
        QTest::qWait(100);
        ASSERT_EQ(form->chosenCustomerId(), std::optional<Json>(1));

        form->pickEquipment();
        auto* equipmentPicker = dialogForm<EquipmentPickerForm>("equipmentPickerDialog");
        ASSERT_NE(equipmentPicker, nullptr);
        screenshot(QStringLiteral("equipment-picker") + suffix);
        equipmentPicker->choose(0);
        QTest::qWait(100);

        form->complaint()->setText(QStringLiteral("Não liga depois de cair; tela pisca"));
        form->accompaniedItems()->setText(QStringLiteral("Carregador e capa"));
        form->password()->setText(QStringLiteral("1234"));
        form->setDueDay(QDate(2025, 3, 5));
        std::vector<PickedFile> photos;
        for (const char* name : {"frente.jpg", "traseira_com_arranhado_no_canto.png", "tela.webp"})
            photos.push_back({QString::fromLatin1(name), 3, QByteArrayLiteral("abc")});
        form->addPhotos(std::move(photos));
        EXPECT_NE(item(QStringLiteral("photoChips")), nullptr);
        screenshot(QStringLiteral("new-order-filled") + suffix);
        // The photo chips at the end of the scrolled form.
        auto* scroll = window->findChild<QQuickItem*>(QStringLiteral("newOrderScroll"));
        ASSERT_NE(scroll, nullptr);
        auto* flickable = scroll->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(flickable, nullptr);
        flickable->setProperty("contentY",
                               flickable->property("contentHeight").toReal() - flickable->height());
        screenshot(QStringLiteral("new-order-filled-end") + suffix);
        form->reject();
        await(std::move(task));
    }
}

} // namespace
