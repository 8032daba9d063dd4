// Parts and services booked on an order, their removal, and the printed work order, driven through
// the orders controller against the fake backend.
#include "app/pdf_pages.h"
#include "documents/fonts_folder.h"
#include "orders/order_details_form.h"
#include "orders/order_item_forms.h"
#include "orders_fixture.h"
#include "support/readback.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace kd;
using namespace kd::test;

namespace {

// The list's copy of the order has no items, complaint or diagnosis. A dialog that shows those
// must have got them from the fetch of the single order.
const char* listedOrders =
    R"([{"id": 5, "number": 41, "status": "Em andamento", "customer_id": 1, "customer_name": "Ana",
         "assigned_user_id": 7, "assigned_username": "tecnico"}])";

const char* orderFive = R"({"id": 5, "number": 41, "status": "Em andamento", "customer_id": 1,
  "customer_name": "Ana", "created_by_user_id": 1, "assigned_user_id": 7, "assigned_username": "tecnico",
  "complaint": "Não liga", "diagnosis": "Diagnóstico gravado", "created_at": "2025-03-01T12:00:00Z",
  "items": [{"id": 11, "product_id": 3, "description": "Tela 6,1", "quantity": "2.000", "unit_price": "150.00"},
            {"id": 12, "product_id": null, "description": "Mão de obra", "quantity": "1.000", "unit_price": "80.00"}]})";

// Product 1 is the inactive one, so the offered rows are 2, 3 and 4 in that order: row 0 is
// product 2. The nulls, the empty code and the price "abc" exercise the fallbacks of the columns.
const char* products = R"([
 {"id": 1, "active": false, "name": "Bateria antiga", "code": "B0", "price": "10.00", "stock": "1", "unit": "un"},
 {"id": 2, "name": "Tela iPhone 11", "code": "T11", "brand": "Apple", "price": "1234.5", "stock": "5.000", "unit": "un"},
 {"id": 3, "active": true, "name": "Conector USB-C", "code": null, "supplier_name": "Distribuidora Sul",
  "price": null, "stock": null, "unit": "pç"},
 {"id": 4, "active": true, "name": "Cola B-7000", "code": "", "category": "Insumos", "price": "abc", "stock": "3", "unit": null}
])";

// Two of these, 21 and 23, are offered. Service 23 has nulls for its description, category and
// price, which exercises the fallbacks.
const char* services = R"([
 {"id": 20, "name": "Sem campo ativo", "unit_price": "10.00"},
 {"id": 21, "active": true, "name": "Troca de tela", "description": "Inclui película", "category": "Celular", "unit_price": "150.00"},
 {"id": 22, "active": false, "name": "Serviço inativo", "unit_price": "1.00"},
 {"id": 23, "active": true, "name": "Limpeza interna", "description": null, "category": null, "unit_price": null}
])";

class OrderItemsTest : public OrdersFixture {
protected:
    // Id 7 and the name "tecnico" both match the assignee of the listed order. The name has to
    // match for the items right, without which the tests couldn't add or remove lines. The same
    // call loads the three lists that the dialogs choose from.
    void signInTechnician(const std::vector<std::string>& modules = {"work_orders", "inventory"}) {
        signIn(profileOf("technician", 7, "tecnico",
                         {"orders.view_assigned", "orders.manage_items", "orders.edit_technical",
                          "orders.view_technical", "inventory.view", "products.view", "services.view"},
                         modules),
               {.orders = listedOrders, .products = products, .services = services});
    }
    // Asked for again at each use, because a successful addition reloads the session's lists.
    // at(0) throws if no order was loaded, so signing in with a list comes first.
    const Json& order() { return session->orders().at(0); }
};

// This wrapper and the two below name the form type that a scripted step expects. The tests'
// lambdas mostly capture locals by reference and run while the controller call is awaited, so
// those locals must outlive that await.
ScriptedUi::Step onDetails(std::function<void(OrderDetailsForm&)> change) {
    return edit<OrderDetailsForm>(std::move(change));
}
ScriptedUi::Step onPart(std::function<void(OrderPartForm&)> change) {
    return edit<OrderPartForm>(std::move(change));
}
ScriptedUi::Step onService(std::function<void(OrderServiceForm&)> change) {
    return edit<OrderServiceForm>(std::move(change));
}

// Reads one column of the rows as text. A bool becomes "true" or "false", which lets a later test
// find the selected row by searching for "true".
QStringList names(const QVariantList& rows, const char* key) {
    QStringList out;
    for (const QVariant& row : rows)
        out << rowValue(row, key).toString();
    return out;
}

// --- the part dialog ----------------------------------------------------------------------------

TEST(OrderPartForm, OffersProductsNotInactiveAndDrawsTheirColumns) {
    // Needs no session or backend: the form works from the order and the product list it is given.
    OrderPartForm form(Json::parse(R"({"number": 41})"), Json::parse(products).get<std::vector<Json>>());
    EXPECT_EQ(form.title(), QStringLiteral("Peça usada na OS #41"));
    const QVariantList rows = form.rows();
    // "active" missing counts as offered; false does not.
    EXPECT_EQ(names(rows, "name"),
              (QStringList{QStringLiteral("Tela iPhone 11"), QStringLiteral("Conector USB-C"),
                           QStringLiteral("Cola B-7000")}));
    // A null code and an empty one are drawn as the same dash.
    EXPECT_EQ(names(rows, "code"),
              (QStringList{QStringLiteral("T11"), QStringLiteral("—"), QStringLiteral("—")}));
    EXPECT_EQ(names(rows, "price"), (QStringList{QStringLiteral("R$ 1.234,50"), QStringLiteral("R$ 0,00"),
                                                 QStringLiteral("R$ 0,00")}));
    // "5.000" is shortened to 5 and a null stock counts as 0. With a null unit the number stands
    // alone, without a trailing space.
    EXPECT_EQ(names(rows, "stock"),
              (QStringList{QStringLiteral("5 un"), QStringLiteral("0 pç"), QStringLiteral("3")}));
    // The dialog opens ready to add: first row selected, quantity 1. Scripts that just press the
    // confirming button rely on this.
    EXPECT_EQ(form.selectedRow(), 0);
    EXPECT_EQ(form.quantityText(), QStringLiteral("1"));
    EXPECT_TRUE(form.canAdd());
}

