#include "http/http_server.h"

#include "http/worker_pool.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace kovra::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// After a refusal the rest of what the client sends is read and dropped for a while, so that a client
// still writing its request receives the answer instead of a reset connection.
constexpr auto kLingerTime = std::chrono::seconds(5);
constexpr size_t kLingerBytes = 16u << 20;
constexpr auto kTlsCloseTime = std::chrono::seconds(2);

// Connections per address and in all; a connection past either cap is closed at once.
class ConnectionLimiter : public std::enable_shared_from_this<ConnectionLimiter> {
public:
    ConnectionLimiter(size_t total, size_t perAddress) : total_(total), perAddress_(perAddress) {}

    class Ticket {
    public:
        Ticket(std::shared_ptr<ConnectionLimiter> owner, std::string address)
            : owner_(std::move(owner)), address_(std::move(address)) {}
        ~Ticket() { owner_->release(address_); }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        std::shared_ptr<ConnectionLimiter> owner_;
        std::string address_;
    };

    std::unique_ptr<Ticket> admit(const std::string& address) {
        std::lock_guard lock(m_);
        if (open_ >= total_)
            return nullptr;
        size_t& mine = perAddress(address);
        if (mine >= perAddress_)
            return nullptr;
        ++mine;
        ++open_;
        return std::make_unique<Ticket>(shared_from_this(), address);
    }

private:
    size_t& perAddress(const std::string& address) { return counts_[address]; }
    void release(const std::string& address) {
        std::lock_guard lock(m_);
        --open_;
        auto it = counts_.find(address);
        if (it != counts_.end() && --it->second == 0)
            counts_.erase(it);
    }

    const size_t total_, perAddress_;
    std::mutex m_;
    size_t open_ = 0;
    std::unordered_map<std::string, size_t> counts_;
};

// Bytes of request bodies being received or handled, all connections together.
class BodyBudget {
public:
    explicit BodyBudget(size_t cap) : cap_(cap) {}
    bool take(size_t n) {
        size_t used = used_.load();
        do {
            if (n > cap_ - std::min(used, cap_))
                return false;
        } while (!used_.compare_exchange_weak(used, used + n));
        return true;
    }
    void give(size_t n) { used_ -= n; }

private:
    const size_t cap_;
    std::atomic<size_t> used_{0};
};

// A share of the budget, given back when the body it was taken for is gone.
class BodyShare {
public:
    BodyShare(BodyBudget& budget, size_t bytes) : budget_(budget), bytes_(bytes) {}
    ~BodyShare() { budget_.give(bytes_); }
    BodyShare(const BodyShare&) = delete;
    BodyShare& operator=(const BodyShare&) = delete;

private:
    BodyBudget& budget_;
    size_t bytes_;
};

struct Shared {
    Shared(Router& r, const HttpLimits& l)
        : router(r), limits(l), workers(l.workers, l.maxQueuedJobs),
          hashWorkers(l.hashWorkers, l.maxQueuedJobs), budget(l.bodyBudgetBytes),
          limiter(std::make_shared<ConnectionLimiter>(l.maxConnections, l.maxConnectionsPerAddress)) {}
    Router& router;
    HttpLimits limits;
    WorkerPool workers;
    WorkerPool hashWorkers;
    BodyBudget budget;
    std::shared_ptr<ConnectionLimiter> limiter;
};

bool isParseError(const beast::error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_method).category() &&
           ec != http::error::end_of_stream;
}

std::chrono::milliseconds timeForBytes(size_t bytes, size_t perSecond) {
    return std::chrono::milliseconds(bytes * 1000 / std::max<size_t>(perSecond, 1));
}

// One connection: requests are read one at a time, each with its deadline; the handler runs on a
// worker while no read is pending; the answer is written back on the connection's strand.
template <class Derived> class Session {
public:
    Session(Shared& shared, std::unique_ptr<ConnectionLimiter::Ticket> ticket, std::string remote,
            net::any_io_executor executor)
        : s_(shared), ticket_(std::move(ticket)), remote_(std::move(remote)), executor_(std::move(executor)),
          buffer_(shared.limits.maxHeaderBytes + 8192) {}

protected:
    Derived& self() { return static_cast<Derived&>(*this); }
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(self().stream()); }

    // Waits for the first byte of the next request under the idle deadline; the request's own deadline
    // starts with that byte.
    void waitForRequest() {
        if (buffer_.size() > 0)
            return readHeader();
        lowest().expires_after(s_.limits.idleTimeout);
        self().stream().async_read_some(buffer_.prepare(4096),
                                        [sp = self().shared_from_this()](beast::error_code ec, size_t n) {
                                            if (ec)
                                                return sp->close();
                                            sp->buffer_.commit(n);
                                            sp->readHeader();
                                        });
    }

