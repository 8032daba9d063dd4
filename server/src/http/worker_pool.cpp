#include "http/worker_pool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace kovra::server {

WorkerPool::WorkerPool(int threads, size_t maxQueued, OpenShare open, int niceness)
    : maxQueued_(maxQueued), open_(open),
      // A pool of one thread has no other to keep: open work then shares it with the rest.
      openThreads_(static_cast<size_t>(std::max(1, threads - 1))) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, niceness] {
            // On Linux the niceness is each thread's own.
            if (niceness > 0)
                setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), niceness);
            loop();
        });
}

WorkerPool::~WorkerPool() {
    stop();
}

bool WorkerPool::tryPost(std::function<void()> job) {
    {
        std::lock_guard lock(m_);
        if (stopping_ || signedIn_.size() + openJobs_.size() >= maxQueued_)
            return false;
        signedIn_.push_back(Job{std::move(job), ++lastOrder_, {}});
    }
    cv_.notify_one();
    return true;
}

WorkerPool::Posted WorkerPool::tryPostOpen(const std::string& group, std::function<void()> job) {
    {
        std::lock_guard lock(m_);
        if (open_.perGroup > 0) {
            auto it = openPerGroup_.find(group);
            if (it != openPerGroup_.end() && it->second >= open_.perGroup)
                return Posted::GroupFull;
        }
        if (stopping_ || signedIn_.size() + openJobs_.size() >= maxQueued_ ||
            openJobs_.size() >= open_.queued)
            return Posted::Full;
        openPerGroup_[group]++;
        openJobs_.push_back(Job{std::move(job), ++lastOrder_, group});
    }
    cv_.notify_one();
    return Posted::Queued;
}

void WorkerPool::stop() {
    {
        std::lock_guard lock(m_);
        if (stopping_ && threads_.empty())
            return;
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

bool WorkerPool::takeNext(Job& job, bool& open) {
    const bool openMayRun = !openJobs_.empty() && openRunning_ < openThreads_;
    if (signedIn_.empty() && !openMayRun)
        return false;
    open = openMayRun && (signedIn_.empty() || openJobs_.front().order < signedIn_.front().order);
    auto& from = open ? openJobs_ : signedIn_;
    job = std::move(from.front());
    from.pop_front();
    if (open)
        ++openRunning_;
    return true;
}

void WorkerPool::finishedOpen(const std::string& group) {
    std::lock_guard lock(m_);
    --openRunning_;
    auto it = openPerGroup_.find(group);
    if (--it->second == 0)
        openPerGroup_.erase(it);
}

void WorkerPool::loop() {
    for (;;) {
        Job job;
        bool open = false;
        {
            std::unique_lock lock(m_);
            // Open work held back by its thread limit is taken by the thread that ends one of its jobs;
            // while stopping, a thread with nothing it may take leaves that to them.
            cv_.wait(lock, [&] { return takeNext(job, open) || stopping_; });
            if (!job.run)
                return;
        }
        job.run();
        if (open)
            finishedOpen(job.group);
    }
}

} // namespace kovra::server
