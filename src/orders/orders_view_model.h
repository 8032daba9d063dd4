#pragma once

#include "app/lists_seen.h"
#include "app/record_list_model.h"
#include "orders/order_status.h"
#include "common/json.h"

#include <QDate>
#include <QObject>
#include <QVariantList>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kd {

class HomeScreenState;
class OrdersTabState;

// What one order's card shows (OrderCard.qml), one role per field.
enum class OrderCardRole {
    Badge,
    Title,
    StatusLine,
    DueLabel,
    DueStyle,
    Equipment,
    Complaint,
    ShowClaim,
    ShowReassign,
    ShowStatusMenu,
    Count
};
inline constexpr auto orderCardRoles =
    roleTable<OrderCardRole>({"badge", "title", "statusLine", "dueLabel", "dueStyle", "equipment", "complaint",
                              "showClaim", "showReassign", "showStatusMenu"});

// The work orders tab: the searched and filtered list, the chip row with its counts over the
// searched list, the empty text and what each card shows.
class OrdersViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(kd::RecordListModel* model READ model CONSTANT)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY chipsChanged)
    Q_PROPERTY(QString searchLabel READ searchLabel CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
public:
    using Today = std::function<QDate()>;

    // The filters and the search are the tab's (`tab`), which outlives the view model's rows.
    OrdersViewModel(HomeScreenState& session, OrdersTabState& tab, QObject* parent = nullptr);

    // Fixes "today" (tests); by default the local clock's date.
    void setToday(Today today);

    RecordListModel* model() { return &m_model; }
    QVariantList chips() const;
    QString emptyText() const;
    static QString searchLabel();

    // Chip counts over the searched list.
    struct Counts {
        int all = 0;
        std::array<int, 6> byStatus{}; // in the order of statusValues()
        int unassigned = 0;
        int overdue = 0;
    };
    const Counts& counts() const { return m_counts; }

    // The six status values in menu order, and the menu entries ("Cancelar OS" for "Cancelada").
    static const QStringList& statusValues();
    static QStringList statusMenuEntries();
    // The status menu of a card: one StatusChoice per status, in menu order.
    Q_INVOKABLE static QVariantList statusMenu();

    // Filter transitions: one selection among a status, "Sem técnico" and "Atrasadas".
    Q_INVOKABLE void selectStatus(const QString& status);
    Q_INVOKABLE void setUnassignedOnly(bool on);
    Q_INVOKABLE void setOverdueOnly(bool on);
    QString searchText() const;
    Q_INVOKABLE void setSearchText(const QString& text);

    // What the card of the order at `index` in the session's orders shows.
    RowValues<OrderCardRole> card(const Json& order, size_t index) const;

    // Re-reads lists, filters and rights from the session.
    void reload();

signals:
    void chipsChanged();
    void searchTextChanged();

private:
    std::vector<Json> searchValues(const Json& order) const;
    void rebuildCaches();
    void applyFilters();
    void countSearched();
    void setFilters(const QString& status, bool unassigned, bool overdue);

    HomeScreenState& m_session;
    OrdersTabState& m_tab;
    Today m_today;
    RecordListModel m_model;
    // Per order, parallel to the session's list: computed once per load.
    struct OrderFacts {
        int status = -1; // an OrderStatus, -1 for any other text
        bool unassigned = false;
        bool closed = false;
        std::optional<QDate> dueDay;
    };
    // The facts of an order from its status and due date, and those of the order at `index`.
    static OrderFacts factsOf(const Json& statusAndDue);
    OrderFacts factsAt(const Json& order, size_t index) const;
    std::vector<OrderFacts> m_facts;
    std::unordered_map<qint64, size_t> m_customersById; // index in the customers
    // Orders' search keys read their customer's document, address and phone.
    ListsSeen m_listsSeen{OrdersTab, CustomersTab};
    QDate m_factsToday;
    Counts m_counts;
};

} // namespace kd
