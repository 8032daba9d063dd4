#include "auth/rate_limit.h"

#include <algorithm>

namespace kovra::server {

int64_t LoginThrottle::waitSeconds(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_);
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.blockedUntil <= now)
        return 0;
    auto left = std::chrono::duration_cast<std::chrono::seconds>(it->second.blockedUntil - now).count();
    return std::max<int64_t>(1, left);
}

void LoginThrottle::failure(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_);
    if (entries_.size() > 100000)
        sweep(now);
    Entry& e = entries_[key];
    // A quiet period as long as the cap forgives the earlier failures.
    if (e.failures > 0 && now - e.lastFailure > cap_)
        e.failures = 0;
    e.failures++;
    e.lastFailure = now;
    if (e.failures > free_) {
        int extra = std::min(e.failures - free_ - 1, 20);
        auto delay = std::min<std::chrono::seconds>(std::chrono::seconds(1LL << extra), cap_);
        e.blockedUntil = now + delay;
    }
}

void LoginThrottle::success(const std::string& key) {
    std::lock_guard lock(m_);
    entries_.erase(key);
}

void LoginThrottle::sweep(Clock::time_point now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (now - it->second.lastFailure > cap_)
            it = entries_.erase(it);
        else
            ++it;
    }
}

} // namespace kovra::server
