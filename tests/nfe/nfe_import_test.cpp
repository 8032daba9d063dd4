// The NF-e import: the review form's cards, starting values and validation, and the whole operation
// from the file picker to the summary against the fake backend.
#include "common/json.h"
#include "nfe/nfe_text.h"
#include "nfe_fixture.h"

#include <QSignalSpy>

#include <map>

using namespace kd;
using namespace kd::test;

namespace {

// Line 1 matched, line 2 new, line 3 the same bar code as line 2, line 4 new with codes as numbers and
// without bar codes or unit.
const char* previewAnswer = R"json({
    "invoice_number": "27677", "issuer_name": "Distribuidora Norte Ltda", "items": [
    {"item_number": 1, "name": "Cabo USB-C 1 m", "code": "CB-1", "ean": "7891234567895",
     "ean_tributary": "7891234567895", "lookup_ean": "7891234567895", "unit": "UN", "quantity": 10,
     "unit_price": "8.50", "existing_product": {"id": 4, "name": "Cabo USB-C", "stock": "3.000", "unit": "UN"},
     "same_invoice_item": null},
    {"item_number": 2, "name": "Película 3D", "code": "PL-3D", "ean": "SEM GTIN", "ean_tributary": "07891000100103",
     "lookup_ean": "", "unit": "PC", "quantity": "5.0000", "unit_price": 2.5, "existing_product": null,
     "same_invoice_item": null, "ncm": "39199090", "cest": null, "cfop": "5102", "origin": "0",
     "icms_cst": "102", "pis_cst": "49", "cofins_cst": "49", "ipi_cst": "99", "icms_rate": "0.00",
     "pis_rate": 0, "cofins_rate": 0, "ipi_rate": null},
    {"item_number": 3, "name": "Película 3D (caixa)", "code": "PL-3D-C", "ean": "", "ean_tributary": "07891000100103",
     "lookup_ean": "07891000100103", "unit": "PC", "quantity": 2, "unit_price": 2.5, "existing_product": null,
     "same_invoice_item": 2},
    {"item_number": 4, "name": "Parafuso M2", "code": 778, "ean": "", "ean_tributary": null, "lookup_ean": null,
     "unit": "", "quantity": 100, "unit_price": "0.05", "existing_product": null, "same_invoice_item": null,
     "ncm": 73181500, "icms_rate": 18.0}
]})json";

// One new product whose every field passes once `completeLine` has filled it.
const char* oneNewLine = R"({"invoice_number": 9, "issuer_name": "Peças Sul", "items": [
    {"item_number": 7, "name": "Bateria Moto G8", "code": "BT-G8", "ean": "", "ean_tributary": "",
     "lookup_ean": "", "unit": "UN", "quantity": 2, "unit_price": "45.00", "existing_product": null,
     "same_invoice_item": null}]})";

// Gives the new product with this key values that pass all the rules, so a test can then spoil or
// change a single field. Code, brand and category keep what they had. The key must belong to a new
// product, because field() returns null for other lines and the result is used unchecked.
void completeLine(NfeReviewForm& form, const QString& key) {
    const std::pair<const char*, const char*> texts[] = {{"name", "Bateria Moto G8"},
                                                         {"ean", "7891234567895"},
                                                         {"unit", "UN"},
                                                         {"price", "120"},
                                                         {"ncm", "85076000"},
                                                         {"cest", ""},
                                                         {"cfop", "5405"},
                                                         {"origin", "0"},
                                                         {"icms_cst", "500"},
                                                         {"pis_cst", "04"},
                                                         {"cofins_cst", "04"},
                                                         {"ipi_cst", "99"},
                                                         {"icms_rate", "0"},
                                                         {"pis_rate", "0"},
                                                         {"cofins_rate", "0"},
                                                         {"ipi_rate", "0"}};
    for (const auto& [name, text] : texts)
        form.field(key, QString::fromLatin1(name))->setText(QString::fromUtf8(text));
}

// Builds the form without a user interface and marks it open, the state that validateAndConfirm()
// ends on success. The form is a QObject, which can be neither copied nor moved, so it is returned
// through a pointer.
std::unique_ptr<NfeReviewForm> openForm(const char* preview) {
    auto form = std::make_unique<NfeReviewForm>(Json::parse(preview));
    form->markOpen();
    return form;
}

// Returns one text per card in card order, titles or subtitles, so that a test can compare the
// whole review at once.
QStringList cardTexts(const NfeReviewForm& form, bool titles) {
    QStringList out;
    for (const auto* card : form.cards())
        out << (titles ? card->title() : card->subtitle());
    return out;
}

// --- the review form --------------------------------------------------------------------------------

