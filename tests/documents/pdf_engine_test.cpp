// The document engine read back: tables cut between pages with and without their header row, running
// header and footer with "page N of M", wrapping, and rows that push their parts to the edges.
#include "support/readback.h"

#include "documents/fonts_folder.h"
#include "documents/pdf/pdf.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <map>
#include <set>

using namespace kd;
using namespace kd::pdf;
using kd::test::missingInOrder;
using kd::test::pdfText;
using kd::test::pdfWords;
using kd::test::saveArtifact;

namespace {

// Qt writes the page box in whole points: A4 is 595 x 842.
constexpr double kPageWidth = 595;
constexpr double kPageHeight = 842;
// No test here passes margins to render(), so this has to equal the engine's default margin. The
// expected edges below follow from it: 30 and 565 across, 30 and 812 down.
constexpr double kMargin = 30;

// A file that cannot be opened is recorded as a failure without stopping the test, and the caller
// then gets an empty array.
QByteArray readAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

FontPair liberation() {
    const LiberationFontsFolder folder = LiberationFontsFolder::installed();
    return FontPair::fromData(readAll(folder.regularFontPath()), readAll(folder.boldFontPath()));
}

// Zero padding to three digits keeps one label from being the start of another: 1 gives "L001",
// which is not found inside "L010", whereas "L1" would be found in "L10".
QString numbered(int n) {
    return QStringLiteral("L%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Pages whose text holds `needle`.
std::vector<int> pagesWith(const QString& path, int pageCount, const QString& needle) {
    std::vector<int> pages;
    // Pages count from 1, and passing p as both first and last page reads one page at a time.
    for (int p = 1; p <= pageCount; ++p) {
        if (pdfText(path, p, p).contains(needle))
            pages.push_back(p);
    }
    return pages;
}

// The name serves as the test's suffix and as part of the artifact's file name, so it must be
// unique and hold only characters gtest accepts in a test name.
struct TableCase {
    const char* name;
    bool repeatHeader;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class TableBreakTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableBreakTest, RowsContinueOnTheNextPagesWithinTheMarginsAndTheHeaderOnlyWhenAsked) {
    const TableCase& c = GetParam();
    constexpr int kRows = 90;
    Table sheet;
    sheet.columns = {Width::fixed(60), Width::flex(2), Width::flex(1)};
    sheet.header = {text(QStringLiteral("Nº"), {.bold = true}),
                    text(QStringLiteral("Descrição"), {.bold = true}),
                    text(QStringLiteral("Valor"), {.bold = true})};
    for (int i = 1; i <= kRows; ++i)
        sheet.rows.push_back({text(numbered(i)), text(QStringLiteral("Linha %1 do relatório").arg(i)),
                              text(QStringLiteral("R$ %1,00").arg(i))});
    sheet.style = {.cellPadding = QMarginsF(4, 4, 4, 4),
                   .lines = TableLines::all(0.5, QColor(0xE0, 0xE0, 0xE0)),
                   .headerBackground = QColor(0x00, 0x69, 0x5C),
                   .stripe = QColor(0xF5, 0xF5, 0xF5),
                   .repeatHeader = c.repeatHeader};

    const Document document(liberation());
    // The sheet is moved into the block and must not be used afterwards. The closing text shows
    // that the layout carries on after the last row.
    const Rendered out = document.render({text(QStringLiteral("Título do relatório"), {.size = 17}), gap(8),
                                          table(std::move(sheet)), text(QStringLiteral("Fim da tabela"))});
    const QString path =
        saveArtifact(QStringLiteral("engine-table-%1.pdf").arg(QString::fromLatin1(c.name)), out.pdf);
    // With three pages there is a middle one, whose table part begins and ends at a break.
    ASSERT_GE(out.pageCount, 3);

    // The first page has the header row in both cases. For three pages the list is {1, 2, 3} when
    // it repeats and {1} when it does not. "Descrição" stands in no row or title, so finding it
    // means finding the header.
    std::vector<int> expectedHeaderPages{1};
    if (c.repeatHeader) {
        for (int p = 2; p <= out.pageCount; ++p)
            expectedHeaderPages.push_back(p);
    }
    EXPECT_EQ(pagesWith(path, out.pageCount, QStringLiteral("Descrição")), expectedHeaderPages);

    // Every row once, in order, none lost or repeated at a break.
    const QString all = pdfText(path);
    QStringList rows;
    for (int i = 1; i <= kRows; ++i) {
        rows << numbered(i);
        // The count catches a row drawn on both sides of a break, which the search in order below
        // would not notice. The space after the label expects the description next to it on the
        // same line of text.
        EXPECT_EQ(all.count(numbered(i) + QLatin1Char(' ')), 1) << numbered(i).toStdString();
    }
    rows << QStringLiteral("Fim da tabela");
    EXPECT_EQ(missingInOrder(all, rows), QString());

    // Nothing painted in the margins: each page was cut before its bottom margin.
    int lastPage = 0;
    // The y values grow downwards, so yMin is the top of a word. With half a point of tolerance,
    // words must lie between 29.5 and 812.5.
    for (const auto& word : pdfWords(path)) {
        EXPECT_GE(word.yMin, kMargin - 0.5) << word.text.toStdString() << " on page " << word.page;
        EXPECT_LE(word.yMax, kPageHeight - kMargin + 0.5)
            << word.text.toStdString() << " on page " << word.page;
        lastPage = std::max(lastPage, word.page);
    }
    // Fails if the document ends in a page without words.
    EXPECT_EQ(lastPage, out.pageCount);
}

INSTANTIATE_TEST_SUITE_P(Header, TableBreakTest,
                         ::testing::Values(TableCase{"repeated", true}, TableCase{"once", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PdfDocument, HeaderAndFooterOnEveryPageWithPageNOfMAndTheBodyBetweenThem) {
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("Parágrafo %1").arg(i);
    Document document(liberation());
    document.setHeader(
        [](int, int) { return text(QStringLiteral("Relatório de teste"), {.size = 12, .bold = true}); }, 10);
    // The callback gets the page's own number and the total. Chained arg() calls fill the lowest
    // marker first, so page 2 of 3 gives "Página 2 de 3".
    document.setFooter(
        [](int page, int pages) {
            return text(QStringLiteral("Página %1 de %2").arg(page).arg(pages),
                        {.size = 8, .align = Qt::AlignRight});
        },
        10);
    // One text block of 150 lines: it is cut between lines.
    const Rendered out = document.render({text(lines.join(QLatin1Char('\n')), {.size = 11})});
    const QString path = saveArtifact(QStringLiteral("engine-page-n-of-m.pdf"), out.pdf);
    ASSERT_GE(out.pageCount, 3);

    for (int p = 1; p <= out.pageCount; ++p) {
        const QString page = pdfText(path, p, p);
        EXPECT_EQ(page.count(QStringLiteral("Relatório de teste")), 1) << "page " << p;
        EXPECT_TRUE(page.contains(QStringLiteral("Página %1 de %2").arg(p).arg(out.pageCount)))
            << "page " << p;
        // A second footer on the page would raise this count. The body lines start with
        // "Parágrafo" and do not add to it.
        EXPECT_EQ(page.count(QStringLiteral("Página ")), 1) << "page " << p;
    }
    EXPECT_EQ(missingInOrder(pdfText(path), lines), QString());

    // The body stays between the header and the footer of its page.
    std::vector<double> headerBottom(static_cast<std::size_t>(out.pageCount) + 1, 0);
    std::vector<double> footerTop(static_cast<std::size_t>(out.pageCount) + 1, kPageHeight);
    const auto words = pdfWords(path);
    // The edges are gathered in a pass of their own, so the comparison with the body does not
    // depend on the order in which the words are read back.
    for (const auto& word : words) {
        if (word.text == QStringLiteral("Relatório"))
            headerBottom[static_cast<std::size_t>(word.page)] = word.yMax;
        if (word.text == QStringLiteral("Página"))
            footerTop[static_cast<std::size_t>(word.page)] = word.yMin;
    }
    int bodyWords = 0;
    for (const auto& word : words) {
        if (word.text != QStringLiteral("Parágrafo"))
            continue;
        // "Parágrafo" opens each of the 150 lines once, so this counts lines, and its position
        // stands for that of its line.
        ++bodyWords;
        EXPECT_GT(word.yMin, headerBottom[static_cast<std::size_t>(word.page)]) << "page " << word.page;
        EXPECT_LT(word.yMax, footerTop[static_cast<std::size_t>(word.page)]) << "page " << word.page;
    }
    EXPECT_EQ(bodyWords, 150);
    // The footer sits on the bottom margin, right-aligned.
    for (int p = 1; p <= out.pageCount; ++p) {
        // 842 - 30 - 12 = 800: the footer's 8 point line has to start within the last 12 points
        // above the bottom margin.
        EXPECT_GT(footerTop[static_cast<std::size_t>(p)], kPageHeight - kMargin - 12) << "page " << p;
        EXPECT_GT(headerBottom[static_cast<std::size_t>(p)], kMargin) << "page " << p;
    }
    // Searching from the end finds the last word read on page 1, the total in the footer, whose
    // right edge should be at 595 - 30 = 565.
    const auto last = std::find_if(words.rbegin(), words.rend(), [](const auto& w) { return w.page == 1; });
    ASSERT_NE(last, words.rend());
    EXPECT_NEAR(last->xMax, kPageWidth - kMargin, 1.5);
}

TEST(PdfText, WrapsWithinItsWidthKeepingTheWordsInOrder) {
    const QString paragraph = QStringLiteral(
        "O equipamento chegou com a tela trincada e sem carregador; o cliente relata que o aparelho desliga "
        "sozinho depois de alguns minutos de uso e que a bateria esquenta bastante durante a recarga "
        "noturna.");
    // Sixty letters with no place to break, far wider than the 100 points given to them below.
    const QString longWord = QString(60, QLatin1Char('W'));
    const Document document(liberation());
    const Rendered out = document.render({
        row({{text(paragraph), Width::fixed(200)}, {text(QStringLiteral("DIREITA")), Width::flex()}},
            {.spacing = 20}),
        gap(20),
        row({{text(longWord), Width::fixed(100)}, {text(QStringLiteral("FIM")), Width::flex()}}),
    });
    const QString path = saveArtifact(QStringLiteral("engine-wrapping.pdf"), out.pdf);

    QStringList paragraphWords;
    std::set<int> lineTops;
    QString longWordBack;
    for (const auto& word : pdfWords(path)) {
        if (word.text == QStringLiteral("DIREITA")) {
            // 200 points of the first part and 20 of spacing put the second part at 30 + 220 =
            // 250.
            EXPECT_NEAR(word.xMin, kMargin + 220, 0.5);
        } else if (word.text.startsWith(QLatin1Char('W'))) {
            // No word of the paragraph starts with W, so these are the pieces of the long word,
            // joined again in reading order.
            EXPECT_LE(word.xMax, kMargin + 100 + 0.5);
            longWordBack += word.text;
        } else if (word.text != QStringLiteral("FIM")) {
            EXPECT_LE(word.xMax, kMargin + 200 + 0.5) << word.text.toStdString();
            paragraphWords << word.text;
            // Rounding the tops lets words of one line share an entry, so the size of the set is
            // the number of lines.
            lineTops.insert(qRound(word.yMin));
        }
    }
    EXPECT_EQ(paragraphWords.join(QLatin1Char(' ')), paragraph);
    EXPECT_GE(lineTops.size(), 4u);
    EXPECT_EQ(longWordBack, longWord); // cut inside the word, nothing lost

    // A line break starts a new line; the same text at a width that holds it takes one line.
    const qreal one = document.measure(text(QStringLiteral("um")), 500);
    EXPECT_NEAR(document.measure(text(QStringLiteral("um\ndois")), 500), 2 * one, 0.01);
    EXPECT_NEAR(document.measure(text(paragraph), 2000), one, 0.01);
    EXPECT_GT(document.measure(text(paragraph), 200), 3 * one);

    // A part as wide as its text keeps it on one line, at any size.
    for (const qreal size : {6.0, 7.5, 8.5, 10.0, 13.0}) {
        const TextStyle style{.size = size};
        const qreal line = document.measure(text(QStringLiteral("x"), style), 500);
        // A row is as high as its tallest part. The "x" takes one line, so the row measures one
        // line only if the naturally wide part does not wrap; a width rounded down too far would
        // show here as a second line.
        const BlockPtr tight =
            row({{text(QStringLiteral("x"), style), Width::flex()},
                 {text(QStringLiteral("Concluída  |  06/03/2025 15:30"), style), Width::natural()}});
        EXPECT_NEAR(document.measure(tight, 300), line, 0.01) << size;
    }
}

TEST(PdfRow, SpreadPartsTouchBothEdgesAndCentredPartsShareAMiddle) {
    const Document document(liberation());
    const Rendered out = document.render({
        row({{box(text(QStringLiteral("ESQUERDA")),
                  {.padding = QMarginsF(10, 6, 10, 6), .background = QColor(0xE0, 0xF2, 0xF1), .radius = 5}),
              Width::natural()},
             {text(QStringLiteral("DIREITA")), Width::natural()}},
            {.spread = true}),
        gap(10),
        row({{text(QStringLiteral("Alto\nMédio\nBaixo")), Width::flex()},
             {text(QStringLiteral("CENTRO")), Width::flex()}},
            {.spacing = 16, .align = VAlign::Center}),
        row({{text(QStringLiteral("Primeira\nSegunda")), Width::flex()},
             {text(QStringLiteral("BASE")), Width::flex()}},
            {.align = VAlign::Bottom}),
    });
    const QString path = saveArtifact(QStringLiteral("engine-rows.pdf"), out.pdf);
    // Keyed by the text, so a label used twice would keep just its last position; the words looked
    // up below appear once each.
    std::map<QString, kd::test::Word> at;
    for (const auto& word : pdfWords(path))
        at[word.text] = word;
    ASSERT_EQ(at.count(QStringLiteral("ESQUERDA")), 1u);
    // The box touches the left margin and its padding of 10 moves the text to 40.
    EXPECT_NEAR(at[QStringLiteral("ESQUERDA")].xMin, kMargin + 10, 0.5);
    EXPECT_NEAR(at[QStringLiteral("DIREITA")].xMax, kPageWidth - kMargin, 0.5);
    const auto middle = [](const kd::test::Word& w) { return (w.yMin + w.yMax) / 2; };
    // "Médio" is the second of three equal lines, so its middle is the middle of the row.
    EXPECT_NEAR(middle(at[QStringLiteral("CENTRO")]), middle(at[QStringLiteral("Médio")]), 0.5);
    // The content is 595 - 60 = 535 wide. Less the spacing of 16, each flexible part gets 259.5,
    // and the second starts at 30 + 259.5 + 16 = 305.5.
    EXPECT_NEAR(at[QStringLiteral("CENTRO")].xMin, kMargin + (kPageWidth - 2 * kMargin - 16) / 2 + 16, 0.5);
    EXPECT_NEAR(at[QStringLiteral("BASE")].yMax, at[QStringLiteral("Segunda")].yMax, 0.5);
}

} // namespace
