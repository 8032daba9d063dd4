/*
 * Feeds records to a list model, reloads or searches them, and checks both the names shown and the
 * Qt signals sent, since the signals decide whether a view keeps its rows or draws them anew. A
 * fixture owns the records and the model reads them through a pointer, so a reload is an
 * assignment to the records followed by handing over the pointer again. The last test runs two
 * fixtures side by side, one fed a vector and the other a compact list, and takes the vector's
 * behaviour as the expected one.
 */
#include "app/record_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace kd;

namespace {

// A null id leaves the key out altogether: {nullptr, "Ana"} becomes a record with a name and no
// "id", not one whose id is null.
std::vector<Json> named(std::initializer_list<std::pair<Json, const char*>> records) {
    std::vector<Json> out;
    for (const auto& [id, name] : records)
        out.push_back(id.is_null() ? Json{{"name", name}} : Json{{"id", id}, {"name", name}});
    return out;
}

enum class NameRole { Name, Count };
constexpr auto nameRoles = roleTable<NameRole>({"name"});

// A model over a list that a reload replaces in place, as the session's lists are.
struct Lists {
    // Declared before the model, so it outlives the model that is given its address.
    std::vector<Json> records;
    RecordListModel model{nameRoles, [](const Json& record) { return std::vector<Json>{field(record, "name")}; },
                          [](const Json& record, size_t) {
                              RowValues<NameRole> row;
                              row.set(NameRole::Name, textForm(field(record, "name")));
                              return row;
                          }};
    // Declared last because it takes the model's address: it is built after the model and
    // destroyed before it. In Fatal mode a breach of the item model contract, such as a row count
    // that disagrees with the signals sent, ends the run at once, so it is checked throughout
    // without an expectation in the tests.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Reads through index() and data(), the calls a view makes, so the result is what is drawn, in
    // row order.
    QStringList names() const {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.data(model.index(row), model.role("name")).toString();
        return out;
    }
};

// A reload keeps the rows whose records keep their id: a view keeps its place. Records without ids
// are drawn anew.
TEST(RecordListModel, ReloadKeepsRowsOfTheSameRecords) {
    const struct {
        const char* what;
        std::vector<Json> after;
        QStringList names;
        bool reset;
        // Counts signals, not rows: when all four records are replaced by two others, one removal
        // covers the four rows and one insertion the two. A moved record counts as one of each.
        int removed;
        int inserted;
    } cases[] = {
        {"a record changed", named({{1, "Ana"}, {2, "Bia 2"}, {3, "Caio"}, {4, "Davi"}}),
         {"Ana", "Bia 2", "Caio", "Davi"}, false, 0, 0},
        {"a record left", named({{1, "Ana"}, {3, "Caio"}, {4, "Davi"}}), {"Ana", "Caio", "Davi"}, false, 1, 0},
        {"a record arrived", named({{1, "Ana"}, {2, "Bia"}, {5, "Eva"}, {3, "Caio"}, {4, "Davi"}}),
         {"Ana", "Bia", "Eva", "Caio", "Davi"}, false, 0, 1},
        {"a record moved", named({{4, "Davi"}, {1, "Ana"}, {2, "Bia"}, {3, "Caio"}}),
         {"Davi", "Ana", "Bia", "Caio"}, false, 1, 1},
        {"all replaced", named({{7, "Gil"}, {8, "Hugo"}}), {"Gil", "Hugo"}, false, 1, 1},
        {"records without ids", named({{nullptr, "Ana"}, {nullptr, "Bia"}}), {"Ana", "Bia"}, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lists lists;
        lists.records = named({{1, "Ana"}, {2, "Bia"}, {3, "Caio"}, {4, "Davi"}});
        lists.model.setRecords(&lists.records);
        // The spies are attached after the first fill, so they count only what the reload sends.
        QSignalSpy reset(&lists.model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&lists.model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&lists.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&lists.model, &QAbstractItemModel::dataChanged);

        // The old records are overwritten before the model hears of it, so it can tell kept rows
        // from new ones only by what it noted earlier.
        lists.records = c.after;
        lists.model.setRecords(&lists.records);
        EXPECT_EQ(lists.names(), c.names);
        EXPECT_EQ(reset.size(), c.reset ? 1 : 0);
        EXPECT_EQ(removed.size(), c.removed);
        EXPECT_EQ(inserted.size(), c.inserted);
        // Without a reset, one change signal must span the rows from first to last, even where a
        // single record differs: with only "Bia 2" changed, rows 0 to 3 are still announced.
        if (!c.reset) {
            ASSERT_EQ(changed.size(), 1);
            EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
            EXPECT_EQ(changed[0][1].toModelIndex().row(), c.names.size() - 1);
        }
    }
}

// A new search draws the list anew; a reload under a search keeps the rows it still finds.
TEST(RecordListModel, SearchResetsAndReloadUnderASearchKeepsRows) {
    Lists lists;
    lists.records = named({{1, "Ana Lima"}, {2, "Bia Souza"}, {3, "Caio Lima"}});
    lists.model.setRecords(&lists.records);
    QSignalSpy reset(&lists.model, &QAbstractItemModel::modelReset);
    lists.model.setQuery(QStringLiteral("lima"));
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(lists.names(), QStringList({"Ana Lima", "Caio Lima"}));

    QSignalSpy removed(&lists.model, &QAbstractItemModel::rowsRemoved);
    // Record 1 keeps its id but no longer matches "lima", so under the search it must leave as if
    // it had been removed.
    lists.records = named({{1, "Ana Souza"}, {2, "Bia Souza"}, {3, "Caio Lima"}});
    lists.model.setRecords(&lists.records);
    // Still the one reset that the search caused; the reload adds none.
    EXPECT_EQ(reset.size(), 1);
    ASSERT_EQ(removed.size(), 1);
    // Argument 1 of rowsRemoved is the first row removed, here the row of "Ana Souza".
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(lists.names(), QStringList({"Caio Lima"}));
}

} // namespace
namespace {

// A model over a compact session list shows, searches and keeps rows exactly as one over the same
// records in a vector does; the records it hands back are the list's own.
TEST(RecordListModel, CompactListDrawsAsTheSameRecords) {
    const std::vector<Json> before = named({{1, "Ana Souza"}, {2, "Bia"}, {3, "Édson"}, {nullptr, "Sem id"}});
    const std::vector<Json> after = named({{3, "Édson"}, {1, "Ana Souza"}, {5, "Eva"}});
    const struct {
        const char* what;
        QString query;
    } cases[] = {{"no query", QStringLiteral("")},
                 {"one match", QStringLiteral("souza")},
                 {"accent and case", QStringLiteral("ÉDS")},
                 {"none", QStringLiteral("zz")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lists plain;
        Lists compact;
        plain.records = before;
        RecordList list(before);
        plain.model.setQuery(c.query);
        compact.model.setQuery(c.query);
        plain.model.setRecords(&plain.records);
        compact.model.setRecords(&list);
        EXPECT_EQ(compact.names(), plain.names());
        EXPECT_EQ(compact.model.shown(), plain.model.shown());
        for (int row = 0; row < compact.model.count(); ++row) {
            EXPECT_EQ(compact.model.recordAt(row), plain.model.recordAt(row));
            // Compares addresses, not values: the record must be the list's own element and not a
            // copy. shown() maps a row to an index in the list, so with "Édson" alone on show, row
            // 0 stands for index 2.
            EXPECT_EQ(compact.model.recordAtRow(row), &list[compact.model.shown()[static_cast<size_t>(row)]]);
        }
        // One row past the end gives a null pointer, also when the search finds nothing and the
        // count is 0.
        EXPECT_EQ(compact.model.recordAtRow(compact.model.count()), nullptr);

        // A reload with ids keeps rows the same way.
        QSignalSpy plainReset(&plain.model, &QAbstractItemModel::modelReset);
        QSignalSpy compactReset(&compact.model, &QAbstractItemModel::modelReset);
        plain.records = after;
        // A separate list object, so here the pointer changes on reload, while the vector's
        // fixture hands over the same address again.
        RecordList next(after);
        plain.model.setRecords(&plain.records);
        compact.model.setRecords(&next);
        EXPECT_EQ(compact.names(), plain.names());
        // The vector's model sets the expected number of resets, so the two must agree whether or
        // not this reload causes one.
        EXPECT_EQ(compactReset.size(), plainReset.size());
    }
}

} // namespace
