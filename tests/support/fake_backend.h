#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace kd::test {

// One request as the fake backend received it.
struct RecordedRequest {
    std::string method;
    std::string path;                           // without the query
    std::string target;                         // path and query as sent
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;
    std::string header(const std::string& name) const;
};

struct FakeReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // Sent only once the test calls release(): an answer that arrives when the test decides.
    bool held = false;
    bool noContentType = false;
    // More headers of the answer ("ETag", ...).
    std::map<std::string, std::string> headers = {};
};

// A real HTTP server on a free loopback port, answering each route from a test's script and
// recording every request. Unscripted routes answer 404 with a detail.
class FakeBackend {
public:
    FakeBackend();
    ~FakeBackend();
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    QString origin() const;

    using Handler = std::function<FakeReply(const RecordedRequest&)>;
    void on(const std::string& method, const std::string& path, FakeReply reply);
    void on(const std::string& method, const std::string& path, Handler handler);
    // JSON answer with status 200 (or the given one).
    void json(const std::string& method, const std::string& path, const std::string& body, int status = 200);

    // The server stops listening (requests find nobody: connection refused) and starts again on the
    // same port, with the same routes.
    void goOffline();
    void goOnline();

    // Lets the held answers go, those waiting and those to come, until hold() is called again.
    void release();
    void hold();

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) const;
    void clearRequests();

private:
    void listen(int port);
    FakeReply answer(const RecordedRequest& request);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
    std::map<std::pair<std::string, std::string>, Handler> m_routes;
    std::vector<RecordedRequest> m_requests;
};

} // namespace kd::test
