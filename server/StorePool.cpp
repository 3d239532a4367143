/*
 * Runs posted work on a fixed set of threads: TryPost queues it, Loop takes it in order of
 * arrival, and Stop lets the threads empty the queue before joining them.
 */
#include "server/StorePool.h"

#include "server/ServerLog.h"

#include <exception>

namespace sl::server {

StorePool::StorePool(int threads, size_t queueMax) : queueMax_(queueMax) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Loop(); });
}

StorePool::~StorePool() {
    Stop();
}

bool StorePool::TryPost(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only waiting work counts: with two threads and queueMax 10, twelve jobs can be held at
        // once.
        if (stopping_ || queue_.size() >= queueMax_) return false;
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
    return true;
}

void StorePool::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.clear();
}

void StorePool::Loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Tests the queue and not stopping_, so work queued before Stop still runs.
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // An exception that left the thread's function would end the process.
        try {
            work();
        } catch (const std::exception& e) {
            ServerLog::Warn("store work failed: %s", e.what());
        } catch (...) {
            ServerLog::Warn("store work failed");
        }
    }
}

} // namespace sl::server
