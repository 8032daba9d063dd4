#include "http/http_server.h"

#include "domain/values.h"
#include "http/worker_pool.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <unistd.h>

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

// Reports read a whole period: their worker yields the processor to every other request (sign-ins'
// password checks included) whenever both want it.
constexpr int kReportNiceness = 10;

// Authorization fields remembered as valid: far more than the signed-in users of one server.
constexpr size_t kKnownTokens = 4096;

// Bytes of a file answer read per piece: what a connection holds of it at most, however slowly the
// client reads.
constexpr size_t kFilePiece = 64u << 10;

// An answer's body: text held by a shared pointer (so a kept list answer of megabytes is written from
// the cache's own copy instead of being copied for each request), or an open file read piece by piece
// while it is written.
struct AnswerBody {
    struct value_type {
        std::shared_ptr<const std::string> text;
        std::shared_ptr<OpenFile> file;
    };

    static std::uint64_t size(const value_type& body) {
        if (body.file)
            return body.file->size();
        return body.text ? body.text->size() : 0;
    }

    class writer {
    public:
        using const_buffers_type = net::const_buffer;

        template <bool isRequest, class Fields>
        writer(const http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

        void init(beast::error_code& ec) { ec = {}; }

        boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
            ec = {};
            if (body_.file)
                return nextPiece(ec);
            if (!body_.text || body_.text->empty() || sent_)
                return boost::none;
            sent_ = true;
            return {{const_buffers_type(body_.text->data(), body_.text->size()), false}};
        }

    private:
        boost::optional<std::pair<const_buffers_type, bool>> nextPiece(beast::error_code& ec) {
            const uint64_t size = body_.file->size();
            if (offset_ >= size)
                return boost::none;
            if (!piece_)
                piece_ = std::make_unique<char[]>(kFilePiece);
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kFilePiece, size - offset_));
            const ssize_t n = ::pread(body_.file->fd(), piece_.get(), want, static_cast<off_t>(offset_));
            if (n <= 0) {
                // The file shrank under the answer: its announced length can no longer be kept.
                ec = beast::errc::make_error_code(beast::errc::io_error);
                return boost::none;
            }
            offset_ += static_cast<uint64_t>(n);
            return {{const_buffers_type(piece_.get(), static_cast<size_t>(n)), offset_ < size}};
        }

        const value_type& body_;
        bool sent_ = false;
        uint64_t offset_ = 0;
        std::unique_ptr<char[]> piece_;
    };
};

// A request body as a string that grows with the bytes received: nothing is set aside for a declared
// length before the bytes arrive, and the string never grows past that length.
struct GrowingBody {
    using value_type = std::string;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

        void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
            declared_ = length ? static_cast<size_t>(*length) : 0;
            ec = {};
        }

        template <class Buffers> size_t put(const Buffers& buffers, beast::error_code& ec) {
            const size_t n = net::buffer_size(buffers);
            const size_t need = body_.size() + n;
            if (need > body_.capacity()) {
                size_t grown = std::max(need, body_.capacity() + body_.capacity() / 2);
                if (declared_ >= need)
                    grown = std::min(grown, declared_);
                body_.reserve(grown);
            }
            const size_t at = body_.size();
            body_.resize(need);
            net::buffer_copy(net::buffer(body_.data() + at, n), buffers);
            ec = {};
            return n;
        }

        void finish(beast::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
        size_t declared_ = 0;
    };
};

// Connections per address group (an IPv4 address, an IPv6 /64) and in all. A connection starts
// unproven and is proven once one of its requests carried a valid token. Unproven connections have a
// share of all the places, the rest is kept for proven ones; when a group or the share is full, the
// oldest unproven connection whose request is not on a worker is dropped to make room, and only when
// there is none is the new connection closed. Proven connections are never dropped for a newcomer, so a
// stranger behind a shop's address cannot take the places of the shop's signed-in users.
class ConnectionLimiter : public std::enable_shared_from_this<ConnectionLimiter> {
public:
    ConnectionLimiter(size_t total, size_t perGroup)
        : total_(total), perGroup_(perGroup), unprovenShare_(std::max<size_t>(1, total - total / 8)) {}

