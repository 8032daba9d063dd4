// The NF-e history: the tab's cards and search, the detail and line dialogs, the completion with the
// XML, and the two formatting rules the incoming-invoice report uses.
#include "app/record_list_model.h"
#include "common/invoice_text.h"
#include "nfe/nfe_text.h"
#include "nfe_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace kd;
using namespace kd::test;

namespace {

// One import with its three lines, one kept without lines (count null), one with a count of 0.
const char* imports = R"([
    {"id": 11, "invoice_number": "27677", "series": "3", "issuer_name": "Distribuidora Norte Ltda",
     "issuer_document": "12.345.678/0001-95", "issued_at": "2024-11-05T10:20:00-03:00", "invoice_total": "455.30",
     "item_count": 3, "item_names": "Cabo USB-C 1 m | Película 3D | Parafuso M2",
     "access_key": "42211275277525000178550030000276771368212013"},
    {"id": 12, "invoice_number": 1, "series": null, "issuer_name": "Peças Sul", "issuer_document": "NULL",
     "issued_at": "2020-01-20T09:00:00+01:00", "invoice_total": 90, "item_count": null, "item_names": null,
     "access_key": "35200159594315000157550010000000012062777161"},
    {"id": 13, "invoice_number": "88", "series": "1", "issuer_name": "Atacado Leste", "issuer_document": "98765432000110",
     "issued_at": "2023-02-01T00:00:00Z", "invoice_total": "10.00", "item_count": 0, "item_names": "",
     "access_key": "1234"}
])";

// The first line carries full values, some padded with zeros. The second gathers the ways a value
// can be missing (null, a blank, an empty string, the text "null") and sends as plain numbers what
// the first sends as text.
const char* detailWithLines = R"({"id": 11, "invoice_number": "27677", "series": "3",
    "issuer_name": "Distribuidora Norte Ltda", "issuer_document": "12.345.678/0001-95",
    "issued_at": "2024-11-05T10:20:00-03:00", "invoice_total": "455.30", "item_count": 2,
    "access_key": "42211275277525000178550030000276771368212013", "xml_content": "<nfeProc/>", "items": [
    {"description": "Cabo USB-C 1 m", "product_code": "CB-1", "ean": "7891234567895", "ncm": "85444200",
     "cest": null, "cfop": "5102", "quantity": "10.0000", "unit": "UN", "unit_price": "8.5000000000", "total": "85.00",
     "product_data": {"ncm": "85444200", "origin": "0", "icms": {"cst": "00", "rate": "18.00"}},
     "tax_data": {"pis": {"cst": "01", "rate": "1.65"}}},
    {"description": null, "product_code": null, "ean": " ", "ncm": "null", "cest": "", "cfop": 5102,
     "quantity": 1, "unit": "PC", "unit_price": 2.5, "total": 2.5, "product_data": null, "tax_data": []}
]})";

// The imports arrive with the sign-in in SetUp, so a test starts with three cards already listed,
// and the routes it compares hold just what the test itself caused.
class NfeHistory : public NfeTest {
protected:
    Lists startingLists() const override { return {.nfeImports = imports}; }

    // Reads one role from every row the model holds at that moment, in row order, so after
    // search() the result is the filtered list. The role goes by name, which model->role() turns
    // into the number data() needs.
    QStringList shown(const char* role) const {
        QStringList out;
        const auto* model = nfe->invoices();
        for (int row = 0; row < model->count(); ++row)
            out << model->data(model->index(row), model->role(role)).toString();
        return out;
    }
    // The tests read the model straight after this call without running the event loop, so the
    // filter has to be applied by the time setText() returns.
    void search(const QString& text) { nfe->invoiceSearch()->setText(text); }
    Json detail(const char* text, qint64 id) {
        Json out = Json::parse(text);
        out["id"] = id;
        return out;
    }
};

