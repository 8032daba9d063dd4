// The NF-e import from the stock tab and the NF-e history tab with its dialogs in a real window (Xvfb),
// clicked and typed into as a user does, with screenshots at 1280×800 and 420 wide to look at.
#include "app/main_screen.h"
#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "app/qml_ui.h"
#include "nfe/nfe_controller.h"
#include "nfe/nfe_forms.h"
#include "screens/nfe_screen.h"
#include "screens/stock_screen.h"
#include "screens/widgets.h"
#include "support/async.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kd;
using namespace kd::test;

namespace {

using ReviewDialog = NfeScreen::ReviewDialog;
using InvoicesView = NfeScreen::InvoicesTab;
using InvoiceDialog = NfeScreen::InvoiceDialog;
using InvoiceLineDialog = NfeScreen::InvoiceLineDialog;

// Matched, new, repeated and new again, with a long supplier name and descriptions.
const char* previewAnswer = R"json({
    "invoice_number": "27677", "issuer_name": "Fornos e Equipamentos para Padarias Ltda.", "items": [
    {"item_number": 1, "name": "Cabo USB-C 1 m reforçado", "code": "CB-1", "ean": "7891234567895",
     "ean_tributary": "7891234567895", "lookup_ean": "7891234567895", "unit": "UN", "quantity": "10.0000",
     "unit_price": "8.50", "existing_product": {"id": 4, "name": "Cabo USB-C", "stock": "3.000", "unit": "UN"},
     "same_invoice_item": null},
    {"item_number": 2, "name": "[0900600047] PORTA CARRETEL FO10 (100MM)", "code": "0900600047", "ean": "",
     "ean_tributary": "", "lookup_ean": "", "unit": "PC", "quantity": "4.0000", "unit_price": "25.0000",
     "existing_product": null, "same_invoice_item": null, "ncm": "69032090", "cest": "", "cfop": "6108",
     "origin": "0", "icms_cst": "00", "pis_cst": "01", "cofins_cst": "01", "ipi_cst": "53", "icms_rate": "12.00",
     "pis_rate": "1.65", "cofins_rate": "7.60", "ipi_rate": ""},
    {"item_number": 3, "name": "Porta carretel (caixa)", "code": "0900600048", "ean": "", "ean_tributary": "",
     "lookup_ean": "7891000100103", "unit": "PC", "quantity": "2.0000", "unit_price": "25.0000",
     "existing_product": null, "same_invoice_item": 2},
    {"item_number": 4, "name": "[AJ2240001] TIJOLO ISOLANTE LISO (COM CORTE)", "code": "AJ2240001", "ean": "",
     "ean_tributary": "", "lookup_ean": "", "unit": "UN", "quantity": "8.0000", "unit_price": "17.1460",
     "existing_product": null, "same_invoice_item": null, "ncm": "85149000", "cfop": "6910", "origin": "0",
     "icms_cst": "20", "pis_cst": "01", "cofins_cst": "01", "ipi_cst": "50", "icms_rate": "12.00",
     "pis_rate": "1.65", "cofins_rate": "7.60", "ipi_rate": "5.00"}
]})json";

// The answer to "/nfe/imports". The second row is the awkward one: the invoice number is a JSON
// number instead of text, the issuer document is the text "NULL", and the item count and names are
// null. Ids 11 and 12 are the ones whose details the history test serves.
const char* imports = R"([
    {"id": 11, "invoice_number": "27677", "series": "3", "issuer_name": "Fornos e Equipamentos para Padarias Ltda.",
     "issuer_document": "75277525000178", "issued_at": "2021-12-14T10:20:00-03:00", "invoice_total": "18955.30",
     "item_count": 2, "item_names": "PORTA CARRETEL | TIJOLO ISOLANTE",
     "access_key": "42211275277525000178550030000276771368212013"},
    {"id": 12, "invoice_number": 1, "series": "1", "issuer_name": "Peças Sul", "issuer_document": "NULL",
     "issued_at": "2020-01-20T09:00:00+01:00", "invoice_total": "90.00", "item_count": null, "item_names": null,
     "access_key": "35200159594315000157550010000000012062777161"}
])";

