/*
 * Keeps a fixed number of HTTP connections busy from a single thread and measures how long each
 * answer takes. Every connection has one request outstanding: it waits to write, sends, waits to
 * read, and starts the next request when the answer is complete. The epoll events carry the
 * connection's index in one vector, which therefore keeps its size for the whole run. A broken or
 * timed-out connection is replaced at once, so the load stays constant, and the percentiles are
 * worked out only after the loop.
 */
#include "load.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kovra::bench {

namespace {

using Clock = std::chrono::steady_clock;

// `index` is the connection's place in the vector and its epoll key. `next` survives a reconnect,
// so a request that failed is sent again rather than skipped.
struct Conn {
    int fd = -1;
    int index = 0;
    size_t sent = 0;
    std::string in;
    Clock::time_point started;
    bool connecting = false;
    size_t next = 0; // index into the plan's requests
};

// The socket does not block, so connect() returns before the handshake is done and its outcome
// arrives later as an epoll event.
int openConnection(int port, int source) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // Source 3 gives the loopback address ending in 3. The port is left at 0 for the system to
    // choose.
    from.sin_addr.s_addr = htonl((127u << 24) | uint32_t(source));
    bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return fd;
}

// Length of a complete answer at the start of `in`, 0 while incomplete; sets the status.
size_t completeAnswer(const std::string& in, int& status) {
    size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos)
        return 0;
    // In "HTTP/1.1 200 OK" the status starts at offset 9.
    status = in.size() > 12 ? std::atoi(in.c_str() + 9) : 0;
    size_t length = 0;
    // Each step stands on the line break before a header, so the name starts 2 bytes on and the
    // value 15 after that. Without a Content-Length the answer ends at the blank line.
    for (size_t at = in.find("\r\n"); at < end; at = in.find("\r\n", at + 2)) {
        if (strncasecmp(in.c_str() + at + 2, "content-length:", 15) == 0)
            length = std::strtoull(in.c_str() + at + 17, nullptr, 10);
    }
    size_t total = end + 4 + length;
    return in.size() >= total ? total : 0;
}

} // namespace

LoadResult runLoad(const LoadPlan& plan) {
    LoadResult result;
    std::vector<double> latencies;
    // Room for about a million latencies, so the timed loop does not stop to move the list before
    // then.
    latencies.reserve(1 << 20);
    int ep = epoll_create1(0);
    std::vector<Conn> conns(plan.connections);
    auto requestOf = [&](const Conn& c) -> const std::string& {
        return plan.requests.empty() ? plan.request : plan.requests[c.next % plan.requests.size()];
    };
    // The clock starts while the connection is still being made, so a first latency includes the
    // rest of the handshake.
    auto arm = [&](Conn& c) {
        c.fd = openConnection(plan.port, 1 + c.index % std::max(1, plan.sourceAddresses));
        c.sent = 0;
        c.in.clear();
        c.connecting = true;
        c.started = Clock::now();
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT;
        ev.data.u32 = static_cast<uint32_t>(c.index);
        epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
    };
    auto drop = [&](Conn& c) {
        epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
        arm(c);
    };
    // Once a request is sent, EPOLLOUT must go: an idle socket is writable nearly all the time and
    // would wake the loop without pause.
    auto want = [&](Conn& c, uint32_t events) {
        epoll_event ev{};
        ev.events = events;
        ev.data.u32 = static_cast<uint32_t>(c.index);
        epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
    };
    for (int i = 0; i < plan.connections; ++i) {
        conns[i].index = i;
        conns[i].next = static_cast<size_t>(i);
        arm(conns[i]);
    }
    const auto begin = Clock::now();
    const auto end = begin + plan.duration;
    std::vector<epoll_event> events(1024);
    char buf[65536];
    auto lastSweep = begin;
    while (Clock::now() < end) {
        // Wakes after 20 ms even in silence, so the end of the run and the timeouts are still
        // noticed.
        int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 20);
        for (int k = 0; k < n; ++k) {
            Conn& c = conns[events[k].data.u32];
            // When there is also something to read, the event goes on below, so an answer that
            // arrived before the close is not lost.
            if (events[k].events & (EPOLLERR | EPOLLHUP) && !(events[k].events & EPOLLIN)) {
                ++result.errors;
                drop(c);
                continue;
            }
            const std::string& request = requestOf(c);
            // A send may take only part of the request; `sent` remembers where the next writable
            // event goes on.
            if ((events[k].events & EPOLLOUT) && c.sent < request.size()) {
                c.connecting = false;
                ssize_t w = send(c.fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
                if (w < 0 && errno != EAGAIN) {
                    ++result.errors;
                    drop(c);
                    continue;
                }
                if (w > 0)
                    c.sent += static_cast<size_t>(w);
                if (c.sent == request.size())
                    want(c, EPOLLIN);
            }
            if (events[k].events & EPOLLIN) {
                bool broken = false;
                for (;;) {
                    ssize_t r = recv(c.fd, buf, sizeof buf, 0);
                    if (r > 0) {
                        c.in.append(buf, static_cast<size_t>(r));
                        continue;
                    }
                    if (r == 0 || errno != EAGAIN)
                        broken = true;
                    break;
                }
                int status = 0;
                if (size_t len = completeAnswer(c.in, status)) {
                    auto now = Clock::now();
                    // An answer that completes after the end counts neither as an answer nor in
                    // the latencies.
                    if (now < end) {
                        latencies.push_back(
                            std::chrono::duration<double, std::milli>(now - c.started).count());
                        // An answer outside 2xx is an error, yet its latency has already been
                        // recorded.
                        status >= 200 && status < 300 ? ++result.answers : ++result.errors;
                    }
                    c.in.erase(0, len);
                    ++c.next;
                    if (broken) { // an answer with "Connection: close": a new connection, no error
                        drop(c);
                        continue;
                    }
                    c.sent = 0;
                    c.started = now;
                    want(c, EPOLLOUT);
                } else if (broken) {
                    ++result.errors;
                    drop(c);
                }
            }
        }
        auto now = Clock::now();
        if (now - lastSweep > std::chrono::milliseconds(100)) {
            lastSweep = now;
            // drop() restarts the clock, so one wait is counted as one timeout.
            for (auto& c : conns)
                if (now - c.started > plan.requestTimeout) {
                    // A request left without answer counts in the latencies with the time it waited.
                    latencies.push_back(std::chrono::duration<double, std::milli>(now - c.started).count());
                    ++result.timeouts;
                    drop(c);
                }
        }
    }
    // The time really spent, which can run slightly past the planned duration, is what the rate is
    // divided by.
    result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    for (auto& c : conns)
        close(c.fd);
    close(ep);
    if (!latencies.empty()) {
        auto at = [&](double q) {
            // For 200 latencies and q = 0.99 this is index 198; the minimum keeps it inside the
            // list. nth_element reorders the list, which no longer matters here.
            size_t i = std::min(latencies.size() - 1, static_cast<size_t>(q * latencies.size()));
            std::nth_element(latencies.begin(), latencies.begin() + i, latencies.end());
            return latencies[i];
        };
        result.p50Ms = at(0.50);
        result.p99Ms = at(0.99);
        result.maxMs = *std::max_element(latencies.begin(), latencies.end());
    }
    return result;
}

} // namespace kovra::bench
