#include "update/update_controller.h"

#include "app/home_screen_state.h"
#include "app/operation.h"
#include "common/errors.h"

#include <exception>

namespace kd {

UpdatePlatform UpdatePlatform::real() {
    UpdatePlatform platform;
    platform.clock = std::make_unique<SystemClock>();
    platform.transport = std::make_unique<NetworkTransport>(*platform.clock);
    platform.system = update::platformSystem();
    return platform;
}

UpdateController::UpdateController(HomeScreenState& session, UpdatePlatform platform)
    : QObject(&session), m_session(session), m_platform(std::move(platform)),
      m_updater(session.api().baseUrl(), *m_platform.transport, *m_platform.system, *m_platform.clock) {}

void UpdateController::startCheck() {
    if (m_started)
        return;
    m_started = true;
    checkForWindowsUpdate();
}

QCoro::Task<void> UpdateController::checkForWindowsUpdate() {
    // The check belongs to the application's start, not to a sign-in: signing in or out while it
    // runs changes nothing of it, so only the screen's end stops it.
    const Lifetime life(m_session, this);
    const std::optional<UpdateRecord> record = co_await m_updater.checkForUpdate();
    if (!life.ownerAlive() || !record)
        co_return;
    m_session.message(
        QStringLiteral("Atualização %1 encontrada. O Windows poderá pedir autorização para instalar.")
            .arg(record->version));
    std::exception_ptr failure;
    try {
        co_await m_updater.downloadAndInstall(*record);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!life.ownerAlive() || !failure)
        co_return;
    m_session.message(stripException(errorText(failure)));
}

} // namespace kd