// The detail of import 11. Its first line carries `product_data` and `tax_data`, which the line
// dialog shows as JSON, and a description long enough to strain the table. The second has null for
// both.
const char* detailWithLines = R"json({"id": 11, "invoice_number": "27677", "series": "3",
    "issuer_name": "Fornos e Equipamentos para Padarias Ltda.", "issuer_document": "75277525000178",
    "issued_at": "2021-12-14T10:20:00-03:00", "invoice_total": "18955.30", "item_count": 2,
    "access_key": "42211275277525000178550030000276771368212013", "xml_content": "<nfeProc/>", "items": [
    {"description": "[0900600047] PORTA CARRETEL FO10 (100MM) PARA FORNO LINHA ARTISTICA MODELO JC10013A09 COM SUPORTE",
     "product_code": "0900600047", "ean": null, "ncm": "69032090", "cest": null, "cfop": "6108",
     "quantity": "4.0000", "unit": "PC", "unit_price": "25.0000", "total": "100.00",
     "product_data": {"ncm": "69032090", "cfop": "6108", "origin": "0", "icms_cst": "00", "icms_rate": "12.00"},
     "tax_data": {"icms": {"cst": "00", "rate": "12.00", "value": "12.00"}, "pis": {"cst": "01", "rate": "1.65"}}},
    {"description": "[AJ2240001] TIJOLO ISOLANTE LISO (COM CORTE)", "product_code": "AJ2240001", "ean": "",
     "ncm": "85149000", "cest": "", "cfop": "6910", "quantity": "8.0000", "unit": "UN", "unit_price": "17.1460",
     "total": "137.17", "product_data": null, "tax_data": null}
]})json";

// Each test calls start() itself instead of relying on SetUp(). The helpers that assert return
// void, because a fatal gtest assertion leaves only the function it stands in; callers wrap them
// in ASSERT_NO_FATAL_FAILURE to stop the test as well.
class NfeWindowTest : public WindowFixture {
protected:
    // The fake answers are registered before the session and the window exist, so whatever these
    // request while starting already finds its reply.
    void start() {
        backend.json("GET", "/auth/me", ownerProfile({"work_orders", "inventory", "nfe_cupom"}));
        answerLists({"/work-orders", "/customers", "/equipment", "/products", "/services"});
        backend.json("GET", "/nfe/imports", imports);
        keepSessionToken();
        createSession();
        ASSERT_NO_FATAL_FAILURE(openWindow());
        // Forgets the requests made while starting, so that a test sees just those its own clicks
        // cause.
        backend.clearRequests();
    }

