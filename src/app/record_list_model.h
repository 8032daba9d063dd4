#pragma once

#include "common/json.h"
#include "common/record_list.h"
#include "common/search.h"

#include <QAbstractListModel>
#include <QVariantList>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kd {

// The display fields of a list's rows, declared once: an enum of the fields ending in Count, and
// their role names in the same order (the names QML delegates declare as required properties).
//
//     enum class CustomerRole { Name, Subtitle, Count };
//     inline constexpr auto customerRoles = roleTable<CustomerRole>({"name", "subtitle"});
//
// A name missing, one too many or twice does not compile; C++ sets a field by its enum.
template <typename Role> struct RoleTable {
    static constexpr size_t count = static_cast<size_t>(Role::Count);
    std::array<std::string_view, count> names;

    constexpr std::string_view operator[](Role role) const { return names[static_cast<size_t>(role)]; }
    QList<QByteArray> list() const {
        QList<QByteArray> out;
        for (const std::string_view name : names)
            out << QByteArray(name.data(), static_cast<qsizetype>(name.size()));
        return out;
    }
};

template <typename Role, size_t N> consteval RoleTable<Role> roleTable(const char* const (&names)[N]) {
    static_assert(N == static_cast<size_t>(Role::Count), "one role name per field of the enum");
    RoleTable<Role> out{};
    for (size_t i = 0; i < N; ++i) {
        out.names[i] = names[i];
        if (out.names[i].empty())
            throw "a role name is empty";
        for (size_t j = 0; j < i; ++j) {
            if (out.names[j] == out.names[i])
                throw "two fields share a role name";
        }
    }
    return out;
}

// The values of one row, one per field of `Role`, set and read by field.
template <typename Role> class RowValues {
public:
    RowValues() : m_values(static_cast<qsizetype>(Role::Count)) {}

    void set(Role role, QVariant value) { m_values[static_cast<qsizetype>(role)] = std::move(value); }
    const QVariant& operator[](Role role) const { return m_values[static_cast<qsizetype>(role)]; }
    // In the order of the fields, as the list model keeps them.
    QVariantList values() && { return std::move(m_values); }

private:
    QVariantList m_values;
};

// A list of session records as QML draws it: searched through prebuilt search keys, then filtered,
// in list order. Each display field is a role of its own; a row's fields are computed only when a
// view asks for that row.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // The searchable values of a record (nulls allowed), in the order the search uses them.
    using SearchValues = std::function<std::vector<Json>(const Json& record)>;
    // What a delegate shows for one record (given with its index in the records): one value per
    // field of `Role`.
    template <typename Role> using Display = std::function<RowValues<Role>(const Json& record, size_t recordIndex)>;
    // Filters applied after the search, given the record's index in the records.
    using Filter = std::function<bool(size_t recordIndex)>;

    template <typename Role>
    RecordListModel(const RoleTable<Role>& roles, SearchValues values, std::type_identity_t<Display<Role>> display,
                    QObject* parent = nullptr)
        : RecordListModel(roles.list(), std::move(values),
                          [display = std::move(display)](const Json& record, size_t index) {
                              return display(record, index).values();
                          },
                          parent) {}

    // New records (after a load): rebuilds the search keys once, then searches and filters again.
    // Rows whose record keeps its "id" stay rows of the list, so a view keeps its place in it.
    void setRecords(const std::vector<Json>* records);
    // The same over a session list: rows are drawn from copies of its records, so scrolling
    // through the list builds no record that stays.
    void setRecords(const RecordList* records);
    // Rebuilds the keys without a new list, when values from other lists changed (an order's customer).
    void rebuildKeys();
    void setQuery(const QString& query);
    void setFilter(Filter filter);
    // Searches and filters again with the current query and filter; the list is drawn anew.
    void refresh();
    // The same, keeping the rows whose record stays in the list (when the records carry distinct
    // integer ids): the others leave or enter around them and every kept row is redrawn in place.
    void refreshKeepingRows();

    int count() const { return static_cast<int>(m_shown.size()); }
    const Json& recordAt(int row) const;
    // The record a shown row draws, or none for a row outside the list.
    const Json* recordAtRow(int row) const;
    // Indices into the records: those the search kept, and those shown after the filter.
    const std::vector<size_t>& searched() const { return m_searched; }
    const std::vector<size_t>& shown() const { return m_shown; }
    // How many records there are, searched or not.
    size_t recordCount() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The role of a display field, or -1.
    int role(const QByteArray& name) const;

signals:
    void countChanged();
    // After every search or filter change, with the new searched list.
    void refreshed();

private:
    // The display values of a record, in the order of the role names.
    using Values = std::function<QVariantList(const Json& record, size_t recordIndex)>;
    RecordListModel(QList<QByteArray> roles, SearchValues values, Values display, QObject* parent);

    // The record `i`, kept as long as its list.
    const Json& record(size_t i) const;
    // Calls `use` with record `i`: the record itself, or a copy for a session list (valid during
    // the call only).
    template <typename Use> decltype(auto) withRecord(size_t i, Use&& use) const {
        if (m_list) {
            m_list->read(i, m_scratch);
            return use(std::as_const(m_scratch));
        }
        return use((*m_records)[i]);
    }
    // The display values of a row; the last row asked for is kept until the list changes.
    const QVariantList& displayed(int row) const;
    // The search and the filter over the records: the searched indices and the shown ones.
    std::pair<std::vector<size_t>, std::vector<size_t>> search() const;
    // The ids of the shown rows, or none when the records have no usable ids.
    std::optional<std::vector<qint64>> shownIds() const;
    // Shows the new rows: by removals, insertions and changes of the rows before (`before`: their
    // ids) when that takes few steps, otherwise by a reset.
    void show(std::vector<size_t> searched, std::vector<size_t> shown,
              std::optional<std::vector<qint64>> before);
    bool replaceRows(const std::vector<size_t>& shown, const std::vector<qint64>& before);

    QList<QByteArray> m_roles;
    SearchValues m_values;
    Values m_display;
    Filter m_filter;
    const std::vector<Json>* m_records = nullptr;
    const RecordList* m_list = nullptr;
    // The record of a session list being read, its room reused from one record to the next.
    mutable Json m_scratch;
    std::vector<SearchKey> m_keys;
    QString m_query;
    std::vector<size_t> m_searched;
    std::vector<size_t> m_shown;
    // The "id" of each record, parallel to the records; empty unless every record has a distinct
    // integer id.
    std::vector<qint64> m_ids;
    mutable int m_displayedRow = -1;
    mutable QVariantList m_displayed;
};

} // namespace kd
