/*
 * Saves or prints documents into a shared folder and reads them back through command-line tools.
 * Text, word positions and page images all come from runTool(), which turns a program run into an
 * exit code and two decoded texts. The remaining helpers pick values out of such text or check the
 * order of its parts.
 */
#include "support/readback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>

namespace kd::test {

ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    // Both early returns leave exitCode at its initial -1 and put the reason in `err`.
    if (!process.waitForStarted(10'000)) {
        run.err = program + QStringLiteral(" could not start: ") + process.errorString();
        return run;
    }
    if (!process.waitForFinished(60'000)) {
        process.kill();
        // Waiting after the kill lets the process really end before the QProcess is destroyed.
        process.waitForFinished();
        run.err = program + QStringLiteral(" did not finish");
        return run;
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    // An exit code means nothing after a crash, so a crash is reported as -1 too.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

QString artifactsDir() {
    QString dir = qEnvironmentVariable("KOVRA_ARTIFACTS_DIR");
#ifdef KOVRA_ARTIFACTS_DIR_DEFAULT
    // The environment variable wins, then the build's default, then the temp folder. A variable
    // that is set but empty counts as unset.
    if (dir.isEmpty())
        dir = QStringLiteral(KOVRA_ARTIFACTS_DIR_DEFAULT);
#endif
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("kovra-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

QString saveArtifact(const QString& name, const QByteArray& bytes) {
    // Tests of one suite run as parallel processes that each save the suite's documents: the file is
    // replaced whole, so a reader never sees one half written.
    const QString path = QDir(artifactsDir()).filePath(name);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
    return path;
}

QString printArtifact(const QString& name, const PrintJob& job) {
    const QString path = QDir(artifactsDir()).filePath(name);
    // Written beside and renamed over, as saveArtifact does.
    const QString part = path + QStringLiteral(".part") + QString::number(QCoreApplication::applicationPid());
    bool printed = false;
    {
        // The printer lives in its own scope so that it is destroyed, and the PDF finished and
        // closed, before the file is renamed.
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, job);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part);
        printed = job.paint && job.paint(printer);
    }
    // std::rename replaces an existing file on POSIX systems, where QFile::rename would refuse to.
    // After a failed print the rename is skipped and the partial file removed.
    if (!printed ||
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        return {};
    }
    return path;
}

QString pdfText(const QString& path, int first, int last) {
    QStringList arguments{QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(first)};
    if (last > 0)
        arguments << QStringLiteral("-l") << QString::number(last);
    // The final "-" sends the text to standard output, where runTool() collects it.
    arguments << path << QStringLiteral("-");
    return runTool(QStringLiteral("pdftotext"), arguments).out;
}

std::vector<Word> pdfWords(const QString& path) {
    const ToolRun run =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    std::vector<Word> words;
    QXmlStreamReader xml(run.out);
    // Pages are numbered by counting the page elements as they open, so the first is 1 and each
    // word takes the number of the page around it.
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            // The attributes are copied first because readElementText() moves the reader on to the
            // closing tag.
            const auto attributes = xml.attributes();
            Word word;
            word.page = page;
            word.xMin = attributes.value(QLatin1String("xMin")).toDouble();
            word.yMin = attributes.value(QLatin1String("yMin")).toDouble();
            word.xMax = attributes.value(QLatin1String("xMax")).toDouble();
            word.yMax = attributes.value(QLatin1String("yMax")).toDouble();
            word.text = xml.readElementText();
            words.push_back(word);
        }
    }
    return words;
}

QString infoValue(const QString& info, const QString& key) {
    for (const QString& line : info.split(QLatin1Char('\n'))) {
        // The colon is part of the match, so the key "Page" does not pick up a "Pages:" line. For
        // "Pages:   3" the text after position 6 is trimmed to "3".
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

QImage renderPage(const QString& path, int page, int dpi) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const QString number = QString::number(page);
    // With -singlefile the output is named prefix plus ".png", without a page number, which is the
    // name loaded below. The image is read into memory before the temporary folder is deleted on
    // return.
    const ToolRun run = runTool(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), number,
                                 QStringLiteral("-l"), number, QStringLiteral("-singlefile"),
                                 QStringLiteral("-png"), path, prefix});
    if (run.exitCode != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png"));
}

QString missingInOrder(const QString& text, const QStringList& expected) {
    qsizetype from = 0;
    for (const QString& part : expected) {
        const qsizetype at = text.indexOf(part, from);
        if (at < 0)
            return part;
        // The search resumes after the whole match, so parts cannot overlap or share an
        // occurrence. In "A B A", the list B, A is found in order, while B, B returns the second
        // B.
        from = at + part.size();
    }
    return {};
}

} // namespace kd::test