TEST(NfeReviewForm, CardsOfTheThreeKinds) {
    const auto form = openForm(previewAnswer);
    EXPECT_EQ(form->title(), QStringLiteral("Entrada da NF-e — conferir produtos"));
    EXPECT_EQ(form->header(), QStringLiteral("NF-e 27677 • Distribuidora Norte Ltda"));
    ASSERT_EQ(form->cards().size(), 4);
    // The kind follows from two keys: an existing_product makes a line Matched, a
    // same_invoice_item makes it Repeated, and with both null it is a new product.
    EXPECT_EQ(form->cards()[0]->kind(), NfeLineCard::Matched);
    EXPECT_EQ(form->cards()[1]->kind(), NfeLineCard::NewProduct);
    EXPECT_EQ(form->cards()[2]->kind(), NfeLineCard::Repeated);
    EXPECT_EQ(form->cards()[3]->kind(), NfeLineCard::NewProduct);
    EXPECT_EQ(cardTexts(*form, true), (QStringList{QStringLiteral("1. Cabo USB-C 1 m → Cabo USB-C"),
                                                   QStringLiteral("2. Produto novo: Película 3D"),
                                                   QStringLiteral("3. Película 3D (caixa)"),
                                                   QStringLiteral("4. Produto novo: Parafuso M2")}));
    EXPECT_EQ(
        cardTexts(*form, false),
        (QStringList{QStringLiteral("EAN 7891234567895 • Estoque atual 3 UN • Entrada 10 UN • Somente o "
                                    "estoque será alterado."),
                     QStringLiteral("Quantidade 5 PC • Custo da NF-e R$ 2,50"),
                     QStringLiteral("Mesmo EAN do item 2; o produto será cadastrado uma vez e as duas "
                                    "quantidades serão somadas."),
                     QStringLiteral("Quantidade 100 • Custo da NF-e R$ 0,05")}));
    // Matched and repeated lines carry no inputs; a new product the ten rows of them.
    EXPECT_TRUE(form->cards()[0]->fieldObjects().isEmpty());
    EXPECT_TRUE(form->cards()[2]->fieldObjects().isEmpty());
    // These are the twenty keys of an import item less "item_number", which identifies the line
    // and cannot be edited.
    EXPECT_EQ(form->cards()[1]->fieldObjects().size(), 19);
    // Callers must know that a line is a new product before using its fields: matched and repeated
    // lines give null here.
    EXPECT_EQ(form->field(QStringLiteral("1"), QStringLiteral("name")), nullptr);
    EXPECT_EQ(form->field(QStringLiteral("3"), QStringLiteral("name")), nullptr);
}

TEST(NfeReviewForm, StartingValues) {
    const auto form = openForm(previewAnswer);
    // Dereferences the field without a check, so it serves only the keys "2" and "4", the two new
    // products of this preview.
    const auto text = [&form](const char* key, const char* name) {
        return form->field(QString::fromLatin1(key), QString::fromLatin1(name))->text();
    };
    // Line 2: "lookup_ean" empty, so the tributary bar code; its fiscal codes as received, rates in
    // Brazilian form as the user types them, null as "".
    const std::pair<const char*, const char*> line2[] = {
        {"name", "Película 3D"}, {"code", "PL-3D"},    {"ean", "07891000100103"},
        {"unit", "PC"},          {"brand", ""},        {"category", ""},
        {"price", ""},           {"ncm", "39199090"},  {"cest", ""},
        {"cfop", "5102"},        {"origin", "0"},      {"icms_cst", "102"},
        {"pis_cst", "49"},       {"cofins_cst", "49"}, {"ipi_cst", "99"},
        {"icms_rate", "0"},      {"pis_rate", "0"},    {"cofins_rate", "0"},
        {"ipi_rate", ""}};
    // The price starts empty although the line has a cost of 2.5, so a sale price has to be typed.
    // A rate of "0.00" and one of 0 both start as "0", but a null rate stays empty and so is not
    // taken for zero.
    for (const auto& [name, expected] : line2)
        EXPECT_EQ(text("2", name), QString::fromUtf8(expected)) << name;
    // Line 4: a rate without needless zeros, no bar code at all, "UN" for an empty unit.
    EXPECT_EQ(text("4", "code"), QStringLiteral("778"));
    // All three bar code keys of this line are empty or null, so there is nothing to fall back on.
    EXPECT_EQ(text("4", "ean"), QString());
    EXPECT_EQ(text("4", "unit"), QStringLiteral("UN"));
    // The NCM and the supplier's code come as JSON numbers here and must turn into plain digits,
    // with no decimals or exponent.
    EXPECT_EQ(text("4", "ncm"), QStringLiteral("73181500"));
    EXPECT_EQ(text("4", "icms_rate"), QStringLiteral("18"));
}

// The order is lookup, tributary, commercial, and an empty string counts as missing just like
// null. The first row has all three, so it fails if the order changes.
TEST(NfeReviewForm, BarCodeRule) {
    struct Case {
        const char* lookup;
        const char* tributary;
        const char* ean;
        const char* expected;
    };
    const Case cases[] = {
        {"11111111", "22222222", "33333333", "11111111"}, // the one the backend looked up
        {"", "22222222", "33333333", "22222222"},         // else the tributary one
        {nullptr, nullptr, "33333333", "33333333"},       // else the commercial one
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        Json line = Json::parse(oneNewLine)["items"][0];
        // A null pointer in the table becomes a JSON null, which keeps "key is null" and "key is
        // an empty string" apart as separate cases.
        line["lookup_ean"] = c.lookup ? Json(c.lookup) : Json();
        line["ean_tributary"] = c.tributary ? Json(c.tributary) : Json();
        line["ean"] = c.ean;
        // The form is never marked open and the preview has no number or issuer: fields are filled
        // on construction. Codes are not checked at that point either, as 11111111 has a wrong
        // check digit and still appears.
        const NfeReviewForm form(Json{{"items", Json::array({line})}});
        EXPECT_EQ(form.field(QStringLiteral("7"), QStringLiteral("ean"))->text(),
                  QString::fromLatin1(c.expected))
            << c.expected;
    }
}