TEST(OrderPartForm, PriceColumnReadsADecimalPointOnly) {
    // Strings and plain JSON numbers are both read. "10,50" has a comma and falls back to zero
    // like "abc" does, "-0" loses its sign, and "0.005" is rounded up to one cent.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"\"1234.5\"", "R$ 1.234,50"}, {"19.9", "R$ 19,90"},   {"7", "R$ 7,00"},      {"null", "R$ 0,00"},
        {"\"10,50\"", "R$ 0,00"},     {"\"abc\"", "R$ 0,00"}, {"\"-0\"", "R$ 0,00"}, {"\"0.005\"", "R$ 0,01"},
    };
    for (const auto& [price, shown] : cases)
        EXPECT_EQ(partPriceText(Json::parse(price)), QString::fromUtf8(shown)) << price;
}

TEST(OrderPartForm, SearchSelectsItsFirstMatchAndEveryRedrawKeepsTheSelectionShown) {
    OrderPartForm form(Json::parse(R"({"number": 41})"), Json::parse(products).get<std::vector<Json>>());
    // The row number counts the offered rows, not the products: row 2 is product 4, because
    // product 1 is left out.
    form.selectRow(2); // Cola
    EXPECT_EQ(field(*form.selectedProduct(), "id"), 4);
    // Selecting the selected row again changes nothing; a row out of range neither.
    form.selectRow(2);
    // There are three rows, so 7 is past the end.
    form.selectRow(7);
    EXPECT_EQ(field(*form.selectedProduct(), "id"), 4);

    struct Case {
        const char* search;
        int selectedId;
        QStringList shown;
    };
    // All rows run on the same form, so each starts from the selection the previous one left.
    // "xyz" still has 3 selected from "sul", and "bateria" still has 4 from "insumos". Reordering
    // the rows changes the ids to expect.
    const std::vector<Case> cases{
        // A search by supplier finds the connector and selects it.
        {"sul", 3, {QStringLiteral("Conector USB-C")}},
        // Matching nothing: the table is empty, the selection stays and "Adicionar" is disabled.
        {"xyz", 3, {}},
        // A new search selects its first match even when the selected product still matches.
        {"",
         2,
         {QStringLiteral("Tela iPhone 11"), QStringLiteral("Conector USB-C"), QStringLiteral("Cola B-7000")}},
        {"insumos", 4, {QStringLiteral("Cola B-7000")}},
        // The inactive product is never found.
        {"bateria", 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        form.setSearchText(QString::fromUtf8(c.search));
        EXPECT_EQ(names(form.rows(), "name"), c.shown);
        EXPECT_EQ(field(*form.selectedProduct(), "id"), c.selectedId);
        // Adding depends on the rows shown, not on the selection: after "xyz" a product is still
        // selected, yet it can't be added.
        EXPECT_EQ(form.canAdd(), !c.shown.isEmpty());
        // The row marked as selected must be the one selectedRow() names. With no rows shown there
        // is no mark to look for, so the check is skipped.
        if (!c.shown.isEmpty())
            EXPECT_EQ(names(form.rows(), "selected").indexOf(QStringLiteral("true")), form.selectedRow());
    }
}

// The quantity is typed in Brazilian form and sent as the backend reads it.
TEST_F(OrderItemsTest, AddingAPartPostsTheProductAndQuantityThenReloads) {
    signInTechnician();
    struct Case {
        QString typed;
        std::string sent;
        int status;
        QString message;
    };
    // A single point followed by three digits separates thousands, so "1.234" is sent as
    // "1234.000". Blanks around the number are dropped, and three decimals are written each time.
    // In the refusal the backend's "1.500 UN" is shown to the user as "1,5 UN".
    const std::vector<Case> cases{
        {QStringLiteral("1,5"), "1.500", 201, QStringLiteral("Peça associada à OS e retirada do estoque.")},
        {QStringLiteral(" 2 "), "2.000", 201, QStringLiteral("Peça associada à OS e retirada do estoque.")},
        {QStringLiteral("1.234"), "1234.000", 201, QStringLiteral("Peça associada à OS e retirada do estoque.")},
        {QStringLiteral("2"), "2.000", 422,
         QStringLiteral("Exception: Saldo insuficiente: disponível 1,5 UN.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Requests and messages pile up across rows, and the counts below are meant for one row.
        backend.clearRequests();
        ui.messages.clear();
        backend.json("POST", "/work-orders/5/items",
                     c.status == 201 ? "{}" : R"({"detail": "Saldo insuficiente: disponível 1.500 UN."})",
                     c.status);
        ui.then(onPart([&](OrderPartForm& f) {
            // "usb" matches product 3 alone and so selects it; that is the product_id expected in
            // the request.
            f.setSearchText(QStringLiteral("usb"));
            f.setQuantityText(c.typed);
            f.submit();
        }));
        // A refusal shows in the dialog, which keeps the product and the quantity as typed.
        if (c.status != 201) {
            // These steps act on the dialog that stayed open after the refused submit. Without the
            // final reject it would remain open and the awaited call would not end.
            ui.then(showsFailure(c.message));
            ui.then(onPart([&](OrderPartForm& f) {
                EXPECT_EQ(f.quantityText(), c.typed);
                EXPECT_EQ(field(*f.selectedProduct(), "id"), 3);
                f.reject();
            }));
        }
        const bool added = await(controller->addOrderItem(order()));
        EXPECT_EQ(added, c.status == 201);
        EXPECT_TRUE(ui.scriptDone());
        // The quantity travels as a string with its decimals, not as a JSON number.
        EXPECT_EQ(bodyOf("POST", "/work-orders/5/items"), (Json{{"product_id", 3}, {"quantity", c.sent}}));
        EXPECT_EQ(ui.messages, c.status == 201 ? QStringList{c.message} : QStringList{});
        // Just one reload of the order list follows an addition, and none follows a refusal.
        EXPECT_EQ(backend.requestsTo("GET", "/work-orders").size(), c.status == 201 ? 1u : 0u);
    }
}

// A quantity that is not understood, or not above zero, is explained under the field; nothing is sent.
TEST_F(OrderItemsTest, APartQuantityNotUnderstoodKeepsTheDialogOpen) {
    signInTechnician();
    // Three different reasons for refusal: not a number, four decimals where three are allowed,
    // and a value of zero.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("duas"),
         QStringLiteral("Não entendi “duas” como número: use só algarismos, com vírgula antes dos centavos ou "
                        "decimais (ex.: 1.234,50).")},
        {QStringLiteral("0,0001"), QStringLiteral("“0,0001” tem casas decimais demais: use no máximo 3 casas.")},
        {QStringLiteral("0"), QStringLiteral("Informe uma quantidade maior que zero.")},
    };
    for (const auto& c : cases) {
        const QString& typed = c.first;
        const QString& error = c.second;
        SCOPED_TRACE(typed.toStdString());
        backend.clearRequests();
        ui.then(onPart([&](OrderPartForm& f) {
            f.setQuantityText(typed);
            f.submit();
            // Checked inside the step, right after submit, because the dialog is closed again at
            // the end of it.
            EXPECT_TRUE(f.isOpen());
            EXPECT_EQ(f.errorText(), error);
            // Editing the field clears its error at once, without another submit.
            f.setQuantityText(QStringLiteral("1"));
            EXPECT_EQ(f.errorText(), QString());
            f.reject();
        }));
        EXPECT_FALSE(await(controller->addOrderItem(order())));
        // No request at all is recorded, so neither the addition nor a reload was tried.
        EXPECT_TRUE(backend.requests().empty());
    }
}

TEST_F(OrderItemsTest, NoOfferedProductOrACancelSendsNothing) {
    // The one product is inactive, which leaves nothing to offer. The message then takes the place
    // of the dialog, and no script step is needed.
    signIn(ownerProfile(), {.orders = listedOrders, .products = R"([{"id": 1, "active": false}])"});
    EXPECT_FALSE(await(controller->addOrderItem(order())));
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral("Não há produtos ativos disponíveis para adicionar a esta OS.")});
    EXPECT_TRUE(ui.dialogsShown.isEmpty());

    // Swaps the lists while the owner stays signed in, so that this time the dialog does open and
    // can be cancelled.
    loadLists({.orders = listedOrders, .products = products});
    ui.messages.clear();
    ui.then(press(false));
    EXPECT_FALSE(await(controller->addOrderItem(order())));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(backend.requests().empty());
}

