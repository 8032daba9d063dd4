#pragma once

#include "update/system.h"
#include "update/update_clock.h"
#include "update/update_transport.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <string>

namespace kd {

// An accepted update: the offered version, the installer's address in its normalised form, the
// installer's SHA-256 digest in lower case, and the release notes ("" when the manifest has none).
struct UpdateRecord {
    QString version;
    QString installerUrl;
    QString sha256;
    QString releaseNotes;
};

// The self-update: finds a newer release on the backend's origin, downloads and verifies its
// installer, and hands the installation over to a hidden PowerShell script that runs the installer
// with elevation and starts the application again.
class WindowsAppUpdater {
public:
    static constexpr auto manifestPath = "/updates/windows/latest.json";
    static constexpr std::chrono::milliseconds manifestLimit{10'000};
    static constexpr std::chrono::milliseconds downloadLimit{300'000};
    static constexpr int readyPolls = 300;
    static constexpr std::chrono::milliseconds readyPollInterval{100};

    // `origin` is the backend's base URL (scheme, host, port).
    WindowsAppUpdater(QString origin, UpdateTransport& transport, update::OperatingSystem& system,
                      UpdateClock& clock);

    QUrl manifestUrl() const;

    // The update to install, or none when there is no acceptable newer release or anything failed.
    // Never throws.
    QCoro::Task<std::optional<UpdateRecord>> checkForUpdate();

    // Downloads and verifies the installer, writes the script and its launcher into the temporary
    // folder, starts the launcher and ends the application once the script reports that it runs.
    // Fails with the text the user reads.
    QCoro::Task<void> downloadAndInstall(UpdateRecord record);

    // Negative, 0 or positive as version text `a` is lower than, equal to or higher than `b`. The
    // build number after "+" is ignored; parts that are not whole numbers count as 0; a shorter
    // version counts as padded with zeros.
    static int compareVersions(const QString& a, const QString& b);

private:
    bool acceptableInstaller(const QUrl& url) const;

    QString m_origin;
    UpdateTransport& m_transport;
    update::OperatingSystem& m_system;
    UpdateClock& m_clock;
};

// --- the files of the hand-off ---------------------------------------------------------------------

// A PowerShell literal string: the value between single quotes, each quote inside doubled.
// PowerShell also closes a literal on the typographic single quotes (‘ ’ ‚ ‛), so those are doubled
// as well.
QString powerShellLiteral(const QString& value);

// The values of the script's five placeholders, in the order of its first five lines.
struct ScriptValues {
    QString installerPath;
    QString appPath;
    QString expectedVersion;
    QString launcherPath;
    QString readyPath;
};

// The script template carried in the application's resources.
QString updateScriptTemplate();

// The template with each placeholder (INSTALLER_PATH, APP_PATH, EXPECTED_VERSION, LAUNCHER_PATH,
// READY_PATH) replaced by its value as a PowerShell literal. Only the template's own placeholders
// are replaced: a value that happens to contain a placeholder's name reaches the script unchanged.
QString fillUpdateScript(const QString& scriptTemplate, const ScriptValues& values);

// The VBScript launcher that starts PowerShell hidden on the script, without waiting: two lines,
// each ending with CR LF.
QString updateLauncherText(const QString& powerShellPath, const QString& scriptPath);
// The bytes of the launcher file: UTF-16 little endian after its byte-order mark, which the Windows
// Script Host reads as Unicode (without the mark it reads the ANSI code page, and a temporary folder
// such as C:\Users\João\AppData\Local\Temp would reach it mangled).
std::string utf16LeWithBom(const QString& text);

} // namespace kd
