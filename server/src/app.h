#pragma once

#include "http/http_server.h"
#include "routes/router.h"

#include <memory>
#include <optional>
#include <string>

namespace kovra::server {

struct ListenAddress {
    std::string host;
    int port = 0;
};

// "HOST:PORT", "[::1]:PORT"; none when malformed.
std::optional<ListenAddress> parseListen(const std::string& text);
// 127.0.0.0/8, ::1 and localhost: the only hosts served without TLS.
bool isLoopback(const std::string& host);

// The HTTP(S) server with every route installed; the router outlives the server.
struct App {
    std::unique_ptr<Router> router;
    std::unique_ptr<HttpServer> server;
};

App buildApp(Store& store, const ServerConfig& config, const HttpLimits& limits = {});

} // namespace kovra::server
