#pragma once

#include "app/search_text.h"

#include <QObject>
#include <QString>

namespace kd {

// What the work orders tab remembers for the life of the program, through sign-outs: its search and
// the one filter chosen among a status, "Sem técnico" and "Atrasadas".
class OrdersTabState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    SearchText& search() { return m_search; }
    const SearchText& search() const { return m_search; }

    // "Todos" or one of the six statuses.
    const QString& statusFilter() const { return m_statusFilter; }
    bool unassignedOnly() const { return m_unassignedOnly; }
    bool overdueOnly() const { return m_overdueOnly; }
    // One filtersChanged() for the three, when anything changed.
    void setFilters(const QString& status, bool unassigned, bool overdue) {
        if (status == m_statusFilter && unassigned == m_unassignedOnly && overdue == m_overdueOnly)
            return;
        m_statusFilter = status;
        m_unassignedOnly = unassigned;
        m_overdueOnly = overdue;
        emit filtersChanged();
    }

signals:
    void filtersChanged();

private:
    SearchText m_search;
    QString m_statusFilter = QStringLiteral("Todos");
    bool m_unassignedOnly = false;
    bool m_overdueOnly = false;
};

} // namespace kd
