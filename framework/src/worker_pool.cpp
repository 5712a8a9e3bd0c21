/*
 * Runs queued jobs on a limited number of threads, started as jobs come in. Workers take jobs from
 * the front until the pool is stopping and the queue is empty. The queue, its lock and the stop
 * flag live in a part that each worker co-owns, so a worker can outlast the pool object.
 */
#include "worker_pool.hpp"

#include "orlu/base/log.hpp"

#include <system_error>

namespace framework::detail {

WorkerPool::~WorkerPool() {
    stop();
}

orlu::Result<void> WorkerPool::submit(std::function<void()> job) {
    std::lock_guard guard(m_shared->lock);
    if (m_shared->stopping)
        return orlu::make_error("the worker pool has stopped");
    m_shared->jobs.push_back(std::move(job));
    // The new job is already counted: with one job queued, a thread is added while fewer than two
    // exist, within the m_size limit.
    if (m_threads.size() < m_size && m_threads.size() < m_shared->jobs.size() + 1) {
        try {
            m_threads.emplace_back([shared = m_shared] { work(shared); });
        } catch (const std::system_error& error) {
            // Without any worker the job would never run, so it is withdrawn; otherwise an
            // existing worker takes it.
            if (m_threads.empty()) {
                m_shared->jobs.pop_back();
                return orlu::make_error(std::string("could not start a worker thread: ") +
                                        error.what());
            }
        }
    }
    m_shared->wake.notify_one();
    return {};
}

void WorkerPool::stop() noexcept {
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->stopping = true;
        // Taken out so that joining happens without the lock, which workers need to finish.
        threads.swap(m_threads);
    }
    m_shared->wake.notify_all();
    for (auto& thread : threads) {
        // The last handle of an application may be released on one of its own workers: that worker
        // cannot be joined from itself, and leaves through the shared part alone.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else if (thread.joinable())
            thread.join();
    }
}

void WorkerPool::work(const std::shared_ptr<Shared>& shared) noexcept {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(shared->lock);
            shared->wake.wait(guard, [&] { return shared->stopping || !shared->jobs.empty(); });
            // The wait has ended, so an empty queue here means stopping; jobs queued earlier still
            // run first.
            if (shared->jobs.empty())
                return;
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        try {
            job();
        } catch (const std::exception& error) {
            ORLU_ERROR("framework::ipc", "an asynchronous command failed: {}", error.what());
        } catch (...) {
            ORLU_ERROR("framework::ipc", "an asynchronous command failed");
        }
    }
}

} // namespace framework::detail