TEST_F(NfeHistory, CardsTitlesAndSubtitles) {
    EXPECT_EQ(shown("title"),
              (QStringList{QStringLiteral("NF-e 27677 • Distribuidora Norte Ltda"),
                           QStringLiteral("NF-e 1 • Peças Sul"), QStringLiteral("NF-e 88 • Atacado Leste")}));
    // A null item_count (import 12) and a count of 0 (import 13) give the same text, which takes
    // the place of document, date and total.
    const QString notSaved = QStringLiteral(
        "Detalhes desta importação não foram salvos. Toque para completar com o XML original.");
    EXPECT_EQ(shown("subtitle"),
              (QStringList{QStringLiteral(
                               "Doc.: 12.345.678/0001-95 • 05/11/2024 10:20 • R$ 455,30 • 3 itens"),
                           notSaved, notSaved}));
    // An "issuer_document" written NULL shows as "—" once the import has lines.
    Json record = Json::parse(imports)[1];
    // With the stored null the subtitle would be the text above, so a count is put in first. The
    // time stays as written with its offset: 09:00+01:00 shows as 09:00 and is not converted to
    // another zone. The numeric total 90 gains its two decimals.
    record["item_count"] = 2;
    EXPECT_EQ(invoiceSubtitle(record),
              QStringLiteral("Doc.: — • 20/01/2020 09:00 • R$ 90,00 • 2 itens"));
}

TEST_F(NfeHistory, SearchOverTheSixKeys) {
    // Punctuation is ignored on both sides: bare digits find the document stored as
    // 12.345.678/0001-95, and a punctuated one finds 98765432000110. Case is ignored too, as
    // "película" finds "Película". A date is found in the form received, 2020-01-20, though the
    // subtitles write 20/01/2020.
    const struct {
        const char* text;
        QStringList numbers;
    } cases[] = {
        {"película", {QStringLiteral("NF-e 27677 • Distribuidora Norte Ltda")}}, // a product (item_names)
        {"12345678000195",
         {QStringLiteral("NF-e 27677 • Distribuidora Norte Ltda")}}, // CNPJ without punctuation
        {"98.765.432/0001-10", {QStringLiteral("NF-e 88 • Atacado Leste")}},
        {"peças", {QStringLiteral("NF-e 1 • Peças Sul")}},
        {"88", {QStringLiteral("NF-e 88 • Atacado Leste")}},
        {"2020-01-20", {QStringLiteral("NF-e 1 • Peças Sul")}},
        {"xyzzy", {}},
    };
    for (const auto& c : cases) {
        search(QString::fromUtf8(c.text));
        EXPECT_EQ(shown("title"), c.numbers) << c.text;
    }
    // The last case matched nothing, so getting all three rows back shows that an empty text lifts
    // the filter instead of keeping the previous result.
    search({});
    EXPECT_EQ(nfe->invoices()->count(), 3);
}

