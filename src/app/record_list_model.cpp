#include "app/record_list_model.h"

namespace kd {

namespace {
const std::vector<Json> noRecords;
}

RecordListModel::RecordListModel(QList<QByteArray> roles, SearchValues values, Display display, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)), m_values(std::move(values)),
      m_display(std::move(display)) {}

const std::vector<Json>& RecordListModel::records() const { return m_records ? *m_records : noRecords; }

void RecordListModel::setRecords(const std::vector<Json>* records) {
    m_records = records;
    rebuildKeys();
}

void RecordListModel::rebuildKeys() {
    m_keys.clear();
    m_keys.reserve(records().size());
    for (const auto& record : records())
        m_keys.push_back(makeSearchKey(m_values(record)));
    refresh();
}

void RecordListModel::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    refresh();
}

void RecordListModel::setFilter(Filter filter) {
    m_filter = std::move(filter);
    refresh();
}

void RecordListModel::refresh() {
    const SearchQuery query(m_query);
    std::vector<size_t> searched;
    searched.reserve(m_keys.size());
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (query.isEmpty() || query.matches(m_keys[i]))
            searched.push_back(i);
    }
    std::vector<size_t> shown;
    if (m_filter) {
        shown.reserve(searched.size());
        for (const size_t i : searched) {
            if (m_filter(i))
                shown.push_back(i);
        }
    } else {
        shown = searched;
    }
    const int before = count();
    beginResetModel();
    m_displayedRow = -1;
    m_displayed.clear();
    m_searched = std::move(searched);
    m_shown = std::move(shown);
    endResetModel();
    if (before != count())
        emit countChanged();
    emit refreshed();
}

const Json& RecordListModel::recordAt(int row) const { return records().at(m_shown.at(static_cast<size_t>(row))); }

const Json* RecordListModel::recordAtRow(int row) const {
    if (row < 0 || row >= count())
        return nullptr;
    return &records()[m_shown[static_cast<size_t>(row)]];
}

int RecordListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

const QVariantMap& RecordListModel::displayed(int row) const {
    if (row != m_displayedRow) {
        m_displayed = m_display(recordAt(row));
        m_displayedRow = row;
    }
    return m_displayed;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    const int field = role - (Qt::UserRole + 1);
    if (!index.isValid() || index.row() >= count() || field < 0 || field >= m_roles.size())
        return {};
    return displayed(index.row()).value(QString::fromLatin1(m_roles[field]));
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles[i]);
    return names;
}

int RecordListModel::role(const QByteArray& name) const {
    const auto i = m_roles.indexOf(name);
    return i < 0 ? -1 : Qt::UserRole + 1 + static_cast<int>(i);
}

} // namespace kd
