// The Estoque tab and its dialogs in a real window (Xvfb), driven by mouse and keyboard, with
// screenshots at 1280×800 and 420 wide to look at.
#include "app/main_screen.h"
#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "screens/main_screen.h"
#include "screens/stock_screen.h"
#include "stock/stock_controller.h"
#include "stock/stock_forms.h"
#include "support/async.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace kd;
using namespace kd::test;

namespace {

using AppBar = MainWindowScreen::AppBar;
using ProductsView = StockScreen::Tab;
using ProductCard = StockScreen::ProductCard;
using ProductDialog = StockScreen::ProductDialog;
using MovementDialog = StockScreen::MovementDialog;
using ActivationDialog = StockScreen::ActivationDialog;
using CompanySettingsDialog = StockScreen::CompanySettingsDialog;

// The tests rely on the order and the values: the first card is product 1, active and with stock,
// and the third is product 3, inactive, in test, with zero stock in "PC". Product 2 has no
// "active" or "in_test" key, and its card is expected to carry neither chip, so it also covers the
// values taken when those keys are absent.
const char* products = R"([
    {"id": 1, "name": "Tela LCD 15.6\" HD para notebook Dell Inspiron e Lenovo IdeaPad", "code": "TEL-156",
     "ean": "7891234567890", "brand": "Genérica", "category": "Telas", "supplier_name": "Distribuidora Central de Peças Ltda",
     "supplier_document": "12.345.678/0001-95", "unit": "UN", "stock": "8.000", "min_stock": "2.000",
     "cost": "280.00", "price": "450.00", "ncm": "85249100", "cest": "", "cfop": "5102", "origin": "0",
     "icms_cst": "102", "pis_cst": "49", "cofins_cst": "49", "ipi_cst": "99", "icms_rate": "18.00",
     "pis_rate": "0.65", "cofins_rate": "3.00", "ipi_rate": "0.00", "active": true, "in_test": false},
    {"id": 2, "name": "Pasta térmica 4 g", "code": "PAS-4G", "ean": "", "brand": "Arctic", "category": "Insumos",
     "supplier_name": "", "supplier_document": "", "unit": "UN", "stock": "25.000", "min_stock": "5.000",
     "cost": "12.00", "price": "30.00", "ncm": "34049029", "cest": "", "cfop": "", "origin": "", "icms_cst": "",
     "pis_cst": "", "cofins_cst": "", "ipi_cst": "", "icms_rate": null, "pis_rate": null, "cofins_rate": null,
     "ipi_rate": null},
    {"id": 3, "name": "Bateria Moto G8", "code": "BT-G8", "ean": "789000111", "brand": "Motorola",
     "category": "Baterias", "supplier_name": "Peças Sul", "supplier_document": "98.765.432/0001-10",
     "unit": "PC", "stock": "0.000", "min_stock": "2.000", "cost": "45.00", "price": "120.00", "ncm": "85076000",
     "cest": "", "cfop": "5405", "origin": "1", "icms_cst": "500", "pis_cst": "04", "cofins_cst": "04",
     "ipi_cst": "99", "icms_rate": "0", "pis_rate": "0", "cofins_rate": "0", "ipi_rate": "0", "active": false,
     "in_test": true}
])";

const std::string stockOwner = ownerProfile({"work_orders", "inventory"});

// Each test calls start() first, then finds items with items() or shown(), acts through the window
// and reads the result from the form, the screen or the requests the backend recorded. Most tests
// repeat their steps per window width in one session, so whatever a round changes must be put back
// or cleared before the next.
class StockWindowTest : public WindowFixture {
protected:
    // A fatal assertion returns from this function alone, not from the test, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE; without it a test would go on with a null `stock`. The
    // answers are registered before the session is created, so that requests made while it starts
    // find them.
    void start(const std::string& profile) {
        backend.json("GET", "/auth/me", profile);
        backend.json("GET", "/products", products);
        answerLists({"/work-orders", "/customers", "/equipment", "/services", "/nfe/imports"});
        backend.json("GET", "/company/product-settings",
                     R"({"require_product_price": true, "require_product_fiscal_data": true})");
        keepSessionToken();
        createSession();
        ASSERT_NO_FATAL_FAILURE(openWindow());
        stock = session->findChild<StockController*>();
        ASSERT_NE(stock, nullptr);
        session->screen().setSelectedTab(StockTab);
        // Forgets the requests recorded during the start, so that a test's checks on requests
        // concern its own actions.
        backend.clearRequests();
    }