// Every rule of the table on one field at a time, the others valid; what passes is sent as the rule
// reads it.
TEST(NfeReviewForm, ValidationTable) {
    // A row with `sent` must pass and one with null there must be refused, in which case `message`
    // is required. The text sent can differ from the text typed, since it is trimmed and numbers
    // are rewritten.
    struct Case {
        const char* field;
        const char* typed;
        const char* sent; // nullptr: refused with `message`
        const char16_t* message;
    };
    // The last digit is a check digit: the others are weighted 3 and 1 in turn from the right, and
    // it fills the sum up to a multiple of ten. For 78900011 the sum is 21+8+27+0+0+0+3 = 59, so
    // the last digit must be 1. For 789123456789 the sum is 135, so a final 5 passes and a 6 is
    // refused.
    const char16_t* eanMessage = u"Informe um GTIN/EAN válido (8, 12, 13 ou 14 dígitos).";
    // Both limits are allowed: 0 and 100 pass, 100,01 and -1 do not. An empty rate is refused with
    // this text too, while "nan" is refused earlier, as something that is not a number at all.
    const char16_t* rateMessage = u"Informe entre 0 e 100; use 0 quando não houver alíquota.";
    // The accepted length depends on the tax: 102 passes for ICMS, but 049 is refused for PIS and
    // 999 for IPI.
    const char16_t* cstMessage = u"Informe o CST/CSOSN correto.";
    // Amounts are read in Brazilian form and sent with a dot and two decimals, so "1.234,50" goes
    // out as 1234.50. A lone dot before a single digit is a decimal mark, as in "2.5". Excess
    // decimals are refused and not rounded: "12,345" gives a message.
    const Case cases[] = {
        {"name", "AB", "AB", nullptr},
        {"name", " A ", nullptr, u"Informe o nome do produto."},
        {"unit", "  ", nullptr, u"Informe a unidade."},
        {"unit", " cx ", "cx", nullptr},
        {"ean", "78900011", "78900011", nullptr},
        {"ean", "12345678", nullptr, eanMessage}, // the check digit would be 0
        {"ean", "7891234567896", nullptr, eanMessage},
        {"ean", "123456789", nullptr, eanMessage},
        {"ean", "12345678901", nullptr, eanMessage},
        {"ean", "123456789012", "123456789012", nullptr},
        {"ean", "7891234567895", "7891234567895", nullptr},
        {"ean", " 17891234567892 ", "17891234567892", nullptr},
        {"ean", "789123456789X", nullptr, eanMessage},
        {"ean", "١٢٣٤٥٦٧٨", nullptr, eanMessage}, // digits, but not 0 to 9
        {"price", "12,90", "12.90", nullptr},
        {"price", "0", nullptr, u"Informe um preço de venda maior que zero."},
        {"price", "", nullptr, u"Informe um preço de venda maior que zero."},
        {"price", "1.234,50", "1234.50", nullptr},
        {"price", "2.5", "2.50", nullptr},
        {"price", "inf", nullptr,
         u"Não entendi “inf” como número: use só algarismos, com vírgula antes dos centavos ou decimais "
         u"(ex.: 1.234,50)."},
        {"price", "12,345", nullptr, u"“12,345” tem casas decimais demais: use no máximo 2 casas."},
        {"ncm", "8507600", nullptr, u"Informe o NCM com 8 dígitos."},
        {"ncm", "8507.60.00", nullptr, u"Informe o NCM com 8 dígitos."},
        {"cest", "", "", nullptr},
        {"cest", "2106400", "2106400", nullptr},
        {"cest", "21064001", nullptr, u"Use 7 dígitos ou deixe vazio."},
        {"cest", "210640", nullptr, u"Use 7 dígitos ou deixe vazio."},
        {"cfop", "540", nullptr, u"Informe o CFOP com 4 dígitos."},
        {"origin", "8", "8", nullptr},
        {"origin", "9", nullptr, u"Use um número de 0 a 8."},
        {"origin", "08", nullptr, u"Use um número de 0 a 8."},
        {"icms_cst", "00", "00", nullptr},
        {"icms_cst", "102", "102", nullptr},
        {"icms_cst", "1020", nullptr, cstMessage},
        {"pis_cst", "49", "49", nullptr},
        {"pis_cst", "049", nullptr, cstMessage},
        {"cofins_cst", "4", nullptr, cstMessage},
        {"ipi_cst", "999", nullptr, cstMessage},
        {"icms_rate", "0", "0.00", nullptr},
        {"icms_rate", "100", "100.00", nullptr},
        {"pis_rate", "0,65", "0.65", nullptr},
        {"cofins_rate", "100,01", nullptr, rateMessage},
        {"ipi_rate", "", nullptr, rateMessage},
        {"ipi_rate", "-1", nullptr, rateMessage},
        {"icms_rate", "nan", nullptr,
         u"Não entendi “nan” como número: use só algarismos, com vírgula antes dos centavos ou decimais "
         u"(ex.: 1.234,50)."},
    };
    const QString key = QStringLiteral("7");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = \"" + c.typed + "\"");
        // Each row gets a new form, because a row that passes closes its form and one that fails
        // leaves messages behind.
        const auto form = openForm(oneNewLine);
        completeLine(*form, key);
        const QString name = QString::fromLatin1(c.field);
        // This must come after completeLine(), which would otherwise overwrite the value under
        // test.
        form->field(key, name)->setText(QString::fromUtf8(c.typed));
        const bool closed = form->validateAndConfirm();
        if (c.sent) {
            ASSERT_TRUE(closed);
            ASSERT_EQ(form->result().size(), 1u);
            EXPECT_EQ(form->result()[0][c.field], c.sent);
        } else {
            EXPECT_FALSE(closed);
            EXPECT_TRUE(form->isOpen());
            // One line with exactly one message proves that the fifteen or more other values
            // passed, so the refusal belongs to the field under test.
            ASSERT_EQ(form->fieldErrors().size(), 1u);
            const auto& errors = form->fieldErrors().at(key);
            ASSERT_EQ(errors.size(), 1u) << errors.begin()->first.toStdString();
            EXPECT_EQ(errors.begin()->first, name);
            EXPECT_EQ(errors.begin()->second, QString::fromUtf16(c.message));
            // The message is kept in two places, the form's map and the field itself, and the two
            // must agree.
            EXPECT_EQ(form->field(key, name)->errorText(), QString::fromUtf16(c.message));
        }
    }
}

