/*
 * Maps work order statuses to their texts and back. The switch in orderStatusText is the single
 * table, and orderStatusOf searches it through OrderStatus::all, so a new status needs both a case
 * and an array entry.
 */
#include "orders/order_status.h"

namespace kd {

QString orderStatusText(OrderStatus::Value status) {
    switch (status) {
    case OrderStatus::Open:
        return QStringLiteral("Aberta");
    case OrderStatus::InProgress:
        return QStringLiteral("Em andamento");
    case OrderStatus::AwaitingPart:
        return QStringLiteral("Aguardando peça");
    case OrderStatus::Done:
        return QStringLiteral("Concluída");
    case OrderStatus::Delivered:
        return QStringLiteral("Entregue");
    case OrderStatus::Cancelled:
        return QStringLiteral("Cancelada");
    }
    // Reached by a number outside the enum; startChangeStatus rejects such values by this empty
    // text.
    return {};
}

std::optional<OrderStatus::Value> orderStatusOf(const QString& text) {
    for (const OrderStatus::Value status : OrderStatus::all) {
        if (orderStatusText(status) == text)
            return status;
    }
    return std::nullopt;
}

QString orderStatusMenuText(OrderStatus::Value status) {
    return status == OrderStatus::Cancelled ? QStringLiteral("Cancelar OS") : orderStatusText(status);
}

} // namespace kd