    // The wait runs the event loop for a fixed 150 ms, so that the new size reaches the QML layout
    // before items are measured or clicked.
    void resize(int width, int height = 800) {
        window->resize(width, height);
        QTest::qWait(150);
    }

    // Visible items of that name, through the visual tree (delegates and dialogs included).
    static void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
        // An item counts as invisible when an ancestor is hidden, so the whole subtree can be
        // skipped here.
        if (!root->isVisible())
            return;
        // The name must match exactly, and an item of zero width is passed over although its
        // visible flag is set. Its children are still searched below.
        if (root->objectName() == name && root->width() > 0)
            out << root;
        for (auto* child : root->childItems())
            collect(child, name, out);
    }
    // Searches twice: down the visual tree from the content item, then through the window's
    // QObject children for items the first walk did not reach. An item found both ways is kept
    // once, so the size of the list can serve as a count. Items scrolled out of sight count too,
    // because isVisible() takes no account of clipping.
    QList<QQuickItem*> items(const QString& name) {
        QList<QQuickItem*> out;
        collect(window->contentItem(), name, out);
        for (auto* item : window->findChildren<QQuickItem*>(name)) {
            if (item->isVisible() && item->width() > 0 && !out.contains(item))
                out << item;
        }
        return out;
    }
    // Returns the match at `index`, counted from 0, or null when there are too few: index 2 needs
    // at least three matches. It also scrolls the match into view, so that a click on it lands; a
    // test that checks the scrolling itself must use items() instead, or it would move what it
    // measures.
    QQuickItem* shown(const QString& name, int index = 0) {
        const auto found = items(name);
        if (found.size() <= index)
            return nullptr;
        scrollIntoView(found[index]);
        return found[index];
    }

    // The member hides the free function of the same name, so the call inside has to be fully
    // qualified.
    QObject* waitForDialog(const QString& name) { return kd::test::waitForDialog(window, name); }
    // Closed and destroyed, so its dim no longer takes the clicks.
    bool dialogGone(const QString& name) {
        // Polls until no object of that name is left under the window, and returns false after 3
        // seconds. It searches for QObject rather than QQuickItem, so a dialog that is not itself
        // an item is found as well.
        return QTest::qWaitFor([&] { return window->findChildren<QObject*>(name).isEmpty(); }, 3000);
    }

    // The label of the field that has the keyboard focus, or empty.
    QString focusedLabel() {
        // Focus may sit on an inner item that has no label, so the walk climbs the visual parents
        // to the nearest one with a non-empty "label". A missing property reads as an empty string
        // and the climb goes on.
        for (QQuickItem* at = window->activeFocusItem(); at; at = at->parentItem()) {
            if (!at->property("label").toString().isEmpty())
                return at->property("label").toString();
            // The kind selector is reported by its object name instead, which is what the movement
            // test compares with. The label check comes first, so an item with a label of its own
            // would return that.
            if (!at->objectName().isEmpty() && at->objectName() == MovementDialog::kindSelector)
                return at->objectName();
        }
        return {};
    }

    // Found among the session's children and not owned here; null until start() has succeeded.
    StockController* stock = nullptr;
};