// What the invoice line does not carry ("optional_fields": no bar code, no IPI group, no ICMS rate) may
// stay empty and loses its mark; anything typed there is checked as usual, and the rest stays required.
TEST(NfeReviewForm, FieldsTheInvoiceDoesNotCarryMayStayEmpty) {
    Json preview = Json::parse(oneNewLine);
    preview["items"][0]["optional_fields"] = Json{"ean", "icms_rate", "ipi_cst", "ipi_rate"};
    const QString key = QStringLiteral("7");
    // Fills every required field first and then lays the typed values over them, so a blank given
    // here really empties a field that was valid.
    const auto open = [&preview, &key](const std::map<std::string, const char*>& typed) {
        auto form = std::make_unique<NfeReviewForm>(preview);
        form->markOpen();
        completeLine(*form, key);
        for (const auto& [name, text] : typed)
            form->field(key, QString::fromStdString(name))->setText(QString::fromUtf8(text));
        return form;
    };
    // A blank in "ipi_rate" counts as empty. All four must go out as "", not as "0.00", which
    // would state a rate that the user did not give.
    auto form = open({{"ean", ""}, {"icms_rate", ""}, {"ipi_cst", ""}, {"ipi_rate", " "}});
    // The " *" at the end of a label marks a required field. "CST PIS" is not among the optional
    // fields and keeps it.
    EXPECT_EQ(form->field(key, QStringLiteral("ean"))->label(), QStringLiteral("EAN/GTIN"));
    EXPECT_EQ(form->field(key, QStringLiteral("ipi_cst"))->label(), QStringLiteral("CST IPI"));
    EXPECT_EQ(form->field(key, QStringLiteral("pis_cst"))->label(), QStringLiteral("CST PIS *"));
    ASSERT_TRUE(form->validateAndConfirm());
    const Json& sent = form->result()[0];
    for (const char* name : {"ean", "icms_rate", "ipi_cst", "ipi_rate"})
        EXPECT_EQ(sent[name], "") << name;

    struct Refused {
        const char* field;
        const char* typed;
    };
    // The first three rows are optional fields with wrong content: a bad check digit, one digit
    // where two are needed, a rate above 100. The last two are empty fields that are not listed as
    // optional, so being optional must not spread to the rest of the line.
    const Refused refused[] = {
        {"ean", "12345678"}, {"ipi_cst", "9"}, {"ipi_rate", "101"}, {"pis_cst", ""}, {"cofins_rate", ""}};
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.field) + " = \"" + r.typed + "\"");
        auto refusedForm = open({{r.field, r.typed}});
        EXPECT_FALSE(refusedForm->validateAndConfirm());
        ASSERT_EQ(refusedForm->fieldErrors().size(), 1u);
        const auto& errors = refusedForm->fieldErrors().at(key);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors.begin()->first, QString::fromLatin1(r.field));
    }
}

