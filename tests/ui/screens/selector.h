#pragma once

// The object names the window tests look for, one catalogue per screen (screens/*_screen.h). A test
// names an item by its place on the screen (`OrdersScreen::PartDialog::confirmButton`), never by a
// string of its own; the catalogue check (catalogue_window_test.cpp) opens every screen and dialog
// and finds every name of its catalogue in the loaded QML.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <ostream>
#include <string_view>

namespace kd::test {

// The objectName of one item, delegate or dialog, as its QML file declares it.
struct Selector {
    const char* name;

    QString text() const { return QString::fromLatin1(name); }
    operator QString() const { return text(); }

    friend constexpr bool operator==(Selector a, Selector b) {
        return std::string_view(a.name) == std::string_view(b.name);
    }
    friend bool operator==(const QString& objectName, Selector selector) {
        return objectName == QLatin1String(selector.name);
    }
    friend void PrintTo(Selector selector, std::ostream* out) { *out << selector.name; }
};

// Names made of a stem and a key, for the delegates of a list or a repeater: a row's index
// ("choice_" 3), a day of the month ("day_" 12), a field's key ("productField_" "price").
struct SelectorFamily {
    const char* stem;

    QString operator()(int index) const { return QString::fromLatin1(stem) + QString::number(index); }
    QString operator()(QStringView key) const { return QString::fromLatin1(stem) + key.toString(); }
    QString operator()(const char* key) const { return QString::fromLatin1(stem) + QString::fromLatin1(key); }
    // Whether `objectName` is one of the family's names.
    bool holds(const QString& objectName) const { return objectName.startsWith(QLatin1String(stem)); }
};

// A catalogue's names for the catalogue check: its selectors, then names built from them (`more`).
inline QStringList selectorNames(std::initializer_list<Selector> selectors,
                                 std::initializer_list<QString> more = {}) {
    QStringList out;
    for (const Selector selector : selectors)
        out << selector.text();
    for (const QString& name : more)
        out << name;
    return out;
}

} // namespace kd::test
