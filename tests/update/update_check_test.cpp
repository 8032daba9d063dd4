/*
 * These tests run WindowsAppUpdater against a fake backend and check which manifests lead to an
 * update record. The version comparison is tested on its own first, because the later cases rely
 * on its order. The fixture then joins a real network transport to a fake system and a movable
 * clock; a test serves a manifest, runs a check and looks at the optional record. Refusals show up
 * as an empty optional, so a case can tell that there is no update but not why.
 */
#include "support/async.h"
#include "support/fake_backend.h"
#include "update/windows_app_updater.h"
#include "update_fakes.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace kd;
using namespace kd::test;
using namespace std::chrono_literals;

namespace {

// Reduces a comparison result to -1, 0 or 1, so that the table depends on its sign and not on its
// size: 7 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(CompareVersions, OrdersByNumbersIgnoringBuildAndSuffixes) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"1.4.2", "1.4.2+17", 0},    // the build number does not count
        {"1.4.2+18", "1.4.2+17", 0}, // not even between two builds
        {"1.4.10", "1.4.2", 1},      // 10 is a number greater than 2, not a text before it
        {"1.4.2", "1.4.10", -1},
        {"1.4.0.1", "1.4", 1}, // the shorter one is padded with zeros
        {"1.4", "1.4.0", 0},
        {"1.4.0", "1.4", 0},
        {"2.0.0-beta", "2.0.0", 0}, // "0-beta" is not a whole number: 0
        {"2.0.1-beta", "2.0.0", 0}, // nor is "1-beta"
        {"2.0.0", "1.99.99", 1},
        {"1.05", "1.5", 0},   // leading zeros
        {"1..3", "1.0.3", 0}, // an empty part is 0
        {"v2", "1", -1},      // letters are 0
        {"", "0", 0},
        {"1.18446744073709551617", "1.18446744073709551616", 1}, // past 64 bits
        {"1.4.2", "1.4.2", 0},
    };
    // Each pair is compared in both directions, so a rule that pads or parses one side only would
    // show. An expected 0 stays 0 when negated.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(WindowsAppUpdater::compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b))),
                  c.order);
        EXPECT_EQ(sign(WindowsAppUpdater::compareVersions(QString::fromUtf8(c.b), QString::fromUtf8(c.a))),
                  -c.order);
    }
}

// Exactly 64 hexadecimal digits, some of them letters. The cases below depend on both: the length
// is varied by one digit either way, and the letters make the upper-case form differ.
const std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The update check over the real network transport against a fake backend on loopback, with a clock
// that the test moves. The running version is 1.4.2+17.
class UpdateCheckTest : public ::testing::Test {
protected:
    std::optional<UpdateRecord> check() { return await(updater.checkForUpdate()); }

    // An installer address on the manifest's own host (the backend listens on 127.0.0.1).
    static std::string installer(const std::string& path = "/updates/windows/kovra-dunel-1.5.0.exe") {
        // The scheme is https because an http installer is refused; with http, cases meant to test
        // something else would fail for that reason. Nothing is downloaded from this address here.
        return "https://127.0.0.1" + path;
    }

    void serveManifest(const std::string& body, int status = 200,
                       const std::string& contentType = "application/json") {
        // Tests call this repeatedly for the same path and rely on the newest reply replacing the
        // one before.
        backend.on("GET", WindowsAppUpdater::manifestPath, FakeReply{status, body, contentType});
    }

    // The order of these members matters: transport is built from clock, and updater from the four
    // above it. Members are destroyed in reverse, so updater goes before what it was given.
    FakeBackend backend;
    FakeClock clock;
    FakeSystem system;
    NetworkTransport transport{clock};
    WindowsAppUpdater updater{backend.origin(), transport, system, clock};
};

