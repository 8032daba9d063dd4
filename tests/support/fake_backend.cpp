/*
 * Runs an HTTP server on a loopback port, where one shared handler serves five HTTP methods: it
 * copies the request, records it, looks up the scripted route and writes the reply. The handler
 * runs on the server's threads while the test scripts and inspects from its own, so the routes,
 * the recorded requests and the release flag are guarded by one mutex. A held reply waits on the
 * condition variable until release(). Routes and records belong to the FakeBackend and not to the
 * HTTP server, so they survive going offline and online.
 */
#include "support/fake_backend.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace kd::test {

// The stored names are lower-cased, so lower-casing the asked name makes the lookup
// case-insensitive. An absent header and an empty one both give "".
std::string RecordedRequest::header(const std::string& name) const {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto it = headers.find(key);
    return it == headers.end() ? std::string() : it->second;
}

FakeBackend::FakeBackend() {
    listen(0);
}

void FakeBackend::listen(int port) {
    m_server = std::make_unique<httplib::Server>();
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest recorded;
        recorded.method = req.method;
        recorded.path = req.path;
        recorded.target = req.target;
        recorded.body = req.body;
        for (const auto& [name, value] : req.headers) {
            std::string key = name;
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            // A header sent more than once keeps only the last value visited.
            recorded.headers[key] = value;
        }
        // The request is recorded and its reply chosen before any wait, so a test can already see
        // a request whose answer is still held.
        const FakeReply reply = answer(recorded);
        if (reply.held) {
            std::unique_lock lock(m_mutex);
            m_releasedChanged.wait(lock, [this] { return m_released; });
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name, value);
        if (!reply.body.empty()) {
            res.body = reply.body;
            if (!reply.noContentType)
                res.set_header("Content-Type", reply.contentType);
        }
    };
    m_server->Get(".*", handle);
    m_server->Post(".*", handle);
    m_server->Patch(".*", handle);
    m_server->Delete(".*", handle);
    m_server->Put(".*", handle);
    // One request per connection: the client's idle keep-alive connections would otherwise hold the
    // server's stop for its whole read timeout.
    m_server->set_keep_alive_max_count(1);
    if (port == 0)
        m_port = m_server->bind_to_any_port("127.0.0.1");
    else if (!m_server->bind_to_port("127.0.0.1", port))
        throw std::runtime_error("the fake backend could not listen again on its port");
    // The port is bound before the thread starts, so m_port is known by then. The loop below keeps
    // the caller from going on before the server runs.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The join matters for goOnline(): listen() assigns a new thread to m_thread, and assigning over a
// joinable one would terminate the program.
void FakeBackend::goOffline() {
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void FakeBackend::goOnline() {
    listen(m_port);
}

FakeBackend::~FakeBackend() {
    // Held handlers must be let go first, or stopping and joining would wait for replies that
    // nobody can release any more.
    release();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString FakeBackend::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakeBackend::on(const std::string& method, const std::string& path, FakeReply reply) {
    on(method, path, [reply](const RecordedRequest&) { return reply; });
}

void FakeBackend::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(m_mutex);
    // Scripting the same method and path again replaces the earlier handler.
    m_routes[{method, path}] = std::move(handler);
}

void FakeBackend::json(const std::string& method, const std::string& path, const std::string& body,
                       int status) {
    on(method, path, FakeReply{status, body, "application/json"});
}

FakeReply FakeBackend::answer(const RecordedRequest& request) {
    // The handler is copied under the lock but called outside it, so a script may itself call on()
    // or requests() without deadlocking on the non-recursive mutex.
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        const auto it = m_routes.find({request.method, request.path});
        if (it != m_routes.end())
            handler = it->second;
    }
    if (!handler)
        return FakeReply{404, R"({"detail": "Rota não prevista no teste."})"};
    return handler(request);
}

void FakeBackend::release() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_releasedChanged.notify_all();
}

// The flag starts out false, so held replies wait from the beginning even if hold() is never
// called; this call is for holding again after a release().
void FakeBackend::hold() {
    std::lock_guard lock(m_mutex);
    m_released = false;
}

std::vector<RecordedRequest> FakeBackend::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> FakeBackend::requestsTo(const std::string& method,
                                                     const std::string& path) const {
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : m_requests) {
        if (r.method == method && r.path == path)
            out.push_back(r);
    }
    return out;
}

void FakeBackend::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

} // namespace kd::test