TEST_F(NfeHistory, DetailDialogWithItsLines) {
    // The steps queued below run one at a time as a dialog waits for input: showLine() puts a line
    // dialog over the detail, rejecting it hands control back to the detail, and the next step
    // acts there. Their order must therefore be the order in which the dialogs come up.
    backend.json("GET", "/nfe/imports/11", detailWithLines);
    ui.then(edit<InvoiceForm>([](InvoiceForm& form) {
        EXPECT_EQ(form.title(), QStringLiteral("NF-e 27677 • Distribuidora Norte Ltda"));
        EXPECT_EQ(form.supplierLine(),
                  QStringLiteral("Fornecedor: Distribuidora Norte Ltda • Doc.: 12.345.678/0001-95"));
        EXPECT_EQ(form.issueLine(),
                  QStringLiteral("Série 3 • Emissão: 05/11/2024 10:20 • Total: R$ 455,30"));
        EXPECT_EQ(form.accessKeyLine(),
                  QStringLiteral("Chave de acesso: 42211275277525000178550030000276771368212013"));
        EXPECT_TRUE(form.hasLines());
        ASSERT_EQ(form.rows().size(), 2);
        const auto first = form.rows()[0];
        EXPECT_EQ(rowValue(first, "description").toString(), QStringLiteral("Cabo USB-C 1 m"));
        EXPECT_EQ(rowValue(first, "codes").toString(), QStringLiteral("CB-1 / 85444200"));
        // The padding zeros go and the unit is appended: "10.0000" with unit UN reads "10 UN".
        EXPECT_EQ(rowValue(first, "quantity").toString(), QStringLiteral("10 UN"));
        // Cutting zeros stops at two decimals, so "8.5000000000" becomes 8,50 and not 8,5.
        EXPECT_EQ(rowValue(first, "unitPrice").toString(), QStringLiteral("R$ 8,50"));
        EXPECT_EQ(rowValue(first, "total").toString(), QStringLiteral("R$ 85,00"));
        const auto second = form.rows()[1];
        // A missing description stays empty in the row; the substitute "Item da NF-e" appears as
        // the title of the line dialog, checked further down.
        EXPECT_EQ(rowValue(second, "description").toString(), QString());
        // The null product code and the NCM holding the text "null" both count as missing.
        EXPECT_EQ(rowValue(second, "codes").toString(), QStringLiteral("— / —"));
        // An invoice's unit price keeps the decimals that matter, never a tail of zeros.
        EXPECT_EQ(rowValue(second, "unitPrice").toString(), QStringLiteral("R$ 2,50"));
        // "Completar com XML" does nothing for an import that has its lines.
        form.recover();
        form.showLine(0);
    }));
    ui.then(edit<InvoiceLineForm>([](InvoiceLineForm& form) {
        EXPECT_EQ(form.title(), QStringLiteral("Cabo USB-C 1 m"));
        EXPECT_EQ(form.codesLine(), QStringLiteral("Código: CB-1 • EAN: 7891234567895"));
        EXPECT_EQ(form.fiscalCodesLine(), QStringLiteral("NCM: 85444200 • CEST: — • CFOP: 5102"));
        EXPECT_EQ(form.quantityLine(),
                  QStringLiteral("Quantidade: 10 UN • Unitário: R$ 8,50 • Total: R$ 85,00"));
        // The JSON is indented by two spaces and keeps the received key order: "icms" stays last,
        // where sorting would put it first.
        EXPECT_EQ(form.productData(),
                  QStringLiteral("{\n  \"ncm\": \"85444200\",\n  \"origin\": \"0\",\n  \"icms\": {\n"
                                 "    \"cst\": \"00\",\n    \"rate\": \"18.00\"\n  }\n}"));
        EXPECT_EQ(form.taxData(),
                  QStringLiteral("{\n  \"pis\": {\n    \"cst\": \"01\",\n    \"rate\": \"1.65\"\n  }\n}"));
        EXPECT_TRUE(form.productDataOpen());
        EXPECT_TRUE(form.taxDataOpen());
        form.reject();
    }));
    ui.then(edit<InvoiceForm>([](InvoiceForm& form) { form.showLine(1); }));
    ui.then(edit<InvoiceLineForm>([](InvoiceLineForm& form) {
        EXPECT_EQ(form.title(), QStringLiteral("Item da NF-e"));
        EXPECT_EQ(form.codesLine(), QStringLiteral("Código: — • EAN: —"));
        EXPECT_EQ(form.fiscalCodesLine(), QStringLiteral("NCM: — • CEST: — • CFOP: 5102"));
        // A null product_data is shown as an empty object, while the empty array received as
        // tax_data stays an array.
        EXPECT_EQ(form.productData(), QStringLiteral("{}"));
        EXPECT_EQ(form.taxData(), QStringLiteral("[]"));
        form.reject();
    }));
    // Closes the detail that is still open after the second line dialog, so that showInvoice() can
    // finish.
    ui.then(press(false));
    await(nfe->showInvoice(Json::parse(imports)[0]));
    EXPECT_TRUE(ui.scriptDone());
    EXPECT_EQ(ui.dialogsShown,
              (QStringList{QStringLiteral("InvoiceDialog"), QStringLiteral("InvoiceLineDialog"),
                           QStringLiteral("InvoiceLineDialog")}));
    // One request for the whole run shows that recover() on an import with lines sent nothing, and
    // that the line dialogs work from the detail already fetched.
    EXPECT_EQ(requestRoutes(), std::vector<std::string>{"GET /nfe/imports/11"});
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(NfeHistory, DetailRefusedShowsTheWholeText) {
    // The 404 has to end in a message made of the lead-in, "Exception: " and the server's detail
    // text, with no dialog opened.
    backend.json("GET", "/nfe/imports/12", R"({"detail": "NF-e não encontrada."})", 404);
    await(nfe->showInvoice(Json::parse(imports)[1]));
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral("Não foi possível abrir a NF-e: Exception: NF-e não encontrada.")});
    EXPECT_TRUE(ui.dialogsShown.isEmpty());
}

