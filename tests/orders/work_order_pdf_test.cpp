// The printed work order read back with pdftotext, pdfinfo, pdffonts, qpdf and, for its QR code, a
// 300 dpi render through zbarimg. The documents are left in the artifacts folder.
#include "support/readback.h"

#include "documents/fonts_folder.h"
#include "orders/work_order_pdf.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kd;
using kd::test::infoValue;
using kd::test::missingInOrder;
using kd::test::pdfText;
using kd::test::runTool;
using kd::test::saveArtifact;

namespace {

// Goes into the document as the content of the QR code and is compared with the decoded text, so
// both sides of that check follow this one constant.
const QString kLink = QStringLiteral("https://os.kovra.example/t/8fK2-pQ7xZa1Lm0bV9cR3tY6uW4sE5dH");

// Builds rows that can be told apart in the printed text. Odd numbers are products, even ones
// services, and the price equals the number: row 7 is product 107, "Item 07", at 7.00. With
// quantity 1 the line total equals the unit price. The two-digit padding keeps "Item 01" from also
// matching inside "Item 10".
Json itemsOf(int count) {
    Json items = Json::array();
    for (int i = 1; i <= count; ++i) {
        items.push_back(
            {{"id", i},
             {"product_id", i % 2 ? Json(100 + i) : Json()},
             {"service_id", i % 2 ? Json() : Json(200 + i)},
             {"description", QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')).toStdString()},
             {"quantity", "1.000"},
             {"unit_price", std::to_string(i) + ".00"}});
    }
    return items;
}

// An order as GET /work-orders/{id} answers it.
Json sampleOrder() {
    // The stored diagnosis, solution and observations hold words with GRAVAD that the tests look
    // for to prove these texts are not printed. The items cover a whole quantity sent as "2.000",
    // a plain number without a price, and a decimal comma. The creation time lies shortly after
    // midnight UTC, so its local day differs from the stored one.
    return Json::parse(R"({
        "id": 7, "number": 42, "status": "Em andamento",
        "customer_id": 3, "customer_name": "Maria Souza",
        "equipment_id": 5, "equipment": "Notebook Dell Inspiron 15",
        "complaint": "Não liga depois de uma queda.",
        "accompanied_items": "Carregador e mochila",
        "observations": "OBSERVAÇÃO GRAVADA", "diagnosis": "DIAGNÓSTICO GRAVADO", "solution": "SOLUÇÃO GRAVADA",
        "due_date": "2025-03-10", "created_at": "2025-03-07T01:30:00Z",
        "created_by_user_id": 1, "assigned_user_id": 2, "assigned_username": "carlos.tecnico",
        "equipment_password": null, "equipment_has_no_password": true, "equipment_password_set": false,
        "equipment_password_masked": false, "labor_cost": "0.00",
        "items": [
            {"id": 1, "product_id": 9, "service_id": null, "description": "Conector de carga",
             "quantity": "2.000", "unit_price": "35.90"},
            {"id": 2, "product_id": null, "service_id": 4, "description": "Mão de obra - reparo de placa",
             "quantity": "1.000", "unit_price": "150.00"},
            {"id": 3, "product_id": null, "service_id": 5, "description": "Limpeza interna", "quantity": 1},
            {"id": 4, "product_id": 11, "service_id": null, "description": "Pasta térmica",
             "quantity": "1,5", "unit_price": "10.00"}
        ],
        "photos": []
    })");
}

// The values are matched to the members by position. The three editor texts and the company name
// are all strings, so swapping two of them still compiles and would print them under the wrong
// headings.
WorkOrderPdfInput sampleInput() {
    return {sampleOrder(),
            QStringLiteral("Placa-mãe com curto no circuito de carga."),
            QStringLiteral("Troca do conector de carga e limpeza."),
            QStringLiteral("Cliente autoriza orçamento até R$ 600."),
            QStringLiteral("Oficina Kovra Ltda"),
            kLink};
}

// Builds the document, checks it was built and saves it as `name`.
QString build(const WorkOrderPdfInput& input, const QString& name) {
    // The checks are not fatal, since ASSERT macros need a function returning void. After a failed
    // build the bytes are still saved, and the caller goes on to read that file.
    const WorkOrderPdf pdf = buildWorkOrderPdf(input);
    EXPECT_TRUE(pdf.ok()) << pdf.failure.toStdString();
    EXPECT_TRUE(pdf.bytes.startsWith("%PDF-"));
    return saveArtifact(name, pdf.bytes);
}

// The text between two labels of the layout text, trimmed.
QString between(const QString& text, const QString& from, const QString& to) {
    // The end label is searched behind the start label, so an earlier occurrence of it does no
    // harm. A label that is not found gives "<missing>", which keeps a lost heading apart from a
    // heading with nothing under it.
    const qsizetype start = text.indexOf(from);
    const qsizetype end = text.indexOf(to, start + from.size());
    if (start < 0 || end < 0)
        return QStringLiteral("<missing>");
    return text.mid(start + from.size(), end - start - from.size()).trimmed();
}

// The suite's document, built once per process. Each test runs as a process of its own, several at
// once, and every one saves the artifact anew: the tests read a copy of their own process, so no
// tool ever reads a file another process is replacing.
class WorkOrderPdfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString artifact = build(sampleInput(), QStringLiteral("work-order.pdf"));
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        s_path = s_dir->filePath(QStringLiteral("work-order.pdf"));
        // QFile::copy does not overwrite, which is no obstacle in a folder just created. From here
        // on the tests read s_path, not the artifact.
        ASSERT_TRUE(QFile::copy(artifact, s_path));
    }
    static void TearDownTestSuite() {
        // Deleting the object removes the folder together with the copy in it.
        delete s_dir;
        s_dir = nullptr;
    }
    // A pointer, so that the folder is created in the suite's set-up and not during static
    // initialization, and is removed at tear-down.
    static QTemporaryDir* s_dir;
    static QString s_path;
};
QTemporaryDir* WorkOrderPdfTest::s_dir = nullptr;
QString WorkOrderPdfTest::s_path;