private:
    void readHeader() {
        started_ = Clock::now();
        deadline_ = started_ + s_.limits.requestTimeout;
        method_.clear();
        path_.clear();
        query_.clear();
        route_ = nullptr;
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(s_.limits.maxHeaderBytes));
        parser_->body_limit(boost::none); // checked against the route's limit once the header is read
        headerBytes_ = 0;
        lowest().expires_at(deadline_);
        readHeaderPart();
    }

    // The parser takes complete fields as they arrive, so its own limit sees one read at a time; the
    // header's size and field count are added up here, read after read.
    void readHeaderPart() {
        http::async_read_some(self().stream(), buffer_, *parser_,
                              [sp = self().shared_from_this()](beast::error_code ec, size_t n) {
                                  sp->headerBytes_ += n;
                                  if (!ec) {
                                      auto& head = sp->parser_->get();
                                      if (sp->headerBytes_ > sp->s_.limits.maxHeaderBytes)
                                          return sp->refuse(sp->requestLineComplete() ? 431 : 414);
                                      if (static_cast<size_t>(std::distance(head.begin(), head.end())) >
                                          sp->s_.limits.maxHeaderFields)
                                          return sp->refuse(431);
                                      if (!sp->parser_->is_header_done())
                                          return sp->readHeaderPart();
                                  }
                                  sp->onHeader(ec);
                              });
    }

    void onHeader(beast::error_code ec) {
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return refuse(requestLineComplete() ? 431 : 414);
        if (isParseError(ec))
            return refuse(400);
        if (ec)
            return self().close();
        auto& head = parser_->get();
        method_ = std::string(head.method_string());
        std::string_view target = head.target();
        size_t question = target.find('?');
        path_ = percentDecode(target.substr(0, question), false);
        if (question != std::string_view::npos)
            query_ = std::string(target.substr(question + 1));
        if (target.empty() || target[0] != '/')
            return refuse(400);
        if (static_cast<size_t>(std::distance(head.begin(), head.end())) > s_.limits.maxHeaderFields)
            return refuse(431);
        route_ = s_.router.match(method_, path_, groups_);

        const size_t limit = s_.router.bodyLimit(method_, path_);
        auto declared = parser_->content_length();
        if (declared && *declared > limit)
            return refuse(413);
        if (parser_->is_done())
            return dispatch();
        const size_t reserve = declared ? static_cast<size_t>(*declared) : limit;
        if (!s_.budget.take(reserve))
            return refuse(503);
        share_ = std::make_shared<BodyShare>(s_.budget, reserve);
        parser_->body_limit(limit);
        deadline_ += timeForBytes(reserve, s_.limits.minBodyBytesPerSecond);
        lowest().expires_at(deadline_);
        // A client that waits for a go-ahead before its body gets it now that the body will be read.
        if (head.version() >= 11 && beast::iequals(head[http::field::expect], "100-continue")) {
            goAhead_ = {};
            goAhead_.version(11);
            goAhead_.result(http::status::continue_);
            return http::async_write(self().stream(), goAhead_,
                                     [sp = self().shared_from_this()](beast::error_code ec, size_t) {
                                         if (ec)
                                             return sp->abort();
                                         sp->readBody();
                                     });
        }
        readBody();
    }

    void readBody() {
        http::async_read(self().stream(), buffer_, *parser_,
                         [sp = self().shared_from_this()](beast::error_code ec, size_t) { sp->onBody(ec); });
    }

    void onBody(beast::error_code ec) {
        if (ec == http::error::body_limit)
            return refuse(413);
        if (isParseError(ec))
            return refuse(400);
        if (ec)
            return self().close();
        dispatch();
    }

    // The parser takes the request line before the fields: a target means the line was complete.
    bool requestLineComplete() const { return parser_ && !parser_->get().target().empty(); }

    void dispatch() {
        auto& message = parser_->get();
        auto req = std::make_shared<Request>();
        req->method = method_;
        req->path = path_;
        req->query = query_;
        for (const auto& field : message)
            req->headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        req->body = std::move(message.body());
        req->remote_addr = remote_;
        req->matches = std::move(groups_);
        keepAlive_ = message.keep_alive();
        version_ = message.version();
        parser_.reset();

        const Route* route = route_;
        WorkerPool& pool = route && route->hashes ? s_.hashWorkers : s_.workers;
        bool queued = pool.tryPost([sp = self().shared_from_this(), req, route, share = std::move(share_)] {
            auto res = std::make_shared<Response>();
            int64_t user = 0;
            sp->s_.router.run(route, *req, *res, user);
            net::post(sp->executor_, [sp, res, user] { sp->respond(*res, user, false); });
        });
        if (!queued) {
            Response busy;
            sendError(busy, 503, defaultDetail(503));
            respond(busy, 0, false);
        }
    }

    // Answers a request that no route may see, and closes the connection after a lingering read.
    void refuse(int status) {
        parser_.reset();
        share_.reset();
        keepAlive_ = false;
        Response r;
        sendError(r, status, defaultDetail(status));
        respond(r, 0, true);
    }

    void respond(Response& r, int64_t user, bool linger) {
        log(r.status, user);
        answer_ = {};
        answer_.version(version_);
        answer_.result(static_cast<unsigned>(r.status));
        for (const auto& [name, value] : r.headers)
            answer_.set(name, value);
        if (!r.contentType.empty())
            answer_.set(http::field::content_type, r.contentType);
        answer_.body() = std::move(r.body);
        answer_.keep_alive(keepAlive_ && !linger);
        // A 204 or 304 has no body and no Content-Length (a 304's would have to be the full answer's).
        if (r.status != 204 && r.status != 304)
            answer_.prepare_payload();
        lowest().expires_after(s_.limits.requestTimeout +
                               timeForBytes(answer_.body().size(), s_.limits.minBodyBytesPerSecond));
        http::async_write(self().stream(), answer_,
                          [sp = self().shared_from_this(), linger,
                           keep = answer_.keep_alive()](beast::error_code ec, size_t) {
                              sp->answer_ = {};
                              if (ec)
                                  return sp->abort();
                              if (linger)
                                  return sp->lingerAndClose();
                              if (!keep)
                                  return sp->close();
                              sp->waitForRequest();
                          });
    }

    void log(int status, int64_t user) {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        std::string who = user ? std::to_string(user) : "-";
        std::string path = path_.empty() ? "-" : loggablePath(path_);
        char line[512];
        int n = std::snprintf(line, sizeof line, "%s %s %d %.1fms user=%s\n",
                              method_.empty() ? "-" : loggablePath(method_).substr(0, 20).c_str(),
                              path.c_str(), status, ms, who.c_str());
        if (n > 0)
            std::fwrite(line, 1, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1), stderr);
    }

    void lingerAndClose() {
        beast::error_code ec;
        lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
        lowest().expires_after(kLingerTime);
        drainMore();
    }

    void drainMore() {
        lowest().async_read_some(net::buffer(drain_),
                                 [sp = self().shared_from_this()](beast::error_code ec, size_t n) {
                                     sp->drained_ += n;
                                     if (ec || sp->drained_ > kLingerBytes)
                                         return sp->abort();
                                     sp->drainMore();
                                 });
    }

