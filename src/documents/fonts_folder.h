#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace kd {

// Where a document's regular and bold font files are read from.
class FontsFolder {
public:
    virtual ~FontsFolder() = default;
    virtual QString regularFontPath() const = 0;
    virtual QString boldFontPath() const = 0;
};

// Windows: Arial and Arial Bold ("arial.ttf", "arialbd.ttf") in the Windows fonts folder.
class WindowsFontsFolder final : public FontsFolder {
public:
    explicit WindowsFontsFolder(QString folder) : m_folder(std::move(folder)) {}
    // The folder named by WINDIR (or "C:\Windows" when the variable is not set), then "\Fonts".
    static QString folderFor(const std::optional<QString>& windir);
    static WindowsFontsFolder fromEnvironment();

    QString folder() const { return m_folder; }
    QString regularFontPath() const override { return m_folder + QStringLiteral("\\arial.ttf"); }
    QString boldFontPath() const override { return m_folder + QStringLiteral("\\arialbd.ttf"); }

private:
    QString m_folder;
};

// Elsewhere: Liberation Sans and Liberation Sans Bold, Arial's metric twins
// ("LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf").
class LiberationFontsFolder final : public FontsFolder {
public:
    explicit LiberationFontsFolder(QString folder) : m_folder(std::move(folder)) {}
    // The folder of Debian's fonts-liberation2 package, or of fonts-liberation when only that one is
    // installed.
    static LiberationFontsFolder installed();

    QString folder() const { return m_folder; }
    QString regularFontPath() const override {
        return m_folder + QStringLiteral("/LiberationSans-Regular.ttf");
    }
    QString boldFontPath() const override { return m_folder + QStringLiteral("/LiberationSans-Bold.ttf"); }

private:
    QString m_folder;
};

// The fonts folder of the system the program runs on, looked up now (WINDIR is read at each call).
std::unique_ptr<FontsFolder> systemFontsFolder();

} // namespace kd
