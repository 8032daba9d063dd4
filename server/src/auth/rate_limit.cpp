/*
 * Counts failed attempts per key and turns them into waits. A caller pairs begin with finish:
 * begin refuses with a number of seconds or marks the attempt as in progress, and finish takes the
 * mark back and books the outcome. With a shared throttle set, these two hand over to it and leave
 * the map alone. The functions ending in Locked, and sweep, need m_ held by their caller.
 */
#include "auth/rate_limit.h"

#include "store/store.h"

#include <algorithm>
#include <cstdio>

namespace kovra::server {

int64_t LoginThrottle::waitLocked(const Entry& e, Clock::time_point now) const {
    if (e.blockedUntil <= now)
        return 0;
    auto left = std::chrono::duration_cast<std::chrono::seconds>(e.blockedUntil - now).count();
    // Less than a second left casts to 0, which would mean the attempt may go on, so it is raised
    // to 1.
    return std::max<int64_t>(1, left);
}

void LoginThrottle::forgiveLocked(Entry& e, Clock::time_point now) const {
    // A quiet period as long as the cap forgives the earlier failures.
    if (e.failures > 0 && now - e.lastFailure > cap_)
        e.failures = 0;
}

void LoginThrottle::failLocked(Entry& e, Clock::time_point now) {
    forgiveLocked(e, now);
    e.failures++;
    e.lastFailure = now;
    if (e.failures > free_) {
        // With free_ at 3, the 4th failure has extra 0 and waits 1 second, the 5th 2, the 6th 4,
        // until cap_ is reached. The limit of 20 keeps the shift far inside 64 bits.
        int extra = std::min(e.failures - free_ - 1, 20);
        auto delay = std::min<std::chrono::seconds>(std::chrono::seconds(1LL << extra), cap_);
        e.blockedUntil = now + delay;
    }
}

namespace {
int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

int64_t LoginThrottle::begin(const std::string& key, Clock::time_point now) {
    if (shared_)
        return shared_->begin(key, free_, std::chrono::milliseconds(cap_).count(), wallMs());
    std::lock_guard lock(m_);
    // Sweeping comes before the reference below is taken, since it could erase that very entry.
    if (entries_.size() > 100000)
        sweep(now);
    Entry& e = entries_[key];
    forgiveLocked(e, now);
    if (int64_t wait = waitLocked(e, now))
        return wait;
    // Past the free failures and the one that starts the waits, attempts go one at a time.
    if (e.inProgress > 0 && e.failures + e.inProgress > free_)
        return 1;
    e.inProgress++;
    return 0;
}

void LoginThrottle::finish(const std::string& key, Clock::time_point now, Outcome outcome) {
    if (shared_) {
        // Called when an attempt ends, also while its refusal unwinds: never throws.
        try {
            shared_->finish(key, free_, std::chrono::milliseconds(cap_).count(), wallMs(),
                            static_cast<int>(outcome));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "login throttle not updated: %s\n", e.what());
        }
        return;
    }
    std::lock_guard lock(m_);
    auto it = entries_.find(key);
    if (it == entries_.end())
        return;
    Entry& e = it->second;
    e.inProgress = std::max(0, e.inProgress - 1);
    if (outcome == Outcome::Failed)
        failLocked(e, now);
    else if (outcome == Outcome::Succeeded)
        e = Entry{0, e.inProgress, {}, {}};
    if (e.failures == 0 && e.inProgress == 0)
        entries_.erase(it);
}

int64_t LoginThrottle::waitSeconds(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_);
    auto it = entries_.find(key);
    return it == entries_.end() ? 0 : waitLocked(it->second, now);
}

void LoginThrottle::failure(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_);
    if (entries_.size() > 100000)
        sweep(now);
    failLocked(entries_[key], now);
}

void LoginThrottle::success(const std::string& key) {
    std::lock_guard lock(m_);
    auto it = entries_.find(key);
    if (it == entries_.end())
        return;
    if (it->second.inProgress == 0)
        entries_.erase(it);
    else
        it->second = Entry{0, it->second.inProgress, {}, {}};
}

void LoginThrottle::sweep(Clock::time_point now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // An entry in progress stays for its finish. No wait is lost with the others, as none is
        // longer than cap_ after the last failure.
        if (it->second.inProgress == 0 && now - it->second.lastFailure > cap_)
            it = entries_.erase(it);
        else
            ++it;
    }
}

} // namespace kovra::server
