/*
 * Checks two dialogs of the stock screen end to end against a scripted user and a fake backend:
 * recording a stock movement and changing the company's product settings. A test first registers
 * the backend's answers and queues what the user will do with ui.then, and then awaits the stock
 * call that opens the dialog, so the queued steps run while that call is pending. Afterwards it
 * compares the requests made, the messages shown and the state left in the tab or on the card. The
 * loops share one fixture, so they clear requests and messages or set the requirements again
 * before a case where its checks depend on them.
 */
#include "stock_fixture.h"

using namespace kd;
using namespace kd::test;

namespace {

// --- stock movements --------------------------------------------------------------------------------

TEST_F(StockTest, MovementOpensOnEntradaWithAnEmptyQuantity) {
    // The step is queued before the movement is started, because the await below returns only
    // after the dialog has been dealt with. The checks on the form therefore run inside the
    // lambda, while the dialog is open.
    ui.then(edit<MovementForm>([](MovementForm& form) {
        EXPECT_EQ(form.title(), QStringLiteral("Movimentar Tela iPhone 11"));
        EXPECT_EQ(form.kindLabels(), (QStringList{"Entrada", "Saída", "Definir saldo"}));
        EXPECT_EQ(form.kindIndex(), 0);
        EXPECT_EQ(form.quantity()->label(), QStringLiteral("Quantidade"));
        EXPECT_EQ(form.quantity()->text(), QString());
        EXPECT_EQ(form.quantity()->keyboard(), QStringLiteral("number"));
        form.reject();
    }));
    await(stock->movement(product(0)));
    // Cancelling makes no request at all, not even a reload of the products, and shows no message.
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(ui.messages.isEmpty());
}

// The typed quantity is read in Brazilian form and sent as the backend reads it.
TEST_F(StockTest, MovementBodies) {
    // Registered once for the whole loop: clearing the requests between cases empties the log but
    // keeps this answer.
    backend.json("POST", "/stock/movements", R"({"id": 1})", 201);
    // The kind is the index in the form's list, and 0, 1 and 2 travel as entrada, saida and
    // ajuste. Quantities are sent with three decimals. A dot followed by three digits separates
    // thousands, so "1.234" becomes 1234.000, but after a lone zero it is a decimal point, so
    // "0.125" stays 0.125. Zero is accepted for kind 2, where the number is the new balance and
    // not an amount moved.
    const struct {
        int kind;
        QString typed;
        const char* body;
    } cases[] = {
        {0, "2,5", R"({"product_id":1,"kind":"entrada","quantity":"2.500","note":"Movimento manual"})"},
        {1, " 3 ", R"({"product_id":1,"kind":"saida","quantity":"3.000","note":"Movimento manual"})"},
        {2, "0", R"({"product_id":1,"kind":"ajuste","quantity":"0.000","note":"Movimento manual"})"},
        {0, "1.234,5", R"({"product_id":1,"kind":"entrada","quantity":"1234.500","note":"Movimento manual"})"},
        {0, "1.234", R"({"product_id":1,"kind":"entrada","quantity":"1234.000","note":"Movimento manual"})"},
        {0, "0.125", R"({"product_id":1,"kind":"entrada","quantity":"0.125","note":"Movimento manual"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        backend.clearRequests();
        // The case is captured by reference, which holds because the await in the same iteration
        // runs the step before the loop moves on.
        ui.then(edit<MovementForm>([&c](MovementForm& form) {
            form.setKindIndex(c.kind);
            form.quantity()->setText(c.typed);
            form.submit();
        }));
        await(stock->movement(product(0)));
        // The comparison is exact in content and order: one POST with this body, and after it the
        // reload of the products, which carries no body.
        EXPECT_EQ(requestLines(), (std::vector<std::string>{std::string("POST /stock/movements ") + c.body,
                                                            "GET /products"}));
        EXPECT_TRUE(ui.messages.isEmpty());
    }
}

// A quantity that is not understood, or not allowed for the kind, is explained under the field; the
// dialog stays open and nothing is sent. An edit clears the explanation.
TEST_F(StockTest, MovementQuantityRefusals) {
    // The first four cases fail while the text is read, the last three are numbers that the kind
    // does not allow. The limit depends on the kind: 0 and 1 need more than zero, while 2 refuses
    // only what is below zero, so "-2" and "-1" get different texts.
    const struct {
        int kind;
        QString typed;
        QString error;
    } cases[] = {
        {1, "", "Nenhum número foi informado."},
        {0, "-abc",
         "Não entendi “-abc” como número: use só algarismos, com vírgula antes dos centavos ou decimais "
         "(ex.: 1.234,50)."},
        {0, "1,2345", "“1,2345” tem casas decimais demais: use no máximo 3 casas."},
        {0, "12.34,5",
         "Não entendi “12.34,5” como número: o ponto separa os milhares, de três em três algarismos "
         "(ex.: 1.234,50)."},
        {0, "0", "Informe uma quantidade maior que zero."},
        {1, "-2", "Informe uma quantidade maior que zero."},
        {2, "-1", "O saldo não pode ser negativo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        backend.clearRequests();
        ui.then(edit<MovementForm>([&c](MovementForm& form) {
            form.setKindIndex(c.kind);
            form.quantity()->setText(c.typed);
            form.submit();
            // The refusal happens inside submit, so the form can be inspected right after it, in
            // the same step.
            EXPECT_TRUE(form.isOpen());
            EXPECT_EQ(form.errorText(), c.error);
            // This fragment belongs to the backend's wording for a badly formed number, which must
            // not reach the user.
            EXPECT_FALSE(form.errorText().contains(QStringLiteral("ponto e no máximo")));
            // The new text is not validated here: the edit alone removes the error, with no second
            // submit.
            form.quantity()->setText(QStringLiteral("1"));
            EXPECT_EQ(form.errorText(), QString());
            form.reject();
        }));
        await(stock->movement(product(0)));
        EXPECT_TRUE(backend.requests().empty());
    }
}

// After a movement the card shows the balance the reload brought; a refusal shows the error's whole
// text alone in the dialog, which keeps the quantity, and reloads nothing.
TEST_F(StockTest, MovementOutcomes) {
    // The messages column holds the text expected inside the dialog, not in ui.messages, which
    // stays empty in both cases. The last column is the first card's line afterwards.
    const struct {
        const char* label;
        int status;
        QStringList messages;
        std::vector<std::string> routes;
        QString firstStockLine;
    } cases[] = {
        {"recorded",
         201,
         {},
         {"POST /stock/movements", "GET /products"},
         "Estoque: 6,5 UN • Custo: R$ 180,00 • Venda: R$ 350,00 • Mínimo: 1 UN"},
        {"refused",
         422,
         {"Exception: Saldo insuficiente: disponível 4 UN."},
         {"POST /stock/movements"},
         "Estoque: 4 UN • Custo: R$ 180,00 • Venda: R$ 350,00 • Mínimo: 1 UN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The recorded case leaves 6,5 UN on the card. Loading the original list again puts the
        // next case back at 4 UN, the balance it must still show at the end.
        loadLists({.products = productList});
        ui.messages.clear();
        // The changed balance is put only in the answer to a later GET. The card can show 6,5 UN
        // only if the list was fetched again, and in the refused case the old 4 UN proves that it
        // was not.
        Json moved = Json::parse(productList);
        moved[0]["stock"] = "6.500";
        backend.json("GET", "/products", moved.dump());
        // The backend writes the balance as "4.000" in its refusal, while the dialog is expected
        // to say "4 UN": the number is rewritten for display.
        backend.json("POST", "/stock/movements",
                     c.status == 201 ? R"({"id": 8})"
                                     : R"({"detail": "Saldo insuficiente: disponível 4.000 UN."})",
                     c.status);
        ui.then(edit<MovementForm>([](MovementForm& form) {
            form.setKindIndex(1);
            form.quantity()->setText(QStringLiteral("2,5"));
            form.submit();
        }));
        // A refusal leaves the dialog open, so two more steps are needed: one that sees the
        // failure, and one that finds the typed quantity still there and cancels. In the recorded
        // case they would stay in the queue and the scriptDone check below would fail.
        if (!c.messages.isEmpty()) {
            ui.then(showsFailure(c.messages.front()));
            ui.then(edit<MovementForm>([](MovementForm& form) {
                EXPECT_EQ(form.quantity()->text(), QStringLiteral("2,5"));
                form.reject();
            }));
        }
        await(stock->movement(product(0)));
        EXPECT_TRUE(ui.scriptDone());
        EXPECT_EQ(requestRoutes(), c.routes);
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_EQ(shownTexts(*stock->products(), "stockLine").first(), c.firstStockLine);
    }
}

// --- company product settings -----------------------------------------------------------------------

class SettingsTest : public StockTest {
protected:
    // The settings tests run with a profile of the role "owner".
    Json startingProfile() const override { return stockProfile({}, "owner"); }
};

TEST_F(SettingsTest, SavedValuesComeFromTheAnswer) {
    // Each row follows a value through the exchange: what the GET returns, what the switches show,
    // what the user changes, what the PATCH sends and what its answer leaves in the profile. An
    // empty optional means the switch is not touched, so the value shown is sent back. In the
    // third row false and false are sent, the answer says true and false, and the profile ends
    // with true and false.
    const struct {
        const char* label;
        const char* read;
        bool shownPrice, shownFiscal;
        std::optional<bool> setPrice, setFiscal;
        const char* sent;
        const char* answer;
        bool price, fiscal; // the profile afterwards
    } cases[] = {
        {"price switched off", R"({"require_product_price": true, "require_product_fiscal_data": true})",
         true, true, false, std::nullopt,
         R"({"require_product_price":false,"require_product_fiscal_data":true})",
         R"({"require_product_price": false, "require_product_fiscal_data": true})", false, true},
        {"a missing value reads as on", R"({"require_product_price": false})", false, true, std::nullopt,
         std::nullopt, R"({"require_product_price":false,"require_product_fiscal_data":true})",
         R"({"require_product_price": false, "require_product_fiscal_data": true})", false, true},
        {"the answer differs from what was sent",
         R"({"require_product_price": true, "require_product_fiscal_data": true})", true, true, false, false,
         R"({"require_product_price":false,"require_product_fiscal_data":false})",
         R"({"require_product_price": true, "require_product_fiscal_data": false})", true, false},
        {"null values in the answer read as on",
         R"({"require_product_price": null, "require_product_fiscal_data": false})", true, false, false,
         std::nullopt, R"({"require_product_price":false,"require_product_fiscal_data":false})",
         R"({"require_product_price": null, "require_product_fiscal_data": null})", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Undoes what the previous case stored, so the values checked at the end do not depend on
        // the order of the rows.
        stock->tab().setRequirements(true, true);
        backend.clearRequests();
        ui.messages.clear();
        backend.json("GET", "/company/product-settings", c.read);
        backend.json("PATCH", "/company/product-settings", c.answer);
        ui.then(edit<CompanySettingsForm>([&c](CompanySettingsForm& form) {
            EXPECT_EQ(form.title(), QStringLiteral("Configurações da empresa"));
            EXPECT_EQ(form.requirePrice(), c.shownPrice);
            EXPECT_EQ(form.requireFiscalData(), c.shownFiscal);
            if (c.setPrice)
                form.setRequirePrice(*c.setPrice);
            if (c.setFiscal)
                form.setRequireFiscalData(*c.setFiscal);
            form.submit();
        }));
        await(stock->companyProductSettings());
        // The settings are read afresh before the dialog opens, and both values are sent even when
        // the user changed one or none.
        EXPECT_EQ(requestLines(),
                  (std::vector<std::string>{"GET /company/product-settings",
                                            std::string("PATCH /company/product-settings ") + c.sent}));
        EXPECT_EQ(stock->tab().requirePrice(), c.price);
        EXPECT_EQ(stock->tab().requireFiscalData(), c.fiscal);
        EXPECT_EQ(ui.messages, QStringList{"Configurações da empresa salvas."});
    }
}

TEST_F(SettingsTest, FailuresAndCancelLeaveTheProfile) {
    const QString lead = QStringLiteral("Não foi possível salvar as configurações: ");
    // The routes tell how far a case gets: a bad read ends after the GET without a dialog, a
    // cancel ends after the GET with one, and the last two reach the PATCH.
    const struct {
        const char* label;
        int getStatus;
        const char* getBody;
        bool confirm;
        int patchStatus;
        const char* patchBody;
        std::vector<std::string> routes;
        QStringList dialogs;
        QStringList messages;
    } cases[] = {
        {"cancelled",
         200,
         "{}",
         false,
         200,
         "{}",
         {"GET /company/product-settings"},
         {"CompanySettingsDialog"},
         {}},
        {"failing read",
         500,
         R"({"detail": "Falha ao ler a empresa."})",
         true,
         200,
         "{}",
         {"GET /company/product-settings"},
         {},
         {lead + "Falha ao ler a empresa."}},
        {"read that is no object",
         200,
         "[]",
         true,
         200,
         "{}",
         {"GET /company/product-settings"},
         {},
         {lead + "Resposta inválida da API: a resposta das configurações não é um objeto JSON."}},
        {"refused write",
         200,
         "{}",
         true,
         403,
         R"({"detail": "Somente o administrador."})",
         {"GET /company/product-settings", "PATCH /company/product-settings"},
         {"CompanySettingsDialog"},
         {lead + "Somente o administrador."}},
        {"answer that is no object",
         200,
         "{}",
         true,
         200,
         R"("ok")",
         {"GET /company/product-settings", "PATCH /company/product-settings"},
         {"CompanySettingsDialog"},
         {lead + "Resposta inválida da API: a resposta das configurações não é um objeto JSON."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The dialog step below chooses the opposite, false and true. A case that wrongly stored
        // the choice would therefore change both values, and the two checks at the end would
        // notice.
        stock->tab().setRequirements(true, false);
        backend.clearRequests();
        ui.messages.clear();
        ui.dialogsShown.clear();
        backend.json("GET", "/company/product-settings", c.getBody, c.getStatus);
        backend.json("PATCH", "/company/product-settings", c.patchBody, c.patchStatus);
        // When the read fails no dialog opens, so nothing may be queued for it: an unused step
        // would make scriptDone false.
        if (!c.dialogs.isEmpty()) {
            ui.then(edit<CompanySettingsForm>([](CompanySettingsForm& form) {
                form.setRequirePrice(false);
                form.setRequireFiscalData(true);
            }));
            // The step before only sets the switches. Whether they are saved or dropped is decided
            // here, by the button.
            ui.then(press(c.confirm));
        }
        // A save that did not go through keeps the dialog open with its failure; the user then cancels.
        const bool saveFailed = c.patchStatus >= 400 &&
                                std::find(c.routes.begin(), c.routes.end(),
                                          "PATCH /company/product-settings") != c.routes.end();
        // Of these rows only "refused write" qualifies. The answer "ok" comes with status 200, so
        // although it cannot be used, the dialog does not stay open and the failure is expected in
        // ui.messages.
        if (saveFailed) {
            ui.then(showsFailure(c.messages.value(0)));
            ui.then(press(false));
        }
        await(stock->companyProductSettings());
        EXPECT_EQ(requestRoutes(), c.routes);
        EXPECT_EQ(ui.dialogsShown, c.dialogs);
        // A failure is shown in one place: inside the dialog when that is still open, otherwise as
        // a message.
        EXPECT_EQ(ui.messages, saveFailed ? QStringList{} : c.messages);
        EXPECT_TRUE(stock->tab().requirePrice());
        EXPECT_FALSE(stock->tab().requireFiscalData());
        EXPECT_TRUE(ui.scriptDone());
    }
}

// Once the price is no longer required, a new product is saved without one (sent as "0").
TEST_F(SettingsTest, WithoutThePriceRequirementANewProductNeedsNoPrice) {
    // Fiscal data is not required from the start and stays so, which leaves the price as the one
    // requirement that changes here.
    backend.json("GET", "/company/product-settings",
                 R"({"require_product_price": true, "require_product_fiscal_data": false})");
    backend.json("PATCH", "/company/product-settings",
                 R"({"require_product_price": false, "require_product_fiscal_data": false})");
    backend.json("POST", "/products", R"({"id": 4})", 201);
    ui.then(edit<CompanySettingsForm>([](CompanySettingsForm& form) {
        form.setRequirePrice(false);
        form.submit();
    }));
    await(stock->companyProductSettings());
    // Queued only after the first await has ended, so the product form opens with the requirement
    // already off. The label without a star shows that it took the new setting.
    ui.then(edit<ProductForm>([](ProductForm& form) {
        EXPECT_EQ(form.field(QStringLiteral("price"))->label(), QStringLiteral("Preço de venda (R$)"));
        form.field(QStringLiteral("name"))->setText(QStringLiteral("Etiqueta"));
        form.submit();
        EXPECT_TRUE(form.errors().empty());
    }));
    await(stock->addProduct());
    // The empty price travels as the text "0", not as null and not as a missing key.
    EXPECT_EQ(bodyOf("POST", "/products")["price"], "0");
    EXPECT_EQ(ui.messages, (QStringList{"Configurações da empresa salvas.", "Produto cadastrado."}));
}

} // namespace