TEST_F(UpdateCheckTest, AcceptsANewerReleaseAndReadsItWithoutAuthorisation) {
    // The path holds %20 to show that the address stays percent-encoded in the record and is not
    // turned into a space.
    serveManifest(R"({"version": "1.5.0", "installer_url": ")" + installer("/updates/windows/a%20b.exe") +
                  R"(", "sha256": ")" + digest + R"(", "release_notes": "Correções"})");
    const auto record = check();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->version, QStringLiteral("1.5.0"));
    EXPECT_EQ(record->installerUrl, QStringLiteral("https://127.0.0.1/updates/windows/a%20b.exe"));
    EXPECT_EQ(record->sha256, QString::fromStdString(digest));
    EXPECT_EQ(record->releaseNotes, QStringLiteral("Correções"));

    const auto requests = backend.requestsTo("GET", WindowsAppUpdater::manifestPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "");
    EXPECT_EQ(requests[0].header("content-type"), "");
    // Comparing the whole list also shows that the check asked the clock for one deadline and no
    // more.
    EXPECT_EQ(clock.deadlineLimits, std::vector<std::chrono::milliseconds>{10s});
}

// Each manifest that must be refused, next to ones that must pass, all against running 1.4.2+17.
TEST_F(UpdateCheckTest, ManifestAcceptanceRules) {
    const std::string upper = QString::fromStdString(digest).toUpper().toStdString();
    struct Case {
        const char* why;
        std::string body;
        bool accepted;
        int status = 200;
        std::string contentType = "application/json";
    };
    // The values are inserted as raw JSON, so a case can pass null or the number 2. Strings must
    // go through q first.
    const auto manifest = [](const std::string& version, const std::string& url, const std::string& sha) {
        return R"({"version": )" + version + R"(, "installer_url": )" + url + R"(, "sha256": )" + sha + "}";
    };
    // Adds the quotes but escapes nothing, so the text must hold no quote or backslash.
    const auto q = [](const std::string& text) { return "\"" + text + "\""; };
    const std::vector<Case> cases = {
        {"valid", manifest(q("1.5.0"), q(installer()), q(digest)), true},
        {"upper-case digest is lower-cased", manifest(q("1.5.0"), q(installer()), q(upper)), true},
        {"http installer", manifest(q("1.5.0"), q("http://127.0.0.1/setup.exe"), q(digest)), false},
        {"installer on another host",
         manifest(q("1.5.0"), q("https://downloads.example.com/setup.exe"), q(digest)), false},
        {"installer on localhost, manifest on 127.0.0.1",
         manifest(q("1.5.0"), q("https://localhost/s.exe"), q(digest)), false},
        {"installer that is no URL", manifest(q("1.5.0"), q("https://[bad/x.exe"), q(digest)), false},
        {"installer missing", R"({"version": "1.5.0", "sha256": ")" + digest + "\"}", false},
        {"63 digits", manifest(q("1.5.0"), q(installer()), q(digest.substr(1))), false},
        {"65 digits", manifest(q("1.5.0"), q(installer()), q(digest + "0")), false},
        {"not hexadecimal", manifest(q("1.5.0"), q(installer()), q("g" + digest.substr(1))), false},
        {"digest missing", R"({"version": "1.5.0", "installer_url": ")" + installer() + "\"}", false},
        {"empty version", manifest(q(""), q(installer()), q(digest)), false},
        {"null version", manifest("null", q(installer()), q(digest)), false},
        {"numeric version, newer", manifest("2", q(installer()), q(digest)), true},
        {"same version, other build", manifest(q("1.4.2+18"), q(installer()), q(digest)), false},
        {"older version", manifest(q("1.4.1"), q(installer()), q(digest)), false},
        {"2.0.0-beta is newer than 1.4.2", manifest(q("2.0.0-beta"), q(installer()), q(digest)), true},
        {"status 404", manifest(q("1.5.0"), q(installer()), q(digest)), false, 404},
        {"status 201", manifest(q("1.5.0"), q(installer()), q(digest)), false, 201},
        {"an array", "[" + manifest(q("1.5.0"), q(installer()), q(digest)) + "]", false},
        {"not JSON", "versão 1.5.0", false},
        {"empty body", "", false},
        {"invalid UTF-8 for application/json", "{\"version\": \"1.5.0\xff\"}", false},
        {"Latin-1 by its charset",
         "{\"version\": \"1.5.0\", \"installer_url\": \"" + installer() + "\", \"sha256\": \"" + digest +
             "\", \"release_notes\": \"Corre\xe7\xe3o\"}",
         true, 200, "application/json; charset=iso-8859-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        serveManifest(c.body, c.status, c.contentType);
        const auto record = check();
        EXPECT_EQ(record.has_value(), c.accepted);
        // The comparison is with the lower-case digest for every accepted case, which is what
        // proves that the upper-case one was converted.
        if (record)
            EXPECT_EQ(record->sha256, QString::fromStdString(digest));
    }
    // The charset of the answer decides how its text reads.
    serveManifest(cases.back().body, 200, cases.back().contentType);
    // The Latin-1 case must stay last in the table, because back() picks it; add new cases above
    // it. Its bytes e7 and e3 are ç and ã in iso-8859-1.
    EXPECT_EQ(check()->releaseNotes, QStringLiteral("Correção"));
}