    class Ticket {
    public:
        Ticket(std::shared_ptr<ConnectionLimiter> owner, uint64_t id) : owner_(std::move(owner)), id_(id) {}
        ~Ticket() { owner_->release(id_); }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

        // One of the connection's requests carried a valid token.
        void proven() { owner_->prove(id_); }
        // A handler runs for the connection: it is not dropped meanwhile.
        void working(bool on) { owner_->setWorking(id_, on); }

    private:
        std::shared_ptr<ConnectionLimiter> owner_;
        uint64_t id_;
    };

    // A place for a new connection of `group`, or none; `drop` closes the connection when it is chosen
    // to make room for a later one (called from any thread, never under the limiter's lock).
    std::unique_ptr<Ticket> admit(const std::string& group, std::function<void()> drop) {
        std::vector<std::function<void()>> dropped;
        std::unique_ptr<Ticket> ticket;
        {
            std::lock_guard lock(m_);
            Group& g = groups_[group];
            if (g.open >= perGroup_ && !evict(g.evictable, dropped)) {
                forgetIfEmpty(group);
                return nullptr;
            }
            if ((open_ >= total_ || unproven_ >= unprovenShare_) && !evict(evictable_, dropped)) {
                forgetIfEmpty(group);
                return nullptr;
            }
            const uint64_t id = ++lastId_;
            Group& mine = groups_[group];
            mine.open++;
            mine.evictable.insert(id);
            evictable_.insert(id);
            entries_.emplace(id, Entry{group, false, false, std::move(drop)});
            ++open_;
            ++unproven_;
            ticket = std::make_unique<Ticket>(shared_from_this(), id);
        }
        for (auto& d : dropped)
            d();
        return ticket;
    }

private:
    struct Entry {
        std::string group;
        bool proven = false;
        bool working = false;
        std::function<void()> drop;
    };
    struct Group {
        size_t open = 0;
        std::set<uint64_t> evictable; // unproven and not working, oldest first
    };

    // Drops the oldest connection of `from`; false when it is empty.
    bool evict(std::set<uint64_t>& from, std::vector<std::function<void()>>& dropped) {
        if (from.empty())
            return false;
        const uint64_t id = *from.begin();
        auto it = entries_.find(id);
        dropped.push_back(std::move(it->second.drop));
        forget(it);
        return true;
    }

    void forget(std::unordered_map<uint64_t, Entry>::iterator it) {
        const uint64_t id = it->first;
        Entry& e = it->second;
        auto g = groups_.find(e.group);
        g->second.open--;
        g->second.evictable.erase(id);
        evictable_.erase(id);
        if (!e.proven)
            --unproven_;
        --open_;
        std::string group = std::move(e.group);
        entries_.erase(it);
        forgetIfEmpty(group);
    }

    void forgetIfEmpty(const std::string& group) {
        auto g = groups_.find(group);
        if (g != groups_.end() && g->second.open == 0)
            groups_.erase(g);
    }

    void release(uint64_t id) {
        std::lock_guard lock(m_);
        auto it = entries_.find(id);
        if (it != entries_.end()) // a dropped connection gave its place back already
            forget(it);
    }

    void prove(uint64_t id) {
        std::lock_guard lock(m_);
        auto it = entries_.find(id);
        if (it == entries_.end() || it->second.proven)
            return;
        it->second.proven = true;
        --unproven_;
        groups_[it->second.group].evictable.erase(id);
        evictable_.erase(id);
    }