// Lines without a bar code meet their product, or an earlier line, by the supplier's code.
TEST(NfeReviewForm, LinesWithoutBarCodeMatchedBySupplierCode) {
    const auto form = openForm(R"json({"invoice_number": 27700, "issuer_name": "Fornos Ltda.", "items": [
        {"item_number": 1, "name": "Porta carretel", "code": "0900600047", "ean": "", "ean_tributary": "",
         "lookup_ean": "", "unit": "PC", "quantity": 4, "unit_price": 25,
         "existing_product": {"id": 9, "name": "Porta carretel FO10", "stock": "4.000", "unit": "PC"},
         "same_invoice_item": null, "optional_fields": ["ean"]},
        {"item_number": 2, "name": "Placa", "code": "AJ2130001", "ean": "", "ean_tributary": "",
         "lookup_ean": "", "unit": "UN", "quantity": 2, "unit_price": 170.475, "existing_product": null,
         "same_invoice_item": null, "optional_fields": ["ean"]},
        {"item_number": 3, "name": "Placa (outra)", "code": "AJ2130001", "ean": "", "ean_tributary": "",
         "lookup_ean": "", "unit": "UN", "quantity": 1, "unit_price": 170.475, "existing_product": null,
         "same_invoice_item": 2, "optional_fields": ["ean"]}]})json");
    // Without an EAN to show, the text names the supplier's code instead. The cost 170.475 keeps
    // its third decimal, since a unit price is not rounded to cents.
    EXPECT_EQ(
        cardTexts(*form, false),
        (QStringList{QStringLiteral("Código do fornecedor 0900600047 • Estoque atual 4 PC • Entrada 4 PC "
                                    "• Somente o estoque será alterado."),
                     QStringLiteral("Quantidade 2 UN • Custo da NF-e R$ 170,475"),
                     QStringLiteral("Mesmo código do fornecedor do item 2; o produto será cadastrado uma vez "
                                    "e as duas quantidades serão somadas.")}));
}

TEST(NfeReviewForm, ImportItemCarriesEveryKeyAsText) {
    const auto form = openForm(oneNewLine);
    const QString key = QStringLiteral("7");
    completeLine(*form, key);
    // The blanks around name, brand and price must be gone in the result, while those inside the
    // name stay.
    form->field(key, QStringLiteral("name"))->setText(QStringLiteral("  Bateria Moto G8 "));
    form->field(key, QStringLiteral("brand"))->setText(QStringLiteral(" Motorola"));
    form->field(key, QStringLiteral("price"))->setText(QStringLiteral(" 119,90 "));
    form->field(key, QStringLiteral("icms_rate"))->setText(QStringLiteral("17,5"));
    ASSERT_TRUE(form->validateAndConfirm());
    // The line number 7 becomes the text "7", and the untouched category is sent as an empty
    // string and not left out. The rate typed as 17,5 becomes "17.50".
    EXPECT_EQ(form->result(), Json::parse(R"([{"item_number": "7", "name": "Bateria Moto G8", "code": "BT-G8",
        "ean": "7891234567895", "unit": "UN", "brand": "Motorola", "category": "", "price": "119.90",
        "ncm": "85076000", "cest": "", "cfop": "5405", "origin": "0", "icms_cst": "500", "pis_cst": "04",
        "cofins_cst": "04", "ipi_cst": "99", "icms_rate": "17.50", "pis_rate": "0.00", "cofins_rate": "0.00",
        "ipi_rate": "0.00"}])"));
    // Json keeps keys in the order they were inserted, so walking through the item also checks the
    // order in which they are sent.
    std::vector<std::string> keys;
    for (auto it = form->result()[0].begin(); it != form->result()[0].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"item_number", "name",      "code",     "ean",         "unit",
                                        "brand",       "category",  "price",    "ncm",         "cest",
                                        "cfop",        "origin",    "icms_cst", "pis_cst",     "cofins_cst",
                                        "ipi_cst",     "icms_rate", "pis_rate", "cofins_rate", "ipi_rate"}));
}

TEST(NfeReviewForm, TypingClearsOnlyThatFieldsMessage) {
    const auto form = openForm(previewAnswer);
    // The spy is connected before the first validation, so its count includes what validation
    // emits; the later checks compare against a count taken afterwards.
    QSignalSpy changed(form.get(), &NfeReviewForm::errorsChanged);
    ASSERT_FALSE(form->validateAndConfirm());
    // Line 2 lacks its price and its IPI rate; line 4 nearly everything.
    ASSERT_EQ(form->fieldErrors().size(), 2u);
    const auto& line2 = form->fieldErrors().at(QStringLiteral("2"));
    // The empty CEST of this line gives no message, as that field may be blank; only the price and
    // the null IPI rate are left to complain about.
    EXPECT_EQ(line2.size(), 2u);
    EXPECT_TRUE(line2.contains(QStringLiteral("price")));
    EXPECT_TRUE(line2.contains(QStringLiteral("ipi_rate")));
    EXPECT_EQ(form->firstErrorCard(), 1);
    const int afterValidation = changed.count();

    auto* price = form->field(QStringLiteral("2"), QStringLiteral("price"));
    price->setText(QStringLiteral("9"));
    EXPECT_EQ(price->errorText(), QString());
    EXPECT_FALSE(form->fieldErrors().at(QStringLiteral("2")).contains(QStringLiteral("price")));
    // Removing one message emits the signal once. The second setText() below finds no message to
    // remove and must not emit it again.
    EXPECT_EQ(changed.count(), afterValidation + 1);
    // Other messages stay until the next "Salvar entrada", even one made right by typing elsewhere.
    auto* ipi = form->field(QStringLiteral("2"), QStringLiteral("ipi_rate"));
    EXPECT_FALSE(ipi->errorText().isEmpty());
    EXPECT_FALSE(form->field(QStringLiteral("4"), QStringLiteral("ean"))->errorText().isEmpty());
    // Typing again in a field without a message changes nothing.
    price->setText(QStringLiteral("9,5"));
    EXPECT_EQ(changed.count(), afterValidation + 1);

    // The next attempt replaces the map: line 2 now complete disappears from it.
    ipi->setText(QStringLiteral("0"));
    EXPECT_FALSE(form->validateAndConfirm());
    EXPECT_FALSE(form->fieldErrors().contains(QStringLiteral("2")));
    EXPECT_TRUE(form->fieldErrors().contains(QStringLiteral("4")));
    EXPECT_EQ(form->firstErrorCard(), 3);
    // Validation also clears the text on the field itself, not just the entry in the map.
    EXPECT_EQ(ipi->errorText(), QString());
}

