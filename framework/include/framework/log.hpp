#pragma once
// The framework's log hook. By default lines go to standard error; an application installs a
// handler that forwards them to its own logger. Targets begin with "framework".

#include <cstdint>
#include <fmt/format.h>
#include <functional>
#include <string_view>
#include <utility>

namespace framework {

enum class LogLevel : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

using LogHandler =
    std::function<void(LogLevel level, std::string_view target, std::string_view message)>;

// Installs the handler every later line goes to; an empty handler restores standard error.
// Handlers are called from any thread and must not throw.
void set_log_handler(LogHandler handler);

// Writes one line through the installed handler.
void log_message(LogLevel level, std::string_view target, std::string_view message) noexcept;

std::string_view level_name(LogLevel level) noexcept;

template <typename... Args>
void log(LogLevel level, std::string_view target, fmt::format_string<Args...> format,
         Args&&... args) noexcept {
    try {
        log_message(level, target, fmt::format(format, std::forward<Args>(args)...));
    } catch (...) {
        log_message(level, target, "(a log line could not be formatted)");
    }
}

} // namespace framework

#define FW_LOG_ERROR(target, ...)                                                                  \
    ::framework::log(::framework::LogLevel::Error, target, __VA_ARGS__)
#define FW_LOG_WARN(target, ...) ::framework::log(::framework::LogLevel::Warn, target, __VA_ARGS__)
#define FW_LOG_INFO(target, ...) ::framework::log(::framework::LogLevel::Info, target, __VA_ARGS__)
#define FW_LOG_DEBUG(target, ...)                                                                  \
    ::framework::log(::framework::LogLevel::Debug, target, __VA_ARGS__)