    QQuickItem* shown(const QString& name, int index = 0) { return shownItem(window, name, index); }
    // Walks all QObject descendants of the window and compares names. The result is null as long
    // as no such picker exists, which is what chooseXml() polls for.
    QObject* xmlPicker() {
        for (auto* object : window->findChildren<QObject*>()) {
            if (object->objectName() == Widgets::FilePickers::xml)
                return object;
        }
        return nullptr;
    }
    // Chooses `path` in the platform file dialog the operation opened.
    void chooseXml(const QString& path) {
        // The picker may appear some time after the click, so the event loop runs for up to 3
        // seconds until it is found.
        ASSERT_TRUE(QTest::qWaitFor([&] { return xmlPicker() != nullptr; }, 3000));
        // The `form` property arrives as a QVariant holding a QObject pointer. The cast gives null
        // if it is of another type, which the next assertion catches.
        auto* form = qobject_cast<XmlPickerForm*>(xmlPicker()->property("form").value<QObject*>());
        ASSERT_NE(form, nullptr);
        // The choice is handed to the form directly, as a file URL, so the test needs no clicks
        // inside the platform dialog.
        form->choose(QUrl::fromLocalFile(path));
    }
    // Returns the full path inside the temporary directory. The file is closed, and so flushed,
    // when `file` goes out of scope. EXPECT is used since a fatal assertion cannot stand in a
    // function that returns a value.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // The input `name` on the card of a new product's line, brought into sight.
    QQuickItem* lineField(const QString& lineKey, const QString& name) {
        // Cards are told apart by the key of their line, not by position: in the preview above,
        // the key "4" belongs to the second new product. The result is null when no visible card
        // has the key or the card lacks that input.
        for (auto* card : visibleItems(window, ReviewDialog::newProductCard)) {
            auto* line = qobject_cast<NfeLineCard*>(card->property("modelData").value<QObject*>());
            if (!line || line->lineKey() != lineKey)
                continue;
            auto* field = findItem(card, ReviewDialog::field(name));
            if (field) {
                // A field outside the visible part of the list could not be clicked, so it is
                // scrolled in first and the layout is given time to come to rest before its
                // position is used.
                scrollIntoView(field);
                settle(window);
            }
            return field;
        }
        return nullptr;
    }
    void typeInto(const QString& lineKey, const QString& name, const QString& text) {
        auto* field = lineField(lineKey, name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        // On the text itself: a long message under a narrow field moves the field's centre below it.
        auto* input = qobject_cast<QQuickItem*>(field->property("input").value<QObject*>());
        ASSERT_NE(input, nullptr);
        // The click moves the keyboard focus. typeText() sends its keys to the window, so without
        // it the text would land in whichever input had the focus before.
        clickItem(window, input);
        typeText(window, text);
    }

    // gtest builds a new fixture object for each test, so the files of one test are not seen by
    // another, and the directory is removed with the object.
    QTemporaryDir dir;
};

// The whole import runs once per window width: a refused file, a review with errors, the
// correction, the save, and a cancelled second attempt. Both fake answers stay registered over all
// passes.
TEST_F(NfeWindowTest, ReviewDialogTypedIntoAndSaved) {
    ASSERT_NO_FATAL_FAILURE(start());
    backend.json("POST", "/nfe/preview", previewAnswer);
    backend.json("POST", "/nfe/import",
                 R"({"created_products": 2, "matched_products": 1, "stock_movements": 4})");
    const QString good = writeFile(QStringLiteral("nota.xml"), QByteArrayLiteral("<nfeProc>Peças</nfeProc>"));
    // The literal is split after the escape because "a" is a hex digit: written in one piece, the
    // compiler would read \xe7a as a single, too large character. The byte E7 announces a
    // three-byte UTF-8 sequence, and the "as" after it does not continue one.
    const QString bad = writeFile(QStringLiteral("latin1.xml"), QByteArray("<nfeProc>Pe\xe7"
                                                                           "as</nfeProc>"));
    session->screen().setSelectedTab(StockTab);
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resizeWindow(window, width, 800);
        // Starts the count afresh for this width. Otherwise the import sent in the previous pass
        // would be found again and the check for exactly one request would fail.
        backend.clearRequests();

        // A file that is not UTF-8: the message, nothing sent.
        clickItem(window, shown(StockScreen::Tab::nfeImportButton));
        ASSERT_NO_FATAL_FAILURE(chooseXml(bad));
        EXPECT_TRUE(messageShown(QStringLiteral(
            "Não foi possível concluir a entrada da NF-e: O arquivo não está em UTF-8 válido.")));
        screenshot(QStringLiteral("nfe-not-utf8-%1").arg(width));
        // Not even the preview was requested: the encoding is checked before anything goes to the
        // server.
        EXPECT_TRUE(backend.requests().empty());

        clickItem(window, shown(StockScreen::Tab::nfeImportButton));
        ASSERT_NO_FATAL_FAILURE(chooseXml(good));
        auto* form = formOf<NfeReviewForm>(waitForDialog(window, ReviewDialog::dialog));
        ASSERT_NE(form, nullptr);
        // Item 1 is the one item with an `existing_product`, hence one matched card.
        EXPECT_EQ(visibleItems(window, ReviewDialog::matchedCard).size(), 1);
        auto* header = shown(ReviewDialog::header);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->property("text").toString(),
                  QStringLiteral("NF-e 27677 • Fornos e Equipamentos para Padarias Ltda."));
        // The content keeps its fixed size while the window is wide enough.
        auto* dialogBox = qobject_cast<QQuickItem*>(
            openDialog(window, ReviewDialog::dialog)->property("contentItem").value<QObject*>());
        ASSERT_NE(dialogBox, nullptr);
        // The exact size is checked at 1280 alone. In the narrow window the content has to shrink,
        // to at most 420 - 32 = 388.
        if (width == 1280) {
            EXPECT_EQ(dialogBox->width(), 900);
            EXPECT_EQ(dialogBox->height(), 590);
        } else {
            EXPECT_LE(dialogBox->width(), 420 - 32);
        }
        screenshot(QStringLiteral("nfe-review-%1").arg(width));

