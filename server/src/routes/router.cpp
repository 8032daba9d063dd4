/*
 * Matches a method and path to a registered route, limits the body size, checks the bearer token
 * and turns whatever the handler throws into an error answer. Routes are added at start-up and
 * tried in that order; match() hands back an endpoint that bodyLimit() and run() later take as
 * their argument. For each request run() builds a Call around the router's shared store, throttles
 * and answer cache. List handlers answer through Call::listAnswer, which reuses a kept text as
 * long as the write generations it was built under still hold.
 */
#include "routes/router.h"

#include "auth/rate_limit.h"
#include "auth/tokens.h"
#include "domain/values.h"
#include "http/entity_tag.h"

#include <cstdio>
#include <strings.h>

namespace kovra::server {

namespace {

const char* const kJsonType = "application/json; charset=utf-8";

bool isPhotoUpload(const std::string& method, const std::string& path) {
    // The size test must come first: for a six-character path, size() - 7 wraps round to npos,
    // which is also what rfind gives when it finds nothing, so the two would compare equal.
    return method == "POST" && path.size() > 7 && path.rfind("/photos") == path.size() - 7;
}

// The requests that carry an NF-e XML: /nfe/preview, /nfe/import and /nfe/imports/{id}/recover.
bool isNfeUpload(const std::string& method, const std::string& path) {
    if (method != "POST")
        return false;
    if (path == "/nfe/preview" || path == "/nfe/import")
        return true;
    const std::string_view head = "/nfe/imports/", tail = "/recover";
    // Head and tail could share a slash: "/nfe/imports/recover" has 20 characters, starts with the
    // 13 of the head and ends with the 8 of the tail. Asking for more than 21 rules that out,
    // keeps the length of the id below from wrapping and demands at least one digit.
    if (path.size() <= head.size() + tail.size() || path.compare(0, head.size(), head) != 0 ||
        path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    std::string_view id(path.data() + head.size(), path.size() - head.size() - tail.size());
    return id.find_first_not_of("0123456789") == std::string_view::npos;
}

User authenticate(Store& store, const Request& req) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        fail(401, "Não autenticado (401): faça login para continuar.");
    // Exactly one blank after the scheme: "Bearer  token" names no token.
    std::string token = header.substr(prefix.size());
    // Text that cannot be a token is refused before it costs a hash and a store lookup.
    if (!looksLikeToken(token))
        fail(401, "Sessão inválida ou expirada (401). Faça login novamente.");
    auto user = store.userForSession(tokenHash(token), nowSeconds());
    if (!user)
        fail(401, "Sessão inválida ou expirada (401). Faça login novamente.");
    return *user;
}

// A dot counts as regex syntax too, so a pattern such as "/a.b" is matched as a regex and its dot
// stands for any character.
bool hasRegexSyntax(const std::string& pattern) {
    return pattern.find_first_of("()[]{}.*+?\\|^$") != std::string::npos;
}

} // namespace

// Index 0 is the whole path, so the first captured group is 1. Zero, a negative number and a
// missing group all end in the same 404.
int64_t Call::pathId(size_t index) const {
    if (index >= http.matches.size())
        fail(404, "Recurso não encontrado.");
    auto v = parseDecimalText(http.matches[index].str(), 0);
    if (!v || *v <= 0)
        fail(404, "Recurso não encontrado.");
    return *v;
}

void Call::json(int status, const Json& value) {
    res.status = status;
    res.set_content(jsonText(value), kJsonType);
}

std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Call::listAnswer(DataSets readsFrom, const std::function<std::string()>& build) {
    // Company and user are part of the key, so two users asking for the same URL never share a
    // kept answer.
    std::string key = http.method + ' ' + http.path + '?' + http.query + '#' + std::to_string(companyId()) +
                      ':' + std::to_string(me().id);
    // The generations were taken before the handler read anything. A write that lands while
    // build() runs therefore leaves this answer filed under the older generation, and the next
    // request builds it anew.
    const uint64_t generation = generationOf(generations, readsFrom | bit(DataSet::Users));
    AnswerCache::Kept answer;
    if (answers)
        answer = answers->find(key, generation);
    if (!answer) {
        answer.body = std::make_shared<const std::string>(build());
        answer.etag = entityTag(key, *answer.body);
        if (answers)
            answers->keep(key, generation, answer);
    }
    // Each user's lists are their own: no shared cache keeps them, and a private one asks again.
    res.set_header("Cache-Control", "private, no-cache");
    // Both headers are set before the 304 branch, so a "not modified" answer carries them as well.
    res.set_header("ETag", answer.etag);
    std::vector<std::string_view> ifNoneMatch;
    for (const auto& [name, value] : http.headers)
        if (strcasecmp(name.c_str(), "If-None-Match") == 0)
            ifNoneMatch.push_back(value);
    if (noneMatchNames(ifNoneMatch, answer.etag)) {
        res.status = 304;
        return;
    }
    res.status = 200;
    res.contentType = kJsonType;
    res.keptBody = std::move(answer.body);
}

Router::Router(Store& store, ServerConfig config)
    : store_(store), config_(std::move(config)),
      userThrottle_(std::make_unique<LoginThrottle>(5, std::chrono::seconds(300))),
      addressThrottle_(std::make_unique<LoginThrottle>(30, std::chrono::seconds(300))),
      // Many addresses guessing one name together: a limit of its own, well above one address's, so a
      // stranger elsewhere cannot lock the owner out of the shop's address.
      nameThrottle_(std::make_unique<LoginThrottle>(50, std::chrono::seconds(300))) {
    userThrottle_->share(store_.sharedThrottle());
    addressThrottle_->share(store_.sharedThrottle());
    nameThrottle_->share(store_.sharedThrottle());
}

// Defined here because the header only forward-declares LoginThrottle, and destroying a unique_ptr
// needs the complete type.
Router::~Router() = default;

Route& Router::add(const std::string& method, const std::string& pattern, Handler h, bool authenticated) {
    auto r = std::make_unique<Route>();
    r->method = method;
    r->pattern = pattern;
    r->literal = !hasRegexSyntax(pattern);
    if (!r->literal)
        r->regex = std::regex(pattern, std::regex::ECMAScript | std::regex::optimize);
    r->handler = std::move(h);
    r->authenticated = authenticated;
    routes_.push_back(std::move(r));
    // The reference stays valid as more routes are added: the vector moves its unique_ptrs, not
    // the routes, so callers can chain runsAsReport() and the like.
    return *routes_.back();
}

Route& Router::get(const std::string& p, Handler h, bool a) {
    return add("GET", p, std::move(h), a);
}
Route& Router::post(const std::string& p, Handler h, bool a) {
    return add("POST", p, std::move(h), a);
}
Route& Router::patch(const std::string& p, Handler h, bool a) {
    return add("PATCH", p, std::move(h), a);
}
Route& Router::del(const std::string& p, Handler h, bool a) {
    return add("DELETE", p, std::move(h), a);
}

// The first route registered wins when several fit. A known path with another method gives
// nullptr, just like an unknown path.
const Endpoint* Router::match(const std::string& method, const std::string& path,
                              std::vector<PathMatch>& groups) const {
    groups.clear();
    for (const auto& r : routes_) {
        if (r->method != method)
            continue;
        if (r->literal) {
            if (r->pattern == path) {
                groups.push_back({path});
                return r.get();
            }
            continue;
        }
        std::smatch m;
        if (std::regex_match(path, m, r->regex)) {
            // The groups are copied out as strings because the smatch only points into `path`.
            for (const auto& g : m)
                groups.push_back({g.str()});
            return r.get();
        }
    }
    return nullptr;
}

size_t Router::bodyLimit(const Endpoint* route, const std::string& method, const std::string& path) const {
    if (!route)
        return 0;
    // Checked before the upload paths, so an open route keeps its small limit whatever its path
    // looks like.
    if (!route->authenticated)
        return config_.maxOpenBodyBytes;
    if (isPhotoUpload(method, path))
        return config_.maxPhotoBodyBytes;
    return isNfeUpload(method, path) ? config_.maxNfeBodyBytes : config_.maxBodyBytes;
}

// Puts the header into a bare request and runs the same authenticate() as run(), so both refuse
// with the same status and text. Returns 0 when the token is accepted; a failure other than an
// ApiError becomes 503, not a 401 that would blame the token.
int Router::tokenRefusal(const std::string& authorization, std::string& refusal) {
    Request req;
    req.headers.emplace_back("Authorization", authorization);
    try {
        authenticate(store_, req);
        return 0;
    } catch (const ApiError& e) {
        refusal = e.what();
        return e.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "token check failed: %s\n", e.what());
        refusal = defaultDetail(503);
        return 503;
    }
}

