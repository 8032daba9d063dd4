#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kovra::server {

// What work that proved nothing (a request without a valid token: a sign-in, the tracking page, a
// download, a token being checked) may hold of a pool. It runs on all the pool's threads but one and
// holds `queued` places of its queue, so signed-in users always find a thread and places of their own
// however much of it arrives. `perGroup`, when above 0, caps what one address group (an IPv4 address,
// an IPv6 /64) has queued and running, so that filling the share takes many addresses.
struct OpenShare {
    size_t queued = 0;
    size_t perGroup = 0;
};

// A fixed number of threads taking jobs from a bounded queue. Route handlers (SQLite, password hashes)
// run here, never on the threads that read and write sockets, so a slow client never holds one. Jobs
// run in the order they came, except that open work waits while it holds all the threads it may.
class WorkerPool {
public:
    // `niceness` above 0 lowers the threads' share of the processor against the process's others.
    WorkerPool(int threads, size_t maxQueued, OpenShare open = {}, int niceness = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Signed-in work: false when the queue is full or the pool is stopping; the job is then not run.
    bool tryPost(std::function<void()> job);
    enum class Posted { Queued, Full, GroupFull };
    // Open work from an address group: not posted also when its share, or its group's, is full.
    Posted tryPostOpen(const std::string& group, std::function<void()> job);
    // Runs the jobs already queued, then joins the threads.
    void stop();

private:
    struct Job {
        std::function<void()> run;
        uint64_t order = 0;
        std::string group; // open work only
    };

    void loop();
    // The next job a free thread may take; false when none.
    bool takeNext(Job& job, bool& open);
    void finishedOpen(const std::string& group);

    const size_t maxQueued_;
    const OpenShare open_;
    const size_t openThreads_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> signedIn_, openJobs_;
    uint64_t lastOrder_ = 0;
    size_t openRunning_ = 0;
    std::unordered_map<std::string, size_t> openPerGroup_; // queued and running
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace kovra::server
