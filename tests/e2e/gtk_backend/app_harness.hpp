// Runs a framework application on the GTK backend for one test: the main thread runs the event
// loop, the test's scenario runs on a thread of its own and waits for what the pages, handlers
// and engine events report, each wait bounded. A GLib timeout ends the run if a scenario hangs.
#pragma once

#include "framework/app.hpp"
#include "orlu/base/process.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gtk_backend_test {

using namespace std::chrono_literals;

// What a run saw, filled from any thread.
class Probe {
public:
    void add(const std::string& channel, std::string text) {
        // Notified under the lock: a waiter that returns may end the probe's life, and no adder
        // touches it after unlocking.
        std::lock_guard lock(m_mutex);
        m_seen[channel].push_back(std::move(text));
        m_changed.notify_all();
    }

    [[nodiscard]] std::vector<std::string> seen(const std::string& channel) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_seen.find(channel);
        return found == m_seen.end() ? std::vector<std::string>{} : found->second;
    }

    [[nodiscard]] std::size_t count(const std::string& channel, const std::string& text) const {
        std::size_t n = 0;
        for (const auto& item : seen(channel)) {
            n += item == text ? 1 : 0;
        }
        return n;
    }

    // Waits until `channel` holds `text`, at most `timeout`.
    bool wait_for(const std::string& channel, const std::string& text,
                  std::chrono::milliseconds timeout = 10s) {
        return wait_until([&] { return count_locked(channel, text) > 0; }, timeout);
    }

    // Waits until `channel` holds at least `n` entries, at most `timeout`.
    bool wait_for_count(const std::string& channel, std::size_t n,
                        std::chrono::milliseconds timeout = 10s) {
        return wait_until(
            [&] {
                const auto found = m_seen.find(channel);
                return found != m_seen.end() && found->second.size() >= n;
            },
            timeout);
    }

    // Waits until `channel` holds an entry that begins with `prefix`, at most `timeout`.
    bool wait_for_prefix(const std::string& channel, const std::string& prefix,
                         std::chrono::milliseconds timeout = 10s) {
        return wait_until(
            [&] {
                const auto found = m_seen.find(channel);
                if (found == m_seen.end()) {
                    return false;
                }
                for (const auto& item : found->second) {
                    if (item.rfind(prefix, 0) == 0) {
                        return true;
                    }
                }
                return false;
            },
            timeout);
    }

private:
    template <typename Predicate>
    bool wait_until(Predicate done, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, done);
    }
    std::size_t count_locked(const std::string& channel, const std::string& text) const {
        const auto found = m_seen.find(channel);
        if (found == m_seen.end()) {
            return 0;
        }
        std::size_t n = 0;
        for (const auto& item : found->second) {
            n += item == text ? 1 : 0;
        }
        return n;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::vector<std::string>> m_seen;
};

struct RunSetup {
    // Called in the start-up hook, on the main thread: make the windows here.
    std::function<orlu::Result<void>(framework::App& app)> setup;
    // Runs on its own thread once the hook returned; the run ends when it returns.
    std::function<void(framework::App& app)> scenario;
    // Sees every run event on the main thread.
    std::function<void(const framework::App& app, framework::RunEvent& event)> on_event;
    // Sees every IPC call first, on the main thread; true when it took the call.
    std::function<bool(framework::Invoke& call)> commands;
    framework::Context context;
    std::chrono::seconds limit{60};
};

// Builds and runs the application; returns the exit code the run ended with.
int run_app(RunSetup run, Probe& probe);

} // namespace gtk_backend_test
