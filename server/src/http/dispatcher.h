#pragma once

#include "http/message.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovra::server {

// What the HTTP server knows of a route before it runs: whether it needs a token, and which workers
// run it.
struct Endpoint {
    bool authenticated = true;
    // The handler hashes or checks passwords: it runs on its own small pool, so a burst of sign-ins
    // never delays the other routes.
    bool hashes = false;
    // The handler reads a whole period of records: it runs on the report worker, one at a time, so
    // reports never hold the workers every other request needs.
    bool report = false;
};

// The routes as the HTTP server calls them. The server reads and limits requests and writes answers;
// everything a route means stays behind this interface (the router of routes/).
class Dispatcher {
public:
    virtual ~Dispatcher() = default;

    // The endpoint for a method and a decoded path, with its groups; none for an unknown path.
    virtual const Endpoint* match(const std::string& method, const std::string& path,
                                  std::vector<PathMatch>& groups) const = 0;
    // The largest body a request for `endpoint` may carry, known before it is read: none without an
    // endpoint, a small one for an endpoint open without a token.
    virtual size_t bodyLimit(const Endpoint* endpoint, const std::string& method,
                             const std::string& path) const = 0;
    // 0 when an Authorization field names a current session, else the status of the refusal (401, or
    // 503 when the check failed) with its detail in `refusal`.
    virtual int tokenRefusal(const std::string& authorization, std::string& refusal) = 0;
    // Runs a request through `endpoint` (none: 404) into `res`; `userId` is the authenticated user, or
    // 0. Never throws.
    virtual void run(const Endpoint* endpoint, const Request& req, Response& res, int64_t& userId) = 0;
};

} // namespace kovra::server