TEST_F(WorkOrderPdfTest, TextReadsBackEveryLabelAndValueInOrder) {
    const QString text = pdfText(s_path);
    // The sequence is that of the extracted layout text, where fields side by side give a line of
    // headings followed by a line of values. That is why "CLIENTE" and "ABERTA EM" both come
    // before the customer's name and the date.
    const QStringList expected{
        QStringLiteral("Oficina Kovra Ltda"),
        QStringLiteral("Em andamento"),
        QStringLiteral("ORDEM DE SERVIÇO #42"),
        QStringLiteral("CLIENTE"),
        QStringLiteral("ABERTA EM"),
        // Stored as 01:30 UTC: still the 6th in São Paulo.
        QStringLiteral("Maria Souza"),
        QStringLiteral("06/03/2025"),
        QStringLiteral("ENTREGA PREVISTA"),
        QStringLiteral("TÉCNICO"),
        QStringLiteral("10/03/2025"),
        QStringLiteral("carlos.tecnico"),
        QStringLiteral("EQUIPAMENTO"),
        QStringLiteral("Notebook Dell Inspiron 15"),
        QStringLiteral("ACOMPANHA"),
        QStringLiteral("Carregador e mochila"),
        QStringLiteral("RELATO DO CLIENTE"),
        QStringLiteral("Não liga depois de uma queda."),
        QStringLiteral("DIAGNÓSTICO"),
        QStringLiteral("Placa-mãe com curto no circuito de carga."),
        QStringLiteral("SERVIÇO REALIZADO"),
        QStringLiteral("Troca do conector de carga e limpeza."),
        QStringLiteral("OBSERVAÇÕES"),
        QStringLiteral("Cliente autoriza orçamento até R$ 600."),
        QStringLiteral("PEÇAS E SERVIÇOS"),
        QStringLiteral("Peça / serviço"),
        QStringLiteral("Qtd."),
        QStringLiteral("Unitário"),
        QStringLiteral("Total"),
        QStringLiteral("Conector de carga"),
        QStringLiteral("2"),
        QStringLiteral("R$ 35,90"),
        QStringLiteral("R$ 71,80"),
        QStringLiteral("Mão de obra - reparo de placa"),
        QStringLiteral("1"),
        QStringLiteral("R$ 150,00"),
        QStringLiteral("R$ 150,00"),
        QStringLiteral("Limpeza interna"),
        QStringLiteral("1"),
        QStringLiteral("R$ 0,00"),
        QStringLiteral("R$ 0,00"),
        // A decimal comma does not read as a factor of the line total; it is shown as sent.
        QStringLiteral("Pasta térmica"),
        QStringLiteral("1,5"),
        QStringLiteral("R$ 10,00"),
        QStringLiteral("R$ 0,00"),
        QStringLiteral("Acompanhe esta OS"),
        QStringLiteral("Escaneie o QR code para consultar a situação atual da ordem de serviço."),
        QStringLiteral("Assinatura do cliente"),
        QStringLiteral("Assinatura da empresa"),
    };
    EXPECT_EQ(missingInOrder(text, expected), QString()) << text.toStdString();
    // The editors' texts take the place of the stored ones; no grand total is printed.
    EXPECT_FALSE(text.contains(QStringLiteral("GRAVAD")));
    // The delivery heading is followed by the date alone, not by a second "Entrega prevista".
    EXPECT_FALSE(text.contains(QStringLiteral("Entrega prevista"))) << text.toStdString();
    // Four items with a unit price and a line total make eight amounts, and the observations
    // mention R$ 600 as the ninth. A printed grand total would be the tenth.
    EXPECT_EQ(text.count(QStringLiteral("R$ ")), 9);
}