// A detail without lines: "Completar com XML" sends the stored XML without asking for a file, reloads,
// and the dialog shows the completed detail fetched anew.
TEST_F(NfeHistory, CompletedWithTheStoredXml) {
    // The count makes the first answer come without items and later ones with a line, so a second
    // dialog that has lines can only be showing a new fetch.
    int fetched = 0;
    backend.on("GET", "/nfe/imports/12", [&fetched](const RecordedRequest&) {
        ++fetched;
        Json detail = Json::parse(R"({"id": 12, "invoice_number": 1, "issuer_name": "Peças Sul",
            "xml_content": "<NFe>peças</NFe>", "items": []})");
        if (fetched > 1)
            detail["items"] = Json::parse(R"([{"description": "Bateria", "quantity": 1, "unit": "UN"}])");
        return FakeReply{200, detail.dump()};
    });
    backend.json("POST", "/nfe/imports/12/recover", R"({"id": 12, "item_count": 1})");
    ui.then(edit<InvoiceForm>([](InvoiceForm& form) {
        EXPECT_FALSE(form.hasLines());
        form.recover();
        // recover() returns before the answer is there, and the flag must already be set by then,
        // since it is what a second press meets. The wait below runs the event loop until the
        // dialog closes itself.
        EXPECT_TRUE(form.recovering());
        form.recover(); // a second press while the first runs sends nothing more
        EXPECT_TRUE(QTest::qWaitFor([&form] { return !form.isOpen(); }, 5000));
    }));
    // The script sees a second InvoiceForm here, not the first one updated: the old dialog closed
    // after the completion and a new one opened with the new detail.
    ui.then(edit<InvoiceForm>([](InvoiceForm& form) {
        EXPECT_TRUE(form.hasLines());
        form.reject();
    }));
    await(nfe->showInvoice(Json::parse(imports)[1]));
    EXPECT_TRUE(ui.scriptDone());
    EXPECT_EQ(ui.xmlPickerOpened, 0);
    EXPECT_EQ(bodyOf("POST", "/nfe/imports/12/recover"), Json({{"xml", "<NFe>peças</NFe>"}}));
    EXPECT_EQ(fetched, 2);
    // The detail is fetched first and again last, so the second fetch comes after the list reload
    // and not before it.
    const auto routes = requestRoutes();
    EXPECT_EQ(routes.front(), "GET /nfe/imports/12");
    EXPECT_EQ(routes.back(), "GET /nfe/imports/12");
    EXPECT_EQ(std::count(routes.begin(), routes.end(), "GET /nfe/imports"), 1); // the reload
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral(
                               "Dados da NF-e recuperados. O estoque não foi movimentado novamente.")});
}

TEST_F(NfeHistory, CompletionWithAPickedFile) {
    const Json withoutXml =
        Json::parse(R"({"id": 13, "invoice_number": "88", "xml_content": null, "items": []})");
    // Cancelled in the picker: nothing sent, nothing said.
    ui.pickedXmlFiles.push_back(std::nullopt);
    // recoverInvoice() is called without a dialog here. Its result tells whether the import was
    // completed: false for a cancelled picker, a refusal and an unreadable text alike, true only
    // in the accepted case at the end.
    EXPECT_FALSE(await(nfe->recoverInvoice(withoutXml)));
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(ui.messages.isEmpty());

    // Refused: the text whole, with its "Exception: ".
    backend.json("POST", "/nfe/imports/13/recover", R"({"detail": "A chave do XML não é a desta NF-e."})",
                 422);
    ui.pickedXmlFiles.push_back(xmlFile(QByteArrayLiteral("<NFe>outra</NFe>")));
    EXPECT_FALSE(await(nfe->recoverInvoice(withoutXml)));
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral(
                  "Não foi possível completar esta NF-e: Exception: A chave do XML não é a desta NF-e.")});
    EXPECT_EQ(requestRoutes(), std::vector<std::string>{"POST /nfe/imports/13/recover"});

    // A file that is not UTF-8 is never sent.
    ui.messages.clear();
    // The refused POST above is still recorded; without clearing it, the check that nothing was
    // sent would fail.
    backend.clearRequests();
    // The byte FF cannot occur in UTF-8, so decoding fails before a request is made.
    ui.pickedXmlFiles.push_back(xmlFile(QByteArray("<NFe>\xff</NFe>")));
    EXPECT_FALSE(await(nfe->recoverInvoice(withoutXml)));
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral(
                  "Não foi possível completar esta NF-e: Exception: O arquivo não está em UTF-8 válido.")});
    EXPECT_TRUE(backend.requests().empty());

    // Accepted: the file's text sent, the lists reloaded.
    ui.messages.clear();
    // Registering the route again replaces the 422 answer given earlier.
    backend.json("POST", "/nfe/imports/13/recover", R"({"id": 13})");
    ui.pickedXmlFiles.push_back(xmlFile(QByteArrayLiteral("<NFe>certa</NFe>")));
    EXPECT_TRUE(await(nfe->recoverInvoice(withoutXml)));
    EXPECT_EQ(bodyOf("POST", "/nfe/imports/13/recover"), Json({{"xml", "<NFe>certa</NFe>"}}));
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral(
                               "Dados da NF-e recuperados. O estoque não foi movimentado novamente.")});
}

