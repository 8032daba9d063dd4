/*
 * Turns the session's orders into the rows, chips and card texts of the tab. A list change
 * rebuilds two caches, the facts per order and the customers by id, and then hands the orders to
 * the record model, which calls back here for search values, filtering and cards. Filter and
 * search setters only write to the tab state; its signals come back to refresh the model. Each
 * refreshed signal of the model leads to a new count and chipsChanged.
 */
#include "orders/orders_view_model.h"

#include "app/access.h"
#include "app/home_screen_state.h"
#include "common/due_dates.h"
#include "orders/order_rules.h"
#include "orders/order_rows.h"
#include "orders/orders_tab_state.h"

namespace kd {

namespace {

// Joins the role, the user id (-1 when there is none) and three rights as 0 or 1. A right that
// card() starts to read must be added here too, or a change of that right alone will not redraw
// the cards.
QString rightsSignature(const HomeScreenState& s) {
    return s.role() + u'|' + QString::number(s.userId().value_or(-1)) + u'|' +
           QString::number(s.can(permission::ordersClaim)) +
           QString::number(s.can(permission::ordersReassign)) +
           QString::number(s.can(permission::ordersChangeStatus));
}

bool isNullOrEmpty(const Json& value) {
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

} // namespace

OrdersViewModel::OrdersViewModel(HomeScreenState& session, OrdersTabState& tab, QObject* parent)
    : QObject(parent), m_session(session), m_tab(tab), m_today(localToday),
      m_model(
          orderCardRoles, [this](const Json& order) { return searchValues(order); },
          [this](const Json& order, size_t index) { return card(order, index); }, this) {
    // The connections and the filter are set up before the reload() at the end, so the first load
    // already goes through them.
    connect(&m_model, &RecordListModel::refreshed, this, &OrdersViewModel::countSearched);
    connect(&session, &HomeScreenState::listsChanged, this, &OrdersViewModel::reload);
    connect(&tab.search(), &SearchText::changed, this, [this] {
        m_model.setQuery(m_tab.search().text());
        emit searchTextChanged();
    });
    connect(&tab, &OrdersTabState::filtersChanged, this, &OrdersViewModel::applyFilters);
    // Card actions follow the profile; redraw the cards only when the rights they read change.
    connect(&session, &HomeScreenState::sessionChanged, this,
            [this, signature = rightsSignature(session)]() mutable {
                const QString now = rightsSignature(m_session);
                if (now == signature)
                    return;
                signature = now;
                m_model.refreshKeepingRows();
            });
    // The index is a position in the session's orders and so in m_facts. The tests are joined by
    // "and", and the tab state is read at each call, so a changed filter needs only a refresh.
    m_model.setFilter([this](size_t index) {
        const OrderFacts& facts = m_facts[index];
        const QString& status = m_tab.statusFilter();
        if (status != QLatin1String("Todos") && (facts.status < 0 || statusValues()[facts.status] != status))
            return false;
        if (m_tab.unassignedOnly() && !facts.unassigned)
            return false;
        if (m_tab.overdueOnly() && !isDueDayOverdue(facts.dueDay, facts.closed, m_today()))
            return false;
        return true;
    });
    reload();
}

void OrdersViewModel::setToday(Today today) {
    m_today = std::move(today);
    m_model.refresh();
}

// Built once, on the first call. The filter and the counts use a status's number as an index into
// this order, so OrderStatus::all must list the statuses by number from 0.
const QStringList& OrdersViewModel::statusValues() {
    static const QStringList values = [] {
        QStringList out;
        for (const OrderStatus::Value status : OrderStatus::all)
            out << orderStatusText(status);
        return out;
    }();
    return values;
}

QStringList OrdersViewModel::statusMenuEntries() {
    QStringList entries;
    for (const OrderStatus::Value status : OrderStatus::all)
        entries << orderStatusMenuText(status);
    return entries;
}

// Each entry carries its status beside the label, so a choice does not have to be read back from
// the label's text.
QVariantList OrdersViewModel::statusMenu() {
    QVariantList out;
    for (const OrderStatus::Value status : OrderStatus::all)
        out.append(QVariant::fromValue(StatusChoice{status, orderStatusMenuText(status)}));
    return out;
}

QString OrdersViewModel::searchLabel() {
    return QStringLiteral("OS, cliente, CPF/CNPJ, telefone, endereço ou status");
}

std::vector<Json> OrdersViewModel::searchValues(const Json& order) const {
    const RecordList& customers = m_session.customers();
    std::optional<size_t> customer;
    // With a whole-number id only the map is asked: an id absent from the customers leaves
    // document, address and phone null, with no second try. Only an order without such an id goes
    // to customerIndexOf().
    if (const auto id = intValue(field(order, "customer_id"))) {
        if (const auto it = m_customersById.find(*id); it != m_customersById.end())
            customer = it->second;
    } else {
        customer = customerIndexOf(order, customers);
    }
    const auto customerValue = [&](const char* key) {
        return customer ? customers.value(*customer, key) : Json();
    };
    return {field(order, "number"),        field(order, "status"),    field(order, "complaint"),
            field(order, "diagnosis"),     field(order, "solution"),  field(order, "equipment"),
            field(order, "customer_name"), customerValue("document"), customerValue("address"),
            customerValue("phone")};
}

void OrdersViewModel::rebuildCaches() {
    const RecordList& customers = m_session.customers();
    m_customersById.clear();
    for (size_t i = 0; i < customers.size(); ++i) {
        // try_emplace keeps the first of two customers with the same id; a customer without a
        // whole-number id is left out.
        if (const auto id = intValue(customers.value(i, "id")))
            m_customersById.try_emplace(*id, i);
    }
    const RecordList& orders = m_session.orders();
    m_facts.clear();
    m_facts.reserve(orders.size());
    // Every order gets an entry, even one with an unknown status, because skipping one would shift
    // the facts of all that follow. Whatever else factsOf() comes to read must be added to this
    // reduced object.
    for (size_t i = 0; i < orders.size(); ++i) {
        // The members the facts read, without the rest of the order.
        m_facts.push_back(factsOf({{"status", orders.value(i, "status")},
                                   {"due_date", orders.value(i, "due_date")},
                                   {"assigned_user_id", orders.value(i, "assigned_user_id")}}));
    }
}

OrdersViewModel::OrderFacts OrdersViewModel::factsOf(const Json& order) {
    OrderFacts facts;
    const Json& status = field(order, "status");
    if (status.is_string()) {
        if (const auto known = orderStatusOf(textForm(status)))
            facts.status = *known;
    }
    // Only null means unassigned; an id of 0 would count as assigned.
    facts.unassigned = field(order, "assigned_user_id").is_null();
    facts.closed = isOrderClosed(order);
    facts.dueDay = orderDueDate(order);
    return facts;
}

// Within the cache's range the index decides and the order passed in is not read, so the two must
// belong together.
OrdersViewModel::OrderFacts OrdersViewModel::factsAt(const Json& order, size_t index) const {
    // The cache is parallel to the session's orders; an order from elsewhere is read as it is.
    return index < m_facts.size() ? m_facts[index] : factsOf(order);
}

void OrdersViewModel::reload() {
    // Stops here unless the orders or customers changed since the last look, which saves
    // rebuilding for other lists.
    if (!m_listsSeen.changed(m_session))
        return;
    // The caches come first, since the model's callbacks index m_facts by the new list's
    // positions. The model receives a pointer to the session's list.
    rebuildCaches();
    m_model.setQuery(m_tab.search().text());
    m_model.setRecords(&m_session.orders());
}

void OrdersViewModel::applyFilters() {
    m_model.refresh();
}

// Counts what the search leaves, before the chip filter, so choosing one chip does not change the
// numbers on the others. The date is read once so that one pass uses one day.
void OrdersViewModel::countSearched() {
    Counts counts;
    const QDate today = m_today();
    for (const size_t i : m_model.searched()) {
        const OrderFacts& facts = m_facts[i];
        ++counts.all;
        // An order may add to several counters: an overdue, unassigned one with status 2 raises
        // all, byStatus[2], unassigned and overdue. An unknown status is missing from byStatus,
        // whose sum can then be below all.
        if (facts.status >= 0)
            ++counts.byStatus[static_cast<size_t>(facts.status)];
        counts.unassigned += facts.unassigned ? 1 : 0;
        counts.overdue += isDueDayOverdue(facts.dueDay, facts.closed, today) ? 1 : 0;
    }
    m_counts = counts;
    emit chipsChanged();
}

QVariantList OrdersViewModel::chips() const {
    const bool flag = m_tab.unassignedOnly() || m_tab.overdueOnly();
    QVariantList out;
    auto add = [&out](const QString& kind, const QString& value, const QString& label, bool selected) {
        out.append(QVariant::fromValue(OrderChip{kind, value, label, selected}));
    };
    const QString todos = QStringLiteral("Todos");
    add(QStringLiteral("status"), todos, QStringLiteral("Todas (%1)").arg(m_counts.all),
        !flag && m_tab.statusFilter() == todos);
    for (qsizetype i = 0; i < statusValues().size(); ++i) {
        const QString& value = statusValues()[i];
        add(QStringLiteral("status"), value,
            QStringLiteral("%1 (%2)").arg(value).arg(m_counts.byStatus[static_cast<size_t>(i)]),
            !flag && m_tab.statusFilter() == value);
    }
    // Without the claim right this chip is left out altogether.
    if (m_session.can(permission::ordersClaim))
        add(QStringLiteral("unassigned"), {}, QStringLiteral("Sem técnico (%1)").arg(m_counts.unassigned),
            m_tab.unassignedOnly());
    add(QStringLiteral("overdue"), {}, QStringLiteral("Atrasadas (%1)").arg(m_counts.overdue),
        m_tab.overdueOnly());
    return out;
}

// An empty session is told apart from a filter that matches nothing; with rows to show the text is
// empty.
QString OrdersViewModel::emptyText() const {
    if (m_session.orders().empty())
        return QStringLiteral("Ainda não há ordens de serviço.");
    if (m_model.count() == 0)
        return QStringLiteral("Nenhuma OS corresponde a estes filtros.");
    return {};
}

void OrdersViewModel::setFilters(const QString& status, bool unassigned, bool overdue) {
    m_tab.setFilters(status, unassigned, overdue);
}

void OrdersViewModel::selectStatus(const QString& status) {
    setFilters(status, false, false);
}

void OrdersViewModel::setUnassignedOnly(bool on) {
    setFilters(QStringLiteral("Todos"), on, false);
}

void OrdersViewModel::setOverdueOnly(bool on) {
    setFilters(QStringLiteral("Todos"), false, on);
}

QString OrdersViewModel::searchText() const {
    return m_tab.search().text();
}

// Nothing is emitted here: the tab's changed signal sets the model's query and then emits
// searchTextChanged.
void OrdersViewModel::setSearchText(const QString& text) {
    m_tab.search().setText(text);
}

RowValues<OrderCardRole> OrdersViewModel::card(const Json& order, size_t index) const {
    const QDate today = m_today();
    const OrderFacts facts = factsAt(order, index);
    const Json& customerName = field(order, "customer_name");
    const Json& technician = field(order, "assigned_username");
    const Json& equipment = field(order, "equipment");
    const Json& complaint = field(order, "complaint");
    const Json& assignedId = field(order, "assigned_user_id");

    // Overdue is tested before soon, so it wins if both hold.
    QString dueStyle = QStringLiteral("normal");
    if (isDueDayOverdue(facts.dueDay, facts.closed, today))
        dueStyle = QStringLiteral("overdue");
    else if (isDueDaySoon(facts.dueDay, facts.closed, today))
        dueStyle = QStringLiteral("soon");

    const bool owner = m_session.isOwner();
    const auto userId = m_session.userId();
    // The test of userId is needed because two empty optionals compare equal: with no user, an
    // unassigned order would otherwise count as one's own.
    const bool assignedToMe = userId && intValue(assignedId) == userId;
    using enum OrderCardRole;
    RowValues<OrderCardRole> row;
    row.set(Badge, QStringLiteral("#") + textForm(field(order, "number")));
    row.set(Title, customerName.is_null() ? QStringLiteral("Cliente") : textForm(customerName));
    row.set(StatusLine, textForm(field(order, "status")) + QStringLiteral(" • ") +
                            (isNullOrEmpty(technician) ? QStringLiteral("Sem técnico")
                                                       : QStringLiteral("Técnico: ") + textForm(technician)));
    row.set(DueLabel, dueDayLabel(facts.dueDay));
    row.set(DueStyle, dueStyle);
    row.set(Equipment, isNullOrEmpty(equipment) ? QString() : textForm(equipment));
    row.set(Complaint, isNullOrEmpty(complaint) ? QString() : textForm(complaint));
    // Claiming is offered for an order with no technician unless it is cancelled.
    row.set(ShowClaim, m_session.can(permission::ordersClaim) && assignedId.is_null() &&
                           facts.status != OrderStatus::Cancelled);
    row.set(ShowReassign, owner && m_session.can(permission::ordersReassign));
    // The right alone is not enough: the user must also be the owner or the order's technician.
    row.set(ShowStatusMenu, m_session.can(permission::ordersChangeStatus) && (owner || assignedToMe));
    return row;
}

} // namespace kd
