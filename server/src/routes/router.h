#pragma once

#include "http/answer_cache.h"
#include "http/dispatcher.h"
#include "http/json_body.h"
#include "http/message.h"
#include "store/store.h"

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace kovra::server {

class LoginThrottle;

struct ServerConfig {
    std::string publicUrl; // origin of the tracking links, without trailing slash
    size_t maxBodyBytes = 1 << 20;
    size_t maxPhotoBodyBytes = 8 << 20; // 5 MB of picture as base64 inside JSON
    size_t maxNfeBodyBytes = 6 << 20;   // an NF-e XML of up to 4 MB inside JSON
    // A route open without a token (the sign-in) takes no more than a name and a password.
    size_t maxOpenBodyBytes = 8 << 10;
};

// A JSON answer's text, with invalid UTF-8 replaced.
std::string jsonText(const Json& value);

// One request as the route handlers see it.
struct Call {
    const Request& http;
    Response& res;
    Store& store;
    const ServerConfig& config;
    LoginThrottle& userThrottle;    // one name from one address
    LoginThrottle& addressThrottle; // one address, whatever the names
    LoginThrottle& nameThrottle;    // one name from every address together
    std::optional<User> user;
    AnswerCache* answers = nullptr;
    Generations generations{}; // the store's write generations before anything was read

    const User& me() const { return *user; }
    int64_t companyId() const { return user->companyId; }
    // A numeric id from the path; anything unreadable is a 404 like an unknown id.
    int64_t pathId(size_t index) const;
    Json body() const { return parseJsonObject(http.body); }

    void json(int status, const Json& value);
    void noContent() { res.status = 204; }
    // A list answer read from the data sets `readsFrom`, kept per route and user until the next
    // committed write to one of them or to the users (whose rights and names shape every list); `build`
    // writes the JSON text and runs only when no kept answer is current. The answer carries its entity
    // tag, and a request whose If-None-Match names that tag gets "304 Not Modified" without a body.
    void listAnswer(DataSets readsFrom, const std::function<std::string()>& build);
};

using Handler = std::function<void(Call&)>;

struct Route : Endpoint {
    std::string method;
    std::string pattern;
    bool literal = false; // a pattern without groups is compared as text
    std::regex regex;
    Handler handler;

    // The handler hashes or checks passwords (Endpoint::hashes).
    Route& hashesPasswords() {
        hashes = true;
        return *this;
    }
    // The handler reads a whole period of records (Endpoint::report).
    Route& runsAsReport() {
        report = true;
        return *this;
    }
};

// The routes with authentication, error answers and body limits; the HTTP layer calls it.
class Router final : public Dispatcher {
public:
    Router(Store& store, ServerConfig config);
    ~Router() override;

    Route& get(const std::string& pattern, Handler h, bool authenticated = true);
    Route& post(const std::string& pattern, Handler h, bool authenticated = true);
    Route& patch(const std::string& pattern, Handler h, bool authenticated = true);
    Route& del(const std::string& pattern, Handler h, bool authenticated = true);

    // Set before the server starts listening, once the bound port is known.
    void setPublicUrl(const std::string& url) { config_.publicUrl = url; }
    const ServerConfig& config() const { return config_; }

    // The route for a method and a decoded path (a Route), with its groups; none for an unknown path.
    const Endpoint* match(const std::string& method, const std::string& path,
                          std::vector<PathMatch>& groups) const override;
    size_t bodyLimit(const Endpoint* route, const std::string& method,
                     const std::string& path) const override;
    // Reads the session in the store.
    int tokenRefusal(const std::string& authorization, std::string& refusal) override;
    // `route` is one this router matched.
    void run(const Endpoint* route, const Request& req, Response& res, int64_t& userId) override;

private:
    Route& add(const std::string& method, const std::string& pattern, Handler h, bool authenticated);

    Store& store_;
    ServerConfig config_;
    std::vector<std::unique_ptr<Route>> routes_;
    std::unique_ptr<LoginThrottle> userThrottle_;
    std::unique_ptr<LoginThrottle> addressThrottle_;
    std::unique_ptr<LoginThrottle> nameThrottle_;
    AnswerCache answers_{64u << 20};
};

} // namespace kovra::server