TEST(NfeReviewForm, DuplicateLineKeysAreOneProduct) {
    Json preview = Json::parse(oneNewLine);
    // A copy that keeps item_number 7, so both lines have the same key. Its bar code is invalid on
    // purpose: if the second line's values were used anywhere, the confirmation at the end would
    // fail.
    Json second = preview["items"][0];
    second["name"] = "Bateria Moto G8 (repetida)";
    second["ean"] = "not a bar code";
    preview["items"].push_back(second);
    NfeReviewForm form(preview);
    form.markOpen();
    ASSERT_EQ(form.cards().size(), 2);
    // The edits are those of the first line, shown on both cards.
    EXPECT_EQ(form.field(QStringLiteral("7"), QStringLiteral("name"))->text(),
              QStringLiteral("Bateria Moto G8"));
    // The cards share the same field objects, so typing in one card shows in the other and there
    // is a single value to validate.
    EXPECT_EQ(form.cards()[1]->fieldObjects(), form.cards()[0]->fieldObjects());
    ASSERT_FALSE(form.validateAndConfirm());
    // Errors are kept by line key, which gives one entry for the two cards.
    ASSERT_EQ(form.fieldErrors().size(), 1u);
    completeLine(form, QStringLiteral("7"));
    ASSERT_TRUE(form.validateAndConfirm());
    ASSERT_EQ(form.result().size(), 1u);
    EXPECT_EQ(form.result()[0]["item_number"], "7");
}

// --- the operation ----------------------------------------------------------------------------------

class NfeImport : public NfeTest {
protected:
    // The sign-in in NfeTest::SetUp() has to come first and clearRequests() last, so that the
    // routes compared in the tests begin with the operation under test.
    void SetUp() override {
        NfeTest::SetUp();
        serveLists({});
        backend.clearRequests();
    }
    // The "ç" takes two bytes in UTF-8, so comparing the bodies sent also shows that decoding the
    // file and writing the JSON leave the text intact.
    const QByteArray xml =
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc>Peças</nfeProc>");
};

TEST_F(NfeImport, PreviewReviewImportReloadSummary) {
    backend.json("POST", "/nfe/preview", previewAnswer);
    backend.json("POST", "/nfe/import",
                 R"({"created_products": 2, "matched_products": 1, "stock_movements": 4})");
    ui.pickedXmlFiles.push_back(xmlFile(xml));
    ui.then(edit<NfeReviewForm>([](NfeReviewForm& form) {
        form.field(QStringLiteral("2"), QStringLiteral("price"))->setText(QStringLiteral("4,90"));
        form.field(QStringLiteral("2"), QStringLiteral("ipi_rate"))->setText(QStringLiteral("0"));
        form.submit();
    }));
    ui.then(edit<NfeReviewForm>([](NfeReviewForm& form) {
        // Still open: line 4 is incomplete.
        EXPECT_TRUE(form.isOpen());
        // completeLine() also writes the battery's name, so the next line puts the name of this
        // product back.
        completeLine(form, QStringLiteral("4"));
        form.field(QStringLiteral("4"), QStringLiteral("name"))->setText(QStringLiteral("Parafuso M2"));
        form.submit();
    }));
    await(nfe->previewNfe());
    ASSERT_TRUE(ui.scriptDone());
    EXPECT_EQ(ui.xmlPickerOpened, 1);
    // Two steps but one dialog: the refused submit left the same review open for the second step.
    EXPECT_EQ(ui.dialogsShown, QStringList{QStringLiteral("NfeReviewDialog")});
    EXPECT_EQ(bodyOf("POST", "/nfe/preview"), Json({{"xml", xml.toStdString()}}));
    const Json sent = bodyOf("POST", "/nfe/import");
    EXPECT_EQ(keysOf(sent), (std::vector<std::string>{"xml", "items"}));
    EXPECT_EQ(sent["xml"], xml.toStdString());
    ASSERT_EQ(sent["items"].size(), 2u);
    EXPECT_EQ(sent["items"][0]["item_number"], "2");
    EXPECT_EQ(sent["items"][0]["price"], "4.90");
    // The code keeps its leading zero because it is handled as text from the preview to the
    // import.
    EXPECT_EQ(sent["items"][0]["ean"], "07891000100103");
    EXPECT_EQ(sent["items"][1]["item_number"], "4");
    EXPECT_EQ(sent["items"][1]["name"], "Parafuso M2");
    // Preview, import, then the six lists reloaded.
    const auto routes = requestRoutes();
    // Stops here if there are too few requests, since the next lines index into the list.
    ASSERT_GE(routes.size(), 3u);
    EXPECT_EQ(routes[0], "POST /nfe/preview");
    EXPECT_EQ(routes[1], "POST /nfe/import");
    EXPECT_EQ(std::count(routes.begin(), routes.end(), "GET /nfe/imports"), 1);
    // The three figures are those of the server's answer (2, 1 and 4), not counts made from the
    // review.
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral(
                  "NF-e importada: 2 produtos novos; 1 produtos já cadastrados receberam somente "
                  "entrada de estoque; 4 movimentações registradas.")});
}

