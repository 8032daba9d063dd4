// Documents printed through the printer path (a QPrinter at its high resolution writing a PDF file)
// read back with pdfinfo, pdffonts and pdftotext beside the saved PDF of the same pages. The files are
// left in the artifacts folder.
#include "support/readback.h"

#include "orders/work_order_pdf.h"
#include "reports/report_pdf.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <iostream>
#include <set>

using namespace kd;
using kd::test::infoValue;
using kd::test::missingInOrder;
using kd::test::pdfText;
using kd::test::pdfWords;
using kd::test::printArtifact;
using kd::test::runTool;
using kd::test::saveArtifact;
using kd::test::Word;

namespace {

Json orderOfItems(int count) {
    Json order = Json::parse(R"({
        "id": 7, "number": 42, "status": "Em andamento", "customer_name": "Maria Souza",
        "equipment": "Notebook Dell Inspiron 15", "complaint": "Não liga depois de uma queda.",
        "due_date": "2025-03-10", "created_at": "2025-03-07T13:30:00Z",
        "assigned_username": "carlos.tecnico", "labor_cost": "0.00", "photos": []
    })");
    // Set even for a count of 0, so the order carries an empty list rather than no list.
    order["items"] = Json::array();
    for (int i = 1; i <= count; ++i) {
        // Two-digit numbers keep the descriptions distinct when searched: "Peça número 01" to
        // "Peça número 45", priced from "1.00" to "45.00".
        order["items"].push_back(
            {{"id", i},
             {"product_id", 100 + i},
             {"service_id", nullptr},
             {"description", QStringLiteral("Peça número %1").arg(i, 2, 10, QLatin1Char('0')).toStdString()},
             {"quantity", "1.000"},
             {"unit_price", std::to_string(i) + ".00"}});
    }
    return order;
}

// The 45 items make the order run past its first page, as the printing test requires at least two.
// A failed build is recorded here, and its pages are still returned.
pdf::Pages printableWorkOrder() {
    const WorkOrderPdf built = buildWorkOrderPdf(
        {orderOfItems(45), QStringLiteral("Conector de carga em curto."),
         QStringLiteral("Troca do conector."), QStringLiteral("—"), QStringLiteral("Oficina Kovra Ltda"),
         QStringLiteral("https://os.kovra.example/t/abc123")});
    EXPECT_TRUE(built.ok()) << built.failure.toStdString();
    return built.pages;
}

pdf::Pages printableReport() {
    ReportPdfInput input;
    input.filterLine = QStringLiteral("Período: início não informado até data atual; Tipo: Todas");
    input.isMovements = true;
    input.companyName = QStringLiteral("Oficina Kovra Ltda");
    // A fixed time keeps the report's text the same from run to run.
    input.generatedAt = QDateTime(QDate(2025, 3, 5), QTime(14, 7, 31));
    // The printing test looks for "nota 59" and "Página 3 de 3", so changing the number of rows
    // means changing those texts too.
    for (int i = 0; i < 60; ++i) {
        input.rows.push_back({{"created_at", "2025-03-05T17:07:00Z"},
                              {"product_name", "Produto " + std::to_string(i)},
                              {"product_code", "P-" + std::to_string(1000 + i)},
                              {"kind", i % 2 ? "entrada" : "saida"},
                              {"quantity", i},
                              {"unit", "UN"},
                              {"note", "nota " + std::to_string(i)}});
    }
    return layOutReport(input);
}

// The orientation is that of the paper and may differ from that of the pages.
PrintJob printJobOf(pdf::Pages pages, bool landscape) {
    PrintJob job{QStringLiteral("Documento"), pages.setup().size, landscape, {}};
    // The pages are captured by copy, so the job can be painted after the caller's object is gone.
    // The result of print() is passed on as the job's result.
    job.paint = [pages](QPrinter& printer) { return pages.print(printer); };
    return job;
}

// pdfinfo's page size, "595.28 x 841.89 pts (A4)", in points.
QSizeF paperSize(const QString& path) {
    const QString size =
        infoValue(runTool(QStringLiteral("pdfinfo"), {path}).out, QStringLiteral("Page size"));
    const auto match = QRegularExpression(QStringLiteral("^([\\d.]+) x ([\\d.]+) pts")).match(size);
    // A default QSizeF is invalid, so output that does not match fails the isValid() check of the
    // caller instead of passing for a size of zero.
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

int pagesIn(const QString& path) {
    // Text that is not a number becomes 0, which the test's minimum of two pages rejects.
    return infoValue(runTool(QStringLiteral("pdfinfo"), {path}).out, QStringLiteral("Pages")).toInt();
}

// The fonts pdffonts lists, their subset prefixes left off; a font that is not embedded is named as such.
std::set<QString> embeddedFonts(const QString& path) {
    const auto run = runTool(QStringLiteral("pdffonts"), {path});
    std::set<QString> names;
    // The first two lines are the column titles and the dashes under them.
    for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts).mid(2)) {
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        // Counted from the right because the type may hold spaces, as in "CID TrueType". A line
        // ends in emb, sub, uni and the two numbers of the object ID, so the fifth column from the
        // end is emb. The shortest complete line has eight columns.
        const bool embedded = columns.size() >= 8 && columns.at(columns.size() - 5) == QStringLiteral("yes");
        // The part after the last plus sign is the font's name: "ABCDEF+LiberationSans" gives
        // "LiberationSans". Several subsets of one font become one entry.
        names.insert(embedded ? columns.front().section(u'+', -1) : QStringLiteral("not embedded: ") + line);
    }
    return names;
}

// Runs of spaces and line breaks become single spaces, so that comparisons depend on the words and
// their order.
QString collapsed(const QString& text) {
    return text.simplified();
}

