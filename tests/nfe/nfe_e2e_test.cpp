// The NF-e import against the real reference server: a supplier's invoice previewed, its new products
// completed in the review and imported through the client's operations; stock raised, the import in
// the history with its lines, and the same invoice refused a second time.
#include "nfe_fixture.h"
#include "support/server_process.h"

#include <QFile>

using namespace kd;
using namespace kd::test;

namespace {

class NfeClient : public ClientStack {
public:
    NfeClient(const QString& origin, const QString& user, const QString& password) {
        startSession(BaseUrl{origin, {}});
        signInAs(user, password);
    }
    NfeController* nfe = nullptr;

protected:
    void addControllers() override {
        nfe = new NfeController(*session);
        nfe->registerOperations();
    }
};

QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(KOVRA_NFE_CLIENT_FIXTURES "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

class NfeEndToEnd : public ServerTest {};

TEST_F(NfeEndToEnd, InvoicePreviewedCompletedAndImported) {
    NfeClient owner(server.origin(), QStringLiteral("dono"), QStringLiteral("dono1234"));
    ASSERT_TRUE(owner.session->hasToken()) << owner.ui.messages.join(u'\n').toStdString();
    const QByteArray xml = fixture("sample1.xml");
    ASSERT_FALSE(xml.isEmpty());
    const size_t productsBefore = owner.session->products().size();

    // Four lines "SEM GTIN": four new products without bar codes, their fiscal data taken from the
    // invoice, found again by the supplier's codes.
    const char* codes[] = {"JC10013A09", "0900600047", "AJ2130001", "AJ2240001"};
    owner.ui.pickedXmlFiles.push_back(xmlFile(xml, QStringLiteral("sample1.xml")));
    owner.ui.then(edit<NfeReviewForm>([](NfeReviewForm& form) {
        EXPECT_EQ(form.header(), QStringLiteral("NF-e 27677 • Fornos Ltda."));
        ASSERT_EQ(form.cards().size(), 4);
        for (const auto* card : form.cards())
            EXPECT_EQ(card->kind(), NfeLineCard::NewProduct) << card->title().toStdString();
        EXPECT_EQ(form.cards()[1]->title(),
                  QStringLiteral("2. Produto novo: [0900600047] PORTA CARRETEL FO10 (100MM)"));
        EXPECT_EQ(form.field(QStringLiteral("1"), QStringLiteral("ncm"))->text(), QStringLiteral("85143011"));
        EXPECT_EQ(form.field(QStringLiteral("1"), QStringLiteral("cfop"))->text(), QStringLiteral("6107"));
        EXPECT_EQ(form.field(QStringLiteral("1"), QStringLiteral("icms_cst"))->text(), QStringLiteral("20"));
        EXPECT_EQ(form.field(QStringLiteral("2"), QStringLiteral("unit"))->text(), QStringLiteral("PC"));
        // Without bar codes nor prices the first attempt stays open with messages on every line.
        form.submit();
        EXPECT_TRUE(form.isOpen());
        EXPECT_EQ(form.fieldErrors().size(), 4u);
    }));
    owner.ui.then(edit<NfeReviewForm>([](NfeReviewForm& form) {
        for (int line = 1; line <= 4; ++line) {
            const QString key = QString::number(line);
            // The bar code stays empty, as the invoice has none, and so do the errors about it.
            EXPECT_EQ(form.val(key, QStringLiteral("ean")), QString());
            EXPECT_FALSE(form.fieldErrors().at(key).contains(QStringLiteral("ean")));
            form.field(key, QStringLiteral("price"))->setText(QStringLiteral("99,90"));
            // Whatever the invoice left empty among the required codes and rates.
            for (const char* name : {"origin", "icms_cst", "pis_cst", "cofins_cst"}) {
                if (form.val(key, QString::fromLatin1(name)).isEmpty())
                    form.field(key, QString::fromLatin1(name))->setText(QStringLiteral("01"));
            }
            if (form.val(key, QStringLiteral("ipi_cst")).isEmpty())
                form.field(key, QStringLiteral("ipi_cst"))->setText(QStringLiteral("53"));
            for (const char* name : {"icms_rate", "pis_rate", "cofins_rate", "ipi_rate"}) {
                if (form.val(key, QString::fromLatin1(name)).isEmpty())
                    form.field(key, QString::fromLatin1(name))->setText(QStringLiteral("0"));
            }
        }
        form.submit();
        EXPECT_TRUE(form.fieldErrors().empty()) << form.fieldErrors().size();
    }));
    await(owner.nfe->previewNfe());
    ASSERT_TRUE(owner.ui.scriptDone());
    ASSERT_EQ(owner.ui.messages.size(), 1) << owner.ui.messages.join(u'\n').toStdString();
    EXPECT_EQ(owner.ui.messages[0],
              QStringLiteral("NF-e importada: 4 produtos novos; 0 produtos já cadastrados "
                             "receberam somente entrada de estoque; 4 movimentações registradas."));

    // Stock raised: the new products, with the invoice's quantities.
    EXPECT_EQ(owner.session->products().size(), productsBefore + 4);
    const std::pair<int, const char*> stocks[] = {{0, "1.000"}, {1, "4.000"}, {2, "2.000"}, {3, "8.000"}};
    for (const auto& [i, stock] : stocks) {
        const Json* product = ClientStack::recordWith(owner.session->products(), "supplier_code", codes[i]);
        ASSERT_NE(product, nullptr) << codes[i];
        EXPECT_EQ((*product)["stock"], stock) << codes[i];
        EXPECT_EQ((*product)["price"], "99.90");
        EXPECT_EQ((*product)["ean"], "");
    }

    // The history holds the import with its four lines.
    const Json* record = ClientStack::recordWith(owner.session->nfeImports(), "invoice_number", "27677");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((*record)["item_count"], 4);
    owner.ui.then(edit<InvoiceForm>([](InvoiceForm& form) {
        EXPECT_EQ(form.title(), QStringLiteral("NF-e 27677 • Fornos Ltda."));
        EXPECT_EQ(form.rows().size(), 4);
        EXPECT_EQ(form.accessKeyLine(),
                  QStringLiteral("Chave de acesso: 42211275277525000178550030000276771368212013"));
        form.reject();
    }));
    await(owner.nfe->showInvoice(*record));
    EXPECT_TRUE(owner.ui.scriptDone());

    // The same file again: refused by the server before any review.
    owner.ui.messages.clear();
    owner.ui.pickedXmlFiles.push_back(xmlFile(xml, QStringLiteral("sample1.xml")));
    await(owner.nfe->previewNfe());
    EXPECT_EQ(owner.ui.dialogsShown,
              (QStringList{QStringLiteral("NfeReviewDialog"), QStringLiteral("InvoiceDialog")}));
    ASSERT_EQ(owner.ui.messages.size(), 1);
    EXPECT_TRUE(owner.ui.messages[0].startsWith(
        QStringLiteral("Não foi possível concluir a entrada da NF-e: Esta NF-e já foi importada")))
        << owner.ui.messages[0].toStdString();
    EXPECT_EQ(owner.session->products().size(), productsBefore + 4);

    // A later invoice of the same supplier: its lines meet the four products by their codes, and only
    // their stock rises.
    QByteArray later = xml;
    later.replace("42211275277525000178550030000276771368212013",
                  "42211275277525000178550030000277001368212013");
    later.replace("<nNF>27677</nNF>", "<nNF>27700</nNF>");
    owner.ui.messages.clear();
    owner.ui.pickedXmlFiles.push_back(xmlFile(later, QStringLiteral("later.xml")));
    owner.ui.then(edit<NfeReviewForm>([](NfeReviewForm& form) {
        ASSERT_EQ(form.cards().size(), 4);
        for (const auto* card : form.cards())
            EXPECT_EQ(card->kind(), NfeLineCard::Matched) << card->title().toStdString();
        EXPECT_TRUE(
            form.cards()[1]->subtitle().startsWith(QStringLiteral("Código do fornecedor 0900600047 • ")))
            << form.cards()[1]->subtitle().toStdString();
        form.submit();
    }));
    await(owner.nfe->previewNfe());
    ASSERT_TRUE(owner.ui.scriptDone());
    ASSERT_EQ(owner.ui.messages.size(), 1);
    EXPECT_EQ(owner.ui.messages[0],
              QStringLiteral("NF-e importada: 0 produtos novos; 4 produtos já cadastrados "
                             "receberam somente entrada de estoque; 4 movimentações registradas."));
    EXPECT_EQ(owner.session->products().size(), productsBefore + 4);
    const Json* carretel = ClientStack::recordWith(owner.session->products(), "supplier_code", "0900600047");
    ASSERT_NE(carretel, nullptr);
    EXPECT_EQ((*carretel)["stock"], "8.000");
}

} // namespace
