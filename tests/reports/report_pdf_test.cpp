// The report documents read back as a reader's tools see them: pdftotext for the words and their
// places, pdfinfo and pdffonts, and pages rendered by pdftoppm for the colours of the rows. The
// documents are left in the artifacts folder. Run under TZ=America/Sao_Paulo.
#include "support/readback.h"

#include "reports/report_pdf.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include <map>
#include <set>

using namespace kd;
using kd::test::infoValue;
using kd::test::missingInOrder;
using kd::test::pdfText;
using kd::test::pdfWords;
using kd::test::runTool;
using kd::test::saveArtifact;
using kd::test::Word;

namespace {

// Resolution for both rendering and sampling. colourAt converts with this same value, so a page
// rendered at another one would be read at the wrong places.
constexpr int kDpi = 144;

const QColor kWhite(0xFF, 0xFF, 0xFF);
// Only 10 steps per channel away from white, which limits how tolerant near may be.
const QColor kStripe(0xF5, 0xF5, 0xF5);
const QColor kHeaderTeal(0x00, 0x69, 0x5C);

// A fixed local time, so that the header text is the same on every run. The 31 seconds must not
// appear: the report prints 14:07.
QDateTime generatedAt() {
    return QDateTime(QDate(2025, 3, 5), QTime(14, 7, 31));
}

// Saves the document even if the signature check fails, so that it can be opened afterwards. The
// check is an EXPECT because ASSERT macros need a function returning void. Callers pass distinct
// names, which keeps their documents apart in the artifacts folder.
QString build(const ReportPdfInput& input, const QString& name) {
    const QByteArray bytes = buildReportPdf(input);
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    return saveArtifact(name, bytes);
}

// A missing "Pages" entry converts to 0, so a document that cannot be read fails the comparison
// with the expected count.
int pageCount(const QString& path) {
    return infoValue(runTool(QStringLiteral("pdfinfo"), {path}).out, QStringLiteral("Pages")).toInt();
}

// pdftotext's layout with every run of blanks and line breaks made one blank.
QString flatText(const QString& path, int first = 1, int last = 0) {
    // The pattern also covers the form feed that pdftotext puts between pages, so the footer of
    // one page and the header of the next are joined by one blank. The work order test relies on
    // that.
    return pdfText(path, first, last)
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// The colour at a point of the page (in points from its top-left corner).
QColor colourAt(const QImage& page, double x, double y) {
    // PDF coordinates are in points, 72 to the inch. At 144 dpi the scale is 2, so the point (100,
    // 50) is read at pixel (200, 100).
    const double scale = kDpi / 72.0;
    return page.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

// Allows small rendering differences per channel. The tolerance of 3 must stay well below the 10
// steps between white and the stripe grey, or the stripe checks could no longer tell them apart.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

// Gives the colour as #rrggbb in a type that the failure messages can print.
std::string name(const QColor& colour) {
    return colour.name().toStdString();
}

// Keeps the order of the words given. A pattern matches anywhere inside a word, so callers anchor
// it with ^ and $ when they want the whole word.
std::vector<Word> wordsMatching(const std::vector<Word>& words, const QRegularExpression& pattern) {
    std::vector<Word> out;
    for (const Word& word : words) {
        if (pattern.match(word.text).hasMatch())
            out.push_back(word);
    }
    return out;
}

// --- a movement report over three pages ---------------------------------------------------------------

constexpr int kMovements = 62;

// Pads to three digits, so 7 gives nota-007. With equal lengths no note is the beginning of
// another, as nota-1 would be of nota-10, and counting one note's occurrences in the text is
// exact.
QString noteOf(int index) {
    return QStringLiteral("nota-%1").arg(index, 3, 10, QLatin1Char('0'));
}

// Rows are told apart by index. The kind repeats every three rows: entrada, saida, ajuste. Odd
// rows have the text "2,5" as quantity, even rows their own index as a number. Rows 1 and 2 and
// every seventh row from 3 on have an EAN, so rows of different heights are mixed.
Json movementRow(int index) {
    static const char* kinds[] = {"entrada", "saida", "ajuste"};
    Json row{{"created_at", "2025-03-05T17:07:00Z"},
             {"product_name", "Produto " + std::to_string(index)},
             {"product_code", "P-" + std::to_string(1000 + index)},
             {"ean", index % 7 == 3 || index == 1 || index == 2
                         ? Json("789100000" + std::to_string(1000 + index))
                         : Json("")},
             {"kind", kinds[index % 3]},
             {"quantity", index % 2 ? Json("2,5") : Json(index)},
             {"unit", "UN"},
             {"note", noteOf(index).toStdString()}};
    return row;
}

class MovementReportTest : public ::testing::Test {
protected:
    // The document is built once for the whole suite, as its tests only read it. State changed by
    // one test would reach the others.
    static void SetUpTestSuite() {
        ReportPdfInput input;
        input.filterLine = QStringLiteral("Período: início não informado até data atual; Produto: Todos os "
                                          "produtos; Tipo: Todas");
        input.isMovements = true;
        input.isInvoices = true; // movements take precedence over the other kinds
        input.isStockPosition = true;
        input.companyName = QStringLiteral("Oficina Kovra Ltda");
        input.generatedAt = generatedAt();
        for (int i = 0; i < kMovements; ++i)
            input.rows.push_back(movementRow(i));
        // Kept behind a pointer, created here and deleted in TearDownTestSuite, so path() is valid
        // only between the two.
        s_path = new QString(build(input, QStringLiteral("report-movements-3-pages.pdf")));
    }
    static void TearDownTestSuite() {
        delete s_path;
        s_path = nullptr;
    }
    static const QString& path() { return *s_path; }

private:
    static QString* s_path;
};

QString* MovementReportTest::s_path = nullptr;

TEST_F(MovementReportTest, IsThreeLandscapeA4Pages) {
    const auto run = runTool(QStringLiteral("pdfinfo"), {path()});
    // Stops here with the tool's own error text if pdfinfo cannot read the document; the values
    // below would only be empty.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(infoValue(run.out, QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(infoValue(run.out, QStringLiteral("Page size")), QStringLiteral("842 x 595 pts (A4)"));
    // The document is expected to carry no title text in its properties.
    EXPECT_EQ(infoValue(run.out, QStringLiteral("Title")), QString());
}

TEST_F(MovementReportTest, EveryPageHasTheRunningHeaderTheHeaderRowAndItsPageCount) {
    // The loop below expects "de 3" in each footer and asks for pages 1 to 3, so a wrong page
    // count ends the test first.
    ASSERT_EQ(pageCount(path()), 3);
    for (int page = 1; page <= 3; ++page) {
        // Only this page's text, so that a header found on another page cannot hide one missing
        // here.
        const QString text = flatText(path(), page, page);
        // An empty result means that all pieces were found in this order; other text may stand
        // between them. "nota-" after the column titles proves that each page holds at least one
        // data row, and the page count has to come after it.
        EXPECT_EQ(
            missingInOrder(text, {QStringLiteral("Oficina Kovra Ltda"),
                                  QStringLiteral("Relatório de movimentações de estoque"),
                                  QStringLiteral("Gerado em 05/03/2025 14:07"), QStringLiteral("Data/hora"),
                                  QStringLiteral("Produto"), QStringLiteral("Código / EAN"),
                                  QStringLiteral("Operação"), QStringLiteral("Quantidade"),
                                  QStringLiteral("Un."), QStringLiteral("Motivo"), QStringLiteral("nota-"),
                                  QStringLiteral("Página %1 de 3").arg(page)}),
            QString())
            << "page " << page << ": " << text.toStdString();
        // The title, the filters and the figures open the report only.
        EXPECT_EQ(text.contains(QStringLiteral("RELATÓRIO DE MOVIMENTAÇÕES DE ESTOQUE")), page == 1);
        EXPECT_EQ(text.contains(QStringLiteral("Filtros aplicados: Período: início não informado até data "
                                               "atual; Produto: Todos os produtos; Tipo: Todas")),
                  page == 1);
    }
}

TEST_F(MovementReportTest, EveryRowOnceInOrder) {
    const QString text = flatText(path());
    QStringList notes;
    for (int i = 0; i < kMovements; ++i) {
        notes << noteOf(i);
        // Exactly once: a row split or repeated at a page break would give 2, a lost one 0.
        EXPECT_EQ(text.count(noteOf(i)), 1) << noteOf(i).toStdString();
    }
    // Counting alone would accept shuffled rows, so the notes are also searched for in sequence.
    EXPECT_EQ(missingInOrder(text, notes), QString());
    // An EAN stands on a second line under the product code, so pdftotext gives it after the rest
    // of the row: row 3 ends with its note and the EAN follows. Row 0 has no EAN. The stored 17:07
    // UTC is shown as 14:07.
    EXPECT_EQ(
        missingInOrder(text, {QStringLiteral("05/03/2025 14:07 Produto 0 P-1000 Entrada 0 UN nota-000"),
                              QStringLiteral("Produto 1 P-1001 Saída 2,5 UN nota-001"),
                              QStringLiteral("Produto 2 P-1002 Ajuste 2 UN nota-002"),
                              QStringLiteral("Produto 3 P-1003 Entrada 2,5 UN nota-003 EAN 7891000001003")}),
        QString())
        << text.toStdString();
}

TEST_F(MovementReportTest, FiguresCountTheKinds) {
    // Read from the first page only, where the figures stand. The labels share one line and the
    // values the next, so the text has all four labels before the four numbers.
    const QString text = flatText(path(), 1, 1);
    // 62 rows: 21 entrada (0, 3, …, 60), 21 saida, 20 ajuste.
    EXPECT_EQ(missingInOrder(text, {QStringLiteral("MOVIMENTAÇÕES MOVIMENTOS DE ENTRADA MOVIMENTOS DE SAÍDA "
                                                   "AJUSTES DE SALDO 62 21 21 20")}),
              QString())
        << text.toStdString();
}

TEST_F(MovementReportTest, StripesAlternateAcrossPageBreaksAndTheHeaderRowIsTealOnEveryPage) {
    // Words come with their page and their box in points, which is what colourAt needs for
    // choosing a sample point.
    const std::vector<Word> words = pdfWords(path());
    const auto notes = wordsMatching(words, QRegularExpression(QStringLiteral("^nota-\\d{3}$")));
    ASSERT_EQ(notes.size(), static_cast<std::size_t>(kMovements));
    // The column title occurs once per page, so three hits also prove that the header row is
    // repeated.
    const auto headers = wordsMatching(words, QRegularExpression(QStringLiteral("^Motivo$")));
    ASSERT_EQ(headers.size(), 3U);

    std::map<int, QImage> pages;
    for (int page = 1; page <= 3; ++page) {
        // Each page is rendered once and kept by number, since many samples are taken from it.
        pages[page] = kd::test::renderPage(path(), page, kDpi);
        ASSERT_FALSE(pages[page].isNull()) << page;
    }
    for (const Word& header : headers) {
        // Samples 6 pt to the right of the title at half its height, so that the background is
        // read and not the letters.
        const QColor colour = colourAt(pages[header.page], header.xMax + 6, (header.yMin + header.yMax) / 2);
        EXPECT_TRUE(near(colour, kHeaderTeal)) << "page " << header.page << ": " << name(colour);
    }

    // The first row of each page, so that a restart of the stripes at a page break would show.
    std::map<int, int> firstRowOfPage;
    for (const Word& note : notes) {
        // Cuts off the five characters of "nota-" and reads the rest as a number: nota-041 gives
        // 41.
        const int index = note.text.mid(5).toInt();
        // Keeps only the first note met on each page, which relies on the words coming in reading
        // order.
        if (!firstRowOfPage.count(note.page))
            firstRowOfPage[note.page] = index;
        // Beside the note, in the empty part of its cell: white on even rows, stripe grey on odd ones.
        const QColor colour = colourAt(pages[note.page], note.xMax + 6, (note.yMin + note.yMax) / 2);
        // The colour depends on the row's index in the whole report, not on its place on the page.
        const QColor expected = index % 2 ? kStripe : kWhite;
        EXPECT_TRUE(near(colour, expected))
            << note.text.toStdString() << " on page " << note.page << ": " << name(colour);
    }
    ASSERT_EQ(firstRowOfPage.size(), 3U);
    // Guards the test itself. If pages 2 and 3 both began on an even row, stripes restarting at
    // white on each page would look just like continuous ones. A change of row heights or of
    // kMovements can bring that about.
    EXPECT_TRUE(firstRowOfPage[2] % 2 == 1 || firstRowOfPage[3] % 2 == 1)
        << "no page starts on an odd row: " << firstRowOfPage[2] << ", " << firstRowOfPage[3];
}

// --- one row of each kind -----------------------------------------------------------------------------

struct KindCase {
    // Used both for the test's name and for the file name, so it has to be unique and made of
    // letters, digits or underscores.
    const char* name;
    // With all three flags false the report is one of work orders.
    bool isInvoices, isStockPosition, isMovements;
    Json row;
    const char* title;
    QStringList columns;
    QStringList figures; // labels, then values
    QStringList cells;   // the data row as pdftotext lays it out
    const char* sample;  // a word whose first occurrence is in the data row
};

class OneRowReportTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(OneRowReportTest, OnePageTitleColumnsFiguresAndAWhiteRow) {
    const KindCase& kind = GetParam();
    ReportPdfInput input;
    input.filterLine = QStringLiteral("Situação: Todos");
    input.isInvoices = kind.isInvoices;
    input.isStockPosition = kind.isStockPosition;
    input.isMovements = kind.isMovements;
    input.rows = {kind.row};
    input.companyName = QStringLiteral("Oficina Kovra Ltda");
    input.generatedAt = generatedAt();
    const QString path = build(input, QStringLiteral("report-one-row-%1.pdf").arg(kind.name));
    // The expected footer says "Página 1 de 1", and the page rendered below is the first, so more
    // pages would make the later checks meaningless.
    ASSERT_EQ(pageCount(path), 1);

    const QString text = flatText(path);
    const QString title = QString::fromUtf8(kind.title);
    // The title is expected twice: as written in the running header and in capitals as the heading
    // of the report.
    QStringList expected{QStringLiteral("Oficina Kovra Ltda"), title,
                         QStringLiteral("Gerado em 05/03/2025 14:07"), title.toUpper(),
                         QStringLiteral("Filtros aplicados: Situação: Todos")};
    // Joined with single blanks, which is how flatText leaves the gaps between columns. Each group
    // is thus one unbroken piece, and nothing may stand between its cells.
    expected << kind.figures.join(u' ') << kind.columns.join(u' ') << kind.cells.join(u' ')
             << QStringLiteral("Página 1 de 1");
    EXPECT_EQ(missingInOrder(text, expected), QString()) << text.toStdString();

    // The only data row is white: sampled right of its last cell's text.
    const std::vector<Word> words = pdfWords(path);
    const QString sample = QString::fromUtf8(kind.sample);
    // Takes the first exact match, so the sample word must not occur earlier on the page. For the
    // stock report "mínimo" works because the column title and the figure label differ in case.
    const auto found =
        std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == sample; });
    // Has to come before found is used, as the end iterator must not be dereferenced.
    ASSERT_NE(found, words.end()) << kind.sample;
    const QImage page = kd::test::renderPage(path, 1, kDpi);
    ASSERT_FALSE(page.isNull());
    // The first data row has index 0 and so gets the white background, not the stripe.
    const QColor colour = colourAt(page, found->xMax + 2, (found->yMin + found->yMax) / 2);
    EXPECT_TRUE(near(colour, kWhite)) << name(colour);
}

// The figures follow from the single row. Stock 3 is below the minimum of 5, and 3 x 12,50 gives
// 37,50 at cost and 3 x 20 gives 60,00 at sale price. The order adds labour 80 and one part at 300
// to 380. The movement has no kind and is therefore shown and counted as an adjustment. The
// invoice's 01:00 UTC on 1 March falls on 28 February local time.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OneRowReportTest,
    ::testing::Values(
        KindCase{"movements",
                 false,
                 false,
                 true,
                 {{"created_at", "2025-03-05T12:00:00Z"},
                  {"product_name", "Cabo USB"},
                  {"product_code", "CB-01"},
                  {"quantity", 10},
                  {"unit", "UN"},
                  {"note", "Acerto"}},
                 "Relatório de movimentações de estoque",
                 {"Data/hora", "Produto", "Código / EAN", "Operação", "Quantidade", "Un.", "Motivo"},
                 {"MOVIMENTAÇÕES", "MOVIMENTOS DE ENTRADA", "MOVIMENTOS DE SAÍDA", "AJUSTES DE SALDO", "1",
                  "0", "0", "1"},
                 {"05/03/2025 09:00", "Cabo USB", "CB-01", "Ajuste", "10", "UN", "Acerto"},
                 "Acerto"},
        KindCase{
            "stock",
            false,
            true,
            false,
            {{"code", "CB-01"},
             {"ean", "7891000100103"},
             {"name", "Cabo USB"},
             {"stock", "3"},
             {"min_stock", "5"},
             {"unit", "UN"},
             {"cost", "12,5"},
             {"price", 20},
             {"in_test", false}},
            "Relatório de posição do estoque",
            {"Código / EAN", "Produto", "Saldo", "Mínimo", "Custo unit.", "Venda unit.", "Valor custo",
             "Valor venda", "Situação"},
            {"PRODUTOS LISTADOS", "NO MÍNIMO OU ABAIXO", "SEM SALDO", "VALOR ESTIMADO A CUSTO", "1", "1", "0",
             "R$ 37,50"},
            {"CB-01", "Cabo USB", "3 UN", "5 UN", "R$ 12,50", "R$ 20,00", "R$ 37,50", "R$ 60,00", "No mínimo"},
            "mínimo"},
        KindCase{"invoices",
                 true,
                 false,
                 false,
                 {{"issued_at", "2025-03-01T01:00:00Z"},
                  {"invoice_number", "1234"},
                  {"series", 1},
                  {"issuer_name", "Distribuidora Norte"},
                  {"issuer_document", "12.345.678/0001-90"},
                  {"item_count", 7},
                  {"invoice_total", "1.234,56"},
                  {"access_key", "35250312345678000190550010000012341000012345"}},
                 "Relatório de NF-e de entrada",
                 {"Emissão", "NF-e / Série", "Fornecedor", "CNPJ", "Itens", "Total", "Chave de acesso"},
                 {"NF-E ENCONTRADAS", "ITENS NAS NOTAS", "VALOR TOTAL DAS NOTAS", "1", "7", "R$ 0,00"},
                 // The total does not parse (thousands separator); the key splits 22 + 22.
                 {"28/02/2025", "1234 / 1", "Distribuidora Norte", "12.345.678/0001-90", "7", "R$ 0,00",
                  "3525031234567800019055", "0010000012341000012345"},
                 "Distribuidora"},
        KindCase{"workOrders",
                 false,
                 false,
                 false,
                 {{"number", 77},
                  {"created_at", "2025-03-05T12:00:00Z"},
                  {"customer_name", "Maria Souza"},
                  {"equipment", "Notebook"},
                  {"status", "Aberta"},
                  {"labor_cost", 80},
                  {"items", {{{"description", "Tela"}, {"quantity", 1}, {"unit_price", "300"}}}}},
                 "Relatório de ordens de serviço",
                 {"OS", "Abertura", "Cliente", "Equipamento", "Status", "Total"},
                 {"ORDENS ENCONTRADAS", "MÃO DE OBRA", "PEÇAS E SERVIÇOS", "TOTAL GERAL", "1", "R$ 80,00",
                  "R$ 300,00", "R$ 380,00"},
                 {"77", "05/03/2025 09:00", "Maria Souza", "Notebook", "Aberta", "R$ 380,00"},
                 "Notebook"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- running header -----------------------------------------------------------------------------------

struct CompanyCase {
    const char* name;
    const char* company;
    const char* shown;
};

class CompanyHeaderTest : public ::testing::TestWithParam<CompanyCase> {};

TEST_P(CompanyHeaderTest, CompanyOrEmpresaThenTitleAndGenerationTime) {
    ReportPdfInput input;
    input.filterLine = QStringLiteral("Situação: Todos");
    input.isStockPosition = true;
    // Only a code and a name are given; the other columns fall back to their defaults and play no
    // part in this test.
    input.rows = {{{"code", "A"}, {"name", "Item"}}};
    input.companyName = QString::fromUtf8(GetParam().company);
    input.generatedAt = generatedAt();
    const QString path =
        build(input, QStringLiteral("report-company-%1.pdf").arg(QLatin1String(GetParam().name)));
    // The company alone on the first line; the title beside "Gerado em" on the second.
    const QStringList lines = pdfText(path).split(u'\n', Qt::SkipEmptyParts);
    // The two lines are read by position below, and at() must not be called past the end of the
    // list.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(0).trimmed(), QString::fromUtf8(GetParam().shown));
    // The title stands at the left and the time at the right, so the layout text has a wide gap
    // between them, which simplified reduces to one blank.
    const QString second = lines.at(1).simplified();
    EXPECT_EQ(second, QStringLiteral("Relatório de posição do estoque Gerado em 05/03/2025 14:07"));
}

// An empty company name is replaced with "Empresa". The other name has accented letters, a capital
// among them, which must survive the font encoding and the reading back.
INSTANTIATE_TEST_SUITE_P(Companies, CompanyHeaderTest,
                         ::testing::Values(CompanyCase{"empty", "", "Empresa"},
                                           CompanyCase{"named", "Assistência Técnica Ávila",
                                                       "Assistência Técnica Ávila"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- work orders --------------------------------------------------------------------------------------

TEST(WorkOrderReport, TotalsAndDetailsOfEachOrder) {
    ReportPdfInput input;
    input.filterLine =
        QStringLiteral("Período: início não informado até data atual; Cliente: Todos os clientes; "
                       "Status: Todos");
    input.companyName = QStringLiteral("Oficina Kovra Ltda");
    input.generatedAt = generatedAt();
    // Order 101 collects the absent values: blank equipment, null complaint, empty diagnosis and
    // no items; its solution has blanks around it that must be trimmed. Order 102 has items with
    // prices as text and as number, and a last one without description or quantity and with an
    // unreadable price, which still gets an entry but adds 0.
    input.rows = {
        {{"number", 101},
         {"created_at", "2025-03-05T12:00:00Z"},
         {"customer_name", "Ana Lima"},
         {"equipment", "   "},
         {"status", "Aberta"},
         {"labor_cost", "10,5"},
         {"complaint", nullptr},
         {"diagnosis", ""},
         {"solution", "  Troca de tela  "}},
        {{"number", 102},
         {"created_at", "2025-03-06T18:30:00Z"},
         {"customer_name", "Bruno Reis"},
         {"equipment", "Celular Moto G"},
         {"status", "Concluída"},
         {"labor_cost", 50},
         {"complaint", "Tela quebrada"},
         {"diagnosis", "Display trincado"},
         {"solution", "Display trocado"},
         {"items",
          {{{"description", "Tela"}, {"quantity", "1"}, {"unit_price", "300,00"}},
           {{"description", "Película"}, {"quantity", 2}, {"unit_price", 15.5}},
           {{"unit_price", "x"}}}}},
    };
    const QString path = build(input, QStringLiteral("report-work-orders.pdf"));
    // The details run onto a second page; the running footer and header between the pages are left out.
    QString text = flatText(path);
    EXPECT_EQ(pageCount(path), 2);
    // Counted before the text is cut below, as the replacement removes one of the two headers.
    EXPECT_EQ(text.count(QStringLiteral(
                  "Oficina Kovra Ltda Relatório de ordens de serviço Gerado em 05/03/2025 14:07")),
              2);
    // The page break may fall inside a group of words expected as one piece. Taking out the footer
    // and header between the pages, with the blank after them, makes such a group continuous
    // again.
    text.replace(
        QStringLiteral(
            "Página 1 de 2 Oficina Kovra Ltda Relatório de ordens de serviço Gerado em 05/03/2025 14:07 "),
        QString());
    // Items of order 102 are 1 x 300 + 2 x 15,50 + 0 = 331,00, and with labour 50 its total is
    // 381,00. Together with the 10,50 of order 101 the report shows labour 60,50 and a grand total
    // of 391,50. 18:30 UTC appears as 15:30.
    EXPECT_EQ(
        missingInOrder(
            text,
            {
                QStringLiteral("RELATÓRIO DE ORDENS DE SERVIÇO"),
                QStringLiteral(
                    "ORDENS ENCONTRADAS MÃO DE OBRA PEÇAS E SERVIÇOS TOTAL GERAL 2 R$ 60,50 R$ 331,00 "
                    "R$ 391,50"),
                QStringLiteral("101 05/03/2025 09:00 Ana Lima Não informado Aberta R$ 10,50"),
                QStringLiteral("102 06/03/2025 15:30 Bruno Reis Celular Moto G Concluída R$ 381,00"),
                QStringLiteral("DETALHAMENTO DAS ORDENS"),
                QStringLiteral("OS #101 • Ana Lima"),
                QStringLiteral("Equipamento: Não informado"),
                QStringLiteral("Problema relatado Não informado"),
                QStringLiteral("Diagnóstico Não informado"),
                QStringLiteral("Solução / serviço executado Troca de tela"),
                QStringLiteral("Peças e serviços Nenhum item vinculado"),
                QStringLiteral("Mão de obra: R$ 10,50 Itens: R$ 0,00 Total da OS: R$ 10,50"),
                QStringLiteral("OS #102 • Bruno Reis"),
                QStringLiteral("Equipamento: Celular Moto G"),
                QStringLiteral("Problema relatado Tela quebrada"),
                QStringLiteral("Diagnóstico Display trincado"),
                QStringLiteral("Solução / serviço executado Display trocado"),
                QStringLiteral("Peças e serviços Tela — 1 x R$ 300,00 Película — 2 x R$ 15,50 — 0 x R$ 0,00"),
                QStringLiteral("Mão de obra: R$ 50,00 Itens: R$ 331,00 Total da OS: R$ 381,00"),
                QStringLiteral("Página 2 de 2"),
            }),
        QString())
        << text.toStdString();
}

TEST(WorkOrderReport, BandHoldsNumberAndCustomerLeftStatusAndDateAtTheRightMargin) {
    ReportPdfInput input;
    input.rows = {{{"number", 5},
                   {"customer_name", "Ana"},
                   {"status", "Aberta"},
                   {"created_at", "2025-03-05T12:00:00Z"}}};
    input.generatedAt = generatedAt();
    const QString path = build(input, QStringLiteral("report-work-order-band.pdf"));
    const std::vector<Word> words = pdfWords(path);
    // The table shows the number without the hash sign, so "#5" occurs only in the band and serves
    // as its anchor.
    const auto band = wordsMatching(words, QRegularExpression(QStringLiteral("^#5$")));
    ASSERT_EQ(band.size(), 1U);
    // The band's line runs from its 8 pt inner space at the left margin to the one at the right margin.
    std::vector<Word> line;
    for (const Word& word : words) {
        // Compares lower edges within 3 pt, so that words of a slightly different size or weight
        // on the same line are still collected.
        if (word.page == 1 && std::abs(word.yMax - band.front().yMax) < 3)
            line.push_back(word);
    }
    // Sorted from left to right, so that the joined text and the outer edges do not depend on the
    // order in which the words were read.
    std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
    QStringList texts;
    for (const Word& word : line)
        texts << word.text;
    EXPECT_EQ(texts.join(u' '), QStringLiteral("OS #5 • Ana Aberta | 05/03/2025 09:00"));
    ASSERT_FALSE(line.empty());
    // The page margin is 28 pt and the band's inner space 8 pt, so the text begins at 36 and ends
    // at 842 - 36 = 806. The tolerance allows for the small space around the letters.
    EXPECT_NEAR(line.front().xMin, 28 + 8, 1.5);
    EXPECT_NEAR(line.back().xMax, 842 - 28 - 8, 1.5);
}

// --- stock position -----------------------------------------------------------------------------------

class StockPositionReportTest : public ::testing::Test {
protected:
    // One document for the whole suite, which its tests only read. The company name is left unset,
    // so the header falls back to "Empresa".
    static void SetUpTestSuite() {
        ReportPdfInput input;
        input.filterLine = QStringLiteral("Situação: Todos");
        input.isStockPosition = true;
        input.isInvoices = true; // stock position takes precedence over invoices
        input.generatedAt = generatedAt();
        // Each product stands for one situation: normal, no stock with a minimum of 0, stock under
        // the minimum, and a missing stock with a minimum of 1. The EAN is present, empty, missing
        // and present again, which the test of the EAN lines counts.
        input.rows = {
            {{"code", "P-001"},
             {"ean", "7891000000011"},
             {"name", "Parafuso"},
             {"stock", 10},
             {"min_stock", 0},
             {"unit", "UN"},
             {"cost", "1,50"},
             {"price", 3},
             {"in_test", false}},
            {{"code", "P-002"},
             {"ean", ""},
             {"name", "Porca"},
             {"stock", 0},
             {"min_stock", 0},
             {"unit", "UN"},
             {"cost", 2},
             {"price", 5}},
            {{"code", "P-003"},
             {"name", "Arruela"},
             {"stock", 2.5},
             {"min_stock", "5"},
             {"unit", "KG"},
             {"cost", 4},
             {"price", "6"}},
            {{"code", "P-004"},
             {"ean", "7891000000042"},
             {"name", "Placa"},
             {"stock", Json()},
             {"min_stock", 1},
             {"unit", "KG"},
             {"in_test", true}},
        };
        s_path = new QString(build(input, QStringLiteral("report-stock-position.pdf")));
    }
    static void TearDownTestSuite() {
        delete s_path;
        s_path = nullptr;
    }
    static const QString& path() { return *s_path; }

private:
    static QString* s_path;
};

QString* StockPositionReportTest::s_path = nullptr;

TEST_F(StockPositionReportTest, FiguresRowsAndNote) {
    const QString text = flatText(path());
    // At cost 10 x 1,50 + 2,5 x 4 = 25,00, at sale price 30,00 + 15,00 = 45,00. At or below
    // minimum are P-003 and P-004, without stock P-002 and P-004. P-004 meets both conditions and
    // its row says "Sem saldo", which takes precedence over "No mínimo".
    EXPECT_EQ(
        missingInOrder(
            text,
            {QStringLiteral("Empresa"), QStringLiteral("RELATÓRIO DE POSIÇÃO DO ESTOQUE"),
             // A minimum of 0 is never "at or below"; a missing stock is no stock. Each product counted
             // "no mínimo ou abaixo" says so in its row ("No mínimo" or "Sem saldo").
             QStringLiteral("PRODUTOS LISTADOS NO MÍNIMO OU ABAIXO SEM SALDO VALOR ESTIMADO A CUSTO 4 2 2 "
                            "R$ 25,00"),
             QStringLiteral("P-001 Parafuso 10 UN 0 UN R$ 1,50 R$ 3,00 R$ 15,00 R$ 30,00 Normal"),
             QStringLiteral("P-002 Porca 0 UN 0 UN R$ 2,00 R$ 5,00 R$ 0,00 R$ 0,00 Sem saldo"),
             QStringLiteral("P-003 Arruela 2,5 KG 5 KG R$ 4,00 R$ 6,00 R$ 10,00 R$ 15,00 No mínimo"),
             QStringLiteral("P-004 Placa 0 KG 1 KG R$ 0,00 R$ 0,00 R$ 0,00 R$ 0,00 Sem saldo"),
             QStringLiteral("Totais estimados — custo: R$ 25,00; venda: R$ 45,00. Baseado nos valores "
                            "cadastrados; produtos sem valor informado são considerados como R$ 0,00."),
             QStringLiteral("Página 1 de 1")}),
        QString())
        << text.toStdString();
}

TEST_F(StockPositionReportTest, EanLineOnlyWhenThereIsOne) {
    const std::vector<Word> words = pdfWords(path());
    // The column title and the two products with an EAN; neither the empty nor the missing one.
    EXPECT_EQ(wordsMatching(words, QRegularExpression(QStringLiteral("^EAN$"))).size(), 3U);
    const QString text = flatText(path());
    // The EAN is on the second line of its cell, so it follows the product name in the text
    // although it belongs to the first column.
    EXPECT_EQ(missingInOrder(text, {QStringLiteral("P-001 Parafuso"), QStringLiteral("EAN 7891000000011"),
                                    QStringLiteral("P-004 Placa"), QStringLiteral("EAN 7891000000042")}),
              QString())
        << text.toStdString();
}

TEST_F(StockPositionReportTest, NumberColumnsAlignRightTextColumnsLeft) {
    const std::vector<Word> words = pdfWords(path());
    // The unit ends each "Saldo" and "Mínimo" cell; values of different widths end at one edge.
    std::map<int, std::vector<double>> unitEnds; // per line (rounded top), the right edges of its units
    std::vector<double> situationStarts;
    for (const Word& word : words) {
        // Each row prints its unit twice, after the stock and after the minimum. Rounding the top
        // edge to whole points puts both words of a row under one key.
        if (word.text == QStringLiteral("UN") || word.text == QStringLiteral("KG"))
            unitEnds[qRound(word.yMin)].push_back(word.xMax);
        // The first word of each situation marks where that column starts. The comparison is
        // case-sensitive, so the "SEM" of the figure labels is not taken in.
        if (word.text == QStringLiteral("Normal") || word.text == QStringLiteral("Sem") ||
            word.text == QStringLiteral("No"))
            situationStarts.push_back(word.xMin);
    }
    // Four products, four lines; another number would mean that the two units of a row were not
    // grouped together or that a word from elsewhere was picked up.
    ASSERT_EQ(unitEnds.size(), 4U);
    std::vector<double> saldo, minimo;
    for (auto& [line, ends] : unitEnds) {
        ASSERT_EQ(ends.size(), 2U) << line;
        // The smaller edge belongs to "Saldo", as that column stands to the left of "Mínimo".
        std::sort(ends.begin(), ends.end());
        saldo.push_back(ends[0]);
        minimo.push_back(ends[1]);
    }
    // Cells such as "10 UN" and "2,5 KG" differ in width, so equal right edges can only come from
    // right alignment.
    for (std::size_t i = 1; i < saldo.size(); ++i) {
        EXPECT_NEAR(saldo[i], saldo[0], 0.3);
        EXPECT_NEAR(minimo[i], minimo[0], 0.3);
    }
    // 52 pt from one right edge to the next: the width of the "Mínimo" column.
    EXPECT_NEAR(minimo[0] - saldo[0], 52, 0.5);
    // Checked before front() is used, and makes sure that every product has a situation.
    ASSERT_EQ(situationStarts.size(), 4U);
    for (double start : situationStarts)
        EXPECT_NEAR(start, situationStarts.front(), 0.3);
}

TEST(ReportFonts, HelveticaOrItsMetricTwinEmbeddedInRegularAndBold) {
    ReportPdfInput input;
    // A single order with nothing but a number is enough, as its headings and its plain text bring
    // in both weights.
    input.rows = {{{"number", 1}}};
    input.generatedAt = generatedAt();
    const QString path = build(input, QStringLiteral("report-fonts.pdf"));
    const auto run = runTool(QStringLiteral("pdffonts"), {path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    std::set<QString> names;
    // The first two lines of the output are the column titles and a rule of dashes, so they are
    // skipped.
    for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts).mid(2)) {
        // The font type may consist of several words, so columns cannot be counted from the left.
        // From the right they are two parts of the object id, then uni, sub and emb, which makes
        // emb the fifth from the end.
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 8) << line.toStdString();
        EXPECT_EQ(columns.at(columns.size() - 5), QStringLiteral("yes")) << line.toStdString();
        // An embedded subset has a tag and a plus sign before its name; only the part after the
        // plus is kept. A name without a plus stays whole.
        names.insert(columns.front().section(u'+', -1));
    }
    // Names are collected in a set, so a font listed more than once counts once, and a third
    // typeface or a missing weight is noticed.
    ASSERT_EQ(names.size(), 2U) << run.out.toStdString();
    const QRegularExpression family(QStringLiteral("^(Helvetica|NimbusSans(L)?|LiberationSans)(-Regular)?$"));
    const QRegularExpression bold(QStringLiteral("^(Helvetica|NimbusSans(L)?|LiberationSans)-Bold$"));
    EXPECT_TRUE(family.match(*names.begin()).hasMatch()) << run.out.toStdString();
    EXPECT_TRUE(bold.match(*names.rbegin()).hasMatch()) << run.out.toStdString();
}

} // namespace
