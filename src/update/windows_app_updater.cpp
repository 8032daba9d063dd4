/*
 * Finds a newer release, verifies its installer and hands the installation to a script that
 * outlives the application. checkForUpdate reads the manifest and yields a record, which the
 * caller passes to downloadAndInstall. That method checks the address again, compares the digest
 * before anything reaches the disk, writes installer, script and launcher under one common name,
 * and starts the launcher. It then waits for a ready file and exits the application once that file
 * exists, or fails and leaves the application open. The free functions at the end build the script
 * and launcher texts, each quoted for the language that reads it.
 */
#include "update/windows_app_updater.h"

#include "api/api_client.h"
#include "common/answers.h"
#include "common/errors.h"
#include "common/json.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <array>
#include <utility>

namespace kd {

namespace {

// The operating system layer takes and returns UTF-8 in std::string, so paths with accents survive
// the way there and back.
std::string toStd(const QString& text) {
    return text.toUtf8().toStdString();
}

QString fromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A manifest value in its text form; "" when missing or null.
QString manifestText(const Json& manifest, const char* key) {
    const Json& value = field(manifest, key);
    return value.is_null() ? QString() : textForm(value);
}

// The parts of a version as whole decimal numbers written without leading zeros ("0" for a part that
// is not one), so that numbers of any length compare exactly.
QStringList versionParts(const QString& version) {
    QStringList parts;
    // Without a "+" indexOf gives -1, and left(-1) returns the whole text. "1.04.x+7" becomes "1",
    // "4", "0".
    for (const QString& part : version.left(version.indexOf(QLatin1Char('+'))).split(QLatin1Char('.'))) {
        bool digits = !part.isEmpty();
        for (const QChar c : part)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digits) {
            parts << QStringLiteral("0");
            continue;
        }
        qsizetype first = 0;
        // Stopping before the last character leaves "000" as "0" and not as an empty part.
        while (first < part.size() - 1 && part[first] == QLatin1Char('0'))
            ++first;
        parts << part.mid(first);
    }
    return parts;
}

// Needs both numbers without leading zeros, as versionParts writes them: then the longer one is
// the larger, and equal lengths compare digit by digit. "10" beats "9" by length, where a plain
// text comparison would put it lower.
int compareNumbers(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Runs a call of the operating system, turning its failure into the error the user reads.
template <typename Call> auto osCall(Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const update::SystemError& e) {
        throw Error(QString::fromUtf8(e.what()));
    }
}

// A variable that is set but empty gets the fallback as well, as an empty folder would turn the
// paths built on it into wrong ones.
QString environmentOr(const update::OperatingSystem& os, const char* name, const QString& fallback) {
    const auto value = os.environment(name);
    return value && !value->empty() ? fromStd(*value) : fallback;
}

} // namespace

// Transport, system and clock are kept as references and used across suspensions, so they and this
// object must outlive any running task.
WindowsAppUpdater::WindowsAppUpdater(QString origin, UpdateTransport& transport,
                                     update::OperatingSystem& system, UpdateClock& clock)
    : m_origin(std::move(origin)), m_transport(transport), m_system(system), m_clock(clock) {}

QUrl WindowsAppUpdater::manifestUrl() const {
    return QUrl(m_origin + QLatin1String(manifestPath));
}

// The installer must come over https from the very host that serves the manifest. An origin
// without a host accepts nothing, because two empty hosts would otherwise be equal.
bool WindowsAppUpdater::acceptableInstaller(const QUrl& url) const {
    const QString manifestHost = manifestUrl().host();
    return url.isValid() && url.scheme() == QLatin1String("https") && !manifestHost.isEmpty() &&
           url.host() == manifestHost;
}

int WindowsAppUpdater::compareVersions(const QString& a, const QString& b) {
    const QStringList left = versionParts(a);
    const QStringList right = versionParts(b);
    const QString zero = QStringLiteral("0");
    // Runs to the longer list and fills the shorter with "0": "1.2" equals "1.2.0", and "1.10"
    // against "1.9.5" is decided at the second part.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int order = compareNumbers(left.value(i, zero), right.value(i, zero));
        if (order != 0)
            return order;
    }
    return 0;
}