// With the server stopped, "Salvar entrada" keeps the review open with every EAN and price typed and
// says why; once the server is back the same review is sent as typed.
TEST_F(NfeImport, TheServerStoppedKeepsTheReviewAsTyped) {
    backend.json("POST", "/nfe/preview", previewAnswer);
    backend.json("POST", "/nfe/import",
                 R"({"created_products": 2, "matched_products": 1, "stock_movements": 4})");
    ui.pickedXmlFiles.push_back(xmlFile(xml));
    ui.then(edit<NfeReviewForm>([this](NfeReviewForm& form) {
        form.field(QStringLiteral("2"), QStringLiteral("price"))->setText(QStringLiteral("4,90"));
        form.field(QStringLiteral("2"), QStringLiteral("ipi_rate"))->setText(QStringLiteral("0"));
        // Replaces the 14-digit code the line started with by its 13-digit form, so that the value
        // found later can only be the typed one.
        form.field(QStringLiteral("2"), QStringLiteral("ean"))->setText(QStringLiteral("7891000100103"));
        completeLine(form, QStringLiteral("4"));
        form.field(QStringLiteral("4"), QStringLiteral("price"))->setText(QStringLiteral("12,34"));
        // Goes offline after the preview has been answered and before the submit, so it is the
        // import request that fails.
        backend.goOffline();
        form.submit();
        EXPECT_TRUE(form.busy()); // progress at once, the dialog still on screen
    }));
    // This step meets the same dialog after the failed request. The cast is sound because the
    // review is the one dialog shown in this test, as dialogsShown confirms below.
    ui.then([this](DialogForm& dialog) {
        auto& form = static_cast<NfeReviewForm&>(dialog);
        EXPECT_TRUE(form.isOpen());
        // Only the lead-in is compared, because the rest of the text is the connection error.
        EXPECT_TRUE(
            form.failure().startsWith(QStringLiteral("Não foi possível concluir a entrada da NF-e: ")))
            << form.failure().toStdString();
        EXPECT_EQ(form.field(QStringLiteral("2"), QStringLiteral("price"))->text(), QStringLiteral("4,90"));
        EXPECT_EQ(form.field(QStringLiteral("2"), QStringLiteral("ean"))->text(),
                  QStringLiteral("7891000100103"));
        EXPECT_EQ(form.field(QStringLiteral("4"), QStringLiteral("price"))->text(), QStringLiteral("12,34"));
        backend.goOnline();
        // Nothing is typed again before this submit, so the values checked in the request below
        // are those that survived the failure.
        form.submit();
    });
    await(nfe->previewNfe());
    EXPECT_TRUE(ui.scriptDone());
    EXPECT_EQ(ui.dialogsShown, QStringList{QStringLiteral("NfeReviewDialog")});
    const Json sent = bodyOf("POST", "/nfe/import");
    ASSERT_EQ(sent["items"].size(), 2u);
    EXPECT_EQ(sent["items"][0]["ean"], "7891000100103");
    EXPECT_EQ(sent["items"][0]["price"], "4.90");
    EXPECT_EQ(sent["items"][1]["price"], "12.34");
    // The failure was shown inside the review through failure(), so it must not appear here as a
    // message as well.
    EXPECT_EQ(ui.messages.size(), 1); // the summary only
}

TEST_F(NfeImport, AllMatchedSendsAnEmptyArray) {
    Json preview = Json::parse(previewAnswer);
    preview["items"] = Json::array({preview["items"][0], preview["items"][2]});
    backend.json("POST", "/nfe/preview", preview.dump());
    backend.json("POST", "/nfe/import",
                 R"({"created_products": 0, "matched_products": 1, "stock_movements": 2})");
    ui.pickedXmlFiles.push_back(xmlFile(xml));
    ui.then(press(true));
    await(nfe->previewNfe());
    // With no new product the key "items" is still sent, as an empty array, and confirming needs
    // no input at all.
    EXPECT_EQ(bodyOf("POST", "/nfe/import"), Json({{"xml", xml.toStdString()}, {"items", Json::array()}}));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith(QStringLiteral("NF-e importada: 0 produtos novos; 1 produtos")));
}

TEST_F(NfeImport, CancelSendsNothingAndSaysNothing) {
    backend.json("POST", "/nfe/preview", previewAnswer);
    // Cancelled in the review, then in the file picker.
    ui.pickedXmlFiles.push_back(xmlFile(xml));
    ui.pickedXmlFiles.push_back(std::nullopt);
    // One step is enough for the two runs: the second ends in the picker and no dialog comes up.
    // The single preview route below confirms it.
    ui.then(press(false));
    await(nfe->previewNfe());
    await(nfe->previewNfe());
    EXPECT_EQ(requestRoutes(), std::vector<std::string>{"POST /nfe/preview"});
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(ui.xmlPickerOpened, 2);
}

