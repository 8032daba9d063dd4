#pragma once

#include "http/dispatcher.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace kovra::server {

// What one client may cost the server. Every limit holds before the route runs.
struct HttpLimits {
    size_t maxHeaderBytes = 16 * 1024; // request line and header fields together (431 past it)
    size_t maxHeaderFields = 64;       // 431 past it
    // A request's header and body must arrive within this time; large bodies get more time at the
    // rate below, so a photo over a slow line still arrives.
    std::chrono::milliseconds requestTimeout{30000};
    size_t minBodyBytesPerSecond = 64 * 1024;
    // A keep-alive connection without a new request is closed after this time.
    std::chrono::milliseconds idleTimeout{5000};
    // Connections in all (lowered to what the process may open) and per address group (an IPv4
    // address, an IPv6 /64). Connections without a valid token yet hold at most 7/8 of all places;
    // when a cap is reached the oldest of them not being answered is dropped for the newcomer.
    size_t maxConnections = 4096;
    size_t maxConnectionsPerAddress = 128;
    // Bytes of bodies being received or handled, all connections together, counted as they arrive
    // (503 past it). Only a request for a route that exists, within its limit and with a valid token
    // takes from it; the sign-in, open without a token, has a small budget of its own.
    size_t bodyBudgetBytes = 64u << 20;
    size_t openBodyBudgetBytes = 1u << 20;
    int ioThreads = 1;
    // Route handlers are short and mostly use the processor: one per core, at least two.
    int workers = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
    int hashWorkers = 2; // routes that hash passwords
    int reportWorkers = 1; // reports, one period of records at a time
    size_t maxQueuedJobs = 1024;
    // Requests without a valid token (sign-ins, the tracking page, downloads, tokens being checked) run
    // on all the workers of a pool but one and hold at most a quarter of its queue, so a flood of them
    // never makes signed-in users wait behind it; what does not fit gets the busy answer (503) at once.
    // Each sign-in costs a password hash: sign-ins hold few places, and few per address group (past
    // them the sign-in throttle's answer, 429), so guessing names from many addresses keeps a sign-in
    // waiting at most a few hashes, and a signed-in user's password change none.
    size_t maxQueuedSignIns = 16;
    size_t maxSignInsPerAddress = 4;
    size_t maxQueuedReports = 16;
};

// The group whose connections share one cap, for an address in text: an IPv4 address alone (also
// when written as an IPv4-mapped IPv6 address), an IPv6 address by its /64 ("2001:db8:1:2::/64");
// the text itself when it is no address.
std::string addressGroupOf(const std::string& address);

// The HTTP/1.1 server: Boost.Beast over Asio, asynchronous reads and writes on `ioThreads` threads,
// handlers on bounded worker pools, optional TLS (OpenSSL). One line per answered request on standard
// error: method, path, status, milliseconds, user.
class HttpServer {
public:
    HttpServer(Dispatcher& routes, HttpLimits limits = {});
    ~HttpServer();

    // Serve HTTPS with this certificate chain and key (PEM); false when they cannot be loaded.
    bool useTls(const std::string& certFile, const std::string& keyFile);
    // Binds and listens; the bound port (port 0 picks one), or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); false when the server could not run.
    bool run();
    // From any thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kovra::server
