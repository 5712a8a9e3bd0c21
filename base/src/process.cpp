#include "orlu/base/process.hpp"

#include "orlu/base/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace orlu::process {
namespace {

struct Installed {
    std::mutex lock;
    ExitHook hook;
};

// Written by set_exit_hook (tests), read by every exit. Never destroyed: a thread may end the
// process while statics are being torn down.
Installed& installed() {
    static Installed* state = new Installed();
    return *state;
}

// Copied out, so that a hook may install another one.
ExitHook current_hook() {
    auto& state = installed();
    std::lock_guard guard(state.lock);
    return state.hook;
}

[[noreturn]] void end_now(int code) {
    std::fflush(nullptr);
    // No destructors and no atexit handlers: an exit here must not run restoring code by accident.
    std::_Exit(code);
}

} // namespace

void exit(int code) {
    if (auto hook = current_hook())
        hook(code);
    end_now(code);
}

void end(int code) {
    if (auto hook = current_hook()) {
        hook(code);
        return;
    }
    end_now(code);
}

ExitHook set_exit_hook(ExitHook hook) {
    auto& state = installed();
    std::lock_guard guard(state.lock);
    std::swap(state.hook, hook);
    return hook;
}

void must_not_fail(std::string_view statement, std::string_view target) {
    if (log::enabled(log::Level::Error, target))
        log::log_text(log::Level::Error, target, statement);
    else
        std::fprintf(stderr, "%.*s\n", static_cast<int>(statement.size()), statement.data());
    exit(EXIT_MUST_NOT_FAIL);
}

} // namespace orlu::process
