#pragma once
// Installs a logger that keeps every line, for tests that assert log texts.

#include "orlu/base/log.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace orlu::testing {

class LogCapture final : public log::Writer {
public:
    explicit LogCapture(std::string_view filter = "trace") {
        log::install(log::Filter::parse(filter), log::Style::Plain, *this);
    }
    ~LogCapture() override { log::uninstall(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void write(std::string_view bytes) noexcept override {
        std::lock_guard guard(m_lock);
        m_lines.emplace_back(bytes);
    }

    // Every line with its "[time " prefix cut off: "LEVEL target] message\n".
    std::vector<std::string> lines() const {
        std::lock_guard guard(m_lock);
        std::vector<std::string> out;
        for (const auto& line : m_lines) {
            const auto space = line.find(' ');
            out.push_back(space == std::string::npos ? line : line.substr(space + 1));
        }
        return out;
    }

    // Only the messages, without level, target or the final newline.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& line : lines()) {
            const auto close = line.find("] ");
            auto message = close == std::string::npos ? line : line.substr(close + 2);
            if (!message.empty() && message.back() == '\n')
                message.pop_back();
            out.push_back(message);
        }
        return out;
    }

    bool contains(std::string_view message) const {
        for (const auto& m : messages())
            if (m == message)
                return true;
        return false;
    }

    void clear() {
        std::lock_guard guard(m_lock);
        m_lines.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

} // namespace orlu::testing