TEST_F(WorkOrderPdfTest, IsOneA4PortraitPageWithoutDocumentInformation) {
    const auto run = runTool(QStringLiteral("pdfinfo"), {s_path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Qt writes the page box in whole points: A4's 595.28 x 841.89 becomes 595 x 842.
    EXPECT_EQ(infoValue(run.out, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
    EXPECT_EQ(infoValue(run.out, QStringLiteral("Page rot")), QStringLiteral("0"));
    EXPECT_EQ(infoValue(run.out, QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_EQ(infoValue(run.out, QStringLiteral("Title")), QString());
    EXPECT_EQ(infoValue(run.out, QStringLiteral("Author")), QString());
}

TEST_F(WorkOrderPdfTest, EmbedsTheRegularAndTheBoldFontOnly) {
    const auto run = runTool(QStringLiteral("pdffonts"), {s_path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // name, type, encoding, emb, sub, uni, object, generation; after two heading lines.
    QStringList names;
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Guards the access by position below: a shorter line would make at() run out of range.
        ASSERT_GE(columns.size(), 8) << line.toStdString();
        // Counted from the end, because a font type such as "CID TrueType" contains a space and
        // splits into two columns. The last five columns are emb, sub, uni, object and generation,
        // so size - 5 is emb with eight columns as well as with nine.
        EXPECT_EQ(columns.at(columns.size() - 5), QStringLiteral("yes"))
            << "not embedded: " << line.toStdString();
        // An embedded subset carries a tag before a plus sign, as in "ABCDEF+LiberationSans".
        // Taking the last section drops the tag and leaves a name without one unchanged.
        names << columns.front().section(QLatin1Char('+'), -1);
    }
    // Sorted so that the comparison does not depend on the order in which the fonts are listed. A
    // font listed twice would still fail it.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("LiberationSans"), QStringLiteral("LiberationSans-Bold")}))
        << run.out.toStdString();
}

TEST_F(WorkOrderPdfTest, PassesQpdfCheck) {
    const auto run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), s_path});
    // qpdf ends with a code other than 0 for warnings too, so this accepts neither errors nor
    // warnings.
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("No syntax or stream encoding errors found")))
        << run.out.toStdString();
}

TEST_F(WorkOrderPdfTest, QrCodeOfPageOneDecodesToExactlyTheTrackingLinkAt82Points) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const auto render =
        runTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QStringLiteral("1"),
                 QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), s_path, prefix});
    ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
    // pdftoppm appends the page number to the prefix and pads it to the width of the page count,
    // so a one-page document gives "-1". With ten pages or more the name would differ.
    const QString image = prefix + QStringLiteral("-1.png");
    ASSERT_TRUE(QFile::exists(image));
    QFile::copy(image, QDir(kd::test::artifactsDir()).filePath(QStringLiteral("work-order-page-1.png")));

    // With --raw the decoded data comes without the symbol type before it, and -q drops the
    // summary. Each symbol ends in a line break, so the exact comparison below also rules out a
    // second symbol on the page.
    const auto raw =
        runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), image});
    ASSERT_EQ(raw.exitCode, 0) << raw.err.toStdString();
    EXPECT_EQ(raw.out, kLink + QLatin1Char('\n'));

    // The symbol's black squares, found beside "Acompanhe esta OS": 82 pt wide and high (341.7 pixels at
    // 300 dpi), ending at the right margin (565 pt on Qt's 595 pt wide page).
    double trackingTop = -1;
    for (const auto& word : kd::test::pdfWords(s_path)) {
        if (word.text == QStringLiteral("Acompanhe"))
            trackingTop = word.yMin;
    }
    ASSERT_GT(trackingTop, 0);
    const QImage page(image);
    ASSERT_FALSE(page.isNull()) << image.toStdString();
    // PDF measures in points, 72 to the inch, and the image has 300 pixels to the inch: one point
    // is about 4.17 pixels.
    const double scale = 300.0 / 72;
    // The searched band runs from 40 pt above the word to 62 pt below it, 102 pt in all for a
    // symbol of 82 pt. The lower end is clamped to the image, since reading a pixel outside it is
    // not valid.
    const int top = static_cast<int>((trackingTop - 40) * scale);
    const int bottom = std::min(page.height(), static_cast<int>((trackingTop + 62) * scale));
    // Starts as an empty rectangle, so the first dark pixel defines it and later ones widen it to
    // their bounding box. Anything else dark in the band right of 400 pt would widen it too; the
    // symbol itself should begin near 483 pt.
    QRect symbol;
    for (int y = top; y < bottom; ++y) {
        for (int x = static_cast<int>(400 * scale); x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 100)
                symbol |= QRect(x, y, 1, 1);
        }
    }
    EXPECT_NEAR(symbol.width(), 82 * scale, 3);
    EXPECT_NEAR(symbol.height(), 82 * scale, 3);
    // QRect::right() is the last column inside the rectangle, one less than its edge, hence the +
    // 1. The expected edge is 565 x 300 / 72, about 2354 pixels, and 3 pixels of tolerance are
    // roughly 0.7 pt.
    EXPECT_NEAR(symbol.right() + 1, 565 * scale, 3);
}

