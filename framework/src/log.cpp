/*
 * Sends each log message to the one installed handler, or to stderr when there is none. The
 * handler and its mutex are function-local statics, created on first use, so logging also works
 * while other files' statics are still being initialised. The lock covers only the exchange or
 * copy of the handler, so one handler may run on several threads at once.
 */
#include "framework/log.hpp"

#include <cstdio>
#include <mutex>

namespace framework {
namespace {

std::mutex& handler_lock() {
    static std::mutex lock;
    return lock;
}

LogHandler& handler() {
    static LogHandler installed;
    return installed;
}

void write_to_stderr(LogLevel level, std::string_view target, std::string_view message) {
    auto line = fmt::format("[{:<5} {}] {}\n", level_name(level), target, message);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string_view level_name(LogLevel level) noexcept {
    switch (level) {
    case LogLevel::Error:
        return "ERROR";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Trace:
        return "TRACE";
    }
    return "ERROR";
}

void set_log_handler(LogHandler installed) {
    std::lock_guard guard(handler_lock());
    // An empty handler brings the stderr output back, since log_message tests its copy before
    // calling it.
    handler() = std::move(installed);
}

void log_message(LogLevel level, std::string_view target, std::string_view message) noexcept {
    try {
        // The handler is copied out so that a handler may log through the framework itself.
        LogHandler current;
        {
            std::lock_guard guard(handler_lock());
            current = handler();
        }
        if (current)
            current(level, target, message);
        else
            write_to_stderr(level, target, message);
    } catch (...) {
    }
}

} // namespace framework