    void setWorking(uint64_t id, bool on) {
        std::lock_guard lock(m_);
        auto it = entries_.find(id);
        if (it == entries_.end() || it->second.working == on)
            return;
        it->second.working = on;
        if (it->second.proven)
            return;
        auto& g = groups_[it->second.group];
        if (on) {
            g.evictable.erase(id);
            evictable_.erase(id);
        } else {
            g.evictable.insert(id);
            evictable_.insert(id);
        }
    }

    const size_t total_, perGroup_, unprovenShare_;
    std::mutex m_;
    uint64_t lastId_ = 0;
    size_t open_ = 0, unproven_ = 0;
    std::unordered_map<uint64_t, Entry> entries_;
    std::unordered_map<std::string, Group> groups_;
    std::set<uint64_t> evictable_;
};

// The group an address counts in: an IPv4 address alone, an IPv6 address by its /64 (what one
// subscriber usually holds whole).
std::string addressGroup(const net::ip::address& address) {
    if (!address.is_v6())
        return address.to_string();
    auto bytes = address.to_v6().to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return net::ip::address_v6(bytes).to_string() + "/64";
}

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

// A request's share of a budget: it grows with the bytes the body actually holds and is given back
// when the body is gone.
class BodyShare {
public:
    explicit BodyShare(BodyBudget& budget) : budget_(budget) {}
    ~BodyShare() { budget_.give(bytes_); }
    BodyShare(const BodyShare&) = delete;
    BodyShare& operator=(const BodyShare&) = delete;

    // Holds at least `bytes`; false when the budget has no room for them.
    bool cover(size_t bytes) {
        if (bytes <= bytes_)
            return true;
        if (!budget_.take(bytes - bytes_))
            return false;
        bytes_ = bytes;
        return true;
    }

private:
    BodyBudget& budget_;
    size_t bytes_ = 0;
};

// The Authorization fields (their hashes) that named a current session on an earlier request or were
// just handed out by a sign-in, the oldest forgotten first: a signed-in user's request on a new
// connection is known for what it is before its token is read in the store again. It only decides
// which share of the workers a request may claim; the route still checks the token of every request,
// so a session ended since is refused there.
class KnownTokens {
public:
    explicit KnownTokens(size_t cap) : cap_(cap) {}

    bool has(const std::string& authorization) {
        if (authorization.empty())
            return false;
        const std::string key = sha256(authorization);
        std::lock_guard lock(m_);
        return keys_.count(key) != 0;
    }
    void add(const std::string& authorization) {
        if (authorization.empty())
            return;
        std::string key = sha256(authorization);
        std::lock_guard lock(m_);
        if (!keys_.insert(key).second)
            return;
        order_.push_back(std::move(key));
        if (order_.size() > cap_) {
            keys_.erase(order_.front());
            order_.pop_front();
        }
    }

private:
    const size_t cap_;
    std::mutex m_;
    std::unordered_set<std::string> keys_;
    std::deque<std::string> order_;
};

struct Shared {
    Shared(Dispatcher& r, const HttpLimits& l)
        : router(r), limits(l),
          workers(l.workers, l.maxQueuedJobs, OpenShare{std::max<size_t>(1, l.maxQueuedJobs / 4)}),
          hashWorkers(l.hashWorkers, l.maxQueuedJobs, OpenShare{l.maxQueuedSignIns, l.maxSignInsPerAddress}),
          reportWorkers(l.reportWorkers, l.maxQueuedReports, OpenShare{}, kReportNiceness),
          tokens(kKnownTokens), budget(l.bodyBudgetBytes), openBudget(l.openBodyBudgetBytes),
          limiter(std::make_shared<ConnectionLimiter>(l.maxConnections, l.maxConnectionsPerAddress)) {}
    Dispatcher& router;
    HttpLimits limits;
    WorkerPool workers;
    WorkerPool hashWorkers;
    WorkerPool reportWorkers; // reports need a token: never open work
    KnownTokens tokens;
    BodyBudget budget;     // bodies of signed-in requests
    BodyBudget openBudget; // bodies of routes open without a token (the sign-in)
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
    Session(Shared& shared, std::string remote, net::any_io_executor executor)
        : s_(shared), remote_(std::move(remote)), executor_(std::move(executor)),
          buffer_(shared.limits.maxHeaderBytes + 8192) {}