TEST(WorkOrderPdf, FortyItemsContinueOnPageTwoWithoutAHeaderRow) {
    WorkOrderPdfInput input = sampleInput();
    input.order["items"] = itemsOf(40);
    const QString path = build(input, QStringLiteral("work-order-40-items.pdf"));

    const auto info = runTool(QStringLiteral("pdfinfo"), {path});
    // Fatal, because the checks below read page two by its number.
    ASSERT_EQ(infoValue(info.out, QStringLiteral("Pages")), QStringLiteral("2"));
    const QString first = pdfText(path, 1, 1);
    const QString second = pdfText(path, 2, 2);
    EXPECT_EQ(first.count(QStringLiteral("Peça / serviço")), 1);
    EXPECT_FALSE(second.contains(QStringLiteral("Peça / serviço")));
    EXPECT_FALSE(second.contains(QStringLiteral("Unitário")));
    EXPECT_TRUE(first.contains(QStringLiteral("Item 01")));
    EXPECT_TRUE(second.contains(QStringLiteral("Item 40")));
    EXPECT_TRUE(second.contains(QStringLiteral("Assinatura da empresa")));

    const QString all = pdfText(path);
    QStringList rows;
    for (int i = 1; i <= 40; ++i) {
        const QString description = QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0'));
        // Exactly one hit per row shows that the page break neither drops nor repeats an item.
        EXPECT_EQ(all.count(description), 1) << description.toStdString();
        // The amount is expected twice, as unit price and as line total, since the quantity is 1.
        rows << description << QStringLiteral("R$ %1,00").arg(i) << QStringLiteral("R$ %1,00").arg(i);
    }
    EXPECT_EQ(missingInOrder(all, rows), QString());
}

