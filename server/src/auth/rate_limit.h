#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kovra::server {

// Slows down repeated login failures per key (a user name, an address). After a few free failures
// each further one doubles the wait, up to a cap, so a guesser is slowed while the real user is
// never locked out for longer than the cap. A success clears the key.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    LoginThrottle(int freeFailures, std::chrono::seconds maxDelay) : free_(freeFailures), cap_(maxDelay) {}

    // Seconds the key must still wait before another attempt; 0 when it may try now.
    int64_t waitSeconds(const std::string& key, Clock::time_point now);
    void failure(const std::string& key, Clock::time_point now);
    void success(const std::string& key);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point blockedUntil{};
        Clock::time_point lastFailure{};
    };
    void sweep(Clock::time_point now);

    int free_;
    std::chrono::seconds cap_;
    std::mutex m_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace kovra::server