// --- the service dialog -------------------------------------------------------------------------

TEST(OrderServiceForm, OffersActiveServicesAndSetsThePriceOnlyWhenARowIsChosen) {
    // Unlike the part dialog, this form is built without an order, and its title has no order
    // number.
    OrderServiceForm form(Json::parse(services).get<std::vector<Json>>());
    EXPECT_EQ(form.title(), QStringLiteral("Adicionar serviço à OS"));
    // "active" must be true: missing and false are not offered.
    EXPECT_EQ(names(form.rows(), "title"),
              (QStringList{QStringLiteral("Troca de tela"), QStringLiteral("Limpeza interna")}));
    // A missing price is a dash here, where the part dialog draws R$ 0,00.
    EXPECT_EQ(names(form.rows(), "subtitle"),
              (QStringList{QStringLiteral("R$ 150,00 • Celular"), QStringLiteral("— • —")}));
    // Opening selects the first service, so its price and description are filled in before any row
    // is chosen.
    EXPECT_EQ(form.priceText(), QStringLiteral("150,00"));
    EXPECT_EQ(form.quantityText(), QStringLiteral("1"));
    EXPECT_EQ(form.descriptionText(), QStringLiteral("Inclui película"));

    // Choosing a row sets its price ("0" for none).
    form.selectRow(1);
    EXPECT_EQ(form.priceText(), QStringLiteral("0"));
    EXPECT_EQ(form.descriptionText(), QString());
    form.setPriceText(QStringLiteral("35"));

    // A search that leaves out the selected service selects its first match and keeps the price.
    form.setSearchText(QStringLiteral("tela"));
    EXPECT_EQ(field(*form.selectedService(), "id"), 21);
    EXPECT_EQ(form.priceText(), QStringLiteral("35"));
    // The description does follow the selection, even where the price stays.
    EXPECT_EQ(form.descriptionText(), QStringLiteral("Inclui película"));
    // Matching nothing keeps the selection; "Adicionar" would book it.
    form.setSearchText(QStringLiteral("nada"));
    EXPECT_TRUE(form.rows().isEmpty());
    EXPECT_EQ(field(*form.selectedService(), "id"), 21);
}

