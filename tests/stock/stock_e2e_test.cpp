// Products against the real reference server: a product created through the editor, moved, edited,
// deactivated, and the company settings changed by the owner.
#include "stock_fixture.h"
#include "support/server_process.h"

using namespace kd;
using namespace kd::test;

namespace {

// One signed-in client of the real server, with the stock controller installed. The session is
// started from this constructor's body because by then StockClient's virtual functions are in
// force and the nullptr initializer of `stock` has already run, so a controller set by
// addControllers() is neither missed nor overwritten.
class StockClient : public ClientStack {
public:
    StockClient(const QString& origin, const QString& user, const QString& password) {
        startSession(BaseUrl{origin, {}});
        signInAs(user, password);
    }
    StockController* stock = nullptr;

protected:
    void addControllers() override {
        // The controller is built on `*session`, so the session has to exist before this runs.
        stock = new StockController(*session);
        stock->registerOperations();
    }
};

class StockEndToEnd : public ServerTest {};

TEST_F(StockEndToEnd, ProductCreatedMovedEditedAndDeactivated) {
    // A failed sign-in shows up as a missing token, so it is asserted first, with the messages
    // shown so far as the explanation.
    StockClient owner(server.origin(), QStringLiteral("dono"), QStringLiteral("dono1234"));
    ASSERT_TRUE(owner.session->hasToken()) << owner.ui.messages.join(u'\n').toStdString();
    ASSERT_FALSE(owner.session->products().empty());

    // The demo shop requires price and fiscal data: a complete product is accepted.
    owner.ui.then(edit<ProductForm>([](ProductForm& form) {
        // Texts are given as a person types them: decimal commas, and spaces around the name. The
        // checks below expect the normalized record, with the name trimmed and "25,90" read back
        // as "25.90".
        const std::pair<const char*, const char*> texts[] = {{"name", "  Película 3D Galaxy A52 "},
                                                             {"code", "PEL-A52"},
                                                             {"unit", "UN"},
                                                             {"cost", "4,50"},
                                                             {"price", "25,90"},
                                                             {"min_stock", "2"},
                                                             {"ncm", "39199090"},
                                                             {"cfop", "5102"},
                                                             {"origin", "0"},
                                                             {"icms_cst", "102"},
                                                             {"pis_cst", "49"},
                                                             {"cofins_cst", "49"},
                                                             {"ipi_cst", "99"},
                                                             {"icms_rate", "0"},
                                                             {"pis_rate", "0"},
                                                             {"cofins_rate", "0"},
                                                             {"ipi_rate", "0"}};
        // The keys are plain ASCII, but the texts hold accented letters in UTF-8 and would be
        // garbled by fromLatin1.
        for (const auto& [key, text] : texts)
            form.field(QString::fromLatin1(key))->setText(QString::fromUtf8(text));
        form.setInTest(true);
        form.submit();
    }));
    // The dialog's script is queued before this call because await() does not return until the
    // task ends, which leaves no later moment to fill the form.
    await(owner.stock->addProduct());
    ASSERT_EQ(owner.ui.messages.last(), QStringLiteral("Produto cadastrado."));
    const Json* created =
        ClientStack::recordWith(owner.session->products(), "name", "Película 3D Galaxy A52");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ((*created)["price"], "25.90");
    EXPECT_EQ((*created)["in_test"], true);
    // The id is copied out of the record so the product can be found again after each operation,
    // whatever became of the list that `created` points into.
    const Json id = (*created)["id"];

    // 2,5 units in, then 3 out: refused with the backend's text, its balance written in Brazilian form.
    owner.ui.then(edit<MovementForm>([](MovementForm& form) {
        form.quantity()->setText(QStringLiteral("2,5"));
        form.submit();
    }));
    await(owner.stock->movement(*created));
    created = ClientStack::recordWith(owner.session->products(), "id", id);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ((*created)["stock"], "2.500");
    // The message count is taken before the refused movement and compared after it, which proves
    // that the refusal was shown in the dialog alone.
    const int before = static_cast<int>(owner.ui.messages.size());
    owner.ui.then(edit<MovementForm>([](MovementForm& form) {
        // Index 1 takes stock out, while the entry above kept the form's initial kind. With 2,5 in
        // stock, taking 3 would leave -0,5, so the server refuses.
        form.setKindIndex(1);
        form.quantity()->setText(QStringLiteral("3"));
        form.submit();
    }));
    // The refusal stays in the open dialog, over what was typed.
    owner.ui.then(showsFailure(QStringLiteral("Exception: Saldo insuficiente: disponível 2,5 UN.")));
    // After the refusal the dialog is still open, so a third step dismisses it and lets the
    // awaited movement end.
    owner.ui.then(press(false));
    await(owner.stock->movement(*created));
    EXPECT_EQ(owner.ui.messages.size(), before);

    // Edited: the balance stays as the movements left it.
    owner.ui.then(edit<ProductForm>([](ProductForm& form) {
        // The same balance has two forms: "2.500" in the record and "2,5" in the text shown to the
        // user.
        EXPECT_TRUE(form.balanceLine().startsWith(QStringLiteral("Saldo atual: 2,5 UN — ")));
        // Only the brand is changed, so the unchanged stock checked below shows that saving the
        // form does not disturb the balance.
        form.field(QStringLiteral("brand"))->setText(QStringLiteral("Genérica"));
        form.submit();
    }));
    await(owner.stock->editProduct(*created));
    EXPECT_EQ(owner.ui.messages.last(), QStringLiteral("Produto atualizado."));
    created = ClientStack::recordWith(owner.session->products(), "id", id);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ((*created)["brand"], "Genérica");
    EXPECT_EQ((*created)["stock"], "2.500");

    // Deactivated, it stays in the list, marked.
    owner.ui.then(press(true));
    // No target state is passed: the call gets just the record, and for this active product the
    // confirmed result is `active` false.
    await(owner.stock->setProductActive(*created));
    EXPECT_EQ(owner.ui.messages.last(), QStringLiteral("Produto desativado. Ele continua no estoque."));
    created = ClientStack::recordWith(owner.session->products(), "id", id);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ((*created)["active"], false);
}

TEST_F(StockEndToEnd, SettingsRelaxTheEditorAndTheServer) {
    StockClient owner(server.origin(), QStringLiteral("dono"), QStringLiteral("dono1234"));
    ASSERT_TRUE(owner.session->hasToken()) << owner.ui.messages.join(u'\n').toStdString();
    owner.ui.then(edit<CompanySettingsForm>([](CompanySettingsForm& form) {
        // Both rules must still be on when the form opens, so this test needs a shop whose
        // settings have not been relaxed already.
        EXPECT_TRUE(form.requirePrice());
        EXPECT_TRUE(form.requireFiscalData());
        form.setRequirePrice(false);
        form.setRequireFiscalData(false);
        form.submit();
    }));
    await(owner.stock->companyProductSettings());
    EXPECT_EQ(owner.ui.messages.last(), QStringLiteral("Configurações da empresa salvas."));
    // The tab has to follow the saved settings within the same session, without a new sign-in.
    EXPECT_FALSE(owner.stock->tab().requirePrice());
    EXPECT_FALSE(owner.stock->tab().requireFiscalData());

    // A product of stock control only: a name, nothing else.
    owner.ui.then(edit<ProductForm>([](ProductForm& form) {
        form.field(QStringLiteral("name"))->setText(QStringLiteral("Etiqueta patrimonial"));
        form.submit();
    }));
    await(owner.stock->addProduct());
    EXPECT_EQ(owner.ui.messages.last(), QStringLiteral("Produto cadastrado."));
    const Json* created = ClientStack::recordWith(owner.session->products(), "name", "Etiqueta patrimonial");
    ASSERT_NE(created, nullptr);
    // A rate left blank comes back as null, not as zero, so "not informed" stays distinct from a
    // typed "0".
    EXPECT_TRUE((*created)["icms_rate"].is_null());

    // The stock user may move stock but not open the owner's settings.
    StockClient clerk(server.origin(), QStringLiteral("estoque"), QStringLiteral("estoque1234"));
    ASSERT_TRUE(clerk.session->hasToken()) << clerk.ui.messages.join(u'\n').toStdString();
    // No dialog step is queued for the clerk, since the refusal is expected as a message before
    // any form needs an answer.
    await(clerk.stock->companyProductSettings());
    EXPECT_EQ(clerk.ui.messages.last(),
              QStringLiteral("Somente o administrador pode alterar as configurações da empresa."));
}

} // namespace