    void setTicket(std::unique_ptr<ConnectionLimiter::Ticket> ticket) { ticket_ = std::move(ticket); }

    // Closes the socket at once: pending reads and writes end with an error and the session goes.
    void abort() {
        beast::error_code ec;
        lowest().socket().close(ec);
    }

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
        rawPath_.clear();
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

    // A request claims a share of the body budget only as it proves itself: a route that exists, a
    // declared length within the route's limit, a valid token (for the routes that need one), and then
    // only for the bytes that actually arrived.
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
        rawPath_ = std::string(target.substr(0, question));
        path_ = percentDecode(rawPath_, false);
        if (question != std::string_view::npos)
            query_ = std::string(target.substr(question + 1));
        if (target.empty() || target[0] != '/')
            return refuse(400);
        if (static_cast<size_t>(std::distance(head.begin(), head.end())) > s_.limits.maxHeaderFields)
            return refuse(431);
        route_ = s_.router.match(method_, path_, groups_);
        if (parser_->is_done())
            return dispatch();

        // A body for no route is never read.
        if (!route_)
            return refuse(404);
        const size_t limit = s_.router.bodyLimit(route_, method_, path_);
        auto declared = parser_->content_length();
        if (declared && *declared > limit)
            return refuse(413);
        if (!route_->authenticated || proven_)
            return acceptBody(limit);
        // The token is read in the store, on a worker; the body waits in the client's socket meanwhile.
        std::string authorization(head[http::field::authorization]);
        working(true);
        const bool known = s_.tokens.has(authorization);
        auto queued = post(s_.workers, known, [sp = self().shared_from_this(), limit, authorization] {
            std::string refusal;
            const int status = sp->s_.router.tokenRefusal(authorization, refusal);
            net::post(sp->executor_, [sp, limit, status, refusal = std::move(refusal), authorization] {
                sp->working(false);
                if (status != 0)
                    return sp->refuse(status, refusal);
                sp->prove(authorization);
                sp->acceptBody(limit);
            });
        });
        if (queued != WorkerPool::Posted::Queued) {
            working(false);
            refuse(503);
        }
    }

    void acceptBody(size_t limit) {
        auto& head = parser_->get();
        auto declared = parser_->content_length();
        share_ = std::make_shared<BodyShare>(route_->authenticated ? s_.budget : s_.openBudget);
        parser_->body_limit(limit);
        deadline_ += timeForBytes(declared ? static_cast<size_t>(*declared) : limit,
                                  s_.limits.minBodyBytesPerSecond);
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
                                         sp->readBodyPart();
                                     });
        }
        readBodyPart();
    }

    void readBodyPart() {
        // Bytes already waiting in the buffer are parsed without a read.
        http::async_read_some(self().stream(), buffer_, *parser_,
                              [sp = self().shared_from_this()](beast::error_code ec, size_t) {
                                  sp->onBodyPart(ec);
                              });
    }

    void onBodyPart(beast::error_code ec) {
        if (ec == http::error::body_limit)
            return refuse(413);
        if (isParseError(ec))
            return refuse(400);
        if (ec)
            return self().close();
        // The share follows what the body holds, and what waits in the read buffer.
        if (!share_->cover(parser_->get().body().capacity() + buffer_.size()))
            return refuse(503);
        if (parser_->is_done())
            return dispatch();
        readBodyPart();
    }

    // The parser takes the request line before the fields: a target means the line was complete.
    bool requestLineComplete() const { return parser_ && !parser_->get().target().empty(); }

    // The request carried a valid token.
    void prove(const std::string& authorization) {
        s_.tokens.add(authorization);
        if (proven_)
            return;
        proven_ = true;
        if (ticket_)
            ticket_->proven();
    }

    // Work of a signed-in user: the connection carried a valid token, or this token was valid on an
    // earlier request. Everything else (no token, an unknown one, a route open without a token) is open
    // work, which holds only a share of each pool and of the pool's queue.
    WorkerPool::Posted post(WorkerPool& pool, bool signedIn, std::function<void()> job) {
        if (signedIn)
            return pool.tryPost(std::move(job)) ? WorkerPool::Posted::Queued : WorkerPool::Posted::Full;
        return pool.tryPostOpen(remote_, std::move(job));
    }
    void working(bool on) {
        if (ticket_)
            ticket_->working(on);
    }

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

        const Endpoint* route = route_;
        // A path no route serves is answered at once, without a worker.
        if (!route) {
            Response missing;
            sendError(missing, 404, defaultDetail(404));
            return respond(missing, 0, false);
        }
        std::string authorization = req->get_header_value("Authorization");
        const bool signedIn = proven_ || s_.tokens.has(authorization);
        if (route->authenticated && !signedIn)
            return checkTokenThenRun(route, std::move(req), std::move(authorization));
        run(route, std::move(req), signedIn);
    }

    // A request for a route that needs a token, with a token not known yet: the token is read in the
    // store first, as open work, and only a valid one lets the request claim its route's workers as a
    // signed-in user's.
    void checkTokenThenRun(const Endpoint* route, std::shared_ptr<Request> req, std::string authorization) {
        working(true);
        auto queued = s_.workers.tryPostOpen(remote_, [sp = self().shared_from_this(), route, req,
                                                       authorization] {
            std::string refusal;
            const int status = sp->s_.router.tokenRefusal(authorization, refusal);
            net::post(sp->executor_, [sp, route, req, status, refusal = std::move(refusal), authorization] {
                sp->working(false);
                if (status != 0) {
                    Response refused;
                    sendError(refused, status, refusal);
                    return sp->respond(refused, 0, false);
                }
                sp->prove(authorization);
                sp->run(route, req, true);
            });
        });
        if (queued != WorkerPool::Posted::Queued)
            busy(queued);
    }

    void run(const Endpoint* route, std::shared_ptr<Request> req, bool signedIn) {
        WorkerPool& pool = route->hashes ? s_.hashWorkers : route->report ? s_.reportWorkers : s_.workers;
        working(true);
        auto queued =
            post(pool, signedIn, [sp = self().shared_from_this(), req, route, share = std::move(share_)] {
                auto res = std::make_shared<Response>();
                int64_t user = 0;
                sp->s_.router.run(route, *req, *res, user);
                net::post(sp->executor_, [sp, req, res, user] {
                    sp->working(false);
                    if (user)
                        sp->prove(req->get_header_value("Authorization"));
                    if (!res->issuedToken.empty())
                        sp->s_.tokens.add("Bearer " + res->issuedToken);
                    sp->respond(*res, user, false);
                });
            });
        if (queued != WorkerPool::Posted::Queued)
            busy(queued);
    }

    // No worker may take the request now: the server's busy answer, or the sign-in throttle's when the
    // address group has as many sign-ins waiting as it may; the connection stays open.
    void busy(WorkerPool::Posted why) {
        working(false);
        const int status = why == WorkerPool::Posted::GroupFull ? 429 : 503;
        Response r;
        sendError(r, status, defaultDetail(status));
        respond(r, 0, false);
    }

    // Answers a request that no route may see, and closes the connection after a lingering read.
    void refuse(int status, const std::string& detail = {}) {
        parser_.reset();
        share_.reset();
        keepAlive_ = false;
        Response r;
        sendError(r, status, detail.empty() ? defaultDetail(status) : detail);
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
        if (r.file)
            answer_.body().file = std::move(r.file);
        else
            answer_.body().text =
                r.keptBody ? std::move(r.keptBody) : std::make_shared<const std::string>(std::move(r.body));
        answer_.keep_alive(keepAlive_ && !linger);
        // A 204 or 304 has no body and no Content-Length (a 304's would have to be the full answer's).
        if (r.status != 204 && r.status != 304)
            answer_.prepare_payload();
        lowest().expires_after(s_.limits.requestTimeout +
                               timeForBytes(static_cast<size_t>(AnswerBody::size(answer_.body())),
                                            s_.limits.minBodyBytesPerSecond));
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

    // The path is logged as it was sent (still percent-encoded), so a decoded blank or line break can
    // never forge the rest of a line.
    void log(int status, int64_t user) {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        std::string who = user ? std::to_string(user) : "-";
        std::string path = rawPath_.empty() ? "-" : loggablePath(rawPath_);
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
    Shared& s_;

private:
    std::unique_ptr<ConnectionLimiter::Ticket> ticket_;
    std::string remote_;
    net::any_io_executor executor_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<GrowingBody>> parser_;
    std::shared_ptr<BodyShare> share_;
    Clock::time_point started_{Clock::now()};
    Clock::time_point deadline_;
    size_t headerBytes_ = 0;
    std::string method_, path_, rawPath_, query_;
    std::vector<PathMatch> groups_;
    const Endpoint* route_ = nullptr;
    bool keepAlive_ = false;
    bool proven_ = false;
    unsigned version_ = 11;
    http::response<AnswerBody> answer_;
    http::response<http::empty_body> goAhead_;
    char drain_[8192];
    size_t drained_ = 0;
};

class PlainSession : public Session<PlainSession>, public std::enable_shared_from_this<PlainSession> {
public:
    PlainSession(tcp::socket&& socket, Shared& shared, std::string remote)
        : Session(shared, std::move(remote), socket.get_executor()), stream_(std::move(socket)) {}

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
    TlsSession(tcp::socket&& socket, ssl::context& tls, Shared& shared, std::string remote)
        : Session(shared, std::move(remote), socket.get_executor()), stream_(std::move(socket), tls) {}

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
    l.reportWorkers = std::max(1, l.reportWorkers);
    return l;
}

} // namespace