QCoro::Task<std::optional<UpdateRecord>> WindowsAppUpdater::checkForUpdate() {
    const QUrl manifest = manifestUrl();
    if (!manifest.isValid() || manifest.host().isEmpty())
        co_return std::nullopt;
    HttpAnswer answer;
    bool answered = false;
    try {
        answer = co_await m_transport.get(manifest, manifestLimit);
        answered = true;
    } catch (...) {
        // No network, the time limit passed: no update, silently.
    }
    if (!answered || answer.status != 200)
        co_return std::nullopt;

    // Parsing and field access may throw; the handler below turns that into "no update", which
    // keeps the promise never to throw.
    try {
        const Json value = parseAnswer(answer.body, answer.contentType);
        if (notObject(value, QStringLiteral("o manifesto de atualização")))
            co_return std::nullopt;
        UpdateRecord record;
        record.version = manifestText(value, "version");
        const QUrl installer(manifestText(value, "installer_url"), QUrl::TolerantMode);
        record.sha256 = manifestText(value, "sha256").toLower();
        record.releaseNotes = manifestText(value, "release_notes");
        // The digest was lowered above, so one in capitals fits this pattern too. The object is
        // static so that the expression is built once.
        static const QRegularExpression digest(QStringLiteral("^[a-f0-9]{64}$"));
        if (record.version.isEmpty() || !acceptableInstaller(installer) ||
            !digest.match(record.sha256).hasMatch())
            co_return std::nullopt;
        record.installerUrl = installer.toString(QUrl::FullyEncoded);

        const auto running = m_system.executableVersion();
        // An executable without a version resource is offered nothing, since there is nothing to
        // compare with. Equal versions are refused too: "1.4.2+7" is no update for a running
        // "1.4.2".
        if (!running || compareVersions(record.version, fromStd(*running)) <= 0)
            co_return std::nullopt;
        co_return record;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> WindowsAppUpdater::downloadAndInstall(UpdateRecord record) {
    // The record comes back through the caller, so its address is held to the same rule as in
    // checkForUpdate.
    const QUrl url(record.installerUrl, QUrl::TolerantMode);
    if (!acceptableInstaller(url))
        fail(QStringLiteral("Endereço de atualização inválido."));
    if (!m_system.canInstallUpdates())
        fail(QStringLiteral("A instalação automática de atualizações não é suportada neste sistema."));

    const HttpAnswer answer = co_await m_transport.get(url, downloadLimit);
    if (answer.status != 200 || answer.body.isEmpty())
        fail(QStringLiteral("Não foi possível baixar o instalador."));
    // Compared before the first writeFile, so a download that doesn't match leaves nothing on
    // disk. toHex writes lower case, hence toLower on the other side.
    const QByteArray digest = QCryptographicHash::hash(answer.body, QCryptographicHash::Sha256).toHex();
    if (QString::fromLatin1(digest) != record.sha256.toLower())
        fail(QStringLiteral("A verificação do instalador falhou."));

    const QString temp = fromStd(osCall([&] { return m_system.temporaryFolder(); }));
    // The time stamp gives the four files of one attempt a shared name that differs from earlier
    // attempts.
    const QString stamp = QString::number(m_system.microsecondsSinceEpoch());
    const QString base = temp + QStringLiteral("\\kovra_update_") + stamp;
    const QString installerPath = base + QStringLiteral(".exe");
    const QString scriptPath = base + QStringLiteral(".ps1");
    const QString launcherPath = base + QStringLiteral(".vbs");
    // This method doesn't create the ready file; it passes the path to the script and watches for
    // it.
    const QString readyPath = base + QStringLiteral(".ready");

    osCall([&] { m_system.writeFile(toStd(installerPath), answer.body.toStdString()); });

    const QString appPath = fromStd(osCall([&] { return m_system.executablePath(); }));
    // The five values are all QString and go by position, so a swapped pair would still compile.
    // The order must stay that of ScriptValues.
    const QString script = fillUpdateScript(
        updateScriptTemplate(), {installerPath, appPath, record.version, launcherPath, readyPath});
    // The UTF-8 byte-order mark makes Windows PowerShell read the script as UTF-8; without it the
    // ANSI code page applies and accented paths break.
    osCall([&] { m_system.writeFile(toStd(scriptPath), "\xEF\xBB\xBF" + toStd(script)); });

    const QString windows = environmentOr(m_system, "WINDIR", QStringLiteral("C:\\Windows"));
    const QString powerShell =
        windows + QStringLiteral("\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    osCall([&] {
        m_system.writeFile(toStd(launcherPath), utf16LeWithBom(updateLauncherText(powerShell, scriptPath)));
    });

    const QString scriptHost = windows + QStringLiteral("\\System32\\wscript.exe");
    // //B suppresses the script host's error boxes and prompts, //Nologo its banner. The returned
    // id belongs to wscript and not to the PowerShell it launches.
    const auto host = osCall([&] {
        return m_system.startProcess(toStd(scriptHost), {"//B", "//Nologo", toStd(launcherPath)});
    });

    // 300 polls of 100 ms wait about 30 seconds in all. The application ends just after the ready
    // file is seen, so a script that didn't start doesn't leave the user without it.
    for (int poll = 0; poll < readyPolls; ++poll) {
        co_await m_clock.sleep(readyPollInterval);
        if (m_system.fileExists(toStd(readyPath))) {
            m_system.exitProcess(0);
            // Matters where exitProcess returns: without it the loop would go on polling and end
            // in the failure below.
            co_return;
        }
    }

    m_system.killProcess(host);
    const QString log = environmentOr(m_system, "TEMP", temp) + QStringLiteral("\\kovra_update.log");
    // The four paths go into one arg call, which replaces all markers in a single pass, so a "%1"
    // inside a path stays as it is.
    fail(QStringLiteral("O auxiliar não confirmou a inicialização. O aplicativo continua aberto. "
                        "Diagnóstico preservado em %1, %2, %3 e %4.")
             .arg(scriptPath, launcherPath, installerPath, log));
}

// For example, D:\d'água becomes 'D:\d''água'. A backslash needs no treatment, as PowerShell gives
// it no special meaning in a literal.
QString powerShellLiteral(const QString& value) {
    QString literal = QStringLiteral("'");
    for (const QChar c : value) {
        literal += c;
        if (c == QLatin1Char('\'') || c == QChar(0x2018) || c == QChar(0x2019) || c == QChar(0x201A) ||
            c == QChar(0x201B))
            literal += c;
    }
    literal += QLatin1Char('\'');
    return literal;
}

QString updateScriptTemplate() {
    QFile file(QStringLiteral(":/kovra/update/kovra_update.ps1"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("O roteiro de atualização não está no aplicativo."));
    return QString::fromUtf8(file.readAll());
}

QString fillUpdateScript(const QString& scriptTemplate, const ScriptValues& values) {
    // Names match anywhere in the template, even inside a longer word, so the template must not
    // use them for anything else. It carries them without quotes, because the literal brings its
    // own. None is the beginning of another, so their order here doesn't affect the result.
    const std::array<std::pair<QLatin1String, const QString*>, 5> placeholders{{
        {QLatin1String("INSTALLER_PATH"), &values.installerPath},
        {QLatin1String("APP_PATH"), &values.appPath},
        {QLatin1String("EXPECTED_VERSION"), &values.expectedVersion},
        {QLatin1String("LAUNCHER_PATH"), &values.launcherPath},
        {QLatin1String("READY_PATH"), &values.readyPath},
    }};
    // One pass over the template: what a value brings in is never searched for placeholders again,
    // so no value can reach into the literal of another.
    QString filled;
    qsizetype at = 0;
    while (at < scriptTemplate.size()) {
        bool replaced = false;
        for (const auto& [name, value] : placeholders) {
            if (QStringView(scriptTemplate).mid(at).startsWith(name)) {
                filled += powerShellLiteral(*value);
                at += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            filled += scriptTemplate[at++];
    }
    return filled;
}

QString updateLauncherText(const QString& powerShellPath, const QString& scriptPath) {
    const QString commandLine =
        QLatin1Char('"') + powerShellPath +
        QStringLiteral("\" -NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -File \"") + scriptPath +
        QLatin1Char('"');
    // A quote inside a VBScript string is written twice, so "C:\a.ps1" with its quotes becomes
    // ""C:\a.ps1"" within the argument of Run. The 0 hides the window and False returns without
    // waiting.
    QString doubled = commandLine;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("Set shell = CreateObject(\"WScript.Shell\")\r\n") +
           QStringLiteral("shell.Run \"") + doubled + QStringLiteral("\", 0, False\r\n");
}

// Writes the low byte of each UTF-16 unit first: "ã" (U+00E3) gives FF FE E3 00. A character
// outside the basic plane is already two units in a QString, and both are written in order.
std::string utf16LeWithBom(const QString& text) {
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + 2 * static_cast<size_t>(text.size()));
    for (const QChar unit : text) {
        bytes += static_cast<char>(unit.unicode() & 0xFF);
        bytes += static_cast<char>(unit.unicode() >> 8);
    }
    return bytes;
}

} // namespace kd