protected:
    void abort() {
        beast::error_code ec;
        lowest().socket().close(ec);
    }

    Shared& s_;

private:
    std::unique_ptr<ConnectionLimiter::Ticket> ticket_;
    std::string remote_;
    net::any_io_executor executor_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<BodyShare> share_;
    Clock::time_point started_{Clock::now()};
    Clock::time_point deadline_;
    size_t headerBytes_ = 0;
    std::string method_, path_, query_;
    std::vector<PathMatch> groups_;
    const Route* route_ = nullptr;
    bool keepAlive_ = false;
    unsigned version_ = 11;
    http::response<http::string_body> answer_;
    http::response<http::empty_body> goAhead_;
    char drain_[8192];
    size_t drained_ = 0;
};

class PlainSession : public Session<PlainSession>, public std::enable_shared_from_this<PlainSession> {
public:
    PlainSession(tcp::socket&& socket, Shared& shared, std::unique_ptr<ConnectionLimiter::Ticket> ticket,
                 std::string remote)
        : Session(shared, std::move(ticket), std::move(remote), socket.get_executor()),
          stream_(std::move(socket)) {}

    beast::tcp_stream& stream() { return stream_; }
    void start() {
        net::dispatch(stream_.get_executor(), [sp = shared_from_this()] { sp->waitForRequest(); });
    }
    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

private:
    beast::tcp_stream stream_;
};

class TlsSession : public Session<TlsSession>, public std::enable_shared_from_this<TlsSession> {
public:
    TlsSession(tcp::socket&& socket, ssl::context& tls, Shared& shared,
               std::unique_ptr<ConnectionLimiter::Ticket> ticket, std::string remote)
        : Session(shared, std::move(ticket), std::move(remote), socket.get_executor()),
          stream_(std::move(socket), tls) {}

