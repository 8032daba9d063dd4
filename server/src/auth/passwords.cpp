/*
 * Hashes and verifies passwords with libsodium, letting at most two computations run at once
 * across all threads. Both paths hold a GateGuard for the whole computation, and its destructor
 * frees the slot even when hashing throws.
 */
#include "auth/passwords.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace kovra::server {

namespace {

// Each hash takes tens of megabytes; a burst of logins must not take the machine's memory with it.
class HashGate {
public:
    void enter() {
        std::unique_lock lock(m_);
        // The predicate is tested again after every wakeup, so a spurious one cannot let a third
        // thread in.
        cv_.wait(lock, [&] { return inside_ < kMax; });
        ++inside_;
    }
    void leave() {
        {
            std::lock_guard lock(m_);
            --inside_;
        }
        // Notifying after the lock is released lets the woken thread take the mutex at once.
        cv_.notify_one();
    }

private:
    static constexpr int kMax = 2;
    std::mutex m_;
    std::condition_variable cv_;
    int inside_ = 0;
};

HashGate gGate;

struct GateGuard {
    GateGuard() { gGate.enter(); }
    ~GateGuard() { gGate.leave(); }
};

const std::string& dummyHash() {
    // Made on first use and kept. Callers must not hold a gate slot here, because hashPassword
    // takes one itself.
    static const std::string hash = hashPassword("kovra-dunel-no-such-user");
    return hash;
}

} // namespace

std::string hashPassword(const std::string& password) {
    GateGuard guard;
    char out[crypto_pwhash_STRBYTES];
    // Fails when the memory the hash needs cannot be allocated.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
    GateGuard guard;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void burnPasswordCheck(const std::string& password) {
    (void)verifyPassword(dummyHash(), password);
}

} // namespace kovra::server
