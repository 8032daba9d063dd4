/*
 * These tests drive UpdateController from the manifest to the end of the application, and check
 * the messages shown to the user. The fixture hands the controller a fake clock, transport and
 * system and keeps plain pointers to them, through which a test sets answers and reads what
 * happened. A test creates the controller first, then sets up the release, then runs or starts the
 * check. The last test uses the real platform instead, to see what the backend receives.
 */
#include "support/session_fixture.h"
#include "update/update_controller.h"
#include "update_fakes.h"

#include <QCryptographicHash>
#include <QTest>

using namespace kd;
using namespace kd::test;

namespace {

// These bytes need not be a real program: their digest is what gets checked, and the fake system
// only records the processes it is asked to start.
const QByteArray offeredInstaller("installer of 1.5.0");

// The screen's update check over fakes of the network, the system and the clock, kept by the test
// while the controller owns them.
class UpdateControllerTest : public SessionFixture {
protected:
    UpdateController* makeController() {
        UpdatePlatform platform;
        auto clock = std::make_unique<FakeClock>();
        auto transport = std::make_unique<FakeTransport>();
        auto os = std::make_unique<FakeSystem>();
        // The pointers are taken before the moves below, since a moved-from unique_ptr is null.
        // The locals hide the members of the same name, hence this->.
        this->clock = clock.get();
        this->transport = transport.get();
        this->system = os.get();
        platform.clock = std::move(clock);
        platform.transport = std::move(transport);
        platform.system = std::move(os);
        return new UpdateController(*session, std::move(platform));
    }

    QString manifestUrl() const { return backend.origin() + QLatin1String(WindowsAppUpdater::manifestPath); }

    // The manifest offers 1.5.0 on the backend's host; the installer answers its bytes.
    void offerRelease(const QString& digest) {
        // Only the host is used, because an installer on a host other than the manifest's is
        // refused.
        const QString host = QUrl(backend.origin()).host();
        const QString installer = QStringLiteral("https://%1/updates/windows/setup-1.5.0.exe").arg(host);
        const Json manifest = {{"version", "1.5.0"},
                               {"installer_url", installer.toStdString()},
                               {"sha256", digest.toStdString()}};
        // The key must equal the fully encoded address that FakeTransport looks up; any difference
        // gives its 404 answer. The transport exists only after makeController, so that call comes
        // first.
        transport->answers[manifestUrl()] =
            HttpAnswer{200, "application/json", QByteArray::fromStdString(manifest.dump())};
        transport->answers[installer] = HttpAnswer{200, "application/octet-stream", offeredInstaller};
    }

    static QString digestOf(const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    // Null until makeController has run, and valid only while the controller keeps the platform.
    FakeClock* clock = nullptr;
    FakeTransport* transport = nullptr;
    FakeSystem* system = nullptr;
};

TEST_F(UpdateControllerTest, TellsTheUserAndEndsTheApplicationOnceTheScriptRuns) {
    auto* updates = makeController();
    offerRelease(digestOf(offeredInstaller));
    // The first look for the ready marker finds nothing and the second finds it. Left at 0, the
    // marker would never appear.
    system->readyAtCheck = 2;
    await(updates->checkForWindowsUpdate());
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral(
                  "Atualização 1.5.0 encontrada. O Windows poderá pedir autorização para instalar.")});
    // The fake exitProcess only stores the code, so the test carries on after the application has
    // "ended".
    EXPECT_EQ(system->exitCode, 0);
}

TEST_F(UpdateControllerTest, AFailedInstallationIsShownWithoutItsPrefix) {
    auto* updates = makeController();
    QString wrong = digestOf(offeredInstaller);
    // Swaps the first digit for another valid one, so the manifest still passes its format check
    // and the failure comes from comparing the installer's bytes.
    wrong[0] = wrong[0] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    offerRelease(wrong);
    await(updates->checkForWindowsUpdate());
    EXPECT_EQ(
        ui.messages,
        (QStringList{
            QStringLiteral("Atualização 1.5.0 encontrada. O Windows poderá pedir autorização para instalar."),
            QStringLiteral("A verificação do instalador falhou.")}));
    // The digest is checked before anything reaches the disk, so a mismatch leaves no file behind.
    EXPECT_TRUE(system->files.empty());
    EXPECT_EQ(system->exitCode, std::nullopt);
}

TEST_F(UpdateControllerTest, NoReleaseNoMessage) {
    auto* updates = makeController();
    offerRelease(digestOf(offeredInstaller));
    // Build 3 does not count, so 1.5.0+3 equals the offered 1.5.0 and there is nothing newer.
    system->version = "1.5.0+3";
    await(updates->checkForWindowsUpdate());
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(transport->calls.size(), 1u); // the manifest only
}

// Started once per start of the application, whatever signs in meanwhile.
TEST_F(UpdateControllerTest, StartsOnceAndOutlivesASignIn) {
    auto* updates = makeController();
    offerRelease(digestOf(offeredInstaller));
    // A later marker means more pauses, and each fake pause returns to the event loop, where the
    // sign-in can proceed.
    system->readyAtCheck = 5;
    Json login = ownerProfile();
    login["access_token"] = "novo";
    backend.json("POST", "/auth/login", login.dump());
    backend.json("GET", "/auth/me", ownerProfile().dump());
    serveLists({});
    updates->startCheck();
    // This call must do nothing: a second run would raise the transport's calls from two to four.
    updates->startCheck();
    EXPECT_TRUE(updates->checkStarted());
    signInAs(QStringLiteral("dono"), QStringLiteral("segredo1"));
    ASSERT_TRUE(session->hasToken());
    ASSERT_TRUE(QTest::qWaitFor([&] { return system->exitCode.has_value(); }));
    EXPECT_EQ(transport->calls.size(), 2u); // the manifest and the installer, once each
    // Looks for the one message instead of comparing the whole list, so messages from the sign-in
    // would not matter.
    EXPECT_TRUE(ui.messages.contains(
        QStringLiteral("Atualização 1.5.0 encontrada. O Windows poderá pedir autorização para instalar.")));
}

// The real transport reads the manifest without the session's token, even when signed in.
TEST_F(UpdateControllerTest, ManifestRequestCarriesNoToken) {
    signIn(ownerProfile());
    // With no installer address or digest this manifest cannot be accepted, so the check ends here
    // whatever version the test program reports.
    backend.json("GET", WindowsAppUpdater::manifestPath, R"({"version": "0.0.1"})");
    UpdatePlatform platform = UpdatePlatform::real();
    auto* updates = new UpdateController(*session, std::move(platform));
    await(updates->checkForWindowsUpdate());
    const auto requests = backend.requestsTo("GET", WindowsAppUpdater::manifestPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "");
    EXPECT_TRUE(ui.messages.isEmpty());
}

} // namespace
