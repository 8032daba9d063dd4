// A small closed-loop HTTP load generator: N keep-alive connections on one epoll loop, each sending
// the same request again as soon as its answer is complete. Connections are spread over several
// loopback source addresses, as a shop's many clients would be.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kovra::bench {

struct LoadResult {
    int64_t answers = 0;  // complete answers with a 2xx status
    int64_t errors = 0;   // other statuses, refused or broken connections
    int64_t timeouts = 0; // requests without an answer within the request timeout (2 s)
    double seconds = 0;
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    double perSecond() const { return seconds > 0 ? answers / seconds : 0; }
};

struct LoadPlan {
    int port = 0;
    int connections = 1;
    int sourceAddresses = 8; // 127.0.0.1 .. 127.0.0.N
    std::string request;     // the whole request, sent again after each answer
    // When not empty, used instead of `request`: each connection sends these in turn, connection i
    // starting at requests[i % size].
    std::vector<std::string> requests;
    std::chrono::milliseconds duration{3000};
    std::chrono::milliseconds requestTimeout{2000};
};

LoadResult runLoad(const LoadPlan& plan);

} // namespace kovra::bench