        // "Salvar entrada" with incomplete products: messages under their fields, the dialog stays.
        clickItem(window, shown(ReviewDialog::saveButton));
        EXPECT_TRUE(form->isOpen());
        EXPECT_EQ(form->fieldErrors().size(), 2u);
        settle(window);
        auto* price = lineField(QStringLiteral("2"), QStringLiteral("price"));
        ASSERT_NE(price, nullptr);
        // The same `price` item is read again after typing, to see its message disappear.
        EXPECT_EQ(price->property("errorText").toString(),
                  QStringLiteral("Informe um preço de venda maior que zero."));
        screenshot(QStringLiteral("nfe-review-errors-%1").arg(width));

        // Typing removes that field's message at once; the others stay.
        ASSERT_NO_FATAL_FAILURE(
            typeInto(QStringLiteral("2"), QStringLiteral("price"), QStringLiteral("49,90")));
        EXPECT_EQ(form->field(QStringLiteral("2"), QStringLiteral("price"))->text(), QStringLiteral("49,90"));
        EXPECT_EQ(price->property("errorText").toString(), QString());
        // The bar code of the same line has not been touched yet, so its message must survive the
        // change of the price.
        EXPECT_FALSE(form->field(QStringLiteral("2"), QStringLiteral("ean"))->errorText().isEmpty());
        ASSERT_NO_FATAL_FAILURE(
            typeInto(QStringLiteral("2"), QStringLiteral("ean"), QStringLiteral("7891000100103")));
        // The preview leaves this rate empty for item 2, while item 4 already comes with 5.00.
        // This is also the last input clicked, so it holds the keyboard focus when Enter is
        // pressed below.
        ASSERT_NO_FATAL_FAILURE(
            typeInto(QStringLiteral("2"), QStringLiteral("ipi_rate"), QStringLiteral("0")));
        screenshot(QStringLiteral("nfe-review-typed-%1").arg(width));
        // The last line, filled in through its form.
        form->field(QStringLiteral("4"), QStringLiteral("ean"))->setText(QStringLiteral("7891000100110"));
        // Set on the form without a click, which leaves the focus in the input typed into last.
        form->field(QStringLiteral("4"), QStringLiteral("price"))->setText(QStringLiteral("30"));
        QTest::keyClick(window, Qt::Key_Return); // Enter in a field presses "Salvar entrada"
        // Lists what still blocks the save as "line field message", one per row. It is evaluated
        // just when the wait below fails, in which case the form is still open and can be read.
        const auto errorsLeft = [form] {
            QString out;
            for (const auto& [key, fields] : form->fieldErrors())
                for (const auto& [name, message] : fields)
                    out += key + u' ' + name + u' ' + message + u'\n';
            return out.toStdString();
        };
        // The form closes after the server has answered, so the test waits instead of checking
        // right after the key.
        ASSERT_TRUE(QTest::qWaitFor([form] { return !form->isOpen(); }, 3000)) << errorsLeft();
        // The three numbers come from the fake answer to the import: 2 created, 1 matched, 4
        // movements.
        EXPECT_TRUE(messageShown(QStringLiteral("NF-e importada: 2 produtos novos; 1 produtos já cadastrados "
                                                "receberam somente entrada de estoque; "
                                                "4 movimentações registradas.")));
        // The form being closed does not yet mean the dialog has left the window. Without this
        // wait, the next search for the dialog could meet the old one.
        ASSERT_TRUE(waitForDialogGone(window, ReviewDialog::dialog));
        screenshot(QStringLiteral("nfe-imported-%1").arg(width));
        const auto sent = backend.requestsTo("POST", "/nfe/import");
        ASSERT_EQ(sent.size(), 1u);
        const Json body = Json::parse(sent[0].body);
        // The text of the file is sent unchanged, with the non-ASCII letter intact.
        EXPECT_EQ(body["xml"], "<nfeProc>Peças</nfeProc>");
        // Four items were previewed but two are sent: the new products 2 and 4. The matched item
        // and the repeated one do not appear in the list.
        ASSERT_EQ(body["items"].size(), 2u);
        // Typed as "49,90" with a decimal comma, sent with a point.
        EXPECT_EQ(body["items"][0]["price"], "49.90");
        EXPECT_EQ(body["items"][0]["ean"], "7891000100103");
        // The item number is sent as text, though the preview delivered it as the number 4.
        EXPECT_EQ(body["items"][1]["item_number"], "4");

