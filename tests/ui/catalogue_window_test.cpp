// The screen catalogues (screens/*_screen.h, screens/widgets.h) against the loaded QML: every screen and
// dialog opened once, every name its catalogue gives found in the window. A renamed objectName fails
// here with the catalogue that names it, not as a timeout deep in a scenario.
#include "app/main_screen.h"
#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "app/qml_ui.h"
#include "nfe/nfe_controller.h"
#include "orders/new_order.h"
#include "orders/new_order_form.h"
#include "orders/order_forms.h"
#include "orders/orders_controller.h"
#include "registry/registry_controller.h"
#include "registry/registry_forms.h"
#include "reports/report_rules.h"
#include "reports/reports_controller.h"
#include "screens/main_screen.h"
#include "screens/nfe_screen.h"
#include "screens/orders_screen.h"
#include "screens/registry_screen.h"
#include "screens/reports_screen.h"
#include "screens/stock_screen.h"
#include "screens/team_screen.h"
#include "screens/widgets.h"
#include "stock/stock_controller.h"
#include "support/async.h"
#include "team/team_controller.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>
#include <vector>

using namespace kd;
using namespace kd::test;

namespace {

// The only order in the list. Its id 1 leads to the details and tracking link answers registered
// for /work-orders/1.
const char* catalogueOrders = R"([
 {"id": 1, "number": 1041, "status": "Aberta", "customer_id": 1, "customer_name": "Maria Souza",
  "equipment": "Notebook Dell", "complaint": "Não liga", "due_date": "2025-03-05",
  "assigned_user_id": null, "assigned_username": null}
])";

// Holds one photo and one item, so the details dialog has a row 0 and a remove button 0 to be
// looked up. Assigned user 7 is the technician of catalogueUsers.
const char* catalogueOrderDetails = R"({"id": 1, "number": 1041, "status": "Aberta", "customer_id": 1,
  "customer_name": "Maria Souza", "created_by_user_id": 1, "equipment": "Notebook Dell", "complaint": "Não liga",
  "accompanied_items": "", "observations": "", "diagnosis": null, "solution": null, "due_date": "2025-03-05",
  "assigned_user_id": 7, "assigned_username": "tecnico", "equipment_password": "", "equipment_has_no_password": false,
  "equipment_password_set": false, "equipment_password_masked": false,
  "photos": [{"id": 1, "filename": "frente.jpg"}],
  "items": [{"id": 1, "product_id": 3, "description": "Conector USB-C", "quantity": "1.000", "unit_price": "45.90"}]})";

// One active product and one inactive product marked in_test, so the stock list shows both kinds
// of card. The dialogs take the first one, id 3, which is also the product of the order's item and
// of the matched invoice line.
const char* catalogueProducts = R"([
 {"id": 3, "name": "Conector USB-C", "code": "CN-1", "price": "45.90", "stock": "12.000", "unit": "UN", "active": true},
 {"id": 5, "name": "Bateria antiga", "code": "B0", "price": "10.00", "stock": "1.000", "unit": "UN", "active": false,
  "in_test": true}
])";

// Its id 11 ties the list entry to the detail answer registered for /nfe/imports/11.
const char* catalogueImports = R"([
 {"id": 11, "invoice_number": "27677", "series": "3", "issuer_name": "Peças Sul", "issuer_document": "75277525000178",
  "issued_at": "2021-12-14T10:20:00-03:00", "invoice_total": "90.00", "item_count": 1, "item_names": "Cabo",
  "access_key": "42211275277525000178550030000276771368212013"}
])";

// Used twice: as the backend's answer for the invoice dialog, and parsed in the test itself for
// the dialog of a single line, which takes items[0] with its product and tax data.
const char* catalogueImportDetail = R"({"id": 11, "invoice_number": "27677", "series": "3",
  "issuer_name": "Peças Sul", "issuer_document": "75277525000178", "issued_at": "2021-12-14T10:20:00-03:00", "invoice_total": "90.00",
  "item_count": 1, "access_key": "42211275277525000178550030000276771368212013", "xml_content": "<nfeProc/>",
  "items": [{"description": "Cabo USB-C", "product_code": "CB-1", "ean": null, "ncm": "85444200", "cest": null,
   "cfop": "5102", "quantity": "1.0000", "unit": "UN", "unit_price": "90.00", "total": "90.00",
   "product_data": {"ncm": "85444200"}, "tax_data": {"icms": {"cst": "00"}}}]})";

