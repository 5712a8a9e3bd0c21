#pragma once
// A transport that answers from a script of results and keeps every exchange it was given.

#include "orlu/app/http.hpp"

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orlu::testing {

struct SeenExchange {
    std::string method;
    std::string url;
    std::vector<http::Header> headers;
    std::string body;
    std::optional<http::ProxyAddress> proxy;
    std::chrono::steady_clock::duration time_left; // from the exchange's start to its deadline
};

class FakeTransport final : public http::Transport {
public:
    struct Log {
        std::mutex lock;
        std::vector<SeenExchange> seen;
        std::deque<Result<http::Response>> answers;
    };

    explicit FakeTransport(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    Result<http::Response> exchange(const http::Exchange& exchange) override {
        std::lock_guard guard(m_log->lock);
        m_log->seen.push_back({std::string(exchange.method), std::string(exchange.url),
                               exchange.headers, std::string(exchange.body), exchange.proxy,
                               exchange.deadline - std::chrono::steady_clock::now()});
        if (m_log->answers.empty())
            return Error{"the fake transport has no answer left"};
        auto answer = std::move(m_log->answers.front());
        m_log->answers.pop_front();
        return answer;
    }

private:
    std::shared_ptr<Log> m_log;
};

inline http::Response answer(std::uint16_t status, std::string body,
                             std::vector<http::Header> headers = {}) {
    return http::Response{status, std::move(headers), std::move(body)};
}

} // namespace orlu::testing