        // Cancelled: nothing sent.
        backend.clearRequests();
        clickItem(window, shown(StockScreen::Tab::nfeImportButton));
        ASSERT_NO_FATAL_FAILURE(chooseXml(good));
        ASSERT_NE(waitForDialog(window, ReviewDialog::dialog), nullptr);
        clickItem(window, shown(ReviewDialog::cancelButton));
        ASSERT_TRUE(waitForDialogGone(window, ReviewDialog::dialog));
        // Asks for import requests in particular, because choosing the file again has already
        // caused a preview request.
        EXPECT_EQ(backend.requestsTo("POST", "/nfe/import").size(), 0u);
    }
}

// Tab walks every input of every new product in invoice order, across the matched line between them
// and into lines that start out of view, each input scrolled into sight; past the last input to the
// buttons, and from "Salvar entrada" back to the first input. What is typed after Tab lands in the
// line that has the focus.
TEST_F(NfeWindowTest, TabWalksTheLinesInOrder) {
    ASSERT_NO_FATAL_FAILURE(start());
    Json preview = Json::parse(previewAnswer);
    // The indexes count from 0, so [1] is item 2 and [0] the matched item 1, which is placed
    // between new products to check that Tab passes over it.
    Json items = Json::array({preview["items"][1], preview["items"][0]});
    for (int number : {5, 6}) {
        // Copies of item 4 under their own numbers. The number becomes the key of the line, so it
        // has to differ for field() to tell the two apart.
        Json line = preview["items"][3];
        line["item_number"] = number;
        line["name"] = "Linha " + std::to_string(number);
        items.push_back(line);
    }
    preview["items"] = items; // new (2), matched (1), new (5), new (6)
    backend.json("POST", "/nfe/preview", preview.dump());
    const QString xml = writeFile(QStringLiteral("nota.xml"), QByteArrayLiteral("<nfeProc/>"));
    session->screen().setSelectedTab(StockTab);
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resizeWindow(window, width, 800);
        clickItem(window, shown(StockScreen::Tab::nfeImportButton));
        ASSERT_NO_FATAL_FAILURE(chooseXml(xml));
        auto* form = formOf<NfeReviewForm>(waitForDialog(window, ReviewDialog::dialog));
        ASSERT_NE(form, nullptr);
        settle(window);
        // The area of the list. Its rectangle is what each focused input is measured against.
        auto* cards = visibleItems(window, ReviewDialog::cards).front();
        // The inputs in the order Tab must take them.
        QList<NfeField*> order;
        // Taken from the form and not from the items on screen, so the expected order includes
        // lines that start out of view.
        for (const QVariant& entry : form->cardObjects()) {
            auto* card = qobject_cast<NfeLineCard*>(entry.value<QObject*>());
            ASSERT_NE(card, nullptr);
            for (const QVariant& field : card->fieldObjects())
                order << qobject_cast<NfeField*>(field.value<QObject*>());
        }
        // Three new products with 19 inputs each make 57. The index used further down for typing
        // into the second new product relies on this 19.
        ASSERT_EQ(order.size(), 3 * 19);
        // The active focus lies on an item inside the field, so the search climbs through the
        // parents until one bears a field's name. It gives null when the focus is elsewhere, such
        // as on a button.
        const auto focusedEntry = [this]() -> NfeField* {
            for (QQuickItem* at = window->activeFocusItem(); at; at = at->parentItem()) {
                if (ReviewDialog::field.holds(at->objectName()))
                    return qobject_cast<NfeField*>(at->property("entry").value<QObject*>());
            }
            return nullptr;
        };
        // The same climb, but it returns the item on screen, whose position is needed for the
        // visibility check.
        const auto focusedInput = [this]() -> QQuickItem* {
            for (QQuickItem* at = window->activeFocusItem(); at; at = at->parentItem()) {
                if (ReviewDialog::field.holds(at->objectName()))
                    return at;
            }
            return nullptr;
        };
        window->requestActivate();
        // Active focus depends on the window being active, so the focus can be examined only after
        // this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The focus starts in the first input of the first new product.
        ASSERT_EQ(focusedEntry(), order[0]);
        for (int i = 1; i < order.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("input %1 (%2)").arg(i).arg(order[i]->name()).toStdString());
            QTest::keyClick(window, Qt::Key_Tab);
            settle(window);
            // Fatal, because after one wrong step all the following comparisons would be off as
            // well.
            ASSERT_EQ(focusedEntry(), order[i]);
            // The input must lie wholly inside the list; one cut off at the edge fails.
            EXPECT_TRUE(sceneRect(cards).contains(sceneRect(focusedInput())))
                << "input from " << sceneRect(focusedInput()).y() << " to " << sceneRect(focusedInput()).bottom()
                << ", list from " << sceneRect(cards).y() << " to " << sceneRect(cards).bottom();
            if (i == 19 + 2) { // the third line's bar code, typed into after Tab
                typeText(window, QStringLiteral("7891000100110"));
                screenshot(QStringLiteral("nfe-review-tab-third-line-%1").arg(width));
            }
        }
        EXPECT_EQ(form->field(QStringLiteral("5"), QStringLiteral("ean"))->text(), QStringLiteral("7891000100110"));
        // The typed code must not have ended up in the same field of the first new product, nor
        // may walking through the inputs have altered the name there.
        EXPECT_EQ(form->field(QStringLiteral("2"), QStringLiteral("ean"))->text(), QString());
        EXPECT_EQ(form->field(QStringLiteral("2"), QStringLiteral("name"))->text(),
                  QStringLiteral("[0900600047] PORTA CARRETEL FO10 (100MM)"));
        screenshot(QStringLiteral("nfe-review-tab-last-input-%1").arg(width));

        // Past the last input: the buttons, with the focus ring; then back to the first input.
        QTest::keyClick(window, Qt::Key_Tab);
        EXPECT_TRUE(showsFocusRing(window, visibleItems(window, ReviewDialog::cancelButton).front()));
        QTest::keyClick(window, Qt::Key_Tab);
        // The order of the buttons is "Cancelar", then "Salvar entrada"; the next Tab wraps around
        // to the first input.
        EXPECT_TRUE(showsFocusRing(window, visibleItems(window, ReviewDialog::saveButton).front()));
        screenshot(QStringLiteral("nfe-review-tab-save-%1").arg(width));
        QTest::keyClick(window, Qt::Key_Tab);
        settle(window);
        EXPECT_EQ(focusedEntry(), order[0]);
        // The list was scrolled to its end, so wrapping around must also bring it back to the top.
        EXPECT_TRUE(sceneRect(cards).contains(sceneRect(focusedInput())));
        // And backwards: from the first input to "Salvar entrada", "Cancelar", the last input.
        QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
        // A button takes the focus itself, so it can be compared with the focus item directly,
        // without climbing.
        EXPECT_EQ(window->activeFocusItem(), visibleItems(window, ReviewDialog::saveButton).front());
        QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
        settle(window);
        EXPECT_EQ(focusedEntry(), order.last());
        QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
        settle(window);
        // One further step back, to index 55 of 57, shows that walking backwards continues within
        // the inputs too.
        EXPECT_EQ(focusedEntry(), order[order.size() - 2]);

        // Closes the dialog so that the next width begins with a newly opened one, focused on its
        // first input.
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(waitForDialogGone(window, ReviewDialog::dialog));
    }
}

