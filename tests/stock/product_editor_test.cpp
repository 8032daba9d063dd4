/*
 * Checks the product dialog for new and existing products: its default texts, the stars on its
 * labels, its validation, and the body it sends. Most new-product cases go through saveNew, which
 * sets the company's requirements, lets the case type, saves, and returns the errors if the dialog
 * refused or nothing if it saved. After a save the body is read from the recorded request, so a
 * case proves both what the user may type and what the backend receives. Tests of editing queue
 * their own steps, then await editProduct with a record. Requirements live in the tab, outside the
 * form, and must be set before the step that relies on them.
 */
#include "stock_fixture.h"

using namespace kd;
using namespace kd::test;

namespace {

using Errors = std::vector<std::pair<QString, QString>>;

// The order in which the body of a saved product lists its keys. It is not the order of the form:
// the fiscal codes come before cost and price here, and in_test closes the list. The stock balance
// is not among them, as it is changed through movements.
const std::vector<std::string> bodyKeys{
    "name", "code",  "ean",       "brand",     "category", "supplier_name", "supplier_document", "unit",
    "ncm",  "cest",  "cfop",      "origin",    "icms_cst", "pis_cst",       "cofins_cst",        "ipi_cst",
    "cost", "price", "min_stock", "icms_rate", "pis_rate", "cofins_rate",   "ipi_rate",          "in_test"};

// Every fiscal code and rate filled, so a case can look at one value alone.
void fillFiscal(ProductForm& form) {
    // "00" is enough for these fields, which are refused when empty. CEST is left out because it
    // is not required even when fiscal data is.
    for (const char* key : {"ncm", "cfop", "icms_cst", "pis_cst", "cofins_cst", "ipi_cst"})
        form.field(QString::fromLatin1(key))->setText(QStringLiteral("00"));
    // The origin takes a single digit from 0 to 8, so the "00" used above would be refused here.
    form.field(QStringLiteral("origin"))->setText(QStringLiteral("0"));
    // A rate of zero counts as filled in, unlike an empty one.
    for (const char* key : {"icms_rate", "pis_rate", "cofins_rate", "ipi_rate"})
        form.field(QString::fromLatin1(key))->setText(QStringLiteral("0"));
}

// Adds to the stock fixture a backend that accepts new products, and the two helpers that most
// cases are built from: saveNew drives the dialog and sent reads what it posted.
class ProductEditorTest : public StockTest {
protected:
    // The base fixture is set up first, since the backend answer is added to what it prepares. It
    // serves every save in a test, also inside loops.
    void SetUp() override {
        StockTest::SetUp();
        backend.json("POST", "/products", R"({"id": 4})", 201);
    }

    // Opens "Novo produto" with the given requirements, lets `fill` type, presses "Salvar" and cancels
    // if the dialog stayed open. The error map the dialog kept, or none when it closed for saving.
    std::optional<Errors> saveNew(bool requirePrice, bool requireFiscal,
                                  std::function<void(ProductForm&)> fill) {
        // Set before the dialog opens, so the labels and the validation start from these
        // requirements. They stay in the tab after the call, so each use passes both.
        stock->tab().setRequirements(requirePrice, requireFiscal);
        backend.clearRequests();
        ui.messages.clear();
        std::optional<Errors> kept;
        // The step captures locals by reference. That is sound because the await below runs it
        // before this function returns.
        ui.then(edit<ProductForm>([&](ProductForm& form) {
            fill(form);
            // A true result means the form passed its own checks and goes on to save, so it must
            // not be rejected. On false the dialog is still open: the errors are copied out first,
            // and the reject then lets the awaited call finish.
            if (!form.validateAndSave()) {
                kept = form.errors();
                EXPECT_TRUE(form.isOpen());
                EXPECT_TRUE(form.hasErrors());
                form.reject();
            }
        }));
        await(stock->addProduct());
        EXPECT_TRUE(ui.scriptDone());
        // A form that refused must not have sent or announced anything, which is checked here for
        // every caller.
        if (kept) {
            EXPECT_TRUE(backend.requests().empty());
            EXPECT_TRUE(ui.messages.isEmpty());
        }
        // An empty optional means saved. A refusal returns the errors in the order in which the
        // form keeps them, and the callers compare that order too.
        return kept;
    }