void Router::run(const Endpoint* endpoint, const Request& req, Response& res, int64_t& userId) {
    const auto* route = static_cast<const Route*>(endpoint);
    userId = 0;
    Call call{req, res, store_, config_, *userThrottle_, *addressThrottle_, *nameThrottle_, std::nullopt};
    call.answers = &answers_;
    // Must precede the session lookup and the handler, or a write in between could let an outdated
    // list pass for current.
    call.generations = store_.writeGenerations();
    try {
        if (!route)
            fail(404, defaultDetail(404));
        if (req.body.size() > bodyLimit(route, req.method, req.path))
            fail(413, defaultDetail(413));
        // On an open route `user` stays empty, so its handler must not call me(), companyId() or
        // listAnswer(), which dereference it.
        if (route->authenticated) {
            call.user = authenticate(store_, req);
            userId = call.user->id;
        }
        route->handler(call);
    } catch (const ApiError& e) {
        sendError(res, e.status, e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "internal error on %s %s: %s\n", req.method.c_str(),
                     loggablePath(req.path).c_str(), e.what());
        sendError(res, 500, defaultDetail(500));
    }
    // Covers a handler that set an error status without writing a body.
    if (res.status >= 400 && res.body.empty())
        sendError(res, res.status, defaultDetail(res.status));
}

} // namespace kovra::server
