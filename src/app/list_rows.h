#pragma once

// Rows of the short lists a dialog or a bar draws from a form's property, as value types QML knows by
// name (qml/app_types.h), so a delegate's `modelData` has a type and every binding to it is checked.

#include <QObject>
#include <QString>

namespace kd {

// A row of two lines: a title and a line under it.
struct TwoLineRow {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
public:
    QString title;
    QString subtitle;
};

// A destination of the navigation rail or the bottom bar.
struct TabEntry {
    Q_GADGET
    Q_PROPERTY(int tabId MEMBER tabId)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString selectedIcon MEMBER selectedIcon)
public:
    int tabId = 0;
    QString label;
    QString icon;
    QString selectedIcon;
};

} // namespace kd
