/*
 * Checks the product list of the stock screen through the fixture's `stock` controller: searching,
 * the text of the cards, the buttons that a profile's rights allow, and switching a product on or
 * off. Most tests are tables of cases run in a loop on one fixture, so state such as messages is
 * reset or replaced before each case is checked. Dialogs are answered by steps queued on `ui`
 * before the action starts, and the backend's log of requests then shows what was sent. Expected
 * lists are compared whole, so order matters as well as content.
 */
#include "app/main_screen.h"
#include "stock_fixture.h"

#include <QTest>

using namespace kd;
using namespace kd::test;

namespace {

// Reads the "name" text of each row in the order shown. The cast is there because the helper takes
// a const controller while products() is reached through a non-const one.
QStringList namesShown(const StockController& stock) {
    return shownTexts(*const_cast<StockController&>(stock).products(), "name");
}

// Each of the nine searched values finds its product; values outside the nine find nothing.
TEST_F(StockTest, SearchOverTheNineValues) {
    // Lower-case queries must find capitalised values, as "tela" finds "Tela iPhone 11". "apple
    // telas" matches Apple in the brand and Telas in the category, so the words need not stand
    // together in one value. A blank query, with or without spaces, filters nothing out.
    const struct {
        const char* query;
        QStringList names;
    } cases[] = {
        {"tela", {"Tela iPhone 11"}},               // name
        {"pt-1", {"Pasta térmica"}},                // code
        {"789000111", {"Bateria Moto G8"}},         // ean
        {"motorola", {"Bateria Moto G8"}},          // brand
        {"insumos", {"Pasta térmica"}},             // category
        {"peças sul", {"Bateria Moto G8"}},         // supplier_name
        {"12.345.678/0001-90", {"Tela iPhone 11"}}, // supplier_document
        {"98765432", {"Bateria Moto G8"}},          // supplier_document, compact
        {"85076000", {"Bateria Moto G8"}},          // ncm
        {"2106400", {"Tela iPhone 11"}},            // cest
        {"apple telas", {"Tela iPhone 11"}},        // two values of one product
        {"", {"Tela iPhone 11", "Pasta térmica", "Bateria Moto G8"}},
        {"   ", {"Tela iPhone 11", "Pasta térmica", "Bateria Moto G8"}},
        {"5405", {}}, // cfop is not searched
        {"350", {}},  // nor the price
        {"pc", {}},   // nor the unit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Each query replaces the one before it. The names are read straight afterwards with no
        // wait, so the filter has to take effect within setText().
        stock->productSearch()->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(namesShown(*stock), c.names);
        if (c.names.isEmpty())
            EXPECT_EQ(stock->emptyText(), QStringLiteral("Nenhum produto encontrado."));
    }
    // With no products loaded and no search text, the message must speak of an empty register, not
    // of a search without matches. Clearing the field keeps the last query, "pc", from deciding
    // which text appears.
    loadLists({});
    stock->productSearch()->setText(QString());
    EXPECT_EQ(stock->products()->count(), 0);
    EXPECT_EQ(stock->emptyText(), QStringLiteral("Nenhum produto cadastrado."));
}

// The three lines of each card: quantities, money and rates in Brazilian form, "—" for a null rate.
TEST_F(StockTest, CardsShowTheirThreeLines) {
    auto* model = stock->products();
    // A quantity drops needless decimals, so 4 stays "4" and 12.5 becomes "12,5", while money
    // keeps two. A stock of zero is a real value and shows as "0 PC".
    EXPECT_EQ(shownTexts(*model, "stockLine"),
              (QStringList{"Estoque: 4 UN • Custo: R$ 180,00 • Venda: R$ 350,00 • Mínimo: 1 UN",
                           "Estoque: 12,5 G • Custo: R$ 1,00 • Venda: R$ 2,50 • Mínimo: 0 G",
                           "Estoque: 0 PC • Custo: R$ 45,00 • Venda: R$ 120,00 • Mínimo: 2 PC"}));
    // The second card ends in a blank after "Fornecedor: ", not in the dash that a record lacking
    // the supplier gets in MissingValuesShowADash. Blank and dash are separate results.
    EXPECT_EQ(shownTexts(*model, "commercialLine"),
              (QStringList{"Marca: Apple • Tipo: Telas • Fornecedor: Distribuidora Norte",
                           "Marca: Arctic • Tipo: Insumos • Fornecedor: ",
                           "Marca: Motorola • Tipo: Baterias • Fornecedor: Peças Sul"}));
    // A rate of zero shows as "0%" and must stay distinct from the dash of a null rate, as the
    // third and second cards show.
    EXPECT_EQ(
        shownTexts(*model, "fiscalLine"),
        (QStringList{"NCM: 85177099 • CEST: 2106400 • ICMS: 18% • PIS: 0,65% • COFINS: 3% • IPI: 0%",
                     "NCM: 34039900 • CEST:  • ICMS: — • PIS: — • COFINS: — • IPI: —",
                     "NCM: 85076000 • CEST:  • ICMS: 0% • PIS: 0% • COFINS: 0% • IPI: 0%"}));
    // Without `active` a product counts as active; inactive and in test carry both marks.
    EXPECT_EQ(shownTexts(*model, "active"), (QStringList{"true", "true", "false"}));
    EXPECT_EQ(shownTexts(*model, "inTest"), (QStringList{"false", "false", "true"}));
    // The text names what pressing the button will do, so it is the opposite of the current state:
    // an active product offers "Desativar produto".
    EXPECT_EQ(shownTexts(*model, "activationText"),
              (QStringList{"Desativar produto", "Desativar produto", "Ativar produto"}));
}

// A record that lacks a value shows "—" for it rather than the word "null".
TEST_F(StockTest, MissingValuesShowADash) {
    // Covers both ways of lacking a value: "stock" is an explicit null, and the other keys are
    // absent. The dash also stands alone, with no unit after it.
    loadLists({.products = R"([{"id": 9, "name": "Parafuso", "stock": null}])"});
    auto* model = stock->products();
    EXPECT_EQ(shownTexts(*model, "stockLine"),
              QStringList{"Estoque: — • Custo: — • Venda: — • Mínimo: —"});
    EXPECT_EQ(shownTexts(*model, "commercialLine"), QStringList{"Marca: — • Tipo: — • Fornecedor: —"});
}

// Which buttons the cards and the row under the list show, by the user's rights.
TEST_F(StockTest, ButtonsFollowTheRights) {
    // Importing needs both the right to move stock and a registered import operation: "manage
    // only" has the operation but not the right, and the last case has the right but not the
    // operation. An owner gets everything with an empty permission list.
    const struct {
        const char* label;
        Json profile;
        bool importRegistered;
        bool manage, move, import;
    } cases[] = {
        {"manage and move", stockProfile({"products.view", "products.manage", "inventory.manage"}), true,
         true, true, true},
        {"move only", stockProfile({"products.view", "inventory.manage"}), true, false, true, true},
        {"manage only", stockProfile({"products.view", "products.manage"}), true, true, false, false},
        {"view only", stockProfile({"products.view", "inventory.view"}), true, false, false, false},
        {"owner without permissions", stockProfile({}, "owner"), true, true, true, true},
        {"no NF-e import yet", stockProfile({"products.view", "inventory.manage"}), false, false, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Signing in again for each case must leave no import operation behind, because the last
        // case expects none after earlier ones registered it.
        signIn(c.profile, {.products = productList});
        if (c.importRegistered)
            session->screen().registerOperation(StockController::nfeImportOperation, [] {});
        EXPECT_EQ(stock->canManageProducts(), c.manage);
        EXPECT_EQ(stock->canMoveStock(), c.move);
        EXPECT_EQ(stock->canImportNfe(), c.import);
        // The owner's app bar button: registered for every profile, shown by the bar to owners only.
        EXPECT_TRUE(session->screen().hasOperation(StockController::settingsOperation));
    }
}

// A profile that may only view calls each action directly, as if no button had been hidden. Each
// must answer with its own message and stop before a dialog or a request.
TEST_F(StockTest, RefusalsBeforeAnyDialog) {
    signIn(stockProfile({"products.view", "inventory.view"}), {.products = productList});
    const struct {
        const char* label;
        // Kept as a function so that the action starts only when the loop calls it, after the
        // messages have been cleared.
        std::function<QCoro::Task<void>()> run;
        QString message;
    } cases[] = {
        {"new product", [this] { return stock->addProduct(); }, "Seu perfil não permite cadastrar produtos."},
        {"edit", [this] { return stock->editProduct(product(0)); },
         "Seu perfil não permite editar produtos."},
        {"activation", [this] { return stock->setProductActive(product(0)); },
         "Seu perfil não permite alterar o status do produto."},
        {"movement", [this] { return stock->movement(product(0)); },
         "Seu perfil não permite movimentar o estoque."},
        {"settings", [this] { return stock->companyProductSettings(); },
         "Somente o administrador pode alterar as configurações da empresa."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ui.messages.clear();
        await(c.run());
        EXPECT_EQ(ui.messages, QStringList{c.message});
        EXPECT_TRUE(ui.dialogsShown.isEmpty());
        EXPECT_TRUE(backend.requests().empty());
    }
}

TEST_F(StockTest, ActivationAsksThenSwitchesAndReloads) {
    const QString deactivateText = QStringLiteral("O produto continuará no estoque, histórico e relatórios, "
                                                  "mas não poderá ser usado em novas OS nem em "
                                                  "telas de venda.");
    const QString activateText =
        QStringLiteral("O produto voltará a aparecer para uso em novas OS e telas de venda.");
    const struct {
        const char* label;
        size_t product;
        bool confirm;
        int status;
        QString title, text, confirmText;
        // Expected requests in order: the PATCH carries the new state, and the GET reloads the
        // list only after a success. Cancelling sends nothing.
        std::vector<std::string> requests;
        QStringList messages;
    } cases[] = {
        {"active, confirmed",
         0,
         true,
         200,
         "Desativar produto?",
         deactivateText,
         "Desativar",
         {R"(PATCH /products/1/active {"active":false})", "GET /products"},
         {"Produto desativado. Ele continua no estoque."}},
        {"without active: counts as active",
         1,
         true,
         200,
         "Desativar produto?",
         deactivateText,
         "Desativar",
         {R"(PATCH /products/2/active {"active":false})", "GET /products"},
         {"Produto desativado. Ele continua no estoque."}},
        {"inactive, confirmed",
         2,
         true,
         200,
         "Ativar produto?",
         activateText,
         "Ativar",
         {R"(PATCH /products/3/active {"active":true})", "GET /products"},
         {"Produto ativado."}},
        {"cancelled", 0, false, 200, "Desativar produto?", deactivateText, "Desativar", {}, {}},
        {"refused",
         0,
         true,
         422,
         "Desativar produto?",
         deactivateText,
         "Desativar",
         {R"(PATCH /products/1/active {"active":false})"},
         {"Não foi possível alterar o status do produto: Exception: Produto com OS em aberto."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        loadLists({.products = productList});
        ui.messages.clear();
        // `product` is a row counted from zero while the ids start at one, so row 2 gives
        // "/products/3/active".
        const std::string path = "/products/" + std::to_string(c.product + 1) + "/active";
        backend.json("PATCH", path, c.status == 200 ? "{}" : R"({"detail": "Produto com OS em aberto."})",
                     c.status);
        // The steps run in the order queued, so the texts are checked before the button is
        // pressed. Capturing `c` by reference is fine because the action is awaited within the
        // same turn of the loop.
        ui.then(edit<ProductActivationForm>([&c](ProductActivationForm& form) {
            EXPECT_EQ(form.title(), c.title);
            EXPECT_EQ(form.text(), c.text);
            EXPECT_EQ(form.confirmText(), c.confirmText);
        }));
        ui.then(press(c.confirm));
        // A refusal shows in the confirmation, which stays open.
        const bool refused = c.status != 200;
        // The confirmation is still open after a refusal, so a second press has to close it before
        // the awaited action can end.
        if (refused) {
            ui.then(showsFailure(c.messages.front()));
            ui.then(press(false));
        }
        await(stock->setProductActive(product(c.product)));
        EXPECT_EQ(requestLines(), c.requests);
        EXPECT_EQ(ui.messages, refused ? QStringList{} : c.messages);
        // A step left over would mean that an expected dialog or failure never came, and it could
        // answer a dialog of the next case.
        EXPECT_TRUE(ui.scriptDone());
    }
}

// The entry points take the row as shown, after the search.
TEST_F(StockTest, EntryPointsActOnTheShownRow) {
    // The search leaves only the third product, so row 0 now means id 3. Taking the row from the
    // unfiltered list would send the PATCH to product 1.
    stock->productSearch()->setText(QStringLiteral("bateria"));
    backend.json("PATCH", "/products/3/active", "{}");
    ui.then(press(true));
    stock->startSetProductActive(0);
    // The start methods give nothing to await, so the test polls for the message for up to five
    // seconds. ASSERT ends the test on a timeout, before front() could be called on an empty list.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !ui.messages.isEmpty(); }, 5000));
    EXPECT_EQ(requestLines().front(), R"(PATCH /products/3/active {"active":true})");
    // A row outside the list starts nothing: no dialog opens (a dialog opens before the first wait).
    const auto dialogs = ui.dialogsShown.size();
    // The rows tried lie far past the end, below zero and just past the end. Row 1 exists in the
    // full list but not in the filtered one, so the limit must come from the rows shown.
    stock->startMovement(5);
    stock->startEditProduct(-1);
    stock->startSetProductActive(1);
    EXPECT_EQ(ui.dialogsShown.size(), dialogs);
}

} // namespace
