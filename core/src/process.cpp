#include "orlu/core/process.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace orlu::process {
namespace {
std::atomic<ExitHook> exit_hook{nullptr};
}

void exit(int code) {
    if (auto hook = exit_hook.load())
        hook(code);
    std::fflush(nullptr);
    // No destructors and no atexit handlers: an exit here must not run restoring code by accident.
    std::_Exit(code);
}

ExitHook set_exit_hook(ExitHook hook) noexcept {
    return exit_hook.exchange(hook);
}

void must_not_fail(std::string_view statement) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(statement.size()), statement.data());
    exit(EXIT_MUST_NOT_FAIL);
}

} // namespace orlu::process