std::string addressGroupOf(const std::string& text) {
    beast::error_code ec;
    auto address = net::ip::make_address(text, ec);
    if (ec)
        return text;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    return addressGroup(address);
}

struct HttpServer::Impl {
    Impl(Dispatcher& router, const HttpLimits& limits) : shared(router, fitted(limits)) {}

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
        const std::string group = addressGroup(address);
        socket.set_option(tcp::no_delay(true), ec);
        if (tls)
            start(std::make_shared<TlsSession>(std::move(socket), *tls, shared, group), group);
        else
            start(std::make_shared<PlainSession>(std::move(socket), shared, group), group);
    }

    // A connection without a place is closed here, with its session.
    template <class S> void start(std::shared_ptr<S> session, const std::string& group) {
        auto ticket = shared.limiter->admit(group, [weak = std::weak_ptr<S>(session),
                                                    executor = session->stream().get_executor()] {
            net::post(executor, [weak] {
                if (auto sp = weak.lock())
                    sp->abort();
            });
        });
        if (!ticket)
            return;
        session->setTicket(std::move(ticket));
        session->start();
    }
};

HttpServer::HttpServer(Dispatcher& router, HttpLimits limits) : impl_(std::make_unique<Impl>(router, limits)) {}

HttpServer::~HttpServer() {
    stop();
    impl_->shared.workers.stop();
    impl_->shared.hashWorkers.stop();
    impl_->shared.reportWorkers.stop();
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
    impl_->shared.reportWorkers.stop();
    return true;
}

void HttpServer::stop() {
    impl_->ioc.stop();
}

} // namespace kovra::server
