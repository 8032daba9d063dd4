/*
 * Pins the text of the PowerShell update script and the way its placeholders are filled, without
 * running PowerShell. The first test reads the template as plain text and compares its opening
 * lines, its placeholder counts and a list of fragments. The second passes a small made-up
 * template to fillUpdateScript, so it doesn't depend on the real script's wording. A change to a
 * message or command listed here has to be made in the script and in this test together.
 */
#include "update/windows_app_updater.h"

#include <gtest/gtest.h>

using namespace kd;

namespace {

// The script the application carries: its five assignments first, in the order of the placeholders,
// and every text it writes to the log or shows, exactly.
TEST(UpdateScript, AssignsItsFiveValuesAndCarriesItsTexts) {
    const QString script = updateScriptTemplate();
    // Whole lines are compared after splitting on LF alone, so a header line, indentation or a CR
    // left by CRLF line endings would fail here.
    EXPECT_EQ(
        script.split(QLatin1Char('\n')).mid(0, 5),
        (QStringList{QStringLiteral("$Installer = INSTALLER_PATH"), QStringLiteral("$AppPath = APP_PATH"),
                     QStringLiteral("$ExpectedVersion = EXPECTED_VERSION"),
                     QStringLiteral("$LauncherFile = LAUNCHER_PATH"),
                     QStringLiteral("$ReadyFile = READY_PATH")}));
    // Each placeholder stands once, in its assignment: nothing else of the script is filled.
    for (const char* name : {"INSTALLER_PATH", "APP_PATH", "EXPECTED_VERSION", "LAUNCHER_PATH", "READY_PATH"})
        EXPECT_EQ(script.count(QLatin1String(name)), 1) << name;

    // Adjacent literals with no comma between them join into one entry, as in the three pieces
    // ending in $found). The `r`n sequences are PowerShell escapes and reach the script as those
    // characters, not as line breaks.
    const char* texts[] = {
        "[System.IO.File]::WriteAllText($ReadyFile, 'ready', [System.Text.Encoding]::ASCII)",
        "(Get-Date).ToString('o') + ' ' + $Text",
        "'kovra_update.log'",
        "('Auxiliar iniciado. Versão esperada: ' + $ExpectedVersion + '. Instalador: ' + $Installer)",
        "'Solicitando autorização do Windows.'",
        "-ArgumentList '/VERYSILENT /SUPPRESSMSGBOXES /NORESTART' -Verb RunAs",
        "('Instalador terminou com código ' + $exitCode + '.')",
        "$attempt -le 20",
        "Start-Sleep -Seconds 1",
        "$found.Split('+')[0] -eq $ExpectedVersion",
        "('Instalador terminou, mas a versão ' + $ExpectedVersion + ' não foi confirmada. Versão encontrada: "
        "' + "
        "$found)",
        "('Versão ' + $found + ' confirmada. Abrindo o aplicativo.')",
        "('Executável não encontrado: ' + $AppPath)",
        "Get-Process -Name 'velmora'",
        "('Aplicativo já está aberto (PID ' + $running.Id + ').')",
        "Start-Sleep -Seconds 5",
        "('O aplicativo encerrou durante a inicialização (PID ' + $started.Id + ').')",
        "('Aplicativo aberto e confirmado (PID ' + $started.Id + ').')",
        "('FALHA: ' + $message)",
        "('FALHA ao reabrir o aplicativo: ' + $_.Exception.Message)",
        "'A atualização não foi concluída.' + \"`r`n\" + $message + \"`r`n`r`n\" + 'O registro está em: ' + "
        "$LogFile",
        "'Kovra Dunel - Atualizacao'",
        "[System.Windows.Forms.MessageBoxButtons]::OK, [System.Windows.Forms.MessageBoxIcon]::Warning",
        "('Não foi possível mostrar o aviso: ' + $_.Exception.Message)",
        "@($Installer, $ReadyFile, $LauncherFile, $ScriptFile)",
    };
    // The search ignores order and position, and EXPECT lets the loop go on, so one run names each
    // missing text.
    for (const char* text : texts)
        EXPECT_TRUE(script.contains(QString::fromUtf8(text))) << text;
    // The log and the clean-up run whatever happens.
    EXPECT_LT(script.indexOf(QLatin1String("\ncatch {\n    $message")),
              script.indexOf(QLatin1String("\nfinally {")));
}

TEST(UpdateScript, FillsEachPlaceholderOnceAsALiteral) {
    // Two values contain another placeholder's name on purpose. Replacing one name after another
    // over the whole text would turn 'i APP_PATH' into a string with the application path inside
    // it.
    const QString filled = fillUpdateScript(
        QStringLiteral(
            "A = INSTALLER_PATH\nB = APP_PATH\nC = EXPECTED_VERSION\nD = LAUNCHER_PATH\nE = READY_PATH\n"
            "again APP_PATH\n"),
        {QStringLiteral("i APP_PATH"), QStringLiteral("a'"), QStringLiteral("v LAUNCHER_PATH"),
         QStringLiteral("l"), QStringLiteral("r")});
    // In a single-quoted PowerShell string a quote is written twice, so a' becomes 'a''': opening
    // quote, a, doubled quote, closing quote.
    EXPECT_EQ(filled, QStringLiteral("A = 'i APP_PATH'\nB = 'a'''\nC = 'v LAUNCHER_PATH'\nD = 'l'\nE = 'r'\n"
                                     "again 'a'''\n"));
}

} // namespace
