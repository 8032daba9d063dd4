#pragma once

#include "common/json.h"

#include <QDate>
#include <QString>

#include <optional>

namespace kd {

// The order's promised delivery day, or none when `due_date` is missing, null or not a date.
std::optional<QDate> orderDueDate(const Json& order);

// "Concluída", "Entregue" and "Cancelada" close an order.
bool isOrderClosed(const Json& order);

// `today` is the local calendar date of the moment of the test; callers pass the clock's day so that
// tests can fix it.
bool isOrderOverdue(const Json& order, QDate today);
bool isOrderDueSoon(const Json& order, QDate today);

// Overdue and due soon from an already parsed due day (the list caches it per order).
bool isDueDayOverdue(const std::optional<QDate>& dueDay, bool closed, QDate today);
bool isDueDaySoon(const std::optional<QDate>& dueDay, bool closed, QDate today);

// "Entrega prevista: DD/MM/YYYY", or "Sem previsão de entrega".
QString dueLabel(const Json& order);
// The same from an already parsed due day.
QString dueDayLabel(const std::optional<QDate>& dueDay);

// The local calendar date now.
QDate localToday();

} // namespace kd
