/*
 * Reads an order's due day and status from its JSON record and decides whether it is overdue or
 * due soon. The functions taking an order only extract these two values and hand them to the ones
 * taking a due day, which hold the rules, so a cached day and a fresh record give the same answer.
 */
#include "common/due_dates.h"

#include "common/dates.h"

#include <QDateTime>

namespace kd {

std::optional<QDate> orderDueDate(const Json& order) {
    const Json& value = field(order, "due_date");
    return value.is_null() ? std::nullopt : parseCalendarDate(textForm(value));
}

bool isOrderClosed(const Json& order) {
    const Json& status = field(order, "status");
    if (!status.is_string())
        return false;
    const auto& text = status.get_ref<const std::string&>();
    return text == "Concluída" || text == "Entregue" || text == "Cancelada";
}

// A due day equal to today is not overdue yet.
bool isDueDayOverdue(const std::optional<QDate>& dueDay, bool closed, QDate today) {
    return dueDay && !closed && *dueDay < today;
}

bool isDueDaySoon(const std::optional<QDate>& dueDay, bool closed, QDate today) {
    if (!dueDay || closed || *dueDay < today)
        return false;
    // Whole 24-hour days between the two local midnights, rounded toward zero.
    const qint64 ms = today.startOfDay().msecsTo(dueDay->startOfDay());
    // Rounding down absorbs a clock change: four calendar days with one of 23 hours make 95 hours,
    // 95 / 24 is 3, and the order counts as soon.
    return ms / (24LL * 60 * 60 * 1000) <= 3;
}

bool isOrderOverdue(const Json& order, QDate today) {
    return isDueDayOverdue(orderDueDate(order), isOrderClosed(order), today);
}

bool isOrderDueSoon(const Json& order, QDate today) {
    return isDueDaySoon(orderDueDate(order), isOrderClosed(order), today);
}

QString dueLabel(const Json& order) {
    return dueDayLabel(orderDueDate(order));
}

QString dueDayLabel(const std::optional<QDate>& dueDay) {
    if (!dueDay)
        return QStringLiteral("Sem previsão de entrega");
    return QStringLiteral("Entrega prevista: ") + formatDate(*dueDay);
}

QDate localToday() {
    return QDate::currentDate();
}

} // namespace kd
