// A database the program cannot use stops the server at start with a message that says why.
#include "support.h"

#include <gtest/gtest.h>

#include <pqxx/pqxx>

using namespace kovra::test;

namespace {

// Marks the database as migrated by a later program.
void markNewerSchema(const std::filesystem::path& db) {
    // A pqxx transaction that ends without commit is rolled back, so dropping the commit below
    // would leave the schema looking current and the test would start a normal server.
    if (usingPostgres()) {
        pqxx::connection c(dbArg(db));
        pqxx::work t(c);
        t.exec("INSERT INTO schema_migrations (version, applied_at) VALUES (999, 0)");
        t.commit();
        return;
    }
    // RETURNING gives the insert a result for sqlScalar to read, so comparing it with "999" also
    // proves that the row went in.
    EXPECT_EQ(
        sqlScalar(db,
                  "INSERT INTO schema_migrations (version, applied_at) VALUES (999, 0) RETURNING version"),
        "999");
}

} // namespace

TEST(StorageStart, SchemaNewerThanTheProgramIsRefusedBeforeServing) {
    TempDir dir;
    auto db = dir.path / "newer.db";
    // This has to succeed first: markNewerSchema adds a row to a table that must already exist,
    // and the count at the end expects this one user.
    ASSERT_EQ(
        runServerCommand({"create-company", "--db", db.string(), "Oficina", "dono"}, "senha-123\n").exitCode,
        0);
    markNewerSchema(db);
    // Both commands meet the same marked database, so the refusal must not depend on whether the
    // command listens or fills in data.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"serve", "--db", db.string(), "--listen", "127.0.0.1:0"},
          std::vector<std::string>{"seed-demo", "--db", db.string()}}) {
        RunResult r = runServerCommand(command);
        EXPECT_EQ(r.exitCode, 1) << command[0];
        EXPECT_NE(r.out.find("the database schema is at version 999, newer than this program knows"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("listening on"), std::string::npos);
    }
    // Nothing was changed: the records are still there for the newer program.
    EXPECT_EQ(sqlScalar(db, "SELECT COUNT(*) FROM users"), "1");
}

TEST(StorageStart, UnreachablePostgresNamesTheDatabaseWithoutItsPassword) {
    struct Case {
        std::string url, shown;
    };
    // The first case loses only ":segredo" and keeps user, host and port; the second has no
    // password and must come back unchanged.
    const Case cases[] = {
        {"postgresql://kovra:segredo@/kovra?host=/nonexistent-kovra-socket&port=1",
         "postgresql://kovra@/kovra?host=/nonexistent-kovra-socket&port=1"},
        {"postgres://kovra@127.0.0.1:1/kovra", "postgres://kovra@127.0.0.1:1/kovra"},
    };
    for (const auto& c : cases) {
        RunResult r = runServerCommand({"serve", "--db", c.url, "--listen", "127.0.0.1:0"});
        EXPECT_EQ(r.exitCode, 1) << c.url;
        // The colon and space after the address show that the whole address was printed and that
        // more text can follow it.
        EXPECT_NE(r.out.find("cannot connect to the database " + c.shown + ": "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("segredo"), std::string::npos) << "the password stays out of the message";
        EXPECT_EQ(r.out.find("listening on"), std::string::npos);
    }
}
