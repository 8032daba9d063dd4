#pragma once

// The rows of the work orders dialogs' short lists and of the chip row, as value types QML knows by
// name (qml/orders_types.h).

#include <QObject>
#include <QString>

namespace kd {

// A chip of the filter row: a status, "Sem técnico" or "Atrasadas", with its count in the label.
struct OrderChip {
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool selected MEMBER selected)
public:
    QString kind; // "status", "unassigned" or "overdue"
    QString value;
    QString label;
    bool selected = false;
};

// A photo of the order in the details dialog: its place among the photos and its file name.
struct OrderPhotoRow {
    Q_GADGET
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QString label MEMBER label)
public:
    int index = 0;
    QString label;
};

// A part or service on the order in the details dialog.
struct OrderItemRow {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool removable MEMBER removable)
public:
    QString title;
    QString subtitle;
    bool removable = false;
};

// A product offered by "Adicionar peça".
struct PartChoiceRow {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString price MEMBER price)
    Q_PROPERTY(QString stock MEMBER stock)
    Q_PROPERTY(bool selected MEMBER selected)
public:
    QString name;
    QString code;
    QString price;
    QString stock;
    bool selected = false;
};

// A service offered by "Adicionar serviço".
struct ServiceChoiceRow {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool selected MEMBER selected)
public:
    QString title;
    QString subtitle;
    bool selected = false;
};

} // namespace kd
