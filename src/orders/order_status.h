#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace kd {

// The six statuses of a work order, in the order the status menu and the chip row list them. QML
// reads them by name (OrderStatus.Cancelled) and hands one back when the user picks it.
namespace OrderStatus {
Q_NAMESPACE

enum Value : int {
    Open = 0,
    InProgress,
    AwaitingPart,
    Done,
    Delivered,
    Cancelled,
};
Q_ENUM_NS(Value)

inline constexpr std::array<Value, 6> all{Open, InProgress, AwaitingPart, Done, Delivered, Cancelled};
} // namespace OrderStatus

// The status as the backend stores it and the user reads it ("Aguardando peça").
QString orderStatusText(OrderStatus::Value status);
// The status a stored text names, or none for any other text.
std::optional<OrderStatus::Value> orderStatusOf(const QString& text);
// The status menu's entry for it: its text, "Cancelar OS" for Cancelled.
QString orderStatusMenuText(OrderStatus::Value status);

// One entry of a card's status menu: what the user reads and the status it sets.
struct StatusChoice {
    Q_GADGET
    Q_PROPERTY(kd::OrderStatus::Value status MEMBER status CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
public:
    OrderStatus::Value status = OrderStatus::Open;
    QString label;
};

} // namespace kd