TEST(OrderServiceForm, QuantityAndPriceAreCheckedAndWritten) {
    // `told` has a default because several refusals share that message; the rows whose number
    // can't be read or has too many decimals give their own.
    struct Case {
        const char* quantity;
        const char* price;
        const char* sentQuantity; // null: refused with `told`
        const char* sentPrice;
        const char* told = "Informe quantidade e preço válidos.";
    };
    // A quantity is written with at least one decimal ("2" gives "2.0") and a price with exactly
    // two ("99,9" gives "99.90"). "10.5" is read with a decimal point, while the point in "R$
    // 2.000" separates thousands. A price of zero is accepted and "-0" is written without its
    // sign, but a quantity must be above zero. Messages about one unreadable number start with the
    // field's name.
    const std::vector<Case> cases{
        {"2", "150", "2.0", "150.00"},
        {"1,5", "99,9", "1.5", "99.90"},
        {" 0,25 ", " 10.5 ", "0.25", "10.50"},
        {"1", "0", "1.0", "0.00"},
        {"1", "-0", "1.0", "0.00"},
        {"1.234,5", "1.234,50", "1234.5", "1234.50"},
        {"1", "R$ 2.000", "1.0", "2000.00"},
        {"0", "10", nullptr, nullptr},
        {"-1", "10", nullptr, nullptr},
        {"1", "-0,01", nullptr, nullptr},
        {"", "10", nullptr, nullptr, "Quantidade: Nenhum número foi informado."},
        {"1", "", nullptr, nullptr, "Preço unitário: Nenhum número foi informado."},
        {"dois", "10", nullptr, nullptr,
         "Quantidade: Não entendi “dois” como número: use só algarismos, com vírgula antes dos centavos ou "
         "decimais (ex.: 1.234,50)."},
        {"inf", "10", nullptr, nullptr,
         "Quantidade: Não entendi “inf” como número: use só algarismos, com vírgula antes dos centavos ou "
         "decimais (ex.: 1.234,50)."},
        {"1", "9,999", nullptr, nullptr, "Preço unitário: “9,999” tem casas decimais demais: use no máximo 2 casas."},
        {"1", "12.34,5", nullptr, nullptr,
         "Preço unitário: Não entendi “12.34,5” como número: o ponto separa os milhares, de três em três "
         "algarismos (ex.: 1.234,50)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.quantity) + " / " + c.price);
        // A new form for each row, so that no failure text or accepted numbers carry over from the
        // row before.
        OrderServiceForm form(Json::parse(services).get<std::vector<Json>>());
        form.setQuantityText(QString::fromUtf8(c.quantity));
        form.setPriceText(QString::fromUtf8(c.price));
        // No dialog shows the form here, so the test marks it open itself. Only then does isOpen()
        // tell an accepted submit, which closes it, from a refused one.
        form.markOpen();
        form.submit();
        const auto numbers = form.numbers();
        if (c.sentQuantity) {
            // Ends the test before an empty result would be dereferenced.
            ASSERT_TRUE(numbers);
            EXPECT_EQ(numbers->quantity, QString::fromUtf8(c.sentQuantity));
            EXPECT_EQ(numbers->unitPrice, QString::fromUtf8(c.sentPrice));
            EXPECT_FALSE(form.isOpen());
            EXPECT_TRUE(form.failure().isEmpty());
        } else {
            EXPECT_FALSE(numbers);
            // Refused while the dialog stays open with what was typed.
            EXPECT_TRUE(form.isOpen());
            EXPECT_EQ(form.failure(), QString::fromUtf8(c.told));
            // The texts are kept exactly as typed, blanks and signs included, so the user can
            // correct them.
            EXPECT_EQ(form.quantityText(), QString::fromUtf8(c.quantity));
            EXPECT_EQ(form.priceText(), QString::fromUtf8(c.price));
        }
    }
}

// An invalid number is told with the dialog still open; corrected, the service is booked.
TEST_F(OrderItemsTest, AddingAServiceKeepsTheDialogOpenUntilTheNumbersAreValid) {
    signInTechnician();
    backend.json("POST", "/work-orders/5/items", "{}", 201);
    // This step and the next act on one dialog: the first submit is refused, and the second step
    // finds the "0" still in the field.
    ui.then(onService([&](OrderServiceForm& f) {
        f.setQuantityText(QStringLiteral("0"));
        f.submit();
        EXPECT_TRUE(f.isOpen());
        EXPECT_EQ(f.failure(), QStringLiteral("Informe quantidade e preço válidos."));
        // The refusal is kept in the form itself; no message is shown outside it and no request is
        // made.
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_TRUE(backend.requests().empty());
    }));
    ui.then(onService([](OrderServiceForm& f) {
        EXPECT_EQ(f.quantityText(), QStringLiteral("0"));
        f.setQuantityText(QStringLiteral("2"));
        f.submit();
    }));
    EXPECT_TRUE(await(controller->addServiceToOrder(order())));
    EXPECT_TRUE(ui.scriptDone());
    // Service 21 is the first offered. Its price is sent as filled in at opening, since the script
    // changes the quantity alone.
    EXPECT_EQ(requestLines().at(0),
              R"(POST /work-orders/5/items {"service_id":21,"quantity":"2.0","unit_price":"150.00"})");
    EXPECT_EQ(backend.requestsTo("GET", "/work-orders").size(), 1u);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Serviço associado à OS.")});

    // A refusal keeps its "Exception: " after the lead-in; nothing is reloaded.
    backend.clearRequests();
    ui.messages.clear();
    backend.json("POST", "/work-orders/5/items", R"({"detail": "OS encerrada."})", 409);
    // Confirms the dialog with its defaults, which are valid, so the refusal here comes from the
    // backend and not from the number check.
    ui.then(press(true));
    ui.then(showsFailure(QStringLiteral("Não foi possível adicionar o serviço: Exception: OS encerrada.")));
    // The dialog is still open after the failure and has to be cancelled for the call to return
    // false.
    ui.then(press(false));
    EXPECT_FALSE(await(controller->addServiceToOrder(order())));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(backend.requestsTo("GET", "/work-orders").empty());

    // Without an active service, the catalogue has to come first.
    loadLists({.orders = listedOrders, .services = R"([{"id": 20, "name": "Sem campo ativo"}])"});
    ui.messages.clear();
    EXPECT_FALSE(await(controller->addServiceToOrder(order())));
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Cadastre um serviço antes de adicioná-lo à OS.")});
}

// --- removal ------------------------------------------------------------------------------------

TEST_F(OrderItemsTest, RemovalConfirmsWithTheLinesTextsAndTellsTheOutcome) {
    signInTechnician();
    struct Case {
        const char* item;
        int status;
        const char* title;
        const char* text;
        const char* message;
    };
    // Whether product_id holds a value decides the wording: null and a missing key both read as a
    // service, whose removal leaves the stock alone. For a part the quantity is written in short
    // form, "2.000" as 2, and null as 0.
    const std::vector<Case> cases{
        {R"({"id": 11, "product_id": 3, "description": "Tela 6,1", "quantity": "2.000"})", 204,
         "Remover peça da OS?",
         "“Tela 6,1” será removida da OS #41. A quantidade de 2 voltará ao estoque e ficará registrada "
         "no "
         "histórico de movimentações.",
         "Peça removida; 2 voltou ao estoque e foi registrada no histórico."},
        {R"({"id": 11, "product_id": 3, "description": "Cola", "quantity": null})", 204,
         "Remover peça da OS?",
         "“Cola” será removida da OS #41. A quantidade de 0 voltará ao estoque e ficará registrada no "
         "histórico "
         "de movimentações.",
         "Peça removida; 0 voltou ao estoque e foi registrada no histórico."},
        {R"({"id": 11, "product_id": null, "description": "Mão de obra", "quantity": "1.000"})", 204,
         "Remover serviço da OS?", "“Mão de obra” será removido da OS #41. O estoque não será alterado.",
         "Serviço removido da OS."},
        {R"({"id": 11, "description": "Mão de obra"})", 404, "Remover serviço da OS?",
         "“Mão de obra” será removido da OS #41. O estoque não será alterado.",
         "Não foi possível remover o item: Exception: Item não encontrado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        backend.clearRequests();
        ui.messages.clear();
        backend.json("DELETE", "/work-orders/5/items/11",
                     c.status == 204 ? "" : R"({"detail": "Item não encontrado."})", c.status);
        // Title and text are compared before submitting, because a successful removal closes the
        // confirmation.
        ui.then(edit<ItemRemovalForm>([&](ItemRemovalForm& f) {
            EXPECT_EQ(f.title(), QString::fromUtf8(c.title));
            EXPECT_EQ(f.text(), QString::fromUtf8(c.text));
            f.submit();
        }));
        // A failed removal is told in the confirmation, which stays open.
        if (c.status != 204) {
            // The failed removal needs two more steps: one sees the message in the open
            // confirmation, the other cancels it.
            ui.then(showsFailure(QString::fromUtf8(c.message)));
            ui.then(press(false));
        }
        // The item is passed separately, since the listed order carries no items to take it from.
        EXPECT_EQ(await(controller->removeOrderItem(order(), Json::parse(c.item))), c.status == 204);
        // Comparing the whole list of routes, not a count of DELETEs, is what shows that no other
        // request followed. Removing from the details dialog, tested below, does fetch and reload.
        EXPECT_EQ(requestRoutes(), std::vector<std::string>{"DELETE /work-orders/5/items/11"}); // no reload
        EXPECT_EQ(ui.messages, c.status == 204 ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
    }
    // "Cancelar" sends nothing.
    backend.clearRequests();
    ui.messages.clear();
    ui.then(press(false));
    EXPECT_FALSE(await(controller->removeOrderItem(order(), Json::parse(R"({"id": 11, "product_id": 3})"))));
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(ui.messages.isEmpty());
}

// --- the details dialog -------------------------------------------------------------------------

TEST_F(OrderItemsTest, DetailsButtonsFollowTheItemsRightTheModuleAndInventoryView) {
    struct Case {
        const char* name;
        Json profile;
        bool addPart, addService, removePart, removeService;
    };
    // Adding a part needs "inventory.view" and the inventory module; removing one needs the module
    // but not the permission. Services need neither. Without "orders.manage_items", or for
    // technician 8 on an order assigned to "tecnico", nothing can be changed even where the other
    // conditions hold.
    const std::vector<Case> cases{
        {"owner", ownerProfile(), true, true, true, true},
        {"assigned technician",
         profileOf("technician", 7, "tecnico", {"orders.manage_items", "inventory.view"}), true, true, true,
         true},
        {"without inventory.view", profileOf("technician", 7, "tecnico", {"orders.manage_items"}), false,
         true, true, true},
        // Without the module a part's line cannot go back to stock from here; a service's can.
        {"without the inventory module",
         profileOf("technician", 7, "tecnico", {"orders.manage_items", "inventory.view"}, {"work_orders"}),
         false, true, false, true},
        {"without orders.manage_items", profileOf("technician", 7, "tecnico", {"inventory.view"}), false,
         false, false, false},
        {"another technician", profileOf("technician", 8, "outro", {"orders.manage_items", "inventory.view"}),
         false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.profile, {.orders = listedOrders});
        // Rights and form are built after the sign-in of the row, from the full order, because the
        // listed one has no lines to mark as removable.
        const OrderDetailsForm form(Json::parse(orderFive), OrderRights::of(Json::parse(orderFive), *session),
                                    *session);
        EXPECT_EQ(form.addPartShown(), c.addPart);
        EXPECT_EQ(form.addServiceShown(), c.addService);
        const QVariantList items = form.items();
        ASSERT_EQ(items.size(), 2);
        // Row 0 is the part and row 1 the service, in the order the lines have in the JSON.
        EXPECT_EQ(rowValue(items[0], "removable").toBool(), c.removePart);
        EXPECT_EQ(rowValue(items[1], "removable").toBool(), c.removeService);
    }
}

// After an addition the dialog shows a fresh copy of the order, typed texts kept; when that copy
// cannot be fetched, the line still stands and the message says so.
TEST_F(OrderItemsTest, AdditionsFromTheDialogRefreshTheShownOrderOrSayTheyCouldNot) {
    signInTechnician();
    int fetches = 0;
    // The reply depends on how often the order was fetched. The first fetch opens the dialog, the
    // second refreshes it after the first addition, and later ones fail. The counter is a local
    // captured by reference, alive until the test ends.
    backend.on("GET", "/work-orders/5", [&](const RecordedRequest&) {
        ++fetches;
        if (fetches == 1)
            return FakeReply{200, orderFive};
        if (fetches == 2)
            return FakeReply{
                // Holds just the id and the items, so whatever else the dialog still shows
                // afterwards was kept from the first fetch.
                200, R"({"id": 5, "items": [{"id": 13, "product_id": 2, "description": "Tela iPhone 11",
                                       "quantity": "1.000", "unit_price": "1234.50"}]})"};
        return FakeReply{500, R"({"detail": "Falha interna."})"};
    });
    backend.json("POST", "/work-orders/5/items", "{}", 201);
    ui.then(onDetails([&](OrderDetailsForm& f) {
        f.setText("diagnosisText", QStringLiteral("digitado"));
        // Awaited inside the running details step: the part dialog opens on top and is served by
        // the steps queued further down.
        await(controller->addPartFromDialog(&f));
        ASSERT_EQ(f.items().size(), 1);
        EXPECT_EQ(rowValue(f.items()[0], "title"), QStringLiteral("Tela iPhone 11"));
        EXPECT_EQ(f.diagnosisText(), QStringLiteral("digitado"));
        // The refreshed copy has no complaint, so the one from the first fetch must still be
        // there.
        EXPECT_EQ(f.shownOrder()["complaint"], "Não liga");
        EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Peça associada à OS e retirada do estoque.")});

        ui.messages.clear();
        // This addition and the next are booked, but the fetch after each one fails. Both outcomes
        // are told, first the success and then the refresh that failed.
        await(controller->addPartFromDialog(&f));
        await(controller->addServiceFromDialog(&f));
        // The list keeps the last copy that could be fetched, so the two later lines aren't shown
        // although they were booked.
        EXPECT_EQ(f.items().size(), 1);
        EXPECT_EQ(
            ui.messages,
            (QStringList{
                QStringLiteral("Peça associada à OS e retirada do estoque."),
                QStringLiteral("A peça foi adicionada, mas não consegui atualizar a OS na tela: Exception: "
                               "Falha interna."),
                QStringLiteral("Serviço associado à OS."),
                QStringLiteral("O serviço foi adicionado, mas não consegui atualizar a OS na tela: "
                               "Exception: Falha interna.")}));
        f.reject();
    }));
    // Three presses for three nested dialogs, consumed in the order they open. Each accepts the
    // defaults, a first row with quantity 1.
    ui.then(press(true)); // the first part dialog
    ui.then(press(true)); // the second
    ui.then(press(true)); // the service dialog
    await(controller->showOrder(order()));
    EXPECT_TRUE(ui.scriptDone());
    // Three bookings for three additions: a failed refresh neither repeats nor undoes one.
    EXPECT_EQ(backend.requestsTo("POST", "/work-orders/5/items").size(), 3u);
}

