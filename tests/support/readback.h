#pragma once

// Reading documents back as a person's tools see them: poppler's pdftotext, pdfinfo, pdffonts and
// pdftoppm, qpdf, and zbarimg for QR codes. Documents are saved in the artifacts folder first, so they
// can be opened after the run.

#include "app/printing.h"
#include "common/qt_printers.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list.at(i).toStdString() << '"';
    *os << ']';
}

namespace kd::test {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end (at most 60 s); exitCode -1 when it could not start or did not finish.
ToolRun runTool(const QString& program, const QStringList& arguments);

// The folder the tests leave their documents in: KOVRA_ARTIFACTS_DIR, or a folder in the temp folder.
QString artifactsDir();

// Writes the bytes to artifactsDir()/name and returns the file's path.
QString saveArtifact(const QString& name, const QByteArray& bytes);

// Prints `job` on a printer set up as the print dialog starts, at its high resolution, writing a PDF
// file to artifactsDir()/name; the file's path, empty when the job could not be printed.
QString printArtifact(const QString& name, const PrintJob& job);

// `pdftotext -layout` of the pages from `first` to `last` (0: to the end).
QString pdfText(const QString& path, int first = 1, int last = 0);

// One word as `pdftotext -bbox` places it, in points from the page's top-left corner.
struct Word {
    int page = 0;
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
std::vector<Word> pdfWords(const QString& path);

// The value of one "Key: value" line of pdfinfo's output ("" when the key is absent).
QString infoValue(const QString& info, const QString& key);

// One page rendered by pdftoppm at `dpi` (a null image when it could not be rendered).
QImage renderPage(const QString& path, int page, int dpi);

// Where each string occurs in `text`, looking for each after the previous one; the first string that is
// not found after its predecessor is named in the result (empty when all were found in order).
QString missingInOrder(const QString& text, const QStringList& expected);

} // namespace kd::test