TEST_F(NfeImport, FailuresShowTheLeadIn) {
    // `routes` tells how far a case gets: none when the file itself is refused, the preview alone
    // when its answer cannot be used, and both when the import is refused.
    struct Case {
        const char* name;
        PickedFile file;
        int previewStatus;
        std::string previewBody;
        int importStatus;
        const char* message;
        std::vector<std::string> routes;
    };
    const QString lead = QStringLiteral("Não foi possível concluir a entrada da NF-e: ");
    // The file that is too large has a path that cannot be read, yet the message expected is the
    // one about size, so the size must be checked before the file is opened. The next case has an
    // allowed size and fails at the reading.
    const std::vector<Case> cases = {
        {"invalid UTF-8",
         xmlFile(QByteArray("<nfe>P\xe7"
                            "as</nfe>")),
         200,
         previewAnswer,
         200,
         "O arquivo não está em UTF-8 válido.",
         {}},
        {"cut short",
         xmlFile(QByteArray("<nfe>Pe\xc3")),
         200,
         previewAnswer,
         200,
         "O arquivo não está em UTF-8 válido.",
         {}},
        {"too large",
         PickedFile{
             QStringLiteral("grande.xml"), NfeController::xmlSizeLimit + 1, {}, QStringLiteral("/nowhere")},
         200,
         previewAnswer,
         200,
         "O arquivo XML tem mais de 4 MB.",
         {}},
        {"unreadable",
         PickedFile{QStringLiteral("sumiu.xml"), 120, {}, QStringLiteral("/nowhere/sumiu.xml")},
         200,
         previewAnswer,
         200,
         "Não foi possível ler o arquivo sumiu.xml.",
         {}},
        {"preview refused",
         xmlFile(xml),
         422,
         R"({"detail": "XML da NF-e inválido."})",
         200,
         "XML da NF-e inválido.",
         {"POST /nfe/preview"}},
        {"items not objects",
         xmlFile(xml),
         200,
         R"({"items": [1, 2]})",
         200,
         "Resposta inválida da API: os itens da NF-e não são uma lista de objetos JSON.",
         {"POST /nfe/preview"}},
        {"import refused",
         xmlFile(xml),
         200,
         R"({"items": []})",
         409,
         "Esta NF-e já foi importada em 10/01/2025.",
         {"POST /nfe/preview", "POST /nfe/import"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so requests and messages of the previous case are removed
        // and both answers are registered anew.
        backend.clearRequests();
        ui.messages.clear();
        backend.json("POST", "/nfe/preview", c.previewBody, c.previewStatus);
        backend.json("POST", "/nfe/import", R"({"detail": "Esta NF-e já foi importada em 10/01/2025."})",
                     c.importStatus);
        ui.pickedXmlFiles.push_back(c.file);
        // The import's refusal shows in the review, which stays open until cancelled.
        const bool inReview = c.previewStatus == 200 && c.routes.size() == 2;
        if (inReview) {
            ui.then(press(true));
            ui.then(showsFailure(lead + QString::fromUtf8(c.message)));
            ui.then(press(false));
        }
        await(nfe->previewNfe());
        EXPECT_TRUE(ui.scriptDone());
        // A refusal shown in the review must not be repeated as a message; the other cases have no
        // dialog to show it in and give exactly one.
        EXPECT_EQ(ui.messages, inReview ? QStringList{} : QStringList{lead + QString::fromUtf8(c.message)});
        EXPECT_EQ(requestRoutes(), c.routes);
    }
}

TEST_F(NfeImport, RefusedWithoutTheRightToMoveStock) {
    // Signs in again without "inventory.manage", the one permission missing compared with the
    // starting profile.
    signIn(nfeProfile({"products.view", "products.manage", "inventory.view"}));
    await(nfe->previewNfe());
    // The right is checked before a file is asked for, so the user does not choose one in vain.
    EXPECT_EQ(ui.xmlPickerOpened, 0);
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Seu perfil não permite dar entrada de NF-e no estoque."));
}

TEST(NfeText, StrictUtf8) {
    // The literal is split because the "a" of "as" is a hexadecimal digit and would be read as
    // part of the escape before it.
    EXPECT_EQ(decodeUtf8Strictly(QByteArray("Pe\xc3\xa7"
                                            "as")),
              QStringLiteral("Peças"));
    // Empty input is valid and gives an empty text, which is different from the missing value that
    // signals a failure.
    EXPECT_EQ(decodeUtf8Strictly(QByteArray()), QString());
    // In order: a byte that UTF-8 does not use, a sequence cut after its first byte, an overlong
    // form of the zero character, and an encoded surrogate. A lenient decoder would put
    // replacement characters there and the damaged text would pass.
    for (const QByteArray bad :
         {QByteArray("\xff"), QByteArray("a\xc3"), QByteArray("\xc0\x80"), QByteArray("\xed\xa0\x80")})
        EXPECT_FALSE(decodeUtf8Strictly(bad).has_value()) << bad.toHex().toStdString();
}

} // namespace