// A removal never costs what was typed: the dialog stays open with its unsaved texts, the shown order
// is fetched again (the line gone), and the lists are reloaded for the stock given back.
TEST_F(OrderItemsTest, RemovalFromTheDialogKeepsTheTypedTexts) {
    signInTechnician();
    int fetches = 0;
    backend.on("GET", "/work-orders/5", [&](const RecordedRequest&) {
        // The first fetch gives both lines, any later one just the service line, as if the part
        // had been removed on the backend.
        return FakeReply{200, ++fetches == 1 ? orderFive
                                             : R"({"id": 5, "number": 41, "assigned_username": "tecnico",
                                                   "items": [{"id": 12, "product_id": null, "description": "Mão de obra"}]})"};
    });
    backend.json("DELETE", "/work-orders/5/items/11", "", 204);
    ui.then(onDetails([&](OrderDetailsForm& f) {
        f.setText("solutionText", QStringLiteral("Troca do conector, não salvo"));
        f.setText("observationsText", QStringLiteral("não salvo"));
        f.removeItem(0); // the part
        // removeItem doesn't wait for the outcome, so the test runs the event loop until the line
        // is gone, the order list has been requested and the session has finished loading. Closing
        // the dialog before that would end the script with requests still under way.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return f.items().size() == 1 && !backend.requestsTo("GET", "/work-orders").empty() &&
                       !session->loading();
            },
            5000));
        EXPECT_TRUE(f.isOpen());
        ASSERT_EQ(f.items().size(), 1);
        EXPECT_EQ(rowValue(f.items()[0], "title"), QStringLiteral("Mão de obra"));
        EXPECT_EQ(f.solutionText(), QStringLiteral("Troca do conector, não salvo"));
        EXPECT_EQ(f.observationsText(), QStringLiteral("não salvo"));
        f.reject();
    }));
    // Queued after the details step but used while that step is waiting, when the confirmation
    // opens on top of it.
    ui.then(press(true)); // "Remover"
    await(controller->showOrder(order()));
    EXPECT_TRUE(ui.scriptDone());
    EXPECT_EQ(ui.dialogsShown,
              (QStringList{QStringLiteral("OrderDetailsDialog"), QStringLiteral("ItemRemovalDialog")}));
    const auto routes = requestRoutes();
    // Makes sure there are enough entries for the three fixed positions and for the search that
    // starts at the fourth.
    ASSERT_GE(routes.size(), 4u);
    EXPECT_EQ(routes[0], "GET /work-orders/5");
    EXPECT_EQ(routes[1], "DELETE /work-orders/5/items/11");
    EXPECT_EQ(routes[2], "GET /work-orders/5");
    // Other requests may come between, so this one is searched for from the fourth entry on
    // instead of being expected at a fixed place.
    EXPECT_NE(std::find(routes.begin() + 3, routes.end(), "GET /work-orders"), routes.end()); // reloaded
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral(
                               "Peça removida; 2 voltou ao estoque e foi registrada no histórico.")});
}

// --- the printed work order ---------------------------------------------------------------------

class WorkOrderPrintTest : public OrderItemsTest {
protected:
    // The base set-up runs first, as signing in uses what it prepares. Each document needs a
    // tracking link, so a working reply is registered here; tests about refusals or timing
    // register their own over it.
    void SetUp() override {
        OrderItemsTest::SetUp();
        signInTechnician();
        backend.json("POST", "/work-orders/5/tracking-link",
                     R"({"tracking_url": "https://acompanhe.example/os/abc123"})");
    }
    // Parsed anew and returned by value, so each call gets a complete order with items that a
    // reload of the lists can't touch.
    Json fullOrder() { return Json::parse(orderFive); }
};

// The dialog's buttons print what the editors hold now, saved or not, under the job name "OS_41.pdf".
TEST_F(WorkOrderPrintTest, PrintHandsTheDocumentOfTheTypedTextsToThePrintDialog) {
    backend.json("GET", "/work-orders/5", orderFive);
    ui.then(onDetails([&](OrderDetailsForm& f) {
        f.setText("diagnosisText", QStringLiteral("Diagnóstico ainda não salvo"));
        // Blanks count as no observations and are printed as the dash that the expected texts look
        // for.
        f.setText("observationsText", QStringLiteral("   "));
        f.printPdf();
        // printPdf returns before the document is ready, so the dialog is kept open until the
        // print job arrives.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.printJobs.empty(); }, 10000));
        f.reject();
    }));
    await(controller->showOrder(order()));
    ASSERT_EQ(ui.printJobs.size(), 1u);
    EXPECT_EQ(ui.printJobs[0].name, QStringLiteral("OS_41.pdf"));
    EXPECT_FALSE(ui.printJobs[0].landscape);
    EXPECT_EQ(ui.printJobs[0].pageSize, QPageSize(QPageSize::A4));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(backend.requestsTo("POST", "/work-orders/5/tracking-link").at(0).body, "{}");
    const QString text = pdfText(printArtifact(QStringLiteral("printed-work-order.pdf"), ui.printJobs[0]));
    // missingInOrder gives back what it could not find in this sequence, so an empty string means
    // that all of the texts are there. R$ 300,00 is the part's line, 2 × 150.00.
    EXPECT_EQ(missingInOrder(text, {QStringLiteral("ORDEM DE SERVIÇO #41"), QStringLiteral("DIAGNÓSTICO"),
                                    QStringLiteral("Diagnóstico ainda não salvo"),
                                    QStringLiteral("OBSERVAÇÕES"), QStringLiteral("—"),
                                    QStringLiteral("PEÇAS E SERVIÇOS"), QStringLiteral("R$ 300,00")}),
              QString());
    EXPECT_FALSE(text.contains(QStringLiteral("gravado"))); // the stored diagnosis is not printed
}

// The order dialog shows progress from the click on "Pré-visualizar PDF" until the document is built
// (on a worker), and clears it on failure too; of two previews asked for at once only the later opens.
TEST_F(WorkOrderPrintTest, PreviewProgressShowsAtOnceAndClears) {
    // A plain form is enough here: the controller uses it to show progress, and the test reads
    // busy() from it.
    DialogForm details(QStringLiteral("OrderDetailsDialog"));
    backend.hold();
    // The held reply keeps both previews waiting for their link until release(), so the second is
    // certain to start before the first can finish.
    backend.on("POST", "/work-orders/5/tracking-link",
               FakeReply{.status = 200,
                         .body = R"({"tracking_url": "https://acompanhe.example/os/abc123"})",
                         .held = true});
    auto first = controller->previewWorkOrderPdf(fullOrder(), QStringLiteral("primeira"), {}, {}, &details);
    auto second = controller->previewWorkOrderPdf(fullOrder(), QStringLiteral("segunda"), {}, {}, &details);
    // Nothing has been answered yet, so progress was switched on by the call itself.
    EXPECT_TRUE(details.busy());
    // (The earlier run's document may still be building on its worker while the later one shows.)
    ui.then(edit<WorkOrderPreviewForm>([](WorkOrderPreviewForm& page) {
        EXPECT_TRUE(pdfText(saveArtifact(QStringLiteral("later-preview.pdf"), page.pdf()))
                        .contains(QStringLiteral("segunda")));
        page.reject();
    }));
    // Lets both replies through. The page step is queued before this, because the preview may open
    // as soon as the link arrives.
    backend.release();
    // Both runs are awaited, also the overtaken one, before progress is checked: it has to be off
    // once neither is working.
    await(std::move(first));
    await(std::move(second));
    EXPECT_FALSE(details.busy());
    // A single page for two requests; its text, checked in the step above, is that of the second.
    EXPECT_EQ(ui.dialogsShown, QStringList{QStringLiteral("WorkOrderPreviewPage")});
    EXPECT_TRUE(ui.scriptDone());

    // Registered without being held, so this run fails by itself, and busy() must go on and off
    // again around the refusal.
    backend.json("POST", "/work-orders/5/tracking-link", R"({"detail": "Sem permissão."})", 403);
    auto refused = controller->previewWorkOrderPdf(fullOrder(), {}, {}, {}, &details);
    EXPECT_TRUE(details.busy());
    await(std::move(refused));
    EXPECT_FALSE(details.busy());
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral("Não foi possível gerar o PDF da OS: Exception: Sem permissão.")});
}

