#pragma once

#include "update/system.h"
#include "update/update_clock.h"
#include "update/update_transport.h"
#include "update/windows_app_updater.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace kd {

class HomeScreenState;

// What the self-update runs on: the network, the operating system and the clock.
struct UpdatePlatform {
    std::unique_ptr<UpdateClock> clock;
    std::unique_ptr<UpdateTransport> transport;
    std::unique_ptr<update::OperatingSystem> system;

    // The real ones: Qt's timers and network, this platform's operating system.
    static UpdatePlatform real();
};

// The screen's side of the self-update: one check per start of the application, its messages, and
// the hand-off to the installer. Owned by the session.
class UpdateController : public QObject {
    Q_OBJECT
public:
    UpdateController(HomeScreenState& session, UpdatePlatform platform);

    // Starts the check the first time it is called; later calls do nothing.
    void startCheck();
    bool checkStarted() const { return m_started; }

    // Looks for a newer release; when there is one, tells the user and installs it at once.
    QCoro::Task<void> checkForWindowsUpdate();

    WindowsAppUpdater& updater() { return m_updater; }

private:
    HomeScreenState& m_session;
    UpdatePlatform m_platform;
    WindowsAppUpdater m_updater;
    bool m_started = false;
};

} // namespace kd
