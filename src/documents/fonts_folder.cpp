/*
 * Picks the directory that a document's regular and bold fonts are read from: the platform is
 * settled at compile time, the actual path at run time.
 */
#include "documents/fonts_folder.h"

#include <QFileInfo>
#include <QtGlobal>

namespace kd {

QString WindowsFontsFolder::folderFor(const std::optional<QString>& windir) {
    return windir.value_or(QStringLiteral("C:\\Windows")) + QStringLiteral("\\Fonts");
}

WindowsFontsFolder WindowsFontsFolder::fromEnvironment() {
    std::optional<QString> windir;
    if (qEnvironmentVariableIsSet("WINDIR"))
        windir = qEnvironmentVariable("WINDIR");
    return WindowsFontsFolder(folderFor(windir));
}

LiberationFontsFolder LiberationFontsFolder::installed() {
    const QString second = QStringLiteral("/usr/share/fonts/truetype/liberation2");
    const QString first = QStringLiteral("/usr/share/fonts/truetype/liberation");
    // The liberation folder wins only when its regular font exists and the one in liberation2 does
    // not. With neither present the result is still liberation2, so a returned folder may lack its
    // files.
    if (!QFileInfo::exists(LiberationFontsFolder(second).regularFontPath()) &&
        QFileInfo::exists(LiberationFontsFolder(first).regularFontPath()))
        return LiberationFontsFolder(first);
    return LiberationFontsFolder(second);
}

std::unique_ptr<FontsFolder> systemFontsFolder() {
#ifdef Q_OS_WIN
    return std::make_unique<WindowsFontsFolder>(WindowsFontsFolder::fromEnvironment());
#else
    return std::make_unique<LiberationFontsFolder>(LiberationFontsFolder::installed());
#endif
}

} // namespace kd
