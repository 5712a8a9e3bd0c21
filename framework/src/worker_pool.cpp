#include "worker_pool.hpp"

#include "framework/log.hpp"

#include <system_error>

namespace framework::detail {

WorkerPool::~WorkerPool() {
    stop();
}

Result<void> WorkerPool::submit(std::function<void()> job) {
    std::lock_guard guard(m_lock);
    if (m_stopping)
        return make_error("the worker pool has stopped");
    m_jobs.push_back(std::move(job));
    if (m_threads.size() < m_size && m_threads.size() < m_jobs.size() + 1) {
        try {
            m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error& error) {
            if (m_threads.empty()) {
                m_jobs.pop_back();
                return make_error(std::string("could not start a worker thread: ") + error.what());
            }
        }
    }
    m_wake.notify_one();
    return {};
}

void WorkerPool::stop() noexcept {
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (auto& thread : threads) {
        // The last handle of an application may be released on one of its own workers.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else if (thread.joinable())
            thread.join();
    }
}

void WorkerPool::work() noexcept {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        try {
            job();
        } catch (const std::exception& error) {
            FW_LOG_ERROR("framework::ipc", "an asynchronous command failed: {}", error.what());
        } catch (...) {
            FW_LOG_ERROR("framework::ipc", "an asynchronous command failed");
        }
    }
}

} // namespace framework::detail
