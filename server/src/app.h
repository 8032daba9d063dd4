#pragma once

#include "http/router.h"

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

// The HTTP(S) server with every route installed; the router must live as long as the server.
struct App {
    std::unique_ptr<httplib::Server> server;
    std::unique_ptr<Router> router;
};

App buildApp(Store& store, const ServerConfig& config, const std::string& tlsCert = {},
             const std::string& tlsKey = {});

} // namespace kovra::server