TEST(PrintingTest, PrintedPagesAreTheSavedPagesAsTextAndFonts) {
    struct Case {
        const char* name;
        pdf::Pages pages;
        bool landscape; // the paper's orientation in the print dialog
        QStringList texts;
    };
    // In the order they appear in the document, since they are searched for in sequence. The first
    // and last items show that the table is there from end to end.
    const QStringList orderTexts{QStringLiteral("Oficina Kovra Ltda"), QStringLiteral("ORDEM DE SERVIÇO #42"),
                                 QStringLiteral("Maria Souza"),        QStringLiteral("Troca do conector."),
                                 QStringLiteral("Peça número 01"),     QStringLiteral("Peça número 45")};
    const std::vector<Case> cases{
        {"work-order", printableWorkOrder(), false, orderTexts},
        {"report-movements",
         printableReport(),
         true,
         {QStringLiteral("Oficina Kovra Ltda"), QStringLiteral("Produto 0"), QStringLiteral("Página 1 de 3"),
          QStringLiteral("nota 59"), QStringLiteral("Página 3 de 3")}},
        // A portrait page on landscape paper: scaled down and centred.
        {"work-order-on-landscape-paper", printableWorkOrder(), true, orderTexts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString saved =
            saveArtifact(QString::fromLatin1(c.name) + QStringLiteral(".pdf"), c.pages.pdf());
        const QString printed = printArtifact(QString::fromLatin1(c.name) + QStringLiteral("-printed.pdf"),
                                              printJobOf(c.pages, c.landscape));
        // An empty path means that nothing was printed. This leaves the whole test, so the cases
        // after it do not run.
        ASSERT_FALSE(printed.isEmpty());

        EXPECT_EQ(pagesIn(printed), pagesIn(saved));
        EXPECT_GE(pagesIn(saved), 2);
        // The paper of the job.
        const QSizeF page = paperSize(saved);
        const QSizeF paper = paperSize(printed);
        ASSERT_TRUE(page.isValid() && paper.isValid());
        EXPECT_EQ(paper.width() > paper.height(), c.landscape) << paper.width() << " x " << paper.height();

        // The text is text, in the document's own embedded fonts.
        const std::set<QString> savedFonts = embeddedFonts(saved);
        EXPECT_GE(savedFonts.size(), 1U);
        // A font embedded in the saved file but not in the printed one is listed under another
        // name, so the sets differ.
        EXPECT_EQ(embeddedFonts(printed), savedFonts);
        const QString text = pdfText(printed);
        EXPECT_EQ(missingInOrder(text, c.texts), QString());
        EXPECT_EQ(missingInOrder(pdfText(saved), c.texts), QString());

        // Not pictures of the pages: about as large as the saved file.
        const qint64 printedSize = QFileInfo(printed).size();
        const qint64 savedSize = QFileInfo(saved).size();
        EXPECT_LE(printedSize, 2 * savedSize) << printedSize << " vs " << savedSize;
        EXPECT_GE(2 * printedSize, savedSize) << printedSize << " vs " << savedSize;

        // Every word where the saved page has it: at its size, or scaled down to fit the paper and
        // centred on it.
        const qreal fit = std::min({1.0, paper.width() / page.width(), paper.height() / page.height()});
        const QPointF offset((paper.width() - page.width() * fit) / 2,
                             (paper.height() - page.height() * fit) / 2);
        const std::vector<Word> expected = pdfWords(saved);
        const std::vector<Word> words = pdfWords(printed);
        // The loop walks both lists with one index, so their lengths must agree first; the minimum
        // below keeps it from passing on nearly empty pages.
        ASSERT_EQ(words.size(), expected.size());
        ASSERT_GT(words.size(), 100U);
        int misplaced = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const Word& want = expected[i];
            const Word& got = words[i];
            const bool same = got.page == want.page && got.text == want.text &&
                              std::abs(got.xMin - (want.xMin * fit + offset.x())) < 0.5 &&
                              std::abs(got.yMin - (want.yMin * fit + offset.y())) < 0.5 &&
                              std::abs(got.xMax - (want.xMax * fit + offset.x())) < 0.5;
            // The counter advances for each misplaced word, but only the first three are
            // described, so a shift of the whole page does not flood the output.
            if (!same && misplaced++ < 3)
                ADD_FAILURE() << "word " << i << " \"" << got.text.toStdString() << "\" at " << got.xMin
                              << ", " << got.yMin << " on page " << got.page << "; saved \""
                              << want.text.toStdString() << "\" at " << want.xMin << ", " << want.yMin
                              << " on page " << want.page;
        }
        EXPECT_EQ(misplaced, 0);
        // Exactly 1.0 when neither ratio is below it, because min() then returns the literal.
        // Scaled pages are compared by their words alone.
        if (fit == 1.0) {
            EXPECT_EQ(collapsed(text), collapsed(pdfText(saved)));
        }

        std::cout << "[          ] " << c.name << ": saved " << savedSize << " bytes, printed " << printedSize
                  << " bytes, fonts:";
        for (const QString& font : embeddedFonts(printed))
            std::cout << ' ' << font.toStdString();
        std::cout << '\n';
    }
}

// A job paints nothing on a printer that cannot be painted on, and a document with no pages prints nothing.
TEST(PrintingTest, NothingIsPrintedWithoutPagesOrPrinter) {
    EXPECT_TRUE(
        printArtifact(QStringLiteral("no-pages-printed.pdf"), printJobOf(pdf::Pages(), false)).isEmpty());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the file cannot be created, painting cannot begin and print()
    // has to report false.
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/printed.pdf"));
    EXPECT_FALSE(printableWorkOrder().print(printer));
}

} // namespace
