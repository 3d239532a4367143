#pragma once
// The threads that run store work, apart from the threads that read and write connections, so a
// slow or frozen database holds only these. The queue in front of them is bounded: work that cannot
// be queued is refused at once, and the caller answers that the store is busy.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sl::server {

class StorePool {
  public:
    StorePool(int threads, size_t queueMax);
    ~StorePool();
    StorePool(const StorePool&) = delete;
    StorePool& operator=(const StorePool&) = delete;

    // False, without running it, when the queue is full or the pool is stopping.
    bool TryPost(std::function<void()> work);
    // Finishes the queued work and joins the threads.
    void Stop();

  private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    size_t queueMax_;
    bool stopping_ = false;
};

} // namespace sl::server
