#pragma once
// A small pool of threads for asynchronous commands.

#include "framework/result.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace framework::detail {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads = 4) : m_size(threads) {}
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Threads start with the first job. Fails once the pool stopped.
    [[nodiscard]] Result<void> submit(std::function<void()> job);
    void stop() noexcept;

private:
    void work() noexcept;

    std::size_t m_size;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    bool m_stopping = false;
};

} // namespace framework::detail
