/*
 * Holds the rows of a searchable list as indices into records that stay with their owner. Every
 * path ends the same way: search() matches the prebuilt keys against the query and applies the
 * filter, then show() brings the rows to the result. Either show() resets the model, or
 * replaceRows() turns the old rows into the new ones by removals and insertions matched on record
 * ids. Keys and ids run parallel to the records, so rebuildKeys() must run whenever the records
 * change. Display values are computed on demand by displayed(), which caches a single row.
 */
#include "app/record_list_model.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace kd {

namespace {
// Stands for a row whose record has left the list. As the largest size_t it fails every "index <
// recordCount()" test, so such a row yields no data until it is removed.
constexpr size_t noRecord = static_cast<size_t>(-1);
// Beyond this many removed or inserted stretches the list has changed too much to keep a place in.
constexpr size_t maxStretches = 64;

// The "id" of every record, or nothing when one lacks an integer id or two share one.
std::vector<qint64> idsOf(const std::vector<Json>& records) {
    std::vector<qint64> ids;
    ids.reserve(records.size());
    std::unordered_set<qint64> seen;
    seen.reserve(records.size());
    for (const auto& record : records) {
        const auto id = intValue(field(record, "id"));
        // A single missing or repeated id discards all of them, since matching rows by id needs
        // each id to name exactly one record.
        if (!id || !seen.insert(*id).second)
            return {};
        ids.push_back(*id);
    }
    return ids;
}

std::vector<qint64> idsOf(const RecordList& records) {
    std::vector<qint64> ids;
    ids.reserve(records.size());
    std::unordered_set<qint64> seen;
    seen.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const auto id = intValue(records.value(i, "id"));
        if (!id || !seen.insert(*id).second)
            return {};
        ids.push_back(*id);
    }
    return ids;
}

// Marks the longest run of `values` that increases (not necessarily contiguous).
std::vector<bool> longestIncreasing(const std::vector<int>& values) {
    std::vector<int> tails; // index into values of the smallest tail of each length
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        // Finds the shortest run whose tail is not smaller than this value. For {2, 0, 1, 3}, 0
        // replaces 2 as the tail of length one, then 1 and 3 each extend the run; following
        // `previous` back from 3 marks 3, 1 and 0 and leaves 2 unmarked.
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), values[static_cast<size_t>(i)],
                             [&](int tail, int value) { return values[static_cast<size_t>(tail)] < value; });
        if (at != tails.begin())
            previous[static_cast<size_t>(i)] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> marked(values.size(), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[static_cast<size_t>(i)])
        marked[static_cast<size_t>(i)] = true;
    return marked;
}
} // namespace

RecordListModel::RecordListModel(QList<QByteArray> roles, SearchValues values, Values display,
                                 QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)), m_values(std::move(values)),
      m_display(std::move(display)) {}

size_t RecordListModel::recordCount() const {
    return m_list ? m_list->size() : m_records ? m_records->size() : 0;
}

const Json& RecordListModel::record(size_t i) const {
    return m_list ? (*m_list)[i] : (*m_records)[i];
}

// Only the pointer is kept, so the records must outlive their use here. Null is allowed and gives
// an empty list.
void RecordListModel::setRecords(const std::vector<Json>* records) {
    m_records = records;
    m_list = nullptr;
    rebuildKeys();
}

void RecordListModel::setRecords(const RecordList* records) {
    m_records = nullptr;
    m_list = records;
    rebuildKeys();
}

void RecordListModel::rebuildKeys() {
    auto before = shownIds(); // the ids the rows had, read before the ids of the new records
    const size_t count = recordCount();
    m_keys.clear();
    m_keys.shrink_to_fit(); // the old keys go before the new ones are built
    m_keys.reserve(count);
    for (size_t i = 0; i < count; ++i)
        m_keys.push_back(
            withRecord(i, [this](const Json& record) { return makeSearchKey(m_values(record)); }));
    // The ids must be the new ones before show() runs, because replaceRows() looks up the new rows
    // in them while `before` carries the old ones.
    if (m_list)
        m_ids = idsOf(*m_list);
    else
        m_ids = m_records ? idsOf(*m_records) : std::vector<qint64>();
    auto [searched, shown] = search();
    show(std::move(searched), std::move(shown), std::move(before));
}

void RecordListModel::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    refresh();
}

// Unlike setQuery(), this refreshes every time, as two std::function objects cannot be compared.
void RecordListModel::setFilter(Filter filter) {
    m_filter = std::move(filter);
    refresh();
}

void RecordListModel::refresh() {
    auto [searched, shown] = search();
    show(std::move(searched), std::move(shown), std::nullopt);
}

void RecordListModel::refreshKeepingRows() {
    auto before = shownIds();
    auto [searched, shown] = search();
    show(std::move(searched), std::move(shown), std::move(before));
}

std::optional<std::vector<qint64>> RecordListModel::shownIds() const {
    // Rows without usable ids give nothing, which forces a reset. No rows at all give an empty
    // list instead, so a first load with good ids arrives as one insertion.
    if (m_ids.empty() && !m_shown.empty())
        return std::nullopt;
    std::vector<qint64> ids;
    ids.reserve(m_shown.size());
    for (const size_t i : m_shown) {
        if (i >= m_ids.size())
            return std::nullopt;
        ids.push_back(m_ids[i]);
    }
    return ids;
}

std::pair<std::vector<size_t>, std::vector<size_t>> RecordListModel::search() const {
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
    return {std::move(searched), std::move(shown)};
}

