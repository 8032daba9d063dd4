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
        a.host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0)
            return std::nullopt;
        a.host = text.substr(0, colon);
        port = text.substr(colon + 1);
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

App buildApp(Store& store, const ServerConfig& config, const std::string& tlsCert,
             const std::string& tlsKey) {
    App app;
    if (!tlsCert.empty())
        app.server = std::make_unique<httplib::SSLServer>(tlsCert.c_str(), tlsKey.c_str());
    else
        app.server = std::make_unique<httplib::Server>();
    // Keep-alive connections hold a worker each, so the pool is sized for a shop's clients plus tools.
    app.server->new_task_queue = [] { return new httplib::ThreadPool(48); };
    // Small JSON answers would otherwise wait on Nagle's algorithm and delayed acknowledgements.
    app.server->set_tcp_nodelay(true);
    app.server->set_keep_alive_max_count(1000);
    app.server->set_keep_alive_timeout(5);
    app.server->set_read_timeout(15);
    app.server->set_write_timeout(15);
    app.router = std::make_unique<Router>(*app.server, store, config);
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
    return app;
}

} // namespace kovra::server
