// A loopback HTTP server for the GTK backend's tests: it serves the pages a test sets up and
// records every path it was asked for, so a test can prove that a refused request never arrived.
#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gtk_backend_test {

struct Reply {
    int status = 200;
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    std::multimap<std::string, std::string> headers;
};

class LoopbackServer {
public:
    LoopbackServer() {
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const Reply reply = record_and_find(request.path);
            response.status = reply.status;
            for (const auto& [name, value] : reply.headers) {
                response.set_header(name, value);
            }
            response.set_content(reply.body, reply.content_type);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        m_server.wait_until_ready();
    }

    ~LoopbackServer() {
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
        serve(path, Reply{.body = std::move(html)});
    }

    [[nodiscard]] std::string origin() const {
        return "http://127.0.0.1:" + std::to_string(m_port);
    }

    [[nodiscard]] std::string url(const std::string& path) const { return origin() + path; }

    [[nodiscard]] std::vector<std::string> requested_paths() const {
        std::lock_guard lock(m_mutex);
        return m_requested;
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
        const auto found = m_replies.find(path);
        if (found == m_replies.end()) {
            return Reply{.status = 404, .content_type = "text/plain", .body = "not found"};
        }
        return found->second;
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, Reply> m_replies;
    std::vector<std::string> m_requested;
};

} // namespace gtk_backend_test
