/*
 * Plays the server side of a connection over plain sockets, so a test decides which bytes go out
 * and sees the ones that come in. RawServer listens on a free loopback port, accepts on one thread
 * and runs the handler on a further thread per connection. The handler can use read_request,
 * send_all and wait_quietly on the descriptor it gets. The waiting loops poll in steps of 50 ms,
 * so a stop flag or a deadline is noticed soon.
 */
#pragma once
// A loopback TCP server that hands every connection to a test's handler, for the answers an HTTP
// library would refuse to send (oversized heads, silence) and to see the request's exact bytes.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orlu::testing {

// A send may take only part of the bytes, so the rest is sent again until none is left; empty
// input succeeds at once. MSG_NOSIGNAL turns a peer that has gone into a false result instead of a
// SIGPIPE, which would by default end the test process.
inline bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads one request: its head and as many body bytes as its Content-Length says (bounded by time).
inline std::string read_request(int fd, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t wanted = std::string::npos;
    while (std::chrono::steady_clock::now() < deadline) {
        if (wanted == std::string::npos) {
            const auto end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                const auto at = data.find("Content-Length: ");
                if (at != std::string::npos && at < end)
                    length = std::stoul(data.substr(at + 16));
                // The 4 covers the separator itself. With the separator at 60 and a length of 12,
                // 76 bytes are wanted; without a length the request ends at 64.
                wanted = end + 4 + length;
            }
        }
        if (wanted != std::string::npos && data.size() >= wanted)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const auto got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    // After a timeout or a closed connection this is whatever has arrived so far, perhaps nothing.
    return data;
}

// The address leaves its port at 0, so the system picks a free one, which getsockname then reads
// back for the caller.
inline int listen_loopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 16) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t size = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

inline int connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class RawServer {
public:
    // The handler gets the connection and whether the server is stopping (it should return soon).
    using Handler = std::function<void(int fd, const std::atomic<bool>& stopping)>;

    explicit RawServer(Handler handler) : m_handler(std::move(handler)) {
        m_listener = listen_loopback(m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawServer() {
        // The flag comes first, or the join would wait on an accept loop that doesn't end. The
        // accept thread is joined before the workers because it is the one that adds to m_workers.
        m_stopping = true;
        m_thread.join();
        for (auto& worker : m_workers)
            worker.join();
        ::close(m_listener);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    [[nodiscard]] std::uint16_t port() const noexcept { return m_port; }
    [[nodiscard]] std::string url(std::string_view path = "/graphql") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
    }

private:
    void serve() {
        while (!m_stopping) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            // fd is copied because the loop's variable is gone before the handler ends. The worker
            // closes it, so a handler must not.
            m_workers.emplace_back([this, fd] {
                m_handler(fd, m_stopping);
                ::close(fd);
            });
        }
    }

    Handler m_handler;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    std::vector<std::thread> m_workers;
};

// Waits until the server stops, the peer goes, or the bound passes.
inline void wait_quietly(int fd, const std::atomic<bool>& stopping,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!stopping && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[4096];
            // Input is read and dropped, since unread bytes would make poll return at once on each
            // pass; 0 from recv means the peer closed.
            if (::recv(fd, buffer, sizeof(buffer), 0) <= 0)
                return;
        }
    }
}

} // namespace orlu::testing