TEST_F(NfeWindowTest, HistoryTabDetailLineAndCompletion) {
    ASSERT_NO_FATAL_FAILURE(start());
    backend.json("GET", "/nfe/imports/11", detailWithLines);
    // Counts the requests for the detail of import 12 over all widths, not per width.
    int fetched = 0;
    backend.on("GET", "/nfe/imports/12", [&fetched](const RecordedRequest&) {
        ++fetched;
        Json detail =
            Json::parse(R"({"id": 12, "invoice_number": 1, "series": "1", "issuer_name": "Peças Sul",
            "issuer_document": "NULL", "issued_at": "2020-01-20T09:00:00+01:00", "invoice_total": "90.00",
            "item_count": null, "access_key": "35200159594315000157550010000000012062777161",
            "xml_content": "<NFe>peças</NFe>", "items": []})");
        // Each pass fetches this detail twice: on opening, without lines, and again after the
        // completion, with one line. So requests 1 and 3 answer with an empty list, 2 and 4 with
        // the line. One request more or less in a pass would swap the answers for the next.
        if (fetched % 2 == 0)
            detail["items"] = Json::parse(R"([{"description": "Cabinet with Doors", "product_code": "E-COM11",
                "ncm": "94033000", "quantity": "1.0000", "unit": "UNID", "unit_price": "90.00", "total": "90.00"}])");
        return FakeReply{200, detail.dump()};
    });
    backend.json("POST", "/nfe/imports/12/recover", R"({"id": 12})");
    session->screen().setSelectedTab(InvoicesTab);
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resizeWindow(window, width, 800);
        ASSERT_NE(shown(InvoicesView::note), nullptr);
        EXPECT_EQ(visibleItems(window, InvoicesView::card).size(), 2);
        screenshot(QStringLiteral("nfe-history-%1").arg(width));

        // The detail: header lines, the key, the table; a line's fiscal data behind its info button.
        clickItem(window, shown(InvoicesView::card));
        auto* form = formOf<InvoiceForm>(waitForDialog(window, InvoiceDialog::dialog));
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(visibleItems(window, InvoiceDialog::row).size(), 2);
        // The invoice already has its lines, so completing it is not offered.
        EXPECT_TRUE(visibleItems(window, InvoiceDialog::recoverButton).isEmpty());
        auto* dialogBox = qobject_cast<QQuickItem*>(
            openDialog(window, InvoiceDialog::dialog)->property("contentItem").value<QObject*>());
        ASSERT_NE(dialogBox, nullptr);
        if (width == 1280) {
            EXPECT_EQ(dialogBox->width(), 760);
            EXPECT_EQ(dialogBox->height(), 500);
        }
        screenshot(QStringLiteral("invoice-detail-%1").arg(width));
        // Narrow, the table scrolls sideways to its last column.
        auto* table = shown(InvoiceDialog::table);
        ASSERT_NE(table, nullptr);
        // In a window narrower than the table's 760 the columns do not fit. The greatest scroll
        // offset is the content width minus the visible width, which puts the last column at the
        // right edge.
        if (width < 760) {
            EXPECT_GT(table->property("contentWidth").toReal(), table->width());
            table->setProperty("contentX", table->property("contentWidth").toReal() - table->width());
            settle(window);
            screenshot(QStringLiteral("invoice-detail-scrolled-%1").arg(width));
        }
        clickItem(window, shown(InvoiceDialog::lineInfoButton));
        auto* line = formOf<InvoiceLineForm>(waitForDialog(window, InvoiceLineDialog::dialog));
        ASSERT_NE(line, nullptr);
        auto* json = shown(InvoiceLineDialog::sectionJson);
        ASSERT_NE(json, nullptr);
        // The JSON is shown indented by two spaces and with its keys in the order received, `ncm`
        // first as in the fake detail.
        EXPECT_TRUE(
            json->property("text").toString().startsWith(QStringLiteral("{\n  \"ncm\": \"69032090\",")));
        EXPECT_TRUE(json->property("selectByMouse").toBool());
        screenshot(QStringLiteral("invoice-line-%1").arg(width));
        // The first header belongs to the product data. Clicking it closes that section alone, so
        // one of the two JSON texts remains.
        clickItem(window, shown(InvoiceLineDialog::sectionHeader));
        EXPECT_FALSE(line->productDataOpen());
        EXPECT_TRUE(line->taxDataOpen());
        EXPECT_EQ(visibleItems(window, InvoiceLineDialog::sectionJson).size(), 1);
        screenshot(QStringLiteral("invoice-line-closed-section-%1").arg(width));
        // The line dialog lies over the invoice dialog, so it is closed first and must be gone
        // before the button beneath can be clicked.
        clickItem(window, shown(InvoiceLineDialog::closeButton));
        ASSERT_TRUE(waitForDialogGone(window, InvoiceLineDialog::dialog));
        clickItem(window, shown(InvoiceDialog::closeButton));
        ASSERT_TRUE(waitForDialogGone(window, InvoiceDialog::dialog));

        // An import without lines: the text, "Completar com XML" with the stored XML, the detail anew.
        backend.clearRequests();
        // Index 1 is the second card, import 12.
        clickItem(window, shown(InvoicesView::card, 1));
        ASSERT_NE(waitForDialog(window, InvoiceDialog::dialog), nullptr);
        ASSERT_NE(shown(InvoiceDialog::noLinesText), nullptr);
        screenshot(QStringLiteral("invoice-without-lines-%1").arg(width));
        clickItem(window, shown(InvoiceDialog::recoverButton));
        EXPECT_TRUE(messageShown(
            QStringLiteral("Dados da NF-e recuperados. O estoque não foi movimentado novamente.")));
        // The message can appear before the detail has been fetched again, so the rows are waited
        // for separately.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !visibleItems(window, InvoiceDialog::row).isEmpty(); }, 5000));
        EXPECT_TRUE(visibleItems(window, InvoiceDialog::recoverButton).isEmpty());
        // The XML sent is the `xml_content` of the detail fetched on opening, and it is the only
        // key in the body. Request 0 is from this pass because the list was cleared before the
        // card was clicked.
        EXPECT_EQ(Json::parse(backend.requestsTo("POST", "/nfe/imports/12/recover").at(0).body),
                  Json({{"xml", "<NFe>peças</NFe>"}}));
        screenshot(QStringLiteral("invoice-completed-%1").arg(width));
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(waitForDialogGone(window, InvoiceDialog::dialog));
    }
    // A search without a match.
    session->findChild<NfeController*>()->invoiceSearch()->setText(QStringLiteral("xyzzy"));
    // Gives the list time to apply the search before the text for an empty result is looked for.
    settle(window);
    auto* empty = shown(InvoicesView::emptyText);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->property("text").toString(), QStringLiteral("Nenhum resultado para “xyzzy”."));
    // The window still has the width of the last pass of the loop, hence the fixed 420 in the
    // name.
    screenshot(QStringLiteral("nfe-history-no-match-420"));
}

} // namespace
