/*
 * Turns a listen setting into host and port, tells whether an address stays on this machine, and
 * assembles the router and HTTP server. The router is built first and filled by each route group,
 * then handed to the server by reference.
 */
#include "app.h"

#include "routes/common.h"

#include <arpa/inet.h>

namespace kovra::server {

std::optional<ListenAddress> parseListen(const std::string& text) {
    ListenAddress a;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        // "[::1]:8080" has its bracket at index 4, which gives host "::1" and port "8080".
        a.host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0)
            return std::nullopt;
        a.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // A bare "::1:8080" is refused here, since an IPv6 host needs brackets to mark where its
        // port starts.
        if (a.host.find(':') != std::string::npos)
            return std::nullopt;
    }
    auto p = parseDecimalText(port, 0);
    if (!p || *p < 0 || *p > 65535 || port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    a.port = static_cast<int>(*p);
    return a;
}

bool isLoopback(const std::string& host) {
    if (host == "localhost" || host == "::1")
        return true;
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) == 1)
        return (ntohl(addr.s_addr) >> 24) == 127;
    return false;
}

App buildApp(Store& store, const ServerConfig& config, const HttpLimits& limits) {
    App app;
    app.router = std::make_unique<Router>(store, config);
    Router& r = *app.router;
    registerAuthRoutes(r);
    registerWorkOrderRoutes(r);
    registerCustomerRoutes(r);
    registerEquipmentRoutes(r);
    registerServiceRoutes(r);
    registerProductRoutes(r);
    registerStockRoutes(r);
    registerCompanyRoutes(r);
    registerUserRoutes(r);
    registerNfeRoutes(r);
    registerTrackingRoutes(r);
    registerReportRoutes(r);
    // The server refers to the heap-allocated router, so moving App keeps that reference valid.
    app.server = std::make_unique<HttpServer>(r, limits);
    return app;
}

} // namespace kovra::server
