#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kovra::server {

class SharedThrottle;

// Slows down repeated login failures per key (a user name, an address). After a few free failures
// each further one doubles the wait, up to a cap, so a guesser is slowed while the real user is
// never locked out for longer than the cap. A success clears the key.
//
// Attempts still being checked count as failures-to-be: a burst of simultaneous attempts gets no more
// checks than the same attempts one after the other would.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    enum class Outcome { Failed, Succeeded, Neither };

    LoginThrottle(int freeFailures, std::chrono::seconds maxDelay) : free_(freeFailures), cap_(maxDelay) {}

    // Keeps begin and finish in state shared with other server processes (same rules, wall-clock
    // time) instead of this process's memory.
    void share(SharedThrottle* shared) { shared_ = shared; }

    // Starts an attempt: 0 when it may go on (it is then in progress until finish), else the seconds
    // the key must still wait.
    int64_t begin(const std::string& key, Clock::time_point now);
    void finish(const std::string& key, Clock::time_point now, Outcome outcome);

    // Seconds the key must still wait before another attempt; 0 when it may try now.
    int64_t waitSeconds(const std::string& key, Clock::time_point now);
    void failure(const std::string& key, Clock::time_point now);
    void success(const std::string& key);

private:
    struct Entry {
        int failures = 0;
        int inProgress = 0;
        Clock::time_point blockedUntil{};
        Clock::time_point lastFailure{};
    };
    int64_t waitLocked(const Entry& e, Clock::time_point now) const;
    void failLocked(Entry& e, Clock::time_point now);
    void forgiveLocked(Entry& e, Clock::time_point now) const;
    void sweep(Clock::time_point now);

    int free_;
    std::chrono::seconds cap_;
    SharedThrottle* shared_ = nullptr;
    std::mutex m_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace kovra::server
