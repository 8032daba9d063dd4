/*
 * Builds both waits on single-shot timers that need a running event loop: sleep() keeps its timer
 * in the coroutine, deadline() gives it to the caller, who cancels by destroying it.
 */
#include "update/update_clock.h"

#include <QCoroTimer>
#include <QTimer>

namespace kd {

QCoro::Task<void> SystemClock::sleep(std::chrono::milliseconds pause) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(pause);
    co_await timer;
}

std::unique_ptr<QObject> SystemClock::deadline(std::chrono::milliseconds limit,
                                               std::function<void()> expire) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(expire));
    timer->start(limit);
    return timer;
}

} // namespace kd
