#pragma once

#include "http/json_body.h"
#include "store/store.h"

#include <httplib.h>

#include <functional>
#include <optional>
#include <string>

namespace kovra::server {

class LoginThrottle;

struct ServerConfig {
    std::string publicUrl; // origin of the tracking links, without trailing slash
    size_t maxBodyBytes = 1 << 20;
    size_t maxPhotoBodyBytes = 8 << 20; // 5 MB of picture as base64 inside JSON
};

// One request as the route handlers see it.
struct Call {
    const httplib::Request& http;
    httplib::Response& res;
    Store& store;
    const ServerConfig& config;
    LoginThrottle& userThrottle;
    LoginThrottle& addressThrottle;
    std::optional<User> user;

    const User& me() const { return *user; }
    int64_t companyId() const { return user->companyId; }
    // A numeric id from the path; anything unreadable is a 404 like an unknown id.
    int64_t pathId(size_t index) const;
    Json body() const { return parseJsonObject(http.body); }

    void json(int status, const Json& value);
    void noContent() { res.status = 204; }
};

using Handler = std::function<void(Call&)>;

// Registers routes on an httplib server with authentication, error answers and the request log.
class Router {
public:
    Router(httplib::Server& server, Store& store, ServerConfig config);
    ~Router();

    void get(const std::string& pattern, Handler h, bool authenticated = true);
    void post(const std::string& pattern, Handler h, bool authenticated = true);
    void patch(const std::string& pattern, Handler h, bool authenticated = true);
    void del(const std::string& pattern, Handler h, bool authenticated = true);

    // Set before the server starts listening, once the bound port is known.
    void setPublicUrl(const std::string& url) { config_.publicUrl = url; }

private:
    httplib::Server::Handler wrap(Handler h, bool authenticated);

    httplib::Server& server_;
    Store& store_;
    ServerConfig config_;
    std::unique_ptr<LoginThrottle> userThrottle_;
    std::unique_ptr<LoginThrottle> addressThrottle_;
};

void sendError(httplib::Response& res, int status, const std::string& detail);

// The path as it may be written to the log: tracking tokens hidden, control characters replaced.
std::string loggablePath(const std::string& path);

} // namespace kovra::server
