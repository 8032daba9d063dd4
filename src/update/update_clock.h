#pragma once

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace kd {

// The self-update's timers: the time limits of its downloads and the pauses while it waits for the
// installer script. Tests put a clock in its place that they move forward themselves.
class UpdateClock {
public:
    virtual ~UpdateClock() = default;

    // Resumes once `pause` has passed.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds pause) = 0;
    // Calls `expire` once `limit` has passed, unless the returned object was destroyed before.
    virtual std::unique_ptr<QObject> deadline(std::chrono::milliseconds limit,
                                              std::function<void()> expire) = 0;
};

// The real clock, on Qt's timers.
class SystemClock final : public UpdateClock {
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds pause) override;
    std::unique_ptr<QObject> deadline(std::chrono::milliseconds limit, std::function<void()> expire) override;
};

} // namespace kd