// A refused completion leaves the detail dialog open; the button works again afterwards.
TEST_F(NfeHistory, RefusedCompletionKeepsTheDialogOpen) {
    // This detail has no "xml_content" key at all, which leads to the file picker just as a null
    // does.
    backend.json("GET", "/nfe/imports/12", R"({"id": 12, "invoice_number": 1, "items": []})");
    backend.json("POST", "/nfe/imports/12/recover", R"({"detail": "XML inválido."})", 422);
    ui.pickedXmlFiles.push_back(xmlFile(QByteArrayLiteral("<x/>")));
    ui.then(edit<InvoiceForm>([this](InvoiceForm& form) {
        form.recover();
        // Waits for both the end of the completion and its message, so the test does not depend on
        // which comes first.
        EXPECT_TRUE(
            QTest::qWaitFor([this, &form] { return !form.recovering() && !ui.messages.isEmpty(); }, 5000));
        EXPECT_TRUE(form.isOpen());
        form.reject();
    }));
    await(nfe->showInvoice(Json::parse(imports)[1]));
    // One entry shows that the dialog stayed, and was not closed and opened again.
    EXPECT_EQ(ui.dialogsShown, QStringList{QStringLiteral("InvoiceDialog")});
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral("Não foi possível completar esta NF-e: Exception: XML inválido.")});
}

TEST(NfeText, AccessKeySplitIn22And22) {
    const std::string key = "42211275277525000178550030000276771368212013";
    // The 44 digits break after the 22nd. The next checks use 43 and 45 digits, which come back
    // unbroken, and a null, which gives an empty text.
    EXPECT_EQ(formatInvoiceAccessKey(Json(key)),
              QStringLiteral("4221127527752500017855\n0030000276771368212013"));
    EXPECT_EQ(formatInvoiceAccessKey(Json(key.substr(1))), QString::fromStdString(key.substr(1)));
    EXPECT_EQ(formatInvoiceAccessKey(Json(key + "5")), QString::fromStdString(key + "5"));
    EXPECT_EQ(formatInvoiceAccessKey(Json()), QString());
}

TEST(NfeText, DateOnlyInTheLocalTimeZone) {
    // The clock of a shop in São Paulo (UTC-3, no daylight saving since 2019).
    const QByteArray zone = qgetenv("TZ");
    // Changing the variable is not enough: tzset() makes the C library read it again, here and
    // after restoring it.
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    // A value with an offset is converted to local time before the date is taken: 02:00+01:00 on
    // the 20th is 01:00 UTC, which is 22:00 on the 19th in São Paulo. A value without an offset
    // keeps its date. Other formats, numbers and null give the "not informed" text.
    const std::pair<Json, const char*> cases[] = {
        {Json("2024-03-01T01:30:00Z"), "29/02/2024"}, // still the day before in Brazil
        {Json("2024-03-01T01:30:00-03:00"), "01/03/2024"},
        {Json("2020-01-20T23:30:00+01:00"), "20/01/2020"}, // 19:30 in São Paulo
        {Json("2020-01-20T02:00:00+01:00"), "19/01/2020"},
        {Json("2024-12-31"), "31/12/2024"},
        {Json("2024-12-31T23:59:59"), "31/12/2024"},
        {Json("31/12/2024"), "Data não informada"},
        {Json(""), "Data não informada"},
        {Json(20240101), "Data não informada"},
        {Json(), "Data não informada"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(invoiceDateOnly(value), QString::fromUtf8(expected)) << value.dump();
    // qgetenv() returns a null array for an unset variable, and an unset TZ is not the same as an
    // empty one. Tests in the same process share the environment, so the old state has to come
    // back.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

} // namespace