// Counts the cards, chips and buttons an owner sees at each width, then, at the last width of the
// loop, checks the empty search and the import button.
TEST_F(StockWindowTest, TabShowsCardsChipsAndButtons) {
    ASSERT_NO_FATAL_FAILURE(start(stockOwner));
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resize(width);
        ASSERT_NE(shown(ProductsView::view), nullptr);
        EXPECT_EQ(items(ProductCard::card).size(), 3);
        // The inactive product in test carries both chips; the other two none.
        EXPECT_EQ(items(ProductCard::inactiveChip).size(), 1);
        EXPECT_EQ(items(ProductCard::inTestChip).size(), 1);
        EXPECT_EQ(items(ProductCard::movementButton).size(), 3);
        EXPECT_EQ(items(ProductCard::editButton).size(), 3);
        EXPECT_EQ(items(ProductsView::newProductButton).size(), 1);
        // The NF-e import is registered by its subsystem, and the owner may move stock.
        EXPECT_EQ(items(ProductsView::nfeImportButton).size(), 1);
        EXPECT_EQ(session->screen().actionText(), QString()); // no floating button on this tab
        screenshot(QStringLiteral("stock-%1").arg(width));
    }
    // A search without match; the button runs the operation registered for the NF-e import.
    stock->productSearch()->setText(QStringLiteral("xyzzy"));
    // Lets the event loop run, so that the list can take up the filter before the empty text is
    // looked for.
    QTest::qWait(50);
    auto* empty = shown(ProductsView::emptyText);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->property("text").toString(), QStringLiteral("Nenhum produto encontrado."));
    int imports = 0;
    // Registers a counting operation under the import's key, so the click can be checked without
    // running a real import. The lambda holds `imports` by reference and must not be run after
    // this test body ends.
    session->screen().registerOperation(StockController::nfeImportOperation, [&imports] { ++imports; });
    auto* import = shown(ProductsView::nfeImportButton);
    ASSERT_NE(import, nullptr);
    clickItem(window, import);
    EXPECT_EQ(imports, 1);
    screenshot(QStringLiteral("stock-no-match-420"));
}

// The profile has the inventory module but just the two view permissions. The cards and the
// inactive chip must still show, while the buttons that change stock, products or company settings
// must be absent from the window.
TEST_F(StockWindowTest, ViewerSeesNoButtons) {
    ASSERT_NO_FATAL_FAILURE(start(R"({"username": "ana", "role": "employee", "modules": ["inventory"],
        "permissions": ["products.view", "inventory.view"]})"));
    resize(1280);
    EXPECT_EQ(items(ProductCard::card).size(), 3);
    // Each Selector converts to a QString for items(), and its raw `name` is printed on failure to
    // tell which button was found.
    for (const Selector& name :
         {ProductCard::editButton, ProductCard::activationMenuButton, ProductCard::movementButton,
          ProductsView::newProductButton, ProductsView::nfeImportButton, ProductsView::buttons,
          AppBar::companySettingsButton})
        EXPECT_TRUE(items(name).isEmpty()) << name.name;
    EXPECT_EQ(items(ProductCard::inactiveChip).size(), 1);
    screenshot(QStringLiteral("stock-viewer-1280"));
}