    beast::ssl_stream<beast::tcp_stream>& stream() { return stream_; }
    void start() {
        net::dispatch(stream_.get_executor(), [sp = shared_from_this()] {
            beast::get_lowest_layer(sp->stream_).expires_after(sp->s_.limits.requestTimeout);
            sp->stream_.async_handshake(ssl::stream_base::server, [sp](beast::error_code ec) {
                if (!ec)
                    sp->waitForRequest();
            });
        });
    }
    void close() {
        beast::get_lowest_layer(stream_).expires_after(kTlsCloseTime);
        stream_.async_shutdown([sp = shared_from_this()](beast::error_code) { sp->abort(); });
    }

private:
    beast::ssl_stream<beast::tcp_stream> stream_;
};

size_t openFileLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0)
        return 1024;
    if (r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
        getrlimit(RLIMIT_NOFILE, &r);
    }
    return r.rlim_cur == RLIM_INFINITY ? 1u << 20 : static_cast<size_t>(r.rlim_cur);
}

HttpLimits fitted(HttpLimits l) {
    // Descriptors for the database, the log and the listening socket stay free.
    size_t files = openFileLimit();
    l.maxConnections = std::min(l.maxConnections, files > 128 ? files - 64 : files / 2);
    l.ioThreads = std::max(1, l.ioThreads);
    l.workers = std::max(1, l.workers);
    l.hashWorkers = std::max(1, l.hashWorkers);
    return l;
}

} // namespace

struct HttpServer::Impl {
    Impl(Router& router, const HttpLimits& limits) : shared(router, fitted(limits)) {}

    // Declared before the io_context, which destroys the sessions that use them.
    Shared shared;
    std::optional<ssl::context> tls;
    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    net::steady_timer retry{ioc};

    void accept() {
        acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
            if (!acceptor.is_open())
                return;
            if (ec == net::error::no_descriptors || ec == net::error::no_memory ||
                ec == net::error::no_buffer_space) {
                // Out of descriptors: wait for some to be freed instead of spinning.
                retry.expires_after(std::chrono::milliseconds(50));
                retry.async_wait([this](beast::error_code) { accept(); });
                return;
            }
            if (!ec)
                admit(std::move(socket));
            accept();
        });
    }

    void admit(tcp::socket socket) {
        beast::error_code ec;
        auto endpoint = socket.remote_endpoint(ec);
        if (ec)
            return;
        auto address = endpoint.address();
        if (address.is_v6() && address.to_v6().is_v4_mapped())
            address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
        std::string remote = address.to_string();
        auto ticket = shared.limiter->admit(remote);
        if (!ticket)
            return; // the socket closes here
        socket.set_option(tcp::no_delay(true), ec);
        if (tls)
            std::make_shared<TlsSession>(std::move(socket), *tls, shared, std::move(ticket), remote)->start();
        else
            std::make_shared<PlainSession>(std::move(socket), shared, std::move(ticket), remote)->start();
    }
};

HttpServer::HttpServer(Router& router, HttpLimits limits) : impl_(std::make_unique<Impl>(router, limits)) {}

HttpServer::~HttpServer() {
    stop();
    impl_->shared.workers.stop();
    impl_->shared.hashWorkers.stop();
}

bool HttpServer::useTls(const std::string& certFile, const std::string& keyFile) {
    try {
        ssl::context ctx(ssl::context::tls_server);
        ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        ctx.use_certificate_chain_file(certFile);
        ctx.use_private_key_file(keyFile, ssl::context::pem);
        impl_->tls.emplace(std::move(ctx));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int HttpServer::bind(const std::string& host, int port) {
    beast::error_code ec;
    net::ip::address address;
    if (host == "localhost")
        address = net::ip::make_address("127.0.0.1");
    else
        address = net::ip::make_address(host, ec);
    if (ec)
        return -1;
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto& a = impl_->acceptor;
    a.open(endpoint.protocol(), ec);
    if (!ec)
        a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        a.bind(endpoint, ec);
    if (!ec)
        a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        a.close(ec);
        return -1;
    }
    return a.local_endpoint().port();
}

bool HttpServer::run() {
    if (!impl_->acceptor.is_open())
        return false;
    impl_->accept();
    std::vector<std::thread> extra;
    for (int i = 1; i < impl_->shared.limits.ioThreads; ++i)
        extra.emplace_back([this] { impl_->ioc.run(); });
    impl_->ioc.run();
    for (auto& t : extra)
        t.join();
    // Handlers still running finish before the connections they answer go away.
    impl_->shared.workers.stop();
    impl_->shared.hashWorkers.stop();
    return true;
}

void HttpServer::stop() {
    impl_->ioc.stop();
}

} // namespace kovra::server