// Covers spaces, a null string and line breaks with tabs. The order still holds its stored texts,
// so the dash also shows that a blank editor text does not fall back to them. Each heading is read
// up to the next one, which makes the dash the whole content between them.
TEST(WorkOrderPdf, BlankEditorTextsPrintADash) {
    WorkOrderPdfInput input = sampleInput();
    input.diagnosis = QStringLiteral("   ");
    input.solution = QString();
    input.observations = QStringLiteral("\n\t ");
    const QString text = pdfText(build(input, QStringLiteral("work-order-blank-texts.pdf")));
    EXPECT_EQ(between(text, QStringLiteral("DIAGNÓSTICO"), QStringLiteral("SERVIÇO REALIZADO")),
              QStringLiteral("—"));
    EXPECT_EQ(between(text, QStringLiteral("SERVIÇO REALIZADO"), QStringLiteral("OBSERVAÇÕES")),
              QStringLiteral("—"));
    EXPECT_EQ(between(text, QStringLiteral("OBSERVAÇÕES"), QStringLiteral("PEÇAS E SERVIÇOS")),
              QStringLiteral("—"));
}

struct SparseCase {
    const char* name;
    const char* order;
};

// GoogleTest finds this overload through the type's namespace and prints the name in messages in
// place of the raw bytes of the struct.
void PrintTo(const SparseCase& c, std::ostream* os) {
    *os << c.name;
}

class SparseOrderTest : public ::testing::TestWithParam<SparseCase> {};

// An order with hardly any data, and no company name: the document still reads as a work order.
TEST_P(SparseOrderTest, PrintsTheStandInTexts) {
    WorkOrderPdfInput input{Json::parse(GetParam().order), {}, {}, {}, QString(), kLink};
    const QString text = pdfText(
        build(input, QStringLiteral("work-order-sparse-%1.pdf").arg(QString::fromLatin1(GetParam().name))));
    EXPECT_TRUE(text.trimmed().startsWith(QStringLiteral("Ordem de Serviço"))) << text.toStdString();
    // The generic title stands where the company name would, and a missing status reads as
    // "Aberta". The two dashes are the customer and the opening date. The table's heading row is
    // expected even though there are no items.
    EXPECT_EQ(missingInOrder(text, {QStringLiteral("Ordem de Serviço"), QStringLiteral("Aberta"),
                                    QStringLiteral("ORDEM DE SERVIÇO #15"), QStringLiteral("CLIENTE"),
                                    QStringLiteral("ABERTA EM"), QStringLiteral("—"), QStringLiteral("—"),
                                    QStringLiteral("Sem previsão de entrega"), QStringLiteral("Sem técnico"),
                                    QStringLiteral("Peça / serviço"), QStringLiteral("Total"),
                                    QStringLiteral("Acompanhe esta OS")}),
              QString())
        << text.toStdString();
    // No item rows: nothing priced.
    EXPECT_FALSE(text.contains(QStringLiteral("R$")));
}

