#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kovra::server {

// A fixed number of threads taking jobs from a bounded queue. Route handlers (SQLite, password hashes)
// run here, never on the threads that read and write sockets, so a slow client never holds one.
class WorkerPool {
public:
    // `niceness` above 0 lowers the threads' share of the processor against the process's others.
    WorkerPool(int threads, size_t maxQueued, int niceness = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False when the queue is full or the pool is stopping; the job is then not run.
    bool tryPost(std::function<void()> job);
    // Runs the jobs already queued, then joins the threads.
    void stop();

private:
    void loop();

    const size_t maxQueued_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace kovra::server
