/*
 * Runs the Windows updater's download and hand-off against a fake clock, system and transport, and
 * checks the bytes and calls that come out. A run goes from the address check through the download
 * and the digest to three written files, then starts the script host and polls for a marker file.
 * The tests script the fakes first, run the install, then read what the fakes recorded. A failed
 * run gives back its message and leaves the exit code unset; a successful one gives no message and
 * exit code 0.
 */
#include "support/async.h"
#include "update/windows_app_updater.h"
#include "update_fakes.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

using namespace kd;
using namespace kd::test;
using namespace std::chrono_literals;

namespace {

// The bytes a UTF-16 LE file with a byte-order mark holds for a text of ASCII characters.
std::string asciiAsUtf16Le(const std::string& ascii) {
    // The byte-order mark U+FEFF with its low byte first.
    std::string bytes = "\xFF\xFE";
    // An ASCII character has a zero high byte, so "A" becomes 41 00. Other characters can't go
    // through here and are spelled out byte by byte in the tests.
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

const QString origin = QStringLiteral("https://api.oficina.com.br");
// Shares scheme and host with the origin; the refused addresses further down differ from it in one
// of them or are empty.
const QString installerUrl =
    QStringLiteral("https://api.oficina.com.br/updates/windows/kovra-dunel-1.5.0.exe");
// The explicit length keeps the zero bytes; without it the text would end after three bytes. The
// 24 bytes are the 23 written characters and the literal's closing zero, so a change to the text
// must change the number too.
const QByteArray installerBytes = QByteArray("MZ\x90\0\x03\0installer bytes\r\n", 24);

QString digestOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The first `count` lines of a text (line ends kept out).
QStringList firstLines(const std::string& text, int count) {
    return QString::fromStdString(text).split(QStringLiteral("\n")).mid(0, count);
}

// The updater works on the fakes by reference: a test may assign a fresh FakeSystem or
// FakeTransport in the middle and the same updater uses it. The updater is declared last so that
// the fakes are built before it and outlive it.
class InstallTest : public ::testing::Test {
protected:
    InstallTest() {
        // A good download is the default, so a test scripts only what it wants to differ.
        transport.answers[installerUrl] = HttpAnswer{200, "application/octet-stream", installerBytes};
    }

    // The digest matches installerBytes, so a record from here passes the check unless the
    // answer's body is changed.
    UpdateRecord record(const QString& version = QStringLiteral("1.5.0")) const {
        return {version, installerUrl, digestOf(installerBytes), {}};
    }
    // The text of the failure, or none when the hand-off ended the application.
    std::optional<QString> install(const UpdateRecord& r) { return failureOf(updater.downloadAndInstall(r)); }

    // Reads the folder and stamp at the time of the call, so set system.temp before asking for a
    // path.
    std::string path(const char* extension) const {
        return system.temp + "\\kovra_update_" + std::to_string(system.stamp) + extension;
    }

    FakeClock clock;
    FakeSystem system;
    FakeTransport transport;
    WindowsAppUpdater updater{origin, transport, system, clock};
};

// The hand-off: the four paths share the stamp, the installer is written as downloaded, the script
// filled and written with a byte order mark, the launcher written, the script host started on it,
// and the application ends with 0 once the marker exists.
TEST_F(InstallTest, HandsOverToTheScriptAndEndsOnceTheMarkerExists) {
    // The marker is seen at the third check.
    system.readyAtCheck = 3;
    EXPECT_EQ(install(record()), std::nullopt);

    ASSERT_EQ(transport.calls.size(), 1u);
    EXPECT_EQ(transport.calls[0].url.toString(), installerUrl);
    // The same limit that the timeout message quotes as 300 seconds.
    EXPECT_EQ(transport.calls[0].limit, 300s);

    // The order counts as well: installer, script, launcher, so the launcher is written after the
    // script it points to.
    EXPECT_EQ(system.written, (std::vector<std::string>{path(".exe"), path(".ps1"), path(".vbs")}));
    EXPECT_EQ(system.files[path(".exe")], installerBytes.toStdString());
    // Windows PowerShell needs the UTF-8 mark; without it, it would read the script in the ANSI
    // code page and garble accented paths. The comparison below skips these three bytes.
    const std::string& script = system.files[path(".ps1")];
    ASSERT_EQ(script.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(
        firstLines(script.substr(3), 5),
        (QStringList{
            QStringLiteral(
                "$Installer = 'C:\\Users\\ana\\AppData\\Local\\Temp\\kovra_update_1765850400123456.exe'"),
            QStringLiteral("$AppPath = 'C:\\Program Files\\Kovra Dunel\\velmora.exe'"),
            QStringLiteral("$ExpectedVersion = '1.5.0'"),
            QStringLiteral(
                "$LauncherFile = 'C:\\Users\\ana\\AppData\\Local\\Temp\\kovra_update_1765850400123456.vbs'"),
            QStringLiteral(
                "$ReadyFile = 'C:\\Users\\ana\\AppData\\Local\\Temp\\kovra_update_1765850400123456.ready'"),
        }));
    // The rest of the script is the template as the application carries it.
    EXPECT_TRUE(
        QString::fromStdString(script).endsWith(updateScriptTemplate().section(QLatin1Char('\n'), 5)));

    ASSERT_EQ(system.started.size(), 1u);
    EXPECT_EQ(system.started[0].program, "C:\\Windows\\System32\\wscript.exe");
    // //B keeps the script host from showing errors and prompts, //Nologo drops its banner.
    EXPECT_EQ(system.started[0].arguments, (std::vector<std::string>{"//B", "//Nologo", path(".vbs")}));

    EXPECT_EQ(system.exitCode, 0);
    EXPECT_TRUE(system.killed.empty());
    EXPECT_EQ(system.readyChecks, 3);
    // One pause belongs to each check, the successful one included: three checks, three sleeps of
    // 100 ms.
    EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{100ms, 100ms, 100ms}));
}

TEST_F(InstallTest, LauncherBytes) {
    system.readyAtCheck = 1;
    // A Windows folder name can't hold a quote; this one is here to show that the launcher doubles
    // it while the started program's path keeps it as it is.
    system.environmentValues["WINDIR"] = "D:\\Win\"dows";
    ASSERT_EQ(install(record()), std::nullopt);
    // Inside a VBScript string a quote is written twice, so the three quotes after Run are the
    // string's opening and one real quote before the path. The final 0 hides the window and False
    // makes Run return without waiting.
    const std::string expected =
        "Set shell = CreateObject(\"WScript.Shell\")\r\n"
        "shell.Run \"\"\"D:\\Win\"\"dows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\"\" "
        "-NoProfile "
        "-ExecutionPolicy Bypass -WindowStyle Hidden -File "
        "\"\"C:\\Users\\ana\\AppData\\Local\\Temp\\kovra_update_"
        "1765850400123456.ps1\"\"\", 0, False\r\n";
    EXPECT_EQ(system.files[path(".vbs")], asciiAsUtf16Le(expected));
    EXPECT_EQ(system.started[0].program, "D:\\Win\"dows\\System32\\wscript.exe");

    // Without WINDIR the Windows folder is C:\Windows.
    system = FakeSystem();
    // A fresh FakeSystem never shows the marker, so it has to be scripted again. Its list of
    // started processes is empty too, which is why index 0 below is this second run.
    system.readyAtCheck = 1;
    system.environmentValues.erase("WINDIR");
    const auto failure = install(record());
    // The message is evaluated only when the assertion fails, so the empty optional is not read on
    // success.
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    EXPECT_EQ(
        system.files[path(".vbs")],
        asciiAsUtf16Le(
            "Set shell = CreateObject(\"WScript.Shell\")\r\n"
            "shell.Run \"\"\"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\"\" -NoProfile "
            "-ExecutionPolicy Bypass -WindowStyle Hidden -File "
            "\"\"C:\\Users\\ana\\AppData\\Local\\Temp\\kovra_"
            "update_1765850400123456.ps1\"\"\", 0, False\r\n"));
    EXPECT_EQ(system.started[0].program, "C:\\Windows\\System32\\wscript.exe");
}

// A user folder with an accent: the launcher is UTF-16 LE with its byte-order mark, so the Script Host
// reads "João" (and a character outside the first plane, as two units) as written.
TEST_F(InstallTest, LauncherWithAnAccentedPathIsUnicode) {
    system.readyAtCheck = 1;
    system.temp = "C:\\Users\\Jo\xC3\xA3o \xF0\x9F\x94\xA7\\AppData\\Local\\Temp"; // João 🔧
    ASSERT_EQ(install(record()), std::nullopt);
    const std::string& bytes = system.files[path(".vbs")];
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // The wrench is U+1F527. Less 0x10000 that leaves 0xF527, whose upper ten bits give D83D and
    // lower ten DD27, stored as 3D D8 27 DD. The length 16 is given because the literal is full of
    // zero bytes.
    const std::string user = std::string("J\0o\0\xE3\0o\0 \0\x3D\xD8\x27\xDD\\\0", 16);
    // substr(2) drops the mark the helper puts in front, since this piece sits in the middle of
    // the file.
    const std::string file =
        asciiAsUtf16Le("AppData\\Local\\Temp\\kovra_update_1765850400123456.ps1").substr(2);
    EXPECT_NE(bytes.find(std::string("U\0s\0e\0r\0s\0\\\0", 12) + user + file), std::string::npos);
    // Nothing of the file is UTF-8: every character is two bytes.
    EXPECT_EQ(bytes.size() % 2, 0u);
    // In UTF-8 the ã would be C3 A3; here it is E3 00.
    EXPECT_EQ(bytes.find("\xC3\xA3"), std::string::npos);
}

// Single quotes in a path or in the version stay inside their literal: doubled, typographic ones too.
// A value that names a placeholder is not filled a second time.
TEST_F(InstallTest, QuotesStayInsideTheirLiterals) {
    system.readyAtCheck = 1;
    system.temp = "C:\\Users\\Ana O'Brien\\AppData\\Local\\Temp";
    // The folder APP_PATH and the version's ending READY_PATH are spelled like placeholders.
    // Filling one name after another over the whole text could replace them inside values already
    // put in.
    system.exe = "C:\\Program Files\\D\xE2\x80\x99\xC3\x81vila\\APP_PATH\\velmora.exe"; // D’Ávila
    // Left single, the quote after 1.5.0 would end the literal and PowerShell would run the rest
    // as a command.
    ASSERT_EQ(install(record(QStringLiteral("1.5.0'; Remove-Item C:\\ -Recurse; 'READY_PATH"))),
              std::nullopt);
    const std::string script = system.files[path(".ps1")].substr(3);
    EXPECT_EQ(firstLines(script, 5),
              (QStringList{
                  QStringLiteral("$Installer = 'C:\\Users\\Ana "
                                 "O''Brien\\AppData\\Local\\Temp\\kovra_update_1765850400123456.exe'"),
                  QStringLiteral("$AppPath = 'C:\\Program Files\\D’’Ávila\\APP_PATH\\velmora.exe'"),
                  QStringLiteral("$ExpectedVersion = '1.5.0''; Remove-Item C:\\ -Recurse; ''READY_PATH'"),
                  QStringLiteral("$LauncherFile = 'C:\\Users\\Ana "
                                 "O''Brien\\AppData\\Local\\Temp\\kovra_update_1765850400123456.vbs'"),
                  QStringLiteral("$ReadyFile = 'C:\\Users\\Ana "
                                 "O''Brien\\AppData\\Local\\Temp\\kovra_update_1765850400123456.ready'"),
              }));
    // The script path in the launcher is the real one, its quote kept single (VBScript doubles only ").
    EXPECT_NE(system.files[path(".vbs")].find(asciiAsUtf16Le("-File \"\"C:\\Users\\Ana O'Brien\\").substr(2)),
              std::string::npos);
}

// PowerShell accepts the typographic single quotes as delimiters too, so each is doubled with its
// own kind.
TEST(PowerShellLiteral, DoublesEveryKindOfSingleQuote) {
    EXPECT_EQ(powerShellLiteral(QString()), QStringLiteral("''"));
    EXPECT_EQ(powerShellLiteral(QStringLiteral("a'b")), QStringLiteral("'a''b'"));
    // Two quotes become four, and the delimiters make six.
    EXPECT_EQ(powerShellLiteral(QStringLiteral("''")), QStringLiteral("''''''"));
    EXPECT_EQ(powerShellLiteral(QStringLiteral("‘x’ ‚y‛")), QStringLiteral("'‘‘x’’ ‚‚y‛‛'"));
    // Between single quotes PowerShell expands neither $ nor the backtick, so these and double
    // quotes stay unchanged.
    EXPECT_EQ(powerShellLiteral(QStringLiteral("$env:TEMP \"`n\"")), QStringLiteral("'$env:TEMP \"`n\"'"));
}

// Each refusal before anything is written: its message, no file, no process.
TEST_F(InstallTest, FailuresWriteNothing) {
    QString offByOne = digestOf(installerBytes);
    // Swaps one digit for another valid one, so length and alphabet stay right and only the
    // comparison can fail.
    offByOne[10] = offByOne[10] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    struct Case {
        const char* why;
        UpdateRecord record;
        // Empty means the good installer is answered, which leaves the record or the transport as
        // the cause of the failure.
        std::optional<HttpAnswer> answer;
        std::optional<QString> transportFailure;
        QString message;
        // Whether the failure comes after the request: a bad address must be refused with no call
        // made, the others after exactly one.
        bool downloaded;
    };
    const QString digest = digestOf(installerBytes);
    const Case cases[] = {
        {"http installer",
         {"1.5.0", "http://api.oficina.com.br/x.exe", digest, {}},
         {},
         {},
         "Endereço de atualização inválido.",
         false},
        {"another host",
         {"1.5.0", "https://cdn.example.com/x.exe", digest, {}},
         {},
         {},
         "Endereço de atualização inválido.",
         false},
        {"no address", {"1.5.0", "", digest, {}}, {}, {}, "Endereço de atualização inválido.", false},
        {"status 404",
         record(),
         HttpAnswer{404, "text/plain", "nada"},
         {},
         "Não foi possível baixar o instalador.",
         true},
        {"a redirection",
         record(),
         HttpAnswer{302, "text/html", "moved"},
         {},
         "Não foi possível baixar o instalador.",
         true},
        {"empty body",
         record(),
         HttpAnswer{200, "application/octet-stream", {}},
         {},
         "Não foi possível baixar o instalador.",
         true},
        {"digest off by one digit",
         {"1.5.0", installerUrl, offByOne, {}},
         {},
         {},
         "A verificação do instalador falhou.",
         true},
        {"other bytes",
         record(),
         HttpAnswer{200, "application/octet-stream", installerBytes + "x"},
         {},
         "A verificação do instalador falhou.",
         true},
        {"download timed out",
         record(),
         {},
         QStringLiteral("Tempo esgotado: o servidor não respondeu por completo em 300 segundos."),
         "Tempo esgotado: o servidor não respondeu por completo em 300 segundos.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Starts the calls at zero for each case. The system is not reset, so a file or process
        // left by an earlier case would fail here as well.
        transport = FakeTransport();
        transport.answers[installerUrl] =
            c.answer.value_or(HttpAnswer{200, "application/octet-stream", installerBytes});
        // The good answer stays scripted beside the failure; the expected message shows that the
        // failure wins.
        if (c.transportFailure)
            transport.failures[installerUrl] = *c.transportFailure;
        const auto failure = install(c.record);
        ASSERT_TRUE(failure);
        EXPECT_EQ(stripException(*failure), c.message);
        EXPECT_EQ(transport.calls.size(), c.downloaded ? 1u : 0u);
        EXPECT_TRUE(system.files.empty());
        EXPECT_TRUE(system.started.empty());
        EXPECT_EQ(system.exitCode, std::nullopt);
    }
}

TEST_F(InstallTest, AFileThatCannotBeWrittenFailsWithTheSystemsText) {
    // The installer comes before the script in the writing order, so it is already written at this
    // point; the test therefore doesn't ask for an empty folder, only that nothing was started and
    // the application stays open.
    system.failWritingSuffix = ".ps1";
    EXPECT_EQ(install(record()), QStringLiteral("Não foi possível criar o arquivo ") +
                                     QString::fromStdString(path(".ps1")) +
                                     QStringLiteral(": Acesso negado."));
    EXPECT_TRUE(system.started.empty());
    EXPECT_EQ(system.exitCode, std::nullopt);
}

TEST_F(InstallTest, WithoutAnInstallerScriptTheSystemSaysSoBeforeDownloading) {
    // The download is scripted to succeed, so the empty call list shows that this check comes
    // first.
    system.installs = false;
    EXPECT_EQ(
        install(record()),
        QStringLiteral("Exception: A instalação automática de atualizações não é suportada neste sistema."));
    EXPECT_TRUE(transport.calls.empty());
    EXPECT_TRUE(system.files.empty());
}

// No marker after 300 polls 100 ms apart: the script host is killed, the application stays open and
// the message names the four places where the files stay.
TEST_F(InstallTest, MarkerNeverSeenKillsTheScriptHost) {
    // No readyAtCheck is set, so the marker stays absent through all the polls.
    const auto failure = install(record());
    ASSERT_TRUE(failure);
    EXPECT_EQ(stripException(*failure),
              QStringLiteral(
                  "O auxiliar não confirmou a inicialização. O aplicativo continua aberto. Diagnóstico "
                  "preservado em C:\\Users\\ana\\AppData\\Local\\Temp\\kovra_update_1765850400123456.ps1, "
                  "C:\\Users\\ana\\AppData\\Local\\Temp\\kovra_update_1765850400123456.vbs, "
                  "C:\\Users\\ana\\AppData\\Local\\Temp\\kovra_update_1765850400123456.exe e "
                  "C:\\Users\\ana\\AppData\\Local\\Temp\\kovra_update.log."));
    EXPECT_EQ(system.readyChecks, 300);
    // 300 polls of 100 ms make 30 s on the fake clock. It is not reset for the runs below, so the
    // total is checked here.
    EXPECT_EQ(clock.now, 30s);
    ASSERT_EQ(system.started.size(), 1u);
    EXPECT_EQ(system.killed, std::vector<update::OperatingSystem::ProcessId>{4001});
    EXPECT_EQ(system.exitCode, std::nullopt);
    // Installer, script and launcher are kept after the failure, as the message promises.
    EXPECT_EQ(system.files.size(), 3u);

    // The log is in the user's TEMP; without TEMP, in the temporary folder.
    system = FakeSystem();
    // Only the log follows TEMP; the other three paths come from system.temp.
    system.environmentValues["TEMP"] = "E:\\logs";
    EXPECT_TRUE(install(record())->endsWith(QStringLiteral(" e E:\\logs\\kovra_update.log.")));
    system = FakeSystem();
    system.environmentValues.erase("TEMP");
    // Set apart from the default folder so that the log's path shows where the fallback comes
    // from.
    system.temp = "C:\\Temp";
    EXPECT_TRUE(install(record())->endsWith(
        QStringLiteral("kovra_update_1765850400123456.exe e C:\\Temp\\kovra_update.log.")));
}

} // namespace
