#pragma once
// A small pool of threads for asynchronous commands.

#include "orlu/base/result.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace framework::detail {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads = 4)
        : m_size(threads), m_shared(std::make_shared<Shared>()) {}
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Threads start with the first job. Fails once the pool stopped.
    [[nodiscard]] orlu::Result<void> submit(std::function<void()> job);
    void stop() noexcept;

private:
    // What the workers use. A job may drop the last handle of the pool's owner, so the pool can be
    // destroyed on one of its own workers; that worker still holds this and leaves by it.
    struct Shared {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
    };

    static void work(const std::shared_ptr<Shared>& shared) noexcept;

    std::size_t m_size;
    std::shared_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads; // guarded by m_shared->lock
};

} // namespace framework::detail