    // The body of the product just created.
    Json sent() { return bodyOf("POST", "/products"); }
};

TEST_F(ProductEditorTest, NewProductStartsFromTheDefaults) {
    ui.then(edit<ProductForm>([](ProductForm& form) {
        EXPECT_EQ(form.title(), QStringLiteral("Novo produto"));
        EXPECT_FALSE(form.editing());
        EXPECT_FALSE(form.inTest());
        EXPECT_FALSE(form.hasErrors());
        EXPECT_EQ(form.balanceLine(), QString());
        // The fields are gathered into lists so that one comparison covers the text, the label and
        // also the order in which the form presents them.
        QStringList texts, labels, decimals;
        for (auto* field : form.fields()) {
            texts << field->key() + u'=' + field->text();
            labels << field->label();
            // Fields with the number keyboard are the seven amounts and rates. Codes such as NCM
            // or EAN are made of digits but remain texts.
            if (field->keyboard() == QLatin1String("number"))
                decimals << field->key();
        }
        EXPECT_EQ(texts, (QStringList{"name=",
                                      "code=",
                                      "ean=",
                                      "brand=",
                                      "category=",
                                      "supplier_name=",
                                      "supplier_document=",
                                      "unit=UN",
                                      "cost=0",
                                      "price=",
                                      "min_stock=0",
                                      "ncm=",
                                      "cest=",
                                      "cfop=",
                                      "origin=",
                                      "icms_cst=",
                                      "pis_cst=",
                                      "cofins_cst=",
                                      "ipi_cst=",
                                      "icms_rate=",
                                      "pis_rate=",
                                      "cofins_rate=",
                                      "ipi_rate="}));
        // Both requirements are on in this profile.
        EXPECT_EQ(labels, (QStringList{"Descrição *",
                                       "Código interno",
                                       "Código de barras (EAN)",
                                       "Marca",
                                       "Tipo/categoria",
                                       "Fornecedor",
                                       "CNPJ fornecedor",
                                       "Unidade (UN, PC, KG...)",
                                       "Custo unitário (R$)",
                                       "Preço de venda (R$) *",
                                       "Estoque mínimo",
                                       "NCM *",
                                       "CEST (se aplicável)",
                                       "CFOP *",
                                       "Origem (0 a 8) *",
                                       "CST/CSOSN ICMS *",
                                       "CST PIS *",
                                       "CST COFINS *",
                                       "CST IPI *",
                                       "ICMS % *",
                                       "PIS % *",
                                       "COFINS % *",
                                       "IPI % *"}));
        EXPECT_EQ(decimals, (QStringList{"cost", "price", "min_stock", "icms_rate", "pis_rate", "cofins_rate",
                                         "ipi_rate"}));
        // Compares only the start of the note, so the sentences after it may change without
        // breaking this test.
        EXPECT_TRUE(form.fiscalNote().startsWith(QStringLiteral("Campos com * são obrigatórios.")));
        form.reject();
    }));
    await(stock->addProduct());
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(ui.messages.isEmpty());
}

// "Salvar" at once on a new product with both requirements marks thirteen fields, in order; CEST
// is never marked.
TEST_F(ProductEditorTest, ThirteenFieldsWithBothRequirements) {
    // The step submits by itself in order to read the texts under the fields. saveNew then
    // validates a second time, which gives the same errors, because a validation replaces the old
    // ones instead of adding to them.
    const auto errors = saveNew(true, true, [](ProductForm& form) {
        form.submit();
        EXPECT_EQ(form.field(QStringLiteral("cest"))->errorText(), QString());
        EXPECT_EQ(form.field(QStringLiteral("price"))->errorText(),
                  QStringLiteral("Informe um preço maior que zero."));
    });
    const QString rate = QStringLiteral("Informe de 0 a 100; use 0 se não houver alíquota.");
    // The order is that of the checks, not of the form: the description, the fiscal codes, then
    // the price, then the rates. The form itself shows the price before the fiscal codes.
    EXPECT_EQ(errors, (std::optional<Errors>(Errors{{"name", "Informe a descrição do produto."},
                                                    {"ncm", "Informe o NCM."},
                                                    {"cfop", "Informe o CFOP."},
                                                    {"origin", "Informe a origem entre 0 e 8."},
                                                    {"icms_cst", "Informe o CST/CSOSN do ICMS."},
                                                    {"pis_cst", "Informe o CST do PIS."},
                                                    {"cofins_cst", "Informe o CST do COFINS."},
                                                    {"ipi_cst", "Informe o CST do IPI."},
                                                    {"price", "Informe um preço maior que zero."},
                                                    {"icms_rate", rate},
                                                    {"pis_rate", rate},
                                                    {"cofins_rate", rate},
                                                    {"ipi_rate", rate}})));
}

// Builds the general text for input with characters that do not belong in a number. Misplaced dots
// and repeated commas have texts of their own and are written out where they occur.
QString notUnderstood(const QString& typed) {
    return QStringLiteral("Não entendi “") + typed +
           QStringLiteral("” como número: use só algarismos, com vírgula antes dos centavos ou decimais "
                          "(ex.: 1.234,50).");
}

TEST_F(ProductEditorTest, PriceCases) {
    const QString greater = QStringLiteral("Informe um preço maior que zero.");
    const QString validOrEmpty = QStringLiteral("Informe um preço válido ou deixe o campo vazio.");
    // With the price required, an empty field, zero and a negative number share one message.
    // Without the requirement an empty or blank price is sent as "0", while a typed "0" is sent as
    // "0.00", so the two can be told apart in the body. A negative price is refused either way,
    // with a different text. Exponents, "inf" and "nan" are not numbers here, although many
    // parsers accept them.
    const struct {
        bool required;
        QString typed;
        std::optional<std::string> sent; // none: refused with `message`
        QString message;
    } cases[] = {
        {true, "12,90", "12.90", {}},
        {true, " 7 ", "7.00", {}},
        {true, "1.234,50", "1234.50", {}},
        {true, "", std::nullopt, greater},
        {true, "0", std::nullopt, greater},
        {true, "-3", std::nullopt, greater},
        {true, "1e2", std::nullopt, notUnderstood("1e2")},
        {true, "inf", std::nullopt, notUnderstood("inf")},
        {true, "nan", std::nullopt, notUnderstood("nan")},
        {false, "", "0", {}},
        {false, "   ", "0", {}},
        {false, "0", "0.00", {}},
        {false, "12,90", "12.90", {}},
        {false, "1.234,50", "1234.50", {}},
        {false, "-1", std::nullopt, validOrEmpty},
        {false, "abc", std::nullopt, notUnderstood("abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QStringLiteral("required %1, typed '%2'").arg(c.required).arg(c.typed)).toStdString());
        // Fiscal data is not required and the name is filled in, so the price is the one field
        // that can fail.
        const auto errors = saveNew(c.required, false, [&c](ProductForm& form) {
            form.field(QStringLiteral("name"))->setText(QStringLiteral("Cabo USB-C"));
            form.field(QStringLiteral("price"))->setText(c.typed);
        });
        if (c.sent) {
            // Stops the test on a refusal, because no request was made then and the body read
            // below would not exist.
            ASSERT_FALSE(errors.has_value());
            EXPECT_EQ(sent()["price"], *c.sent);
            EXPECT_EQ(ui.messages, QStringList{"Produto cadastrado."});
            EXPECT_EQ(requestRoutes(), (std::vector<std::string>{"POST /products", "GET /products"}));
        } else {
            // The whole list is compared, so an extra error on another field fails the case as
            // well.
            EXPECT_EQ(errors, (std::optional<Errors>(Errors{{"price", c.message}})));
        }
    }
}

TEST_F(ProductEditorTest, RateCases) {
    const QString refused = QStringLiteral("Informe de 0 a 100; use 0 se não houver alíquota.");
    // The optional holds two different kinds of nothing. std::nullopt says that the form refuses
    // the value, while Json() says that it is accepted and sent as null, which is what an empty
    // rate becomes when fiscal data is not required. Both ends of the range count: "0" and "100"
    // pass, "100,01" does not. "1.234,50" is a readable number, 1234.50, so it gets the range
    // message and not the one about unreadable input.
    const struct {
        bool required;
        const char* key;
        QString typed;
        std::optional<Json> sent; // none: refused with `message`, or the range rule without one
        QString message;
    } cases[] = {
        {true, "icms_rate", "", std::nullopt},
        {true, "icms_rate", "0", Json("0.00")},
        {true, "icms_rate", "100", Json("100.00")},
        {true, "icms_rate", "100,01", std::nullopt},
        {true, "icms_rate", "18,5", Json("18.50")},
        {true, "pis_rate", "-0,1", std::nullopt},
        {true, "cofins_rate", "1.234,50", std::nullopt},
        {true, "ipi_rate", "", std::nullopt},
        {false, "icms_rate", "", Json()},
        {false, "pis_rate", "  ", Json()},
        {false, "cofins_rate", "0,65", Json("0.65")},
        {false, "ipi_rate", "101", std::nullopt},
        {false, "icms_rate", "abc", std::nullopt, notUnderstood("abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            (QStringLiteral("required %1, %2 '%3'").arg(c.required).arg(c.key, c.typed)).toStdString());
        // The price requirement is off, so a case needs nothing but the name and the fiscal
        // fields.
        const auto errors = saveNew(false, c.required, [&c](ProductForm& form) {
            form.field(QStringLiteral("name"))->setText(QStringLiteral("Cabo USB-C"));
            // Filled first and then overwritten for the one key under test. In the other order the
            // helper would replace the case's value.
            fillFiscal(form);
            form.field(QString::fromLatin1(c.key))->setText(c.typed);
        });
        if (c.sent) {
            ASSERT_FALSE(errors.has_value());
            EXPECT_EQ(sent()[c.key], *c.sent);
        } else {
            // Rows without a message expect the range text, which also covers a required rate left
            // empty.
            EXPECT_EQ(errors, (std::optional<Errors>(Errors{{c.key, c.message.isEmpty() ? refused : c.message}})));
        }
    }
}

TEST_F(ProductEditorTest, OriginCases) {
    // The rule is about the text, not its value: "08" is refused although it equals 8, because a
    // single digit is expected. Blanks around the digit are dropped first, so " 5 " is sent as "5"
    // and "  " counts as empty, which gives the "Informe a origem" message when required. Optional
    // means it may be empty, not that it is unchecked, as "a" shows.
    const struct {
        bool required;
        QString typed;
        std::optional<std::string> sent;
        QString message;
    } cases[] = {
        {true, "9", std::nullopt, "Use um número de 0 a 8."},
        {true, "08", std::nullopt, "Use um número de 0 a 8."},
        {false, "08", std::nullopt, "Use um número de 0 a 8."},
        {false, "a", std::nullopt, "Use um número de 0 a 8."},
        {true, "", std::nullopt, "Informe a origem entre 0 e 8."},
        {true, "  ", std::nullopt, "Informe a origem entre 0 e 8."},
        {false, "", "", {}},
        {true, "8", "8", {}},
        {false, " 5 ", "5", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QStringLiteral("required %1, '%2'").arg(c.required).arg(c.typed)).toStdString());
        const auto errors = saveNew(false, c.required, [&c](ProductForm& form) {
            form.field(QStringLiteral("name"))->setText(QStringLiteral("Cabo USB-C"));
            // Gives the origin a valid "0" along with the rest, which the next line replaces with
            // the case's text.
            fillFiscal(form);
            form.field(QStringLiteral("origin"))->setText(c.typed);
        });
        if (c.sent) {
            ASSERT_FALSE(errors.has_value());
            EXPECT_EQ(sent()["origin"], *c.sent);
        } else {
            EXPECT_EQ(errors, (std::optional<Errors>(Errors{{"origin", c.message}})));
        }
    }
}

// Names of blanks only are refused; every text travels trimmed.
TEST_F(ProductEditorTest, TextsAreTrimmed) {
    EXPECT_EQ(
        saveNew(false, false, [](ProductForm& form) { form.field(QStringLiteral("name"))->setText(" \t "); }),
        (std::optional<Errors>(Errors{{"name", "Informe a descrição do produto."}})));

    // Fills each field with the first three letters of its own key between blanks, so a value that
    // lands under the wrong key can be noticed: supplier_document gives "sup" and ipi_cst gives
    // "ipi".
    ASSERT_FALSE(saveNew(false, false, [](ProductForm& form) {
                     for (auto* field : form.fields())
                         field->setText(QStringLiteral("  ") + field->key().left(3) + QStringLiteral(" \n"));
                     // The origin and the seven numeric fields are overwritten, since letters from
                     // their keys would be refused and the form would not save.
                     form.field(QStringLiteral("origin"))->setText(QStringLiteral(" 2 "));
                     for (const char* key :
                          {"cost", "price", "min_stock", "icms_rate", "pis_rate", "cofins_rate", "ipi_rate"})
                         form.field(QString::fromLatin1(key))->setText(QStringLiteral(" 1,5 "));
                 }).has_value());
    const Json body = sent();
    EXPECT_EQ(body["name"], "nam");
    EXPECT_EQ(body["supplier_document"], "sup");
    EXPECT_EQ(body["ipi_cst"], "ipi");
    EXPECT_EQ(body["origin"], "2");
    // The same typed " 1,5 " is sent with two decimals for money and rates but with three for the
    // minimum stock, which is a quantity.
    EXPECT_EQ(body["cost"], "1.50");
    EXPECT_EQ(body["min_stock"], "1.500");
    EXPECT_EQ(body["ipi_rate"], "1.50");
}

// Numbers are typed in Brazilian form and travel in the backend's form; what is not understood is
// said under its field, never as the backend's "número decimal com ponto".
TEST_F(ProductEditorTest, NumbersTypedInBrazilianForm) {
    // A dot is read by what surrounds it. Before three digits it separates thousands, so "1.234"
    // is 1234.00 and "1.000" is 1000.000. With one or two digits after it, it is a decimal point,
    // so "2.5" is 2.50 and "150.00" stays as it is. A leading "R$" is dropped. The number of
    // decimals sent depends on the field, not on what was typed.
    const struct {
        const char* key;
        QString typed;
        const char* sent;
    } accepted[] = {
        {"price", "1.234,50", "1234.50"}, {"price", "R$ 1.234,5", "1234.50"}, {"price", "2.5", "2.50"},
        {"price", "150.00", "150.00"},    {"price", "1.234", "1234.00"},      {"cost", "0,99", "0.99"},
        {"min_stock", "0,125", "0.125"},  {"min_stock", "1.000", "1000.000"}, {"icms_rate", "7,6", "7.60"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.typed.toStdString());
        backend.clearRequests();
        ASSERT_FALSE(saveNew(true, false, [&c](ProductForm& form) {
                         form.field(QStringLiteral("name"))->setText(QStringLiteral("Cabo"));
                         // The price is required here, so it gets a valid value first. Rows that
                         // test the price itself replace it on the next line.
                         form.field(QStringLiteral("price"))->setText(QStringLiteral("10"));
                         form.field(QString::fromLatin1(c.key))->setText(c.typed);
                     }).has_value());
        EXPECT_EQ(sent()[c.key], c.sent);
    }

    // Most rows are texts that cannot be read or have too many decimals: two are allowed for a
    // price, three for the minimum stock. "0,00" and "101" can be read and are refused by the rule
    // of their field. The rate rows are refused although fiscal data is not required, since a
    // value that was typed is checked anyway.
    const struct {
        const char* key;
        QString typed;
        QString error;
    } refused[] = {
        {"price", "12,5a",
         "Não entendi “12,5a” como número: use só algarismos, com vírgula antes dos centavos ou decimais "
         "(ex.: 1.234,50)."},
        {"price", "1,2,3", "Não entendi “1,2,3” como número: use uma só vírgula, antes dos decimais (ex.: 1.234,50)."},
        {"price", "0,00", "Informe um preço maior que zero."},
        {"price", "10,505", "“10,505” tem casas decimais demais: use no máximo 2 casas."},
        {"cost", "12.34,5",
         "Não entendi “12.34,5” como número: o ponto separa os milhares, de três em três algarismos "
         "(ex.: 1.234,50)."},
        {"min_stock", "0,1255", "“0,1255” tem casas decimais demais: use no máximo 3 casas."},
        {"icms_rate", "dezoito",
         "Não entendi “dezoito” como número: use só algarismos, com vírgula antes dos centavos ou decimais "
         "(ex.: 1.234,50)."},
        {"icms_rate", "101", "Informe de 0 a 100; use 0 se não houver alíquota."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed.toStdString());
        backend.clearRequests();
        EXPECT_EQ(saveNew(true, false,
                          [&c](ProductForm& form) {
                              form.field(QStringLiteral("name"))->setText(QStringLiteral("Cabo"));
                              form.field(QStringLiteral("price"))->setText(QStringLiteral("10"));
                              form.field(QString::fromLatin1(c.key))->setText(c.typed);
                          }),
                  (std::optional<Errors>(Errors{{QString::fromLatin1(c.key), c.error}})));
        EXPECT_TRUE(backend.requests().empty());
    }
}

// Typing in a marked field clears its error at once; the banner goes with the last error. A new
// validation replaces the whole map.
TEST_F(ProductEditorTest, ErrorsClearPerFieldOnTyping) {
    // With fiscal data optional, the first submit finds exactly three errors: the empty name, the
    // empty price, and the origin "9", which is refused because it was filled in wrongly.
    stock->tab().setRequirements(true, false);
    ui.then(edit<ProductForm>([](ProductForm& form) {
        form.field(QStringLiteral("origin"))->setText(QStringLiteral("9"));
        form.submit();
        // An ASSERT inside the step leaves only this lambda, not the whole test.
        ASSERT_EQ(form.errors().size(), 3u); // name, price, origin
        QStringList changes;
        // Connected after the first submit, so the changes made by that validation are not
        // counted.
        QObject::connect(&form, &ProductForm::errorsChanged, &form,
                         [&] { changes << QStringLiteral("changed"); });

        form.field(QStringLiteral("price"))->setText(QStringLiteral("1"));
        EXPECT_EQ(form.field(QStringLiteral("price"))->errorText(), QString());
        EXPECT_EQ(form.field(QStringLiteral("name"))->errorText(),
                  QStringLiteral("Informe a descrição do produto."));
        EXPECT_EQ(form.errors().size(), 2u);
        EXPECT_TRUE(form.hasErrors());
        // A field without an error changes nothing of the map.
        form.field(QStringLiteral("brand"))->setText(QStringLiteral("X"));
        EXPECT_EQ(form.errors().size(), 2u);
        // Still one change: the edit of the price removed an error, while the edit of the brand,
        // which had none, did not signal.
        EXPECT_EQ(changes.size(), 1);

        // Validating again: the name is still empty, the origin is now fine, the price stays fixed.
        form.field(QStringLiteral("origin"))->setText(QStringLiteral("1"));
        // The second validation builds the list from the current texts. The price "1" and the
        // origin "1" pass, which leaves the name.
        form.submit();
        EXPECT_EQ(form.errors(), (Errors{{"name", "Informe a descrição do produto."}}));
        EXPECT_EQ(form.field(QStringLiteral("origin"))->errorText(), QString());

        // Any text removes the error, and as it was the last one the banner goes too, without
        // another submit. The dialog stays open, because clearing errors does not save.
        form.field(QStringLiteral("name"))->setText(QStringLiteral("C"));
        EXPECT_FALSE(form.hasErrors());
        EXPECT_TRUE(form.isOpen());
        form.reject();
    }));
    await(stock->addProduct());
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(ProductEditorTest, EditingSendsTheBodyInOrderAndNeverTheStock) {
    backend.json("PATCH", "/products/1", R"({"id": 1})");
    ui.then(edit<ProductForm>([](ProductForm& form) {
        EXPECT_EQ(form.title(), QStringLiteral("Editar produto"));
        EXPECT_TRUE(form.editing());
        EXPECT_EQ(
            form.balanceLine(),
            QStringLiteral(
                "Saldo atual: 4 UN — altere o saldo em “Movimentar estoque” para manter o histórico."));
        // The record's amounts are turned into what a user would type: the cost with a comma and
        // two decimals, the whole rate without decimals.
        EXPECT_EQ(form.field(QStringLiteral("cost"))->text(), QStringLiteral("180,00"));
        EXPECT_EQ(form.field(QStringLiteral("icms_rate"))->text(), QStringLiteral("18"));
        form.setInTest(true);
        // Cost and minimum stock may be cleared. The body below then carries "0" for both, not
        // null and not the record's old values.
        form.field(QStringLiteral("cost"))->setText(QString());
        form.field(QStringLiteral("min_stock"))->setText(QString());
        form.submit();
    }));
    await(stock->editProduct(product(0)));
    const Json body = bodyOf("PATCH", "/products/1");
    // Checks the order of the keys as well as their names, which also shows that no stock balance
    // is sent.
    EXPECT_EQ(keysOf(body), bodyKeys);
    // Fields that the user did not touch are sent too, rewritten in the backend's form: the rate
    // that was shown as "18" goes back as "18.00".
    EXPECT_EQ(body, Json::parse(R"({"name": "Tela iPhone 11", "code": "TL-11", "ean": "7891234567890",
        "brand": "Apple", "category": "Telas", "supplier_name": "Distribuidora Norte",
        "supplier_document": "12.345.678/0001-90", "unit": "UN", "ncm": "85177099", "cest": "2106400",
        "cfop": "5102", "origin": "0", "icms_cst": "102", "pis_cst": "49", "cofins_cst": "49", "ipi_cst": "99",
        "cost": "0", "price": "350.00", "min_stock": "0", "icms_rate": "18.00", "pis_rate": "0.65",
        "cofins_rate": "3.00", "ipi_rate": "0.00", "in_test": true})"));
    EXPECT_EQ(requestRoutes(), (std::vector<std::string>{"PATCH /products/1", "GET /products"}));
    EXPECT_EQ(ui.messages, QStringList{"Produto atualizado."});
}

// A product whose invoice had no IPI group keeps "CST IPI" and "IPI %" unstarred and saves with them
// empty while the company requires fiscal data; filled in, they are checked as the others, and every
// other field is required and sent as before. The same record without the list is refused.
TEST_F(ProductEditorTest, FieldsTheInvoiceLeftOutMayStayEmpty) {
    Json imported = product(0);
    // The two IPI values are emptied as they would be for an invoice without that group: the code
    // as an empty text, the rate as null.
    imported["ipi_cst"] = "";
    imported["ipi_rate"] = nullptr;
    // Copied before optional_fields is added, so the two records differ in that list alone.
    // Whatever behaves differently below comes from it.
    Json byHand = imported;
    imported["optional_fields"] = Json::array({"ipi_cst", "ipi_rate"});
    backend.json("PATCH", "/products/1", R"({"id": 1})");
    const QString rate = QStringLiteral("Informe de 0 a 100; use 0 se não houver alíquota.");
    // Collects the labels of the fiscal fields in a fixed order, so that the stars can be compared
    // in one go, with and without the requirement.
    const auto fiscalLabels = [](const ProductForm& form) {
        QStringList labels;
        for (const char* key : {"ncm", "cest", "cfop", "origin", "icms_cst", "pis_cst", "cofins_cst",
                                "ipi_cst", "icms_rate", "pis_rate", "cofins_rate", "ipi_rate"})
            labels << form.field(QString::fromLatin1(key))->label();
        return labels;
    };

    ui.then(edit<ProductForm>([&](ProductForm& form) {
        EXPECT_EQ(fiscalLabels(form),
                  (QStringList{"NCM *", "CEST (se aplicável)", "CFOP *", "Origem (0 a 8) *",
                               "CST/CSOSN ICMS *", "CST PIS *", "CST COFINS *", "CST IPI", "ICMS % *",
                               "PIS % *", "COFINS % *", "IPI %"}));
        EXPECT_EQ(form.field(QStringLiteral("price"))->label(), QStringLiteral("Preço de venda (R$) *"));
        // Prepares one error of each kind: a required code left empty, and an optional rate filled
        // in with a value out of range. The optional ipi_cst stays empty and must not appear among
        // the errors.
        form.field(QStringLiteral("pis_cst"))->setText(QString());
        form.field(QStringLiteral("ipi_rate"))->setText(QStringLiteral("101"));
        form.submit();
        EXPECT_EQ(form.errors(), (Errors{{"pis_cst", "Informe o CST do PIS."}, {"ipi_rate", rate}}));
        form.field(QStringLiteral("pis_cst"))->setText(QStringLiteral("49"));
        // Emptying the rate again is the fix for its error, as this record may leave it out. The
        // second submit then saves from the same dialog.
        form.field(QStringLiteral("ipi_rate"))->setText(QString());
        form.field(QStringLiteral("price"))->setText(QStringLiteral("360"));
        form.submit();
    }));
    await(stock->editProduct(imported));
    // The two fields left out are sent as they were in the record, an empty text and null, and not
    // as zero. Apart from them and the new price, the body repeats the record.
    Json expected = Json::parse(R"({"name": "Tela iPhone 11", "code": "TL-11", "ean": "7891234567890",
        "brand": "Apple", "category": "Telas", "supplier_name": "Distribuidora Norte",
        "supplier_document": "12.345.678/0001-90", "unit": "UN", "ncm": "85177099", "cest": "2106400",
        "cfop": "5102", "origin": "0", "icms_cst": "102", "pis_cst": "49", "cofins_cst": "49", "ipi_cst": "",
        "cost": "180.00", "price": "360.00", "min_stock": "1.000", "icms_rate": "18.00", "pis_rate": "0.65",
        "cofins_rate": "3.00", "ipi_rate": null, "in_test": false})");
    EXPECT_EQ(bodyOf("PATCH", "/products/1"), expected);
    EXPECT_EQ(ui.messages, QStringList{"Produto atualizado."});

    // Made by hand, the same product is starred and refused as every product is.
    backend.clearRequests();
    // Clears the "Produto atualizado." of the first save and the PATCH recorded for it, so the
    // check for no requests at the end concerns the second dialog alone.
    ui.messages.clear();
    ui.then(edit<ProductForm>([&](ProductForm& form) {
        EXPECT_EQ(form.field(QStringLiteral("ipi_cst"))->label(), QStringLiteral("CST IPI *"));
        EXPECT_EQ(form.field(QStringLiteral("ipi_rate"))->label(), QStringLiteral("IPI % *"));
        form.submit();
        // Submitting without typing anything gives just these two errors, so the rest of the
        // record is complete as it stands.
        EXPECT_EQ(form.errors(), (Errors{{"ipi_cst", "Informe o CST do IPI."}, {"ipi_rate", rate}}));
        form.reject();
    }));
    await(stock->editProduct(byHand));
    EXPECT_TRUE(ui.scriptDone());
    EXPECT_TRUE(backend.requests().empty());

    // Without the requirement nothing fiscal is starred.
    stock->tab().setRequirements(true, false);
    // Opens the imported record once more. With the requirement off, its two optional fields look
    // no different from the others.
    ui.then(edit<ProductForm>([&](ProductForm& form) {
        EXPECT_EQ(fiscalLabels(form),
                  (QStringList{"NCM", "CEST (se aplicável)", "CFOP", "Origem (0 a 8)", "CST/CSOSN ICMS",
                               "CST PIS", "CST COFINS", "CST IPI", "ICMS %", "PIS %", "COFINS %", "IPI %"}));
        form.reject();
    }));
    await(stock->editProduct(imported));
}

// A record's numbers open in Brazilian form (what the user would type), null rates empty; in test stays.
TEST_F(ProductEditorTest, EditingStartsFromTheRecordsTextForms) {
    // The first column is an index into the fixture's product list, not an id. The two rows differ
    // in the rate: null opens as an empty text, while a rate of zero opens as "0", so "not given"
    // and "zero" remain distinct on screen.
    const struct {
        size_t product;
        QStringList texts; // cost, min_stock, icms_rate, unit
        bool inTest;
        QString balance;
    } cases[] = {
        {1, {"1,00", "0", "", "G"}, false, "Saldo atual: 12,5 G"},
        {2, {"45,00", "2", "0", "PC"}, true, "Saldo atual: 0 PC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        ui.then(edit<ProductForm>([&c](ProductForm& form) {
            QStringList texts;
            for (const char* key : {"cost", "min_stock", "icms_rate", "unit"})
                texts << form.field(QString::fromLatin1(key))->text();
            EXPECT_EQ(texts, c.texts);
            EXPECT_EQ(form.inTest(), c.inTest);
            // The dash after the balance is part of the comparison, so the unit must end there:
            // "12,5 G" would not match a longer unit that begins with G.
            EXPECT_TRUE(form.balanceLine().startsWith(c.balance + QStringLiteral(" — ")))
                << form.balanceLine().toStdString();
            form.reject();
        }));
        // Each dialog is cancelled, which is why no request may exist after the loop.
        await(stock->editProduct(product(c.product)));
    }
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(ui.messages.isEmpty());
}

// The stars, the fiscal note and the validation follow the company settings while the dialog is open.
TEST_F(ProductEditorTest, RequirementsAreFollowedLive) {
    // The step captures the fixture because it changes the tab's requirements while the dialog is
    // open, as a change of the company settings would.
    ui.then(edit<ProductForm>([this](ProductForm& form) {
        form.field(QStringLiteral("name"))->setText(QStringLiteral("Cabo"));
        EXPECT_EQ(form.field(QStringLiteral("price"))->label(), QStringLiteral("Preço de venda (R$) *"));
        EXPECT_EQ(form.field(QStringLiteral("ipi_rate"))->label(), QStringLiteral("IPI % *"));
        stock->tab().setRequirements(false, false);
        EXPECT_EQ(form.field(QStringLiteral("price"))->label(), QStringLiteral("Preço de venda (R$)"));
        EXPECT_EQ(form.field(QStringLiteral("ncm"))->label(), QStringLiteral("NCM"));
        EXPECT_EQ(form.field(QStringLiteral("cest"))->label(), QStringLiteral("CEST (se aplicável)"));
        EXPECT_EQ(form.fiscalNote(), QStringLiteral("Dados fiscais opcionais para esta empresa. Podem ser "
                                                    "preenchidos depois, quando necessários."));
        // Turns on the price alone, to show that the two requirements act separately: the price
        // gets its star back and the NCM does not.
        stock->tab().setRequirements(true, false);
        EXPECT_EQ(form.field(QStringLiteral("price"))->label(), QStringLiteral("Preço de venda (R$) *"));
        EXPECT_EQ(form.field(QStringLiteral("ncm"))->label(), QStringLiteral("NCM"));
        form.submit();
        // The fiscal fields are empty too, but only the price is reported, so the validation uses
        // the current requirements and not those the dialog opened with.
        EXPECT_EQ(form.errors(), (Errors{{"price", "Informe um preço maior que zero."}}));
        stock->tab().setRequirements(false, false);
        // Nothing was typed since the refusal. The same empty price now passes, because the
        // requirement was lifted in between.
        form.submit();
        EXPECT_TRUE(form.errors().empty());
    }));
    await(stock->addProduct());
    EXPECT_EQ(sent()["price"], "0");
}

// Each profile brings the company's requirements: only an explicit false turns one off, and a
// sign-out puts both back on.
TEST_F(ProductEditorTest, RequirementsComeWithEachProfile) {
    struct Case {
        const char* settings;
        bool requirePrice, requireFiscal;
    };
    // Null, the number 0 and a missing key all leave the requirement on, so a test for a falsy
    // value would be wrong here: the value must be the boolean false.
    const Case cases[] = {
        {R"({"require_product_price": false, "require_product_fiscal_data": false})", false, false},
        {R"({"require_product_price": null, "require_product_fiscal_data": 0})", true, true},
        {R"({"require_product_price": true, "require_product_fiscal_data": false})", true, false},
        {R"({})", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // Starts from the complete profile and replaces the two settings. The row with an empty
        // object changes nothing in it and gives the values that apply by default.
        Json profile = startingProfile();
        profile.update(Json::parse(c.settings));
        session->applyProfile(profile);
        EXPECT_EQ(stock->tab().requirePrice(), c.requirePrice);
        EXPECT_EQ(stock->tab().requireFiscalData(), c.requireFiscal);
    }
    // Turns the price requirement off first, so that the sign-out has something to put back.
    // Without this line the last row would already have left both on.
    session->applyProfile(Json::parse(R"({"require_product_price": false})"));
    await(session->signOut());
    EXPECT_TRUE(stock->tab().requirePrice());
    EXPECT_TRUE(stock->tab().requireFiscalData());
}

TEST_F(ProductEditorTest, RefusedSaveShowsTheWholeTextWithoutReload) {
    // Registered for product 2, which is the record at index 1.
    backend.json("PATCH", "/products/2", R"({"detail": "O custo não pode ser negativo."})", 422);
    ui.then(edit<ProductForm>([](ProductForm& form) {
        // The form lets a negative cost through, unlike a negative price. It is the backend that
        // refuses it, and that is what this test needs: a failure after the form's own checks have
        // passed.
        form.field(QStringLiteral("cost"))->setText(QStringLiteral("-1"));
        form.field(QStringLiteral("price"))->setText(QStringLiteral("2,5"));
        // This record has no ICMS rate, and fiscal data is required by the starting profile.
        // Without filling these fields the form would refuse by itself and nothing would be sent.
        fillFiscal(form);
        form.submit();
    }));
    // The refusal shows inside the dialog, which keeps what was typed.
    ui.then(showsFailure(QStringLiteral("Não foi possível salvar o produto: Exception: O custo não pode ser negativo.")));
    // A second step on the same dialog: it is still open after the refusal, and cancelling it lets
    // the awaited call end.
    ui.then(edit<ProductForm>([](ProductForm& form) {
        EXPECT_EQ(form.field(QStringLiteral("cost"))->text(), QStringLiteral("-1"));
        form.reject();
    }));
    await(stock->editProduct(product(1)));
    // No GET follows the PATCH, so the list is not loaded again, and the three products held by
    // the session remain in place.
    EXPECT_EQ(requestRoutes(), std::vector<std::string>{"PATCH /products/2"});
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(session->products().size(), 3u);
}

} // namespace