// One case leaves the fields out, the other sends null or, for the creation time, a word that is
// no date. Both must give the same texts.
INSTANTIATE_TEST_SUITE_P(
    Orders, SparseOrderTest,
    ::testing::Values(SparseCase{"no-status", R"({"id": 1, "number": 15})"},
                      SparseCase{"null-values",
                                 R"({"id": 1, "number": 15, "status": null, "customer_name": null,
                                   "created_at": "ontem", "due_date": null, "assigned_username": null,
                                   "items": null})"}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names may hold letters, digits and underscores, so "null-values" becomes
        // "null_values" here, while the saved file keeps the hyphen.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A fonts folder that holds only the files a test put there.
struct MissingFontCase {
    // The last member is the file the error must name. With both fonts absent that is the regular
    // one, which fixes the order in which a failure is reported.
    const char* name;
    bool withRegular;
    bool withBold;
    const char* missingFile;
};

void PrintTo(const MissingFontCase& c, std::ostream* os) {
    *os << c.name;
}

class MissingFontTest : public ::testing::TestWithParam<MissingFontCase> {};

TEST_P(MissingFontTest, FailsTheBuildNamingTheFile) {
    const MissingFontCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const LiberationFontsFolder installed = LiberationFontsFolder::installed();
    // Points at the temporary folder, which is empty at this moment. Copying through the paths of
    // both objects gives the files the names the build will look for.
    const LiberationFontsFolder fake(dir.path());
    if (c.withRegular)
        ASSERT_TRUE(QFile::copy(installed.regularFontPath(), fake.regularFontPath()));
    if (c.withBold)
        ASSERT_TRUE(QFile::copy(installed.boldFontPath(), fake.boldFontPath()));

    const WorkOrderPdf pdf = buildWorkOrderPdf(sampleInput(), fake);
    EXPECT_FALSE(pdf.ok());
    EXPECT_TRUE(pdf.bytes.isEmpty());
    // The whole message is compared, folder included. A failed build must also leave the bytes
    // empty, so no partial document can be taken for a finished one.
    EXPECT_EQ(pdf.failure,
              QStringLiteral("Não foi possível gerar o PDF da OS: Exception: Não foi possível ler o "
                             "arquivo de fonte %1/%2.")
                  .arg(dir.path(), QString::fromLatin1(c.missingFile)));
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, MissingFontTest,
    ::testing::Values(MissingFontCase{"bold", true, false, "LiberationSans-Bold.ttf"},
                      MissingFontCase{"regular", false, true, "LiberationSans-Regular.ttf"},
                      MissingFontCase{"both", false, false, "LiberationSans-Regular.ttf"}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares path texts alone, so none of these folders has to exist. Without a value the Windows
// folder on drive C is assumed; a given one replaces it, and "Fonts" is appended in both cases.
TEST(FontsFolder, WindowsReadsArialFromWindirOrCWindowsThenFonts) {
    EXPECT_EQ(WindowsFontsFolder::folderFor(std::nullopt), QStringLiteral("C:\\Windows\\Fonts"));
    const WindowsFontsFolder folder(WindowsFontsFolder::folderFor(QStringLiteral("D:\\WINNT")));
    EXPECT_EQ(folder.regularFontPath(), QStringLiteral("D:\\WINNT\\Fonts\\arial.ttf"));
    EXPECT_EQ(folder.boldFontPath(), QStringLiteral("D:\\WINNT\\Fonts\\arialbd.ttf"));
}

// Needs the Liberation fonts on the machine that runs the tests.
TEST(FontsFolder, LinuxFindsTheInstalledLiberationSans) {
    const auto folder = systemFontsFolder();
    EXPECT_TRUE(QFile::exists(folder->regularFontPath())) << folder->regularFontPath().toStdString();
    EXPECT_TRUE(QFile::exists(folder->boldFontPath())) << folder->boldFontPath().toStdString();
    EXPECT_TRUE(folder->boldFontPath().endsWith(QStringLiteral("/LiberationSans-Bold.ttf")));
}

struct CellsCase {
    const char* item;
    QStringList cells;
};

TEST(WorkOrderItemCells, QuantityPriceAndLineTotal) {
    // The cells are description, quantity, unit price and line total. "1000.000" is one thousand
    // with three decimals, so 1000 x 1234.50 gives R$ 1.234.500,00, and 3 x 0.1 prints as R$ 0,30.
    // A missing quantity counts as 0 and a missing price as R$ 0,00. A value that does not read as
    // a number, such as "dois" or "10,50", is shown as sent and makes the line total R$ 0,00.
    const std::vector<CellsCase> cases{
        {R"({"description": "Tela", "quantity": "2.000", "unit_price": "150.00"})",
         {"Tela", "2", "R$ 150,00", "R$ 300,00"}},
        {R"({"description": "Cabo", "quantity": 3, "unit_price": 12.5})",
         {"Cabo", "3", "R$ 12,50", "R$ 37,50"}},
        {R"({"description": "Revisão", "quantity": 1.0, "unit_price": 80})",
         {"Revisão", "1", "R$ 80,00", "R$ 80,00"}},
        {R"({"description": "Milhar", "quantity": "1000.000", "unit_price": "1234.50"})",
         {"Milhar", "1.000", "R$ 1.234,50", "R$ 1.234.500,00"}},
        {R"({"description": "Sem preço", "quantity": "1"})", {"Sem preço", "1", "R$ 0,00", "R$ 0,00"}},
        {R"({"description": "Preço nulo", "quantity": "1", "unit_price": null})",
         {"Preço nulo", "1", "R$ 0,00", "R$ 0,00"}},
        {R"({"unit_price": "9.90"})", {"", "0", "R$ 9,90", "R$ 0,00"}},
        {R"({"description": null, "quantity": "dois", "unit_price": "9.90"})",
         {"", "dois", "R$ 9,90", "R$ 0,00"}},
        {R"({"description": "Vírgula", "quantity": "2", "unit_price": "10,50"})",
         {"Vírgula", "2", "10,50", "R$ 0,00"}},
        {R"({"description": "Décimos", "quantity": "3", "unit_price": "0.1"})",
         {"Décimos", "3", "R$ 0,10", "R$ 0,30"}},
    };
    for (const CellsCase& c : cases)
        EXPECT_EQ(workOrderItemCells(Json::parse(c.item)), c.cells) << c.item;
}

TEST(WorkOrderOpeningDate, LocalDayOrDash) {
    // The expected days hold for a local time of UTC-3: 13:45 UTC is 10:45 on the same day, while
    // 01:30 UTC is 22:30 on the day before. With the offset -03:00 the same clock time stays on
    // the 7th. A bare date is not shifted, as midnight UTC would have become the 6th. Null, a
    // missing field, a day-first date and a number give the dash.
    const std::vector<std::pair<const char*, QString>> cases{
        {R"({"created_at": "2025-03-07T13:45:00Z"})", QStringLiteral("07/03/2025")},
        {R"({"created_at": "2025-03-07T01:30:00Z"})", QStringLiteral("06/03/2025")},
        {R"({"created_at": "2025-03-07T01:30:00-03:00"})", QStringLiteral("07/03/2025")},
        {R"({"created_at": "2025-03-07T23:10:00"})", QStringLiteral("07/03/2025")},
        {R"({"created_at": "2025-03-07"})", QStringLiteral("07/03/2025")},
        {R"({"created_at": null})", QStringLiteral("—")},
        {R"({})", QStringLiteral("—")},
        {R"({"created_at": "07/03/2025"})", QStringLiteral("—")},
        {R"({"created_at": 20250307})", QStringLiteral("—")},
    };
    for (const auto& [order, expected] : cases)
        EXPECT_EQ(workOrderOpeningDate(Json::parse(order)), expected) << order;
}

} // namespace