// "Novo produto": focus in "Descrição *", Enter validates (banner and field errors), typing clears a
// field's error, Escape cancels; with the fields filled Enter saves and the message shows.
TEST_F(StockWindowTest, ProductDialogByKeyboard) {
    ASSERT_NO_FATAL_FAILURE(start(stockOwner));
    backend.json("POST", "/products", R"({"id": 4})", 201);
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resize(width);
        // Cleared per width, because the check after Escape wants no request at all and the one
        // after saving wants exactly one.
        backend.clearRequests();
        clickItem(window, shown(ProductsView::newProductButton));
        auto* form = formOf<ProductForm>(waitForDialog(ProductDialog::dialog));
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(focusedLabel(), QStringLiteral("Descrição *"));
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(form->isOpen());
        // With both requirements on, the empty form misses the description and the twelve fields
        // filled further down: price, ncm, cfop, origin, four tax codes and four rates, 1 + 12 =
        // 13. Typing the description alone brings the count to 12. A new required field changes
        // both numbers and the `typed` list.
        EXPECT_EQ(form->errors().size(), 13u);
        ASSERT_NE(shown(ProductDialog::errorBanner), nullptr);
        scrollIntoView(shown(ProductDialog::errorBanner));
        screenshot(QStringLiteral("product-errors-%1").arg(width));

        // No click comes before this, so the text reaches the description only if the refused
        // Enter left the focus there.
        typeText(window, QStringLiteral("Cabo USB-C"));
        EXPECT_EQ(form->field(QStringLiteral("name"))->text(), QStringLiteral("Cabo USB-C"));
        EXPECT_EQ(form->field(QStringLiteral("name"))->errorText(), QString());
        EXPECT_EQ(form->errors().size(), 12u);

        // The spy has to exist before Escape is pressed, since it records only signals emitted
        // after its construction. The first argument of closed() is expected to be false for a
        // cancelled dialog.
        QSignalSpy closed(form, &DialogForm::closed);
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !closed.isEmpty(); }, 3000));
        EXPECT_FALSE(closed[0][0].toBool());
        ASSERT_TRUE(dialogGone(ProductDialog::dialog));
        // Covers both the refused Enter and the Escape: neither may have reached the backend.
        EXPECT_TRUE(backend.requests().empty());

        // Again, everything typed as a user types it, then Enter in the last rate.
        clickItem(window, shown(ProductsView::newProductButton));
        // Looked up again from the new dialog, since the earlier one has been destroyed.
        form = formOf<ProductForm>(waitForDialog(ProductDialog::dialog));
        ASSERT_NE(form, nullptr);
        typeText(window, QStringLiteral("Cabo USB-C"));
        // The required fields besides the description, typed with a decimal comma as a Brazilian
        // user would. Optional ones such as the code and the brand stay empty, so the save also
        // shows that they do not block it.
        const std::pair<const char*, const char*> typed[] = {
            {"price", "12,90"},  {"ncm", "85444200"}, {"cfop", "5102"},     {"origin", "0"},
            {"icms_cst", "102"}, {"pis_cst", "49"},   {"cofins_cst", "49"}, {"ipi_cst", "99"},
            {"icms_rate", "18"}, {"pis_rate", "0"},   {"cofins_rate", "0"}, {"ipi_rate", "0"}};
        for (const auto& [key, text] : typed) {
            // shown() scrolls the field into view before the click; the lower fields could
            // otherwise lie outside the visible part of the form. The key completes the family's
            // stem, so "price" looks for "productField_price".
            auto* field = shown(ProductDialog::field(key));
            ASSERT_NE(field, nullptr) << key;
            clickItem(window, field);
            typeText(window, QString::fromLatin1(text));
        }
        screenshot(QStringLiteral("product-filled-%1").arg(width));
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(messageShown(QStringLiteral("Produto cadastrado.")));
        ASSERT_TRUE(dialogGone(ProductDialog::dialog));
        const auto sent = backend.requestsTo("POST", "/products");
        ASSERT_EQ(sent.size(), 1u);
        // The body carries normalized numbers, not the typed text: "12,90" becomes "12.90" and the
        // rate "18" becomes "18.00".
        const Json body = Json::parse(sent[0].body);
        EXPECT_EQ(body["name"], "Cabo USB-C");
        EXPECT_EQ(body["price"], "12.90");
        EXPECT_EQ(body["icms_rate"], "18.00");
        screenshot(QStringLiteral("product-saved-%1").arg(width));
    }
}

// Tab walks the product editor's fields in their order, each scrolled into sight with the message
// under it, down to the last rate and on to the buttons, the focus ring around "Salvar"; Tab from
// there comes back to "Em teste", its box ringed, and Space ticks it. The wheel scrolls the form.
TEST_F(StockWindowTest, ProductEditorScrollsToTheFocusedField) {
    ASSERT_NO_FATAL_FAILURE(start(stockOwner));
    // The expected Tab order by field key, 23 in all, so the loop below presses Tab 22 times. The
    // list must follow the editor's layout; the product's "stock" is not in it.
    const QStringList order = {"name",     "code",      "ean",       "brand",      "category", "supplier_name",
                               "supplier_document",     "unit",      "min_stock",  "cost",     "price",
                               "ncm",      "cest",      "cfop",      "origin",     "icms_cst", "pis_cst",
                               "cofins_cst",            "ipi_cst",   "icms_rate",  "pis_rate", "cofins_rate",
                               "ipi_rate"};
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resize(width);
        clickItem(window, shown(ProductsView::newProductButton));
        auto* form = formOf<ProductForm>(waitForDialog(ProductDialog::dialog));
        ASSERT_NE(form, nullptr);
        QTest::keyClick(window, Qt::Key_Return); // every required field gets its message
        settle(window);
        // Taken with items() and not shown(), here and for the controls below, so that the test
        // does no scrolling of its own and what it measures is the form's reaction to the focus.
        auto* scroll = items(ProductDialog::scroll).front();
        // The scroll view's "contentItem" is the item that moves; its contentY tells how far the
        // form is scrolled, 0 being the top.
        auto* flickable = scroll->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(flickable, nullptr);
        // Keyboard focus depends on an active window, so the walk waits for activation before it
        // reads the focused item.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        for (int i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(order[i].toStdString());
            // The first round presses nothing, because the focus is expected to be in the
            // description already.
            if (i > 0)
                QTest::keyClick(window, Qt::Key_Tab);
            settle(window);
            QQuickItem* field = nullptr;
            // Climbs from the focused item to the nearest ancestor whose name starts with the
            // family's stem. That is a prefix test, so the exact key is compared afterwards.
            for (QQuickItem* at = window->activeFocusItem(); at && !field; at = at->parentItem()) {
                if (ProductDialog::field.holds(at->objectName()))
                    field = at;
            }
            ASSERT_NE(field, nullptr);
            ASSERT_EQ(field->objectName(), ProductDialog::field(order[i]));
            // Both rectangles are in scene coordinates, and the field's whole rectangle must lie
            // inside the view: a field cut off at the bottom edge fails.
            EXPECT_TRUE(sceneRect(scroll).contains(sceneRect(field)))
                << "field from " << sceneRect(field).y() << " to " << sceneRect(field).bottom() << ", view from "
                << sceneRect(scroll).y() << " to " << sceneRect(scroll).bottom();
        }
        EXPECT_GT(flickable->property("contentY").toReal(), 0);
        screenshot(QStringLiteral("product-tab-last-rate-%1").arg(width));
        QTest::keyClick(window, Qt::Key_Tab); // "Cancelar"
        QTest::keyClick(window, Qt::Key_Tab); // "Salvar"
        EXPECT_TRUE(showsFocusRing(window, items(ProductDialog::saveButton).front()));
        screenshot(QStringLiteral("product-focus-save-%1").arg(width));
        // Past the last button the focus wraps round to the top of the form, which is still
        // scrolled down to the rates, so the view has to travel back up for the box to be visible.
        QTest::keyClick(window, Qt::Key_Tab);
        settle(window);
        auto* inTest = items(ProductDialog::inTestBox).front();
        EXPECT_TRUE(showsFocusRing(window, inTest));
        EXPECT_TRUE(sceneRect(scroll).contains(sceneRect(inTest)));
        QTest::keyClick(window, Qt::Key_Space);
        EXPECT_TRUE(form->inTest());
        screenshot(QStringLiteral("product-focus-in-test-%1").arg(width));

        // The wheel scrolls the form down and back.
        const auto still = [flickable] { return !flickable->property("moving").toBool(); };
        // Negative steps scroll down and positive ones up. The 30 steps back are far more than the
        // 5 down, so the form must stop at its top edge. Both waits also ask for the movement to
        // have ended, so that a passing position does not satisfy them and the next wheel turn
        // starts from rest.
        wheelOver(window, scroll, -5);
        EXPECT_TRUE(QTest::qWaitFor([&] { return flickable->property("contentY").toReal() > 40 && still(); }, 3000));
        wheelOver(window, scroll, 30);
        EXPECT_TRUE(QTest::qWaitFor([&] { return flickable->property("contentY").toReal() == 0 && still(); }, 3000));

        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(dialogGone(ProductDialog::dialog));
    }
}

// Editing shows the balance line; the box "Em teste" is clicked; the owner's settings change the stars.
TEST_F(StockWindowTest, EditorShowsBalanceAndFollowsSettings) {
    ASSERT_NO_FATAL_FAILURE(start(stockOwner));
    backend.json("PATCH", "/products/3", R"({"id": 3})");
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resize(width);
        backend.clearRequests();
        // Index 2 is the third card, product 3: in test, without stock and counted in "PC", which
        // the title, box and balance checks below depend on.
        auto* edit = shown(ProductCard::editButton, 2);
        ASSERT_NE(edit, nullptr);
        clickItem(window, edit);
        auto* form = formOf<ProductForm>(waitForDialog(ProductDialog::dialog));
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->title(), QStringLiteral("Editar produto"));
        // Holds at the second width too, although the round before saved the box unticked: the
        // canned product list still says "in_test": true.
        EXPECT_TRUE(form->inTest());
        clickItem(window, shown(ProductDialog::inTestBox));
        EXPECT_FALSE(form->inTest());
        auto* balance = shown(ProductDialog::balanceLine);
        ASSERT_NE(balance, nullptr);
        // The stock "0.000" is shown as a plain 0 with the product's unit. Only the start of the
        // line is compared, so whatever follows is left open.
        EXPECT_TRUE(balance->property("text").toString().startsWith(QStringLiteral("Saldo atual: 0 PC")));
        // Changed while the editor is open, to show that its labels follow: the price label must
        // appear without the " *" that marks a required field.
        stock->tab().setRequirements(false, false);
        auto* price = shown(ProductDialog::field("price"));
        ASSERT_NE(price, nullptr);
        EXPECT_EQ(price->property("label").toString(), QStringLiteral("Preço de venda (R$)"));
        screenshot(QStringLiteral("product-edit-%1").arg(width));
        clickItem(window, shown(ProductDialog::saveButton));
        EXPECT_TRUE(messageShown(QStringLiteral("Produto atualizado.")));
        const auto sent = backend.requestsTo("PATCH", "/products/3");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Json::parse(sent[0].body)["in_test"], false);
        // Restores the requirements start() loaded, so the next width begins from the same state.
        stock->tab().setRequirements(true, true);
        ASSERT_TRUE(dialogGone(ProductDialog::dialog));
    }
}

// "Movimentar estoque": focus in the kind selector, the quantity typed, Enter confirms; a refusal's
// text shows whole.
TEST_F(StockWindowTest, MovementDialogByKeyboard) {
    ASSERT_NO_FATAL_FAILURE(start(stockOwner));
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resize(width);
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(refused);
            backend.clearRequests();
            // Registered anew in each round, as the same route must answer 201 in one and 422 in
            // the other. The requests are cleared as well, so index 0 below is this round's
            // request.
            backend.json("POST", "/stock/movements",
                         refused ? R"({"detail": "Saldo insuficiente: disponível 8.000 UN."})"
                                 : R"({"id": 1})",
                         refused ? 422 : 201);
            clickItem(window, shown(ProductCard::movementButton));
            auto* form = formOf<MovementForm>(waitForDialog(MovementDialog::dialog));
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(focusedLabel(), MovementDialog::kindSelector.text());
            // Index 0 is an entry and index 1 a withdrawal, as the "entrada" and "saida" in the
            // expected bodies show. The refused round sets the index on the form directly instead
            // of using the keyboard.
            EXPECT_EQ(form->kindIndex(), 0);
            if (refused)
                form->setKindIndex(1);
            clickItem(window, shown(MovementDialog::quantityField));
            typeText(window, QStringLiteral("2,5"));
            screenshot(QStringLiteral("movement-%1%2").arg(width).arg(refused ? "-refused" : ""));
            QTest::keyClick(window, Qt::Key_Return);
            if (refused) {
                // The refusal shows inside the open dialog, over the quantity as typed; Escape closes it.
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        // The text differs from the backend's "detail": it gains the prefix
                        // "Exception: " and its quantity is shortened from "8.000" to "8".
                        return form->failure() ==
                               QStringLiteral("Exception: Saldo insuficiente: disponível 8 UN.");
                    },
                    3000))
                    << form->failure().toStdString();
                EXPECT_EQ(form->quantity()->text(), QStringLiteral("2,5"));
                screenshot(QStringLiteral("movement-refused-message-%1").arg(width));
                QTest::keyClick(window, Qt::Key_Escape);
            }
            // After a success the dialog has to close by itself; after a refusal it goes because
            // of the Escape above.
            ASSERT_TRUE(dialogGone(MovementDialog::dialog));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !backend.requestsTo("POST", "/stock/movements").empty(); }, 3000));
            // Compared as a whole string, so the order of the keys matters too. The typed "2,5" is
            // sent as "2.500", with three decimals, and the note is a default the test never
            // types.
            EXPECT_EQ(backend.requestsTo("POST", "/stock/movements")[0].body,
                      std::string(R"({"product_id":1,"kind":")") + (refused ? "saida" : "entrada") +
                          R"(","quantity":"2.500","note":"Movimento manual"})");
        }
    }
}

// The card's menu offers the entry for its state; Escape cancels the confirmation, Enter confirms.
TEST_F(StockWindowTest, ActivationThroughTheCardMenu) {
    ASSERT_NO_FATAL_FAILURE(start(stockOwner));
    backend.json("PATCH", "/products/1/active", R"({"id": 1})");
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resize(width);
        // Cancels first and then confirms, so the check that nothing was sent comes before the
        // round that does send.
        for (const bool confirm : {false, true}) {
            backend.clearRequests();
            clickItem(window, shown(ProductCard::activationMenuButton));
            QQuickItem* entry = nullptr;
            // The entry appears some time after the click, so the lambda looks for it repeatedly
            // and stores it in `entry` as it succeeds.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (entry = shown(ProductCard::activationEntry)) != nullptr; }, 3000));
            // The canned list keeps product 1 active, so the entry is expected to offer
            // deactivation again at the second width, after a confirmed round.
            EXPECT_EQ(entry->property("text").toString(), QStringLiteral("Desativar produto"));
            clickItem(window, entry);
            auto* form = formOf<ProductActivationForm>(waitForDialog(ActivationDialog::dialog));
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->title(), QStringLiteral("Desativar produto?"));
            screenshot(QStringLiteral("deactivate-%1").arg(width));
            QTest::keyClick(window, confirm ? Qt::Key_Return : Qt::Key_Escape);
            ASSERT_TRUE(dialogGone(ActivationDialog::dialog));
            if (confirm) {
                EXPECT_TRUE(messageShown(QStringLiteral("Produto desativado. Ele continua no estoque.")));
                EXPECT_EQ(backend.requestsTo("PATCH", "/products/1/active")[0].body, R"({"active":false})");
                screenshot(QStringLiteral("deactivated-%1").arg(width));
            } else {
                // Opening the menu and the confirmation and then leaving must cause no request of
                // any kind.
                EXPECT_TRUE(backend.requests().empty());
            }
        }
    }
}

// The owner's "Configurações da empresa" stands in the app bar on every tab; its switches are
// clicked, Enter saves and the editor follows the answer.
TEST_F(StockWindowTest, CompanySettingsFromTheAppBar) {
    ASSERT_NO_FATAL_FAILURE(start(stockOwner));
    // Leaves the last tab selected, so the rest of the test opens the settings from there rather
    // than from the stock tab.
    for (const int tab : session->availableTabIds()) {
        session->screen().setSelectedTab(tab);
        QTest::qWait(50);
        EXPECT_EQ(items(AppBar::companySettingsButton).size(), 1) << tab;
    }
    // The answer deliberately differs from what the form will send: both switches are turned off,
    // yet it returns the fiscal requirement as true. That makes it possible to tell which of the
    // two the tab takes over.
    backend.json("PATCH", "/company/product-settings",
                 R"({"require_product_price": false, "require_product_fiscal_data": true})");
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resize(width);
        // The previous width ended with the price requirement off, so both are set again before
        // the dialog opens; otherwise the first check on the form would fail.
        stock->tab().setRequirements(true, true);
        backend.clearRequests();
        clickItem(window, shown(AppBar::companySettingsButton));
        auto* form = formOf<CompanySettingsForm>(waitForDialog(CompanySettingsDialog::dialog));
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->requirePrice());
        clickItem(window, shown(CompanySettingsDialog::requirePriceSwitch));
        EXPECT_FALSE(form->requirePrice());
        clickItem(window, shown(CompanySettingsDialog::requireFiscalSwitch));
        EXPECT_FALSE(form->requireFiscalData());
        screenshot(QStringLiteral("company-settings-%1").arg(width));
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(messageShown(QStringLiteral("Configurações da empresa salvas.")));
        screenshot(QStringLiteral("company-settings-saved-%1").arg(width));
        EXPECT_EQ(backend.requestsTo("PATCH", "/company/product-settings")[0].body,
                  R"({"require_product_price":false,"require_product_fiscal_data":false})");
        // The answer, not what was sent.
        EXPECT_FALSE(stock->tab().requirePrice());
        // This is the check that decides: the request said false, so the value can be true only if
        // the sent one was not taken over. The price requirement is false in both and could not
        // tell them apart.
        EXPECT_TRUE(stock->tab().requireFiscalData());
    }
}

} // namespace