// Any failure while building is told once with the PDF lead-in, and nothing is printed or previewed.
TEST_F(WorkOrderPrintTest, BuildFailuresAreToldOnceAndNothingIsPrinted) {
    struct Case {
        const char* name;
        std::string answer;
        int status;
        bool missingFonts;
        const char* message;
    };
    // The empty link comes with status 200, so it is the content that makes it a failure. The font
    // row has a null message: there just the lead-in is compared, not the rest of the text.
    const std::vector<Case> cases{
        {"refused link", R"({"detail": "Sem permissão."})", 403, false,
         "Não foi possível gerar o PDF da OS: Exception: Sem permissão."},
        {"empty link", R"({"tracking_url": ""})", 200, false,
         "Não foi possível gerar o PDF da OS: Exception: A API não retornou o link de acompanhamento."},
        {"missing font", R"({"tracking_url": "https://acompanhe.example/os/abc123"})", 200, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.json("POST", "/work-orders/5/tracking-link", c.answer, c.status);
        // Declared inside the loop so that the folder exists, without any font in it, during both
        // runs of the row and is deleted afterwards.
        QTemporaryDir empty;
        controller->setFontsFolder(c.missingFonts ? std::make_shared<LiberationFontsFolder>(empty.path())
                                                  : nullptr);
        // Printing and previewing are both tried with the same failure, and each must tell it in
        // the same way.
        for (const bool preview : {false, true}) {
            ui.messages.clear();
            if (preview)
                await(controller->previewWorkOrderPdf(fullOrder(), {}, {}, {}));
            else
                await(controller->printWorkOrder(fullOrder(), {}, {}, {}));
            // Proves that the failure is told once, and guards the access to the first message
            // below.
            ASSERT_EQ(ui.messages.size(), 1);
            if (c.message)
                EXPECT_EQ(ui.messages[0], QString::fromUtf8(c.message));
            else
                EXPECT_TRUE(ui.messages[0].startsWith(QStringLiteral("Não foi possível gerar o PDF da OS: ")))
                    << ui.messages[0].toStdString();
        }
        // Print jobs and dialogs are not cleared between rows, so this covers all runs up to this
        // point.
        EXPECT_TRUE(ui.printJobs.empty());
        EXPECT_TRUE(ui.dialogsShown.isEmpty());
    }
}

// The preview page prints in the orientation chosen and saves a copy where the user says, then opens it.
TEST_F(WorkOrderPrintTest, PreviewPrintsAndSharesTheSameBytes) {
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("copia.pdf"));
    // One answer for each of the three share calls, in order: a usable path, a cancelled dialog,
    // and a path in a folder that doesn't exist.
    ui.savePaths = {copy, std::nullopt, folder.filePath(QStringLiteral("sem-pasta/copia.pdf"))};
    QByteArray shown;
    ui.then(edit<WorkOrderPreviewForm>([&](WorkOrderPreviewForm& page) {
        EXPECT_EQ(page.title(), QStringLiteral("Pré-visualizar OS #41"));
        // Copied out of the page because the comparisons with the printed and saved files come
        // after the dialog has closed.
        shown = page.pdf();
        // The viewer draws the pages of those bytes.
        EXPECT_EQ(page.pageCount(), 1);
        // Height over width of an upright A4 page in points, about 1.414.
        EXPECT_NEAR(page.pageAspect(0), 841.89 / 595.28, 0.01);
        // Its page drawn 600 wide, from the address the viewer loads it by, on a worker as the window's
        // page provider draws it.
        const QString address = page.pageImage(0, 600).toString();
        const QString prefix = QStringLiteral("image://") + QLatin1String(pdfPageProviderName) + u'/';
        ASSERT_TRUE(address.startsWith(prefix)) << address.toStdString();
        // What is left after the provider's prefix is the id that the drawing function expects.
        const QString id = address.mid(prefix.size());
        // The id is captured by value for the worker thread, and result() blocks until the drawing
        // is done.
        const QImage drawn = QtConcurrent::run([id] { return PdfPageImages::draw(id); }).result();
        // At 600 wide an A4 page is about 849 high: 600 × 1.414, rounded.
        EXPECT_EQ(drawn.size(), QSize(600, qRound(600 * page.pageAspect(0))));
        // A white image of the same size and format. Without this comparison a page drawn empty
        // could pass the size check.
        QImage blank(drawn.size(), drawn.format());
        blank.fill(Qt::white);
        EXPECT_NE(drawn, blank);
        // The image reached through the address must equal the one rendered straight from the
        // bytes, so the id leads to the right document, page and width.
        EXPECT_EQ(drawn, PdfPageSource::open(page.pdf())->render(0, 600));
        // Page numbers start at 0, so 1 is past the only page and gives no address.
        EXPECT_TRUE(page.pageImage(1, 600).isEmpty());

        // Has to be set before printing; the job checked below carries this choice, while the
        // document's own bytes stay as shown.
        page.setLandscape(true);
        await(controller->printPreviewed(&page));
        await(controller->sharePreviewed(&page)); // saved and opened
        await(controller->sharePreviewed(&page)); // cancelled
        await(controller->sharePreviewed(&page)); // a folder that does not exist
        page.reject();
    }));
    await(controller->previewWorkOrderPdf(fullOrder(), QStringLiteral("d"), QStringLiteral("s"),
                                          QStringLiteral("o")));
    EXPECT_TRUE(ui.scriptDone());
    ASSERT_TRUE(shown.startsWith("%PDF"));
    ASSERT_EQ(ui.printJobs.size(), 1u);
    EXPECT_EQ(ui.printJobs[0].name, QStringLiteral("OS_41.pdf"));
    EXPECT_TRUE(ui.printJobs[0].landscape);
    // The printed pages are the pages shown.
    const QString printed = printArtifact(QStringLiteral("printed-preview.pdf"), ui.printJobs[0]);
    // Two empty texts would be equal, so the comparison below proves something only if the printed
    // one has content.
    ASSERT_FALSE(printed.isEmpty());
    // simplified() reduces runs of white space to single blanks, so differences in spacing between
    // the two files don't count, but the words and their order do.
    EXPECT_EQ(pdfText(printed).simplified(),
              pdfText(saveArtifact(QStringLiteral("previewed.pdf"), shown)).simplified());
    // The path is asked for on each share, also after a cancelled one.
    ASSERT_EQ(ui.saveRequests.size(), 3u);
    EXPECT_EQ(ui.saveRequests[0].suggestedName, QStringLiteral("OS_41.pdf"));
    EXPECT_EQ(ui.saveRequests[0].filter, QStringLiteral("PDF (*.pdf)"));
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), shown);
    // Just the copy that was written is opened, not the cancelled or the failed one.
    EXPECT_EQ(ui.openedUrls, std::vector<QUrl>{QUrl::fromLocalFile(copy)});
    // A cancelled share is silent; the failed one names the path that couldn't be written.
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral("Não foi possível salvar a cópia do PDF em ") +
                          folder.filePath(QStringLiteral("sem-pasta/copia.pdf")) + QStringLiteral(".")});
}

} // namespace
