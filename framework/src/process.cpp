#include "framework/process.hpp"

#include "framework/log.hpp"
#include "start_again.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace framework::process {
namespace {

std::mutex& hooks_lock() {
    static std::mutex lock;
    return lock;
}

Hooks& installed() {
    static Hooks hooks;
    return hooks;
}

} // namespace

void set_hooks(Hooks hooks) {
    std::lock_guard guard(hooks_lock());
    installed() = std::move(hooks);
}

void end(int code) {
    std::function<void(int)> hook;
    {
        std::lock_guard guard(hooks_lock());
        hook = installed().exit;
    }
    if (hook) {
        hook(code);
        return;
    }
    std::fflush(nullptr);
    // No destructors and no atexit handlers: whatever had to run ran before the final exit.
    std::_Exit(code);
}

orlu::Result<void> start_again() {
    std::function<orlu::Result<void>()> hook;
    {
        std::lock_guard guard(hooks_lock());
        hook = installed().start_again;
    }
    if (hook)
        return hook();
    return platform_start_again();
}

void must_not_fail(std::string_view statement) {
    FW_LOG_ERROR("framework", "{}", statement);
    end(EXIT_MUST_NOT_FAIL);
    std::fflush(nullptr);
    std::_Exit(EXIT_MUST_NOT_FAIL);
}

} // namespace framework::process