// A line matched to a kept product and a line that makes a new one.
const char* cataloguePreview = R"({"invoice_number": "27677", "issuer_name": "Peças Sul", "items": [
 {"item_number": 1, "name": "Cabo USB-C", "code": "CB-1", "ean": "7891234567895", "ean_tributary": "7891234567895",
  "lookup_ean": "7891234567895", "unit": "UN", "quantity": "1.0000", "unit_price": "8.50",
  "existing_product": {"id": 3, "name": "Conector USB-C", "stock": "12.000", "unit": "UN"}, "same_invoice_item": null},
 {"item_number": 2, "name": "Porta carretel", "code": "PC-1", "ean": "", "ean_tributary": "", "lookup_ean": "",
  "unit": "PC", "quantity": "4.0000", "unit_price": "25.0000", "existing_product": null, "same_invoice_item": null,
  "ncm": "69032090", "cfop": "6108", "origin": "0", "icms_cst": "00", "pis_cst": "01", "cofins_cst": "01",
  "ipi_cst": "53", "icms_rate": "12.00", "pis_rate": "1.65", "cofins_rate": "7.60", "ipi_rate": ""}
]})";

// Two users, the owner and an employee, so the team list has both a row that cannot be edited and
// one that can.
const char* catalogueUsers = R"([
 {"id": 1, "username": "dono", "role": "owner", "active": true, "modules": ["work_orders", "inventory"]},
 {"id": 7, "username": "tecnico", "role": "technician", "active": true, "modules": ["work_orders"]}
])";