void RecordListModel::show(std::vector<size_t> searched, std::vector<size_t> shown,
                           std::optional<std::vector<qint64>> before) {
    const int countBefore = count();
    m_searched = std::move(searched);
    // replaceRows() indexes m_ids for each shown record, so ids are required unless nothing is
    // shown. When it returns false it has changed nothing and `shown` is still intact for the
    // reset below.
    const bool kept = before && (!m_ids.empty() || shown.empty()) && replaceRows(shown, *before);
    if (!kept) {
        beginResetModel();
        m_displayedRow = -1;
        m_displayed.clear();
        m_shown = std::move(shown);
        endResetModel();
    }
    if (countBefore != count())
        emit countChanged();
    emit refreshed();
}

// Example: ids 10, 20, 30 become 30, 10, 40. Both 10 and 30 survive but swap order, so only 30
// stays; old rows 0 to 1 are removed, then new rows 1 to 2 are inserted, and 10 comes back as a
// new row.
bool RecordListModel::replaceRows(const std::vector<size_t>& shown, const std::vector<qint64>& before) {
    std::unordered_map<qint64, int> rowOf;
    rowOf.reserve(shown.size());
    for (size_t row = 0; row < shown.size(); ++row)
        rowOf.emplace(m_ids[shown[row]], static_cast<int>(row));
    // The old rows whose record is still shown, with their new row; of those, the longest run in
    // the same order stays, the rest leave and come back at their new place.
    std::vector<int> stayingOld;
    std::vector<int> stayingNew;
    for (size_t row = 0; row < before.size(); ++row) {
        if (const auto it = rowOf.find(before[row]); it != rowOf.end()) {
            stayingOld.push_back(static_cast<int>(row));
            stayingNew.push_back(it->second);
        }
    }
    const std::vector<bool> inOrder = longestIncreasing(stayingNew);
    std::vector<size_t> rows(before.size(), noRecord); // the rows as they stand, as indices into the records
    std::vector<bool> arrived(shown.size(), false);    // new rows already present
    for (size_t i = 0; i < stayingOld.size(); ++i) {
        if (inOrder[i]) {
            rows[static_cast<size_t>(stayingOld[i])] = shown[static_cast<size_t>(stayingNew[i])];
            arrived[static_cast<size_t>(stayingNew[i])] = true;
        }
    }
    // Groups neighbouring rows into inclusive ranges, one per model signal: {true, false, false,
    // true, false} with `wanted` false gives (1, 2) and (4, 4).
    const auto stretches = [](const std::vector<bool>& present, bool wanted) {
        std::vector<std::pair<int, int>> out; // first, last
        for (size_t i = 0; i < present.size(); ++i) {
            if (present[i] != wanted)
                continue;
            if (!out.empty() && out.back().second == static_cast<int>(i) - 1)
                out.back().second = static_cast<int>(i);
            else
                out.emplace_back(static_cast<int>(i), static_cast<int>(i));
        }
        return out;
    };
    std::vector<bool> staying(before.size());
    for (size_t row = 0; row < rows.size(); ++row)
        staying[row] = rows[row] != noRecord;
    const auto removals = stretches(staying, false);
    const auto insertions = stretches(arrived, false);
    if (removals.size() + insertions.size() > maxStretches)
        return false;

    // The kept rows draw the new records from now on; a row's cached values go with every change.
    m_displayedRow = -1;
    // Has as many rows as before, so the row count still agrees with what the views know when the
    // first removal is announced.
    m_shown = std::move(rows);
    // Removing from the bottom up keeps the row numbers of the stretches still to come valid.
    for (auto it = removals.rbegin(); it != removals.rend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        m_shown.erase(m_shown.begin() + it->first, m_shown.begin() + it->second + 1);
        // A view may read data while the change is being announced and fill the cache again, and
        // the same row number now means another record.
        m_displayedRow = -1;
        endRemoveRows();
    }
    // Insertions go top down, as their positions are final row numbers: each is right only once
    // everything above it is in place.
    for (const auto& [first, last] : insertions) {
        beginInsertRows({}, first, last);
        m_shown.insert(m_shown.begin() + first, shown.begin() + first, shown.begin() + last + 1);
        m_displayedRow = -1;
        endInsertRows();
    }
    // Kept rows may draw a record whose content changed under the same id, so all rows are
    // redrawn.
    if (!m_shown.empty())
        emit dataChanged(index(0), index(count() - 1));
    return true;
}

const Json& RecordListModel::recordAt(int row) const {
    // A negative row becomes a huge index, so at() throws for it too; recordAtRow() returns null
    // in these cases instead.
    const size_t i = m_shown.at(static_cast<size_t>(row));
    if (i >= recordCount())
        throw std::out_of_range("RecordListModel::recordAt");
    return record(i);
}

const Json* RecordListModel::recordAtRow(int row) const {
    if (row < 0 || row >= count() || m_shown[static_cast<size_t>(row)] >= recordCount())
        return nullptr;
    return &record(m_shown[static_cast<size_t>(row)]);
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

const QVariantList& RecordListModel::displayed(int row) const {
    // A delegate asks for one role at a time, so caching the row computes its values once for all
    // its roles. The returned reference holds only until another row is asked for.
    if (row != m_displayedRow) {
        const size_t i = m_shown.at(static_cast<size_t>(row));
        if (i >= recordCount())
            throw std::out_of_range("RecordListModel::displayed");
        m_displayed = withRecord(i, [this, i](const Json& record) { return m_display(record, i); });
        m_displayedRow = row;
    }
    return m_displayed;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    // Roles start at Qt::UserRole + 1, matching roleNames(): with two fields, UserRole + 2 is
    // field 1 and UserRole + 3 is rejected.
    const int field = role - (Qt::UserRole + 1);
    if (!index.isValid() || index.row() >= count() || field < 0 || field >= m_roles.size() ||
        m_shown[static_cast<size_t>(index.row())] >= recordCount())
        return {};
    return displayed(index.row()).value(field);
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