TEST_F(UpdateCheckTest, NoUpdateWhenTheRunningVersionCannotBeRead) {
    serveManifest(R"({"version": "9.0.0", "installer_url": ")" + installer() + R"(", "sha256": ")" + digest +
                  "\"}");
    // One updater serves all three checks, so the running version has to be read at each check and
    // not kept from construction.
    system.version.reset();
    EXPECT_FALSE(check());
    system.version = "9.0.0";
    EXPECT_FALSE(check());
    // 8 is less than 9, so the first part decides and build 250 plays no role. This accepted check
    // also shows that the manifest was not the cause of the two refusals.
    system.version = "8.9.9+250";
    EXPECT_TRUE(check());
}

TEST_F(UpdateCheckTest, NoUpdateWithoutABackend) {
    // No base URL (a refused configuration), and an origin where nothing listens.
    for (const QString origin : {QString(), QStringLiteral("http://127.0.0.1:1")}) {
        SCOPED_TRACE(origin.toStdString());
        WindowsAppUpdater unreachable(origin, transport, system, clock);
        EXPECT_FALSE(await(unreachable.checkForUpdate()));
    }
}

// The whole answer must arrive within 10 seconds: one that comes after 11 seconds is no update, one
// that comes after 9 seconds is.
TEST_F(UpdateCheckTest, ManifestAnsweringAfterTheTimeLimitGivesNoUpdate) {
    // No real seconds pass. In the first round the deadline lies at 10 s and the clock moves to 11
    // s, so it fires. The second round starts at 11 s with its deadline at 21 s, and the clock
    // stops at 20 s.
    for (const auto [delay, accepted] : {std::pair{11s, false}, std::pair{9s, true}}) {
        SCOPED_TRACE(delay.count());
        backend.hold();
        // Without this, the wait below would be satisfied at once in the second round by the
        // request of the first.
        backend.clearRequests();
        FakeReply slow{200, R"({"version": "1.5.0", "installer_url": ")" + installer() + R"(", "sha256": ")" +
                                digest + "\"}"};
        slow.held = true;
        backend.on("GET", WindowsAppUpdater::manifestPath, slow);

        // The outer optional tells whether the check has finished, the inner one whether it found
        // an update.
        std::optional<std::optional<UpdateRecord>> outcome;
        // The check runs in a coroutine of its own because check() would wait for an answer that
        // is still held back. Both references must outlive the coroutine, so outcome is declared
        // before the task.
        const auto run = [](WindowsAppUpdater& u,
                            std::optional<std::optional<UpdateRecord>>& out) -> QCoro::Task<void> {
            out = co_await u.checkForUpdate();
        };
        auto task = run(updater, outcome);
        // The clock may move only once the request is out. A deadline set after the move would
        // count from the new time, at 21 s instead of 10 s, and would not fire.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !backend.requestsTo("GET", WindowsAppUpdater::manifestPath).empty(); }));
        // Time moves before the answer is released. In the reverse order the answer could arrive
        // before the deadline fires, and the late round would be accepted.
        clock.advance(delay);
        backend.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->has_value(), accepted);
    }
}

} // namespace