// The owner's window over one record of every list, the backend first out of reach (the error card).
class CatalogueTest : public WindowFixture {
protected:
    // The order matters: the answers are registered first, then the token is kept, then the
    // session and its window are created. The window starts from the refused profile request, and
    // the first case looks at the error card this leaves on screen.
    void SetUp() override {
        // Stays in force until reachTheTabs replaces it with the owner's profile.
        backend.json("GET", "/auth/me", R"({"detail": "Serviço indisponível"})", 503);
        backend.json("GET", "/work-orders", catalogueOrders);
        backend.json("GET", "/customers", R"([{"id": 1, "name": "Maria Souza", "document": null,
            "phone": "(11) 90000-0001", "email": null, "address": null}])");
        backend.json("GET", "/equipment", R"([{"id": 10, "customer_id": 1, "kind": "Notebook",
            "brand": "Dell", "model": "Inspiron", "serial_number": "SN-1"}])");
        backend.json("GET", "/products", catalogueProducts);
        backend.json("GET", "/services", R"([{"id": 21, "active": true, "name": "Troca de conector",
            "description": "Inclui solda.", "category": "Notebook", "unit_price": "120.00"}])");
        backend.json("GET", "/nfe/imports", catalogueImports);
        backend.json("GET", "/nfe/imports/11", catalogueImportDetail);
        backend.json("POST", "/nfe/preview", cataloguePreview);
        backend.json("GET", "/work-orders/1", catalogueOrderDetails);
        backend.json("POST", "/work-orders/1/tracking-link",
                     R"({"tracking_url": "https://acompanhe.example/os/1041"})");
        backend.json("GET", "/users", catalogueUsers);
        backend.json("GET", "/company/product-settings",
                     R"({"require_product_price": true, "require_product_fiscal_data": true})");
        // One work order is enough for the report preview to have a sheet 0.
        backend.json("GET", "/reports/work-orders", R"([{"number": 12, "created_at": "2025-03-05T17:07:00Z",
            "customer_name": "Maria Souza", "equipment": "Notebook Dell", "status": "Aberta", "labor_cost": "80.00",
            "complaint": "Não liga", "diagnosis": null, "solution": null, "items": []}])");
        keepSessionToken();
        createSession();
        // A fatal failure inside openWindow returns only from openWindow; this macro carries it
        // out of SetUp too, so no case runs without a window.
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }

    // Whether the loaded QML holds an item (shown or not) or a dialog of that name.
    bool inWindow(const QString& name) {
        // Two searches, as they follow different trees: the first walks the visual items below
        // contentItem, the second the QObject children of the window, where dialogs that are not
        // visual items are found.
        return !namedItems(window->contentItem(), name).isEmpty() ||
               window->findChild<QObject*>(name) != nullptr;
    }

    // Signs in again after the error card: the profile and the lists.
    void reachTheTabs() {
        // Replaces the 503 answer before the reload asks again. The wait ends once the content is
        // the tabs, the state that the cases after this one start from.
        backend.json("GET", "/auth/me", ownerProfile());
        session->startReload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return session->contentState() == Screen::TabContent; }, 5000));
        settle(window);
    }

    // Selects the tab on the screen model instead of clicking, so it works whichever navigation
    // the window's width shows, then lets the QML catch up.
    void showTab(Screen::Tab tab) {
        session->screen().setSelectedTab(tab);
        settle(window);
    }

    // Starts an operation that opens a dialog; it is awaited once the case's dialogs are closed.
    template <typename T> void start(QCoro::Task<T> task) { running.push_back(whenDone(std::move(task))); }

    // Waits until the dialog of that name is shown (its items are there: its opening need not end).
    void dialog(const QString& name) {
        const bool shown = QTest::qWaitFor(
            [&] {
                // Looks at every object of that name, since a hidden one may exist beside the
                // shown one, and reads visible as a property because a dialog need not be a
                // QQuickItem.
                for (auto* object : window->findChildren<QObject*>(name)) {
                    if (object->property("visible").toBool())
                        return true;
                }
                return false;
            },
            10000);
        // Not fatal: the case goes on, and the names it then fails to find are reported as well.
        EXPECT_TRUE(shown) << name.toStdString() << " did not open";
    }
    // Waits until the dialog of that name has opened, for a click on one of its buttons.
    void openedDialog(const QString& name) {
        EXPECT_NE(waitForDialog(window, name, 10000), nullptr) << name.toStdString() << " did not open";
    }

    void click(const QString& name) {
        // Only a shown item will do, unlike inWindow, which also accepts hidden ones. The
        // assertion leaves just this function, so the caller's remaining lines still run; the loop
        // at the end of the test picks up the fatal failure.
        auto* item = shownItem(window, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        clickItem(window, item);
    }

    // Cancels the open dialogs one at a time, and lets the operations behind them end.
    void closeDialogs() {
        // The limit keeps a dialog that refuses to close from looping forever. With a part dialog
        // over the order details, two rounds close one dialog each and the third finds none and
        // stops.
        for (int round = 0; round < 10; ++round) {
            DialogForm* last = nullptr;
            for (auto* object : window->findChildren<QObject*>()) {
                // An object without a form property gives an invalid QVariant, which turns into a
                // null pointer here and is skipped by the check below.
                auto* form = qobject_cast<DialogForm*>(object->property("form").value<QObject*>());
                if (form && form->isOpen() && object->property("visible").toBool())
                    last = form;
            }
            if (!last)
                break;
            // Cancelling lets the operation that waits on the form continue. The search starts
            // over after each one, because closing a dialog can change which objects exist and
            // which are shown.
            last->reject();
            settle(window);
        }
        // Has to come after the dialogs are closed: the operations wait for their dialogs, so
        // awaiting them earlier would not end.
        for (auto& task : running)
            await(std::move(task));
        // The tasks have been moved from; the next case must start with an empty list.
        running.clear();
        settle(window);
    }

    // The content hardly matters, since the fake backend answers the preview request with
    // cataloguePreview. The file is closed, and so written out, when QFile goes out of scope on
    // return, before the caller hands over the path.
    QString writeXml() {
        const QString path = folder.filePath(QStringLiteral("nota.xml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<nfeProc/>");
        return path;
    }

    // Operations begun by start and still waiting for a dialog. Keeping the tasks here lets a
    // case's open function return while its dialog stays up for the name checks.
    std::vector<QCoro::Task<void>> running;
    // Removes the written XML file together with the fixture.
    QTemporaryDir folder;
};

// A single test walks through all cases in one window, so each case inherits the state left by the
// one before: session, selected tab and window size. Moving a case can therefore break others.
TEST_F(CatalogueTest, EveryNameOfEveryCatalogueIsInTheWindow) {
    using Main = MainWindowScreen;
    using Orders = OrdersScreen;
    using Registry = RegistryScreen;
    using Stock = StockScreen;
    using Nfe = NfeScreen;
    using Reports = ReportsScreen;
    using Team = TeamScreen;
    auto* orders = session->findChild<OrdersController*>();
    auto* newOrder = session->findChild<NewOrderController*>();
    auto* registry = session->findChild<RegistryController*>();
    auto* stock = session->findChild<StockController*>();
    auto* nfe = session->findChild<NfeController*>();
    auto* reports = session->findChild<ReportsController*>();
    auto* team = session->findChild<TeamController*>();
    // Checked once, before the cases use the pointers inside their lambdas.
    ASSERT_TRUE(orders && newOrder && registry && stock && nfe && reports && team);
    // A function and not a value: the table is built while the backend is still out of reach, and
    // the orders are there only after the second case has signed in.
    const auto firstOrder = [&] { return session->orders()[0]; };
    // QImage does not initialise its pixels, so the picture is filled before it is shown.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor("#2E7D32"));
    // These three forms are shown by pointer and must outlive the open function that starts the
    // dialog, until closeDialogs has ended it. They are optional so that each is built when its
    // case runs, with the lists already loaded.
    std::optional<PhotoForm> photo;
    std::optional<CustomerPickerForm> customerPicker;
    std::optional<EquipmentPickerForm> equipmentPicker;

    // The names are evaluated when the table is built, the open functions only when their case
    // comes up. The first case needs the error card and the second leaves it for good; the last
    // two take the tabs away. In between, width 1280 brings up the rail, 420 the bottom bar, and
    // the message bar case returns to 1280 for the rest.
    const struct {
        const char* catalogue;
        QStringList names;
        std::function<void()> open; // from the tabs, with no dialog open
    } cases[] = {
        // The window as it starts: the backend out of reach, then the owner signed in.
        {"MainWindowScreen::LoadError", Main::LoadError::all(), [] {}},
        {"MainWindowScreen::AppBar", Main::AppBar::all(), [&] { reachTheTabs(); }},
        {"MainWindowScreen::Rail", Main::Rail::all(), [&] { resizeWindow(window, 1280, 800); }},
        {"MainWindowScreen::BottomBar",
         Main::BottomBar::all() << Main::BottomBar::entry(0) << Main::BottomBar::label(0),
         [&] { resizeWindow(window, 420, 800); }},
        {"Widgets::MessageBar", Widgets::MessageBar::all(), [&] { resizeWindow(window, 1280, 800); }},
        // The tabs.
        {"OrdersScreen::Tab", Orders::Tab::all() << Orders::Tab::chip("Todos"), [&] { showTab(OrdersTab); }},
        {"OrdersScreen::Card", Orders::Card::all(), [&] { showTab(OrdersTab); }},
        {"RegistryScreen::CustomersTab", Registry::CustomersTab::all() + Registry::Card::all(),
         [&] { showTab(CustomersTab); }},
        {"Widgets::SearchableList", Widgets::SearchableList::all(), [&] { showTab(CustomersTab); }},
        {"RegistryScreen::EquipmentTab", Registry::EquipmentTab::all(), [&] { showTab(EquipmentTab); }},
        {"RegistryScreen::ServicesTab", Registry::ServicesTab::all(), [&] { showTab(ServicesTab); }},
        {"StockScreen::Tab", Stock::Tab::all(), [&] { showTab(StockTab); }},
        {"StockScreen::ProductCard", Stock::ProductCard::all(), [&] { showTab(StockTab); }},
        {"StockScreen::ProductCard (menu)",
         {Stock::ProductCard::activationEntry},
         [&] {
             // The activation entry has a case of its own because it needs the card's menu opened
             // by a click first. The result of the wait is dropped, as the name check that follows
             // reports a missing entry.
             showTab(StockTab);
             click(Stock::ProductCard::activationMenuButton);
             (void)QTest::qWaitFor([&] { return inWindow(Stock::ProductCard::activationEntry); }, 3000);
         }},
        {"NfeScreen::InvoicesTab", Nfe::InvoicesTab::all(), [&] { showTab(InvoicesTab); }},
        {"ReportsScreen::Tab", Reports::Tab::all(), [&] { showTab(ReportsTab); }},
        // The dialogs every subsystem opens through the Ui port.
        {"Widgets::FieldsDialog", Widgets::FieldsDialog::all(),
         [&] {
             // Adding a customer serves as the way into the shared fields dialog.
             start(registry->addCustomer());
             dialog(Widgets::FieldsDialog::dialog);
         }},
        {"Widgets::DatePicker",
         Widgets::DatePicker::all() << Widgets::DatePicker::day(1) << Widgets::DatePicker::year(2025),
         [&] {
             // Called on the ui directly, with no controller behind it. The date 2025-03-05 lies
             // within the limits of 2020 to 2100, so day 1 and year 2025, the entries looked up,
             // can both be offered.
             start(ui.pickDate(QDate(2025, 3, 5), QDate(2020, 1, 1), QDate(2100, 1, 1),
                               QStringLiteral("Prazo previsto para entrega")));
             dialog(Widgets::DatePicker::dialog);
         }},
        {"Widgets::ChoiceDialog", Widgets::ChoiceDialog::all() << Widgets::ChoiceDialog::choice(1),
         [&] {
             // The lookup of choice 1 counts from zero, so the dialog has to offer at least two
             // choices.
             start(orders->reassignWorkOrder(firstOrder()));
             dialog(Widgets::ChoiceDialog::dialog);
         }},
        {"Widgets::FilePickers",
         {Widgets::FilePickers::images},
         [&] {
             // Waits for the picker to exist in the window, not for it to be visible, which is
             // also all the name check asks for.
             start(ui.pickImages());
             (void)QTest::qWaitFor([&] { return inWindow(Widgets::FilePickers::images); }, 3000);
         }},
        {"Widgets::FilePickers",
         {Widgets::FilePickers::xml},
         [&] {
             start(ui.pickXmlFile());
             (void)QTest::qWaitFor([&] { return inWindow(Widgets::FilePickers::xml); }, 3000);
         }},
        // Orders.
        {"OrdersScreen::NewOrderDialog", Orders::NewOrderDialog::all(),
         [&] {
             start(newOrder->addOrder());
             dialog(Orders::NewOrderDialog::dialog);
         }},
        {"OrdersScreen::DetailsDialog",
         Orders::DetailsDialog::all()
             << Orders::DetailsDialog::itemRow(0) << Orders::DetailsDialog::removeItemButton(0),
         [&] {
             // The names with index 0 exist because the details answer carries one item.
             start(orders->showOrder(firstOrder()));
             dialog(Orders::DetailsDialog::dialog);
         }},
        {"Widgets::DialogStatus", Widgets::DialogStatus::all(),
         [&] {
             // The status element is shared by dialogs, so it needs one of them open; the order
             // details serve as its host.
             start(orders->showOrder(firstOrder()));
             dialog(Orders::DetailsDialog::dialog);
         }},
        {"OrdersScreen::PartDialog", Orders::PartDialog::all() << Orders::PartDialog::row(0),
         [&] {
             start(orders->showOrder(firstOrder()));
             // Waits for the opening to finish, not just for the dialog to be visible, because a
             // click follows. The part dialog then lies over the details, and closeDialogs has two
             // to cancel.
             openedDialog(Orders::DetailsDialog::dialog);
             click(Orders::DetailsDialog::addPartButton);
             dialog(Orders::PartDialog::dialog);
         }},
        {"OrdersScreen::ServiceDialog", Orders::ServiceDialog::all() << Orders::ServiceDialog::row(0),
         [&] {
             start(orders->showOrder(firstOrder()));
             openedDialog(Orders::DetailsDialog::dialog);
             click(Orders::DetailsDialog::addServiceButton);
             dialog(Orders::ServiceDialog::dialog);
         }},
        {"OrdersScreen::ItemRemovalDialog", Orders::ItemRemovalDialog::all(),
         [&] {
             start(orders->showOrder(firstOrder()));
             openedDialog(Orders::DetailsDialog::dialog);
             // Button 0 belongs to the only item of the details answer. The dialog it opens is
             // cancelled afterwards, so the case needs no answer for a removal.
             click(Orders::DetailsDialog::removeItemButton(0));
             dialog(Orders::ItemRemovalDialog::dialog);
         }},
        {"OrdersScreen::PreviewPage", Orders::PreviewPage::all() << Orders::PreviewPage::sheet(0),
         [&] {
             start(orders->showOrder(firstOrder()));
             openedDialog(Orders::DetailsDialog::dialog);
             click(Orders::DetailsDialog::previewButton);
             // The page can be visible before its first sheet exists, hence the separate wait for
             // sheet 0 below.
             dialog(Orders::PreviewPage::page);
             (void)QTest::qWaitFor([&] { return inWindow(Orders::PreviewPage::sheet(0)); }, 5000);
         }},
        {"OrdersScreen::PhotoDialog", Orders::PhotoDialog::all(),
         [&] {
             // Building the form from a picture made in the test spares this case a photo
             // download.
             photo.emplace(QStringLiteral("frente.jpg"), picture);
             start(ui.showDialog(&*photo));
             dialog(Orders::PhotoDialog::dialog);
         }},
        // Registry.
        {"RegistryScreen::CustomerDialog", Registry::CustomerDialog::all(),
         [&] {
             // Read from the session when the case runs; the customer list is empty until the
             // second case has loaded it.
             start(registry->showCustomer(session->customers()[0]));
             dialog(Registry::CustomerDialog::dialog);
         }},
        {"RegistryScreen::EquipmentDialog", Registry::EquipmentDialog::all(),
         [&] {
             start(registry->addEquipment());
             dialog(Registry::EquipmentDialog::dialog);
         }},
        {"RegistryScreen::ServiceDialog", Registry::ServiceDialog::all(),
         [&] {
             start(registry->editService(session->services()[0]));
             dialog(Registry::ServiceDialog::dialog);
         }},
        {"RegistryScreen::ServiceDeactivationDialog", Registry::ServiceDeactivationDialog::all(),
         [&] {
             start(registry->deactivateService(session->services()[0]));
             dialog(Registry::ServiceDeactivationDialog::dialog);
         }},
        {"RegistryScreen::CustomerPicker", Registry::CustomerPicker::all(),
         [&] {
             // The form gets the customers loaded by then, and is shown without the order dialog
             // around it.
             customerPicker.emplace(session->customers());
             start(ui.showDialog(&*customerPicker));
             dialog(Registry::CustomerPicker::dialog);
             customerPicker->setSearchText(QStringLiteral("maria")); // rows come with a search
         }},
        {"RegistryScreen::EquipmentPicker", Registry::EquipmentPicker::all(),
         [&] {
             // The 1 equals the customer_id of the only equipment record.
             equipmentPicker.emplace(session->equipment(), Json(1), true);
             start(ui.showDialog(&*equipmentPicker));
             dialog(Registry::EquipmentPicker::dialog);
         }},
        // Stock.
        {"StockScreen::ProductDialog",
         Stock::ProductDialog::all() << Stock::ProductDialog::field("name")
                                     << Stock::ProductDialog::field("price"),
         [&] {
             // The record comes from the answer's text and not from the session, so the dialog
             // does not depend on what the stock tab has loaded.
             start(stock->editProduct(Json::parse(catalogueProducts)[0]));
             dialog(Stock::ProductDialog::dialog);
         }},
        {"StockScreen::MovementDialog", Stock::MovementDialog::all(),
         [&] {
             start(stock->movement(Json::parse(catalogueProducts)[0]));
             dialog(Stock::MovementDialog::dialog);
         }},
        {"StockScreen::ActivationDialog", Stock::ActivationDialog::all(),
         [&] {
             // Record 0 is the active product; the inactive one is record 1.
             start(stock->setProductActive(Json::parse(catalogueProducts)[0]));
             dialog(Stock::ActivationDialog::dialog);
         }},
        {"StockScreen::CompanySettingsDialog", Stock::CompanySettingsDialog::all(),
         [&] {
             // Filled from the /company/product-settings answer registered in SetUp.
             start(stock->companyProductSettings());
             dialog(Stock::CompanySettingsDialog::dialog);
         }},
        // NF-e.
        {"NfeScreen::ReviewDialog", Nfe::ReviewDialog::all() << Nfe::ReviewDialog::field("price"),
         [&] {
             // Two dialogs in a row: the operation first asks for a file, and the review appears
             // only after a file is chosen and the backend has answered the preview request.
             start(nfe->previewNfe());
             // Fatal, because the lines below need the picker. It returns from this lambda only,
             // and the loop then ends the test after the clean-up.
             ASSERT_TRUE(QTest::qWaitFor([&] { return inWindow(Widgets::FilePickers::xml); }, 3000));
             auto* picker = window->findChild<QObject*>(Widgets::FilePickers::xml);
             auto* form = formOf<XmlPickerForm>(picker);
             ASSERT_NE(form, nullptr);
             // Gives the form a local file as the picker would on acceptance, with no need to
             // drive a file dialog.
             form->choose(QUrl::fromLocalFile(writeXml()));
             dialog(Nfe::ReviewDialog::dialog);
         }},
        {"NfeScreen::InvoiceDialog", Nfe::InvoiceDialog::all(),
         [&] {
             // The list entry has id 11, the one import for which a detail answer is registered.
             start(nfe->showInvoice(session->nfeImports()[0]));
             dialog(Nfe::InvoiceDialog::dialog);
         }},
        {"NfeScreen::InvoiceLineDialog", Nfe::InvoiceLineDialog::all(),
         [&] {
             // Opens the line's dialog on its own, without going through the invoice dialog.
             start(nfe->showInvoiceLine(Json::parse(catalogueImportDetail)["items"][0]));
             dialog(Nfe::InvoiceLineDialog::dialog);
         }},
        // Reports.
        {"ReportsScreen::PreviewDialog",
         Reports::PreviewDialog::all() << Reports::PreviewDialog::sheet(0) << Reports::PreviewDialog::image(0)
                                       << Reports::PreviewDialog::drawing(0),
         [&] {
             showTab(ReportsTab);
             // Set before the click on preview: work orders are the report for which SetUp
             // registers an answer.
             reports->updateSettings([](ReportSettings& s) { s.type = reportKind::workOrders; });
             click(Reports::Tab::previewButton);
             dialog(Reports::PreviewDialog::dialog);
             (void)QTest::qWaitFor([&] { return inWindow(Reports::PreviewDialog::sheet(0)); }, 5000);
         }},
        // Team.
        {"TeamScreen::UsersDialog", Team::UsersDialog::all(),
         [&] {
             // The dialog can show before its rows are created, so the row is waited for
             // separately below.
             start(team->manageUsers());
             dialog(Team::UsersDialog::dialog);
             (void)QTest::qWaitFor([&] { return inWindow(Team::UsersDialog::row); }, 3000);
         }},
        {"TeamScreen::EditorDialog",
         Team::EditorDialog::all() << Team::EditorDialog::moduleBox(0)
                                   << Team::EditorDialog::permissionBox(0),
         [&] {
             // Called without a record, the editor opens for a new user, so no user has to be
             // picked from the list first.
             start(team->employeeEditor());
             dialog(Team::EditorDialog::dialog);
         }},
        // What stands in place of the tabs.
        {"MainWindowScreen::NoModules", Main::NoModules::all(),
         [&] {
             // A profile with no modules leaves no tab to show. It stays applied, so a case that
             // needs the tabs has to stand above this one.
             session->applyProfile(Json::parse(R"({"username": "joao", "role": "seller", "modules": [],
                 "permissions": []})"));
             settle(window);
         }},
        {"MainWindowScreen::SignIn", Main::SignIn::all(),
         [&] {
             // Last of all, since the cases before it need a signed-in session. Awaited on the
             // spot because no dialog holds it up.
             await(session->signOut());
             settle(window);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catalogue);
        c.open();
        settle(window);
        // Every missing name is reported, not only the first, so one run lists all the names of a
        // catalogue that no longer match.
        for (const QString& name : c.names)
            EXPECT_TRUE(inWindow(name)) << c.catalogue << ": nothing named " << name.toStdString();
        // Runs before the check for fatal failures, so the started operations are finished and
        // their forms released even when the test is about to stop.
        closeDialogs();
        // An assertion that failed in an open function or a helper has only left that function.
        // The test stops here, because the later cases build on the state this one should have
        // reached.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace
