/*
 * Wraps route handlers for httplib and gives them what they share: size limits, bearer-token
 * sign-in, JSON errors and a log line per request. The get, post, patch and del methods register
 * through wrap, whose lambda builds a Call, checks the body, signs the user in when asked and then
 * runs the handler. Failures travel as exceptions and become answers in wrap. The hooks set in the
 * constructor and wrap share a thread-local record, so the hooks and handler of one request must
 * run on one thread.
 */
#include "http/router.h"

#include "auth/rate_limit.h"
#include "auth/tokens.h"
#include "http/values.h"

#include <chrono>
#include <cstdio>

namespace kovra::server {

namespace {

struct RequestLog {
    std::chrono::steady_clock::time_point start;
    int64_t userId = 0;
};
// The pre-routing hook resets this for each request; otherwise a thread serving several requests
// would log the previous one's user.
thread_local RequestLog tLog;

const char* const kJsonType = "application/json; charset=utf-8";

std::string defaultDetail(int status) {
    switch (status) {
    case 400:
        return "Requisição inválida.";
    case 401:
        return "Não autenticado (401): faça login novamente.";
    case 403:
        return "Seu perfil não permite esta operação.";
    case 404:
        return "Recurso não encontrado.";
    case 413:
        return "O corpo da requisição excede o tamanho permitido.";
    case 414:
        return "Endereço longo demais.";
    case 431:
        return "Cabeçalhos grandes demais.";
    default:
        return status >= 500 ? "Erro interno do servidor." : "Requisição recusada.";
    }
}

// The size test also keeps the subtraction from wrapping: for a path of 6 characters, size() - 7
// would equal npos, which is what rfind returns when it finds nothing.
bool isPhotoUpload(const httplib::Request& req) {
    return req.method == "POST" && req.path.size() > 7 && req.path.rfind("/photos") == req.path.size() - 7;
}

User authenticate(Store& store, const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        fail(401, "Não autenticado (401): faça login para continuar.");
    std::string token = trim(std::string_view(header).substr(prefix.size()));
    // Checking the shape first spares the hash and the store lookup for text that cannot be a
    // token. The store is then asked by hash, not by the token itself.
    if (!looksLikeToken(token))
        fail(401, "Sessão inválida ou expirada (401). Faça login novamente.");
    auto user = store.userForSession(tokenHash(token), nowSeconds());
    if (!user)
        fail(401, "Sessão inválida ou expirada (401). Faça login novamente.");
    return *user;
}

} // namespace

void sendError(httplib::Response& res, int status, const std::string& detail) {
    res.status = status;
    // The replace handler writes invalid UTF-8 as U+FFFD; the default one would throw while the
    // error answer is being built.
    res.set_content(Json{{"detail", detail}}.dump(-1, ' ', false, Json::error_handler_t::replace), kJsonType);
}

std::string loggablePath(const std::string& path) {
    std::string out = path.rfind("/t/", 0) == 0 ? "/t/<token>" : path.substr(0, 200);
    // A decoded path may hold a line break, which would otherwise start a false line in the log.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

int64_t Call::pathId(size_t index) const {
    // Index 0 is the whole matched path, so the first captured id is at 1.
    if (index >= http.matches.size())
        fail(404, "Recurso não encontrado.");
    auto v = parseDecimalText(http.matches[index].str(), 0);
    if (!v || *v <= 0)
        fail(404, "Recurso não encontrado.");
    return *v;
}

void Call::json(int status, const Json& value) {
    res.status = status;
    res.set_content(value.dump(-1, ' ', false, Json::error_handler_t::replace), kJsonType);
}

Router::Router(httplib::Server& server, Store& store, ServerConfig config)
    : server_(server), store_(store), config_(std::move(config)),
      userThrottle_(std::make_unique<LoginThrottle>(5, std::chrono::seconds(300))),
      addressThrottle_(std::make_unique<LoginThrottle>(30, std::chrono::seconds(300))) {
    server_.set_payload_max_length(config_.maxPhotoBodyBytes);
    // Bodies past the photo limit are drained and refused by httplib itself (413); smaller ones are
    // read and checked against the route's own limit, so the client always receives the answer.
    server_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        tLog.start = std::chrono::steady_clock::now();
        tLog.userId = 0;
        // Unhandled lets httplib go on to the routes; Handled would end the request here.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // An answer that already has a body, such as the JSON written by wrap, keeps its own
            // detail.
            if (res.body.empty())
                sendError(res, res.status, defaultDetail(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        sendError(res, 500, defaultDetail(500));
    });
    server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tLog.start).count();
        std::string user = tLog.userId ? std::to_string(tLog.userId) : "-";
        std::fprintf(stderr, "%s %s %d %.1fms user=%s\n", req.method.c_str(), loggablePath(req.path).c_str(),
                     res.status, ms, user.c_str());
    });
}

// Defined here because the header only declares LoginThrottle, and unique_ptr needs the whole type
// to delete it.
Router::~Router() = default;

httplib::Server::Handler Router::wrap(Handler h, bool authenticated) {
    // The lambda keeps this, so the Router must outlive the server's use of its routes. Reading
    // config_ at call time also lets setPublicUrl reach routes registered earlier.
    return [this, h = std::move(h), authenticated](const httplib::Request& req, httplib::Response& res) {
        Call call{req, res, store_, config_, *userThrottle_, *addressThrottle_, std::nullopt};
        try {
            // With the default limits a 3 MB body passes on a photo upload and gets 413 elsewhere,
            // before any token lookup.
            size_t limit = isPhotoUpload(req) ? config_.maxPhotoBodyBytes : config_.maxBodyBytes;
            if (req.body.size() > limit)
                fail(413, defaultDetail(413));
            if (authenticated) {
                call.user = authenticate(store_, req);
                // Set before the handler runs, so a request that fails in it is still logged with
                // its user.
                tLog.userId = call.user->id;
            }
            h(call);
        } catch (const ApiError& e) {
            sendError(res, e.status, e.what());
        } catch (const std::exception& e) {
            // The exception's text goes to the log only; the client gets the general 500 detail.
            std::fprintf(stderr, "internal error on %s %s: %s\n", req.method.c_str(),
                         loggablePath(req.path).c_str(), e.what());
            sendError(res, 500, defaultDetail(500));
        }
    };
}

void Router::get(const std::string& p, Handler h, bool a) {
    server_.Get(p, wrap(std::move(h), a));
}
void Router::post(const std::string& p, Handler h, bool a) {
    server_.Post(p, wrap(std::move(h), a));
}
void Router::patch(const std::string& p, Handler h, bool a) {
    server_.Patch(p, wrap(std::move(h), a));
}
void Router::del(const std::string& p, Handler h, bool a) {
    server_.Delete(p, wrap(std::move(h), a));
}

} // namespace kovra::server
