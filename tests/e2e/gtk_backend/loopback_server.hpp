// A loopback HTTP server for the GTK backend's tests: it serves the pages a test sets up and
// records every path it was asked for, so a test can prove that a refused request never arrived.
#pragma once

#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gtk_backend_test {

struct Reply {
    static Reply with(std::string content_type, std::string body,
                      std::multimap<std::string, std::string> headers = {}) {
        Reply reply;
        reply.content_type = std::move(content_type);
        reply.body = std::move(body);
        reply.headers = std::move(headers);
        return reply;
    }

    // A held reply is sent only once the test releases the held replies (a server that stalls).
    static Reply held_page(std::string body) {
        Reply reply;
        reply.body = std::move(body);
        reply.held = true;
        return reply;
    }

    int status = 200;
    bool held = false;
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    std::multimap<std::string, std::string> headers;
};

class LoopbackServer {
public:
    LoopbackServer() {
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const Reply reply = record_and_find(request.path);
            if (reply.held) {
                std::unique_lock lock(m_mutex);
                // Bounded: a test that forgets to release still ends.
                m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; });
            }
            response.status = reply.status;
            for (const auto& [name, value] : reply.headers) {
                response.set_header(name, value);
            }
            response.set_content(reply.body, reply.content_type);
        });
        // One request per connection: a kept-alive connection would hold stop() for seconds.
        m_server.set_keep_alive_max_count(1);
        // The engine opens connections ahead of requests it may never make; stop() waits for
        // each to time out.
        m_server.set_read_timeout(0, 300000);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Bounded: listening starts within moments or the server failed.
        for (int i = 0; i < 2000 && !m_server.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~LoopbackServer() {
        release_held();
        m_server.stop();
        m_thread.join();
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void serve(const std::string& path, Reply reply) {
        std::lock_guard lock(m_mutex);
        m_replies[path] = std::move(reply);
    }

    void serve_page(const std::string& path, std::string html) {
        Reply reply;
        reply.body = std::move(html);
        serve(path, std::move(reply));
    }

    [[nodiscard]] std::string origin() const {
        return "http://127.0.0.1:" + std::to_string(m_port);
    }

    [[nodiscard]] std::string url(const std::string& path) const { return origin() + path; }

    [[nodiscard]] std::vector<std::string> requested_paths() const {
        std::lock_guard lock(m_mutex);
        return m_requested;
    }

    // Sends the held replies, and every later one at once.
    void release_held() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

    // Waits until `path` was asked for, at most `timeout`.
    bool wait_for_request(const std::string& path,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            for (const auto& requested : m_requested) {
                if (requested == path) {
                    return true;
                }
            }
            return false;
        });
    }

    [[nodiscard]] bool was_requested(const std::string& path) const {
        std::lock_guard lock(m_mutex);
        for (const auto& requested : m_requested) {
            if (requested == path) {
                return true;
            }
        }
        return false;
    }

private:
    Reply record_and_find(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_requested.push_back(path);
        m_changed.notify_all();
        const auto found = m_replies.find(path);
        if (found == m_replies.end()) {
            Reply missing;
            missing.status = 404;
            missing.content_type = "text/plain";
            missing.body = "not found";
            return missing;
        }
        return found->second;
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    std::map<std::string, Reply> m_replies;
    std::vector<std::string> m_requested;
};

} // namespace gtk_backend_test
